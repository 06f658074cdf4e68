// The voices: the current voice, the pack and update addresses, unpacking a downloaded pack
// (fetched from a stand-in asset server) and refusing a bad one, the words a pack must hold,
// the update question, the two voices that are on the device from the start, and the voices an
// earlier build recorded as on the device without their words.
#include <gtest/gtest.h>

#include "framework/device/KVAudioSessionModule.h"
#include "framework/device/KVMusicPlayerModule.h"
#include "framework/session/KVAlertView.h"
#include "framework/voice/LanguageWordGender.h"
#include "framework/voice/VoiceFeedbackModule.h"
#include "framework/voice/VoiceManager.h"
#include "framework/voice/VoiceResources.h"
#include "platform/Files.h"
#include "platform/MainLoop.h"
#include "platform/net/HttpClient.h"
#include "support/StandInAssetServer.h"
#include "support/VoicePacks.h"
#include "support/ZipFixtures.h"
#include "VoiceTestSupport.h"

namespace {

using voicetest::joined;

class VoiceManagerTest : public voicetest::VoiceFrameworkTest {
protected:
    std::shared_ptr<VoiceManager> startManager() {
        start({});
        KVFramework::sharedKVFramework()->setVfbVoicesDownloadURLExtension("-fennowlark");
        return VoiceManager::create(settings);
    }
    static VoiceRef voice(const std::shared_ptr<VoiceManager>& m, const std::string& name) {
        for (const auto& v : m->voices())
            if (v->systemName() == name) return v;
        return nullptr;
    }
    static std::vector<std::string> names(const std::vector<VoiceRef>& voices) {
        std::vector<std::string> out;
        for (const auto& v : voices) out.push_back(v->systemName());
        return out;
    }
    // Recorded words in a downloaded voice's folder, as an unpacked pack leaves them.
    void writeWords(const std::string& systemName, const std::vector<std::string>& words) {
        Voice v;
        v.setSystemName(systemName);
        ASSERT_TRUE(platform::files::createDirectories(v.path()));
        for (const auto& w : words)
            ASSERT_TRUE(platform::files::writeAtomically(v.path() + "/" + w + ".mp3", voicepacks::recordedWord()));
    }
};

TEST_F(VoiceManagerTest, TheCurrentVoiceFollowsTheSettingAndFallsBackToTheFirst) {
    auto manager = startManager();
    settings->setVfbVoiceId(500);
    EXPECT_EQ(manager->currentVoice()->systemName(), "de2");
    // Cached until the chooser says the choice changed.
    settings->setVfbVoiceId(350);
    EXPECT_EQ(manager->currentVoice()->systemName(), "de2");
    int settingsData = 0;
    auto watch = platform::NotificationCenter::defaultCenter().addObserver(
        kNotifySettingsData, manager.get(), [&](const platform::Notification&) { ++settingsData; });
    platform::NotificationCenter::defaultCenter().post(kNotifyVoiceSettingsChanged);
    EXPECT_EQ(settingsData, 1);
    EXPECT_EQ(manager->currentVoice()->systemName(), "ja1");
    EXPECT_EQ(manager->currentLanguageWordGender(), nullptr);  // no genders in Japanese

    settings->setVfbVoiceId(4242);
    manager->notifyVoiceSettingsChanged();
    EXPECT_EQ(manager->currentVoice()->systemName(), "de1");  // the first in system-name order
    EXPECT_EQ(manager->currentLanguageWordGender()->genderForWord(nullptr), 2);
}

TEST_F(VoiceManagerTest, PackAndUpdateAddresses) {
    auto manager = startManager();
    manager->setAssetServerBaseUrl("https://assets.fennowlark.com");
    EXPECT_EQ(manager->assetServerBaseUrl(), "https://assets.fennowlark.com/");
    EXPECT_EQ(manager->downloadURLForVoice(*voice(manager, "ja2")),
              "https://assets.fennowlark.com/voices/ios-fennowlark/ja2/ja2_v3.zip");
    manager->setAssetServerBaseUrl("http://127.0.0.1:8123");
    EXPECT_EQ(manager->downloadURLForVoice(*voice(manager, "es1")),
              "http://127.0.0.1:8123/voices/ios-fennowlark/es1/es1_v3.zip");

    Voice old = *voice(manager, "fr1");
    old.setVersion(1);
    EXPECT_EQ(joined(manager->updateURLsForVoice(old), "\n"),
              "http://127.0.0.1:8123/voices/ios-fennowlark/fr1/fr1_u1_2.zip\n"
              "http://127.0.0.1:8123/voices/ios-fennowlark/fr1/fr1_u2_3.zip");
    old.setVersion(3);
    EXPECT_TRUE(manager->updateURLsForVoice(old).empty());
}

TEST_F(VoiceManagerTest, ADownloadedPackIsUnpackedIntoTheVoicesFolderAndRecorded) {
    auto manager = startManager();
    testsupport::StandInAssetServer assets(audio.root() + "/assets");
    ASSERT_GT(assets.start(), 0);
    manager->setAssetServerBaseUrl(assets.base());
    auto de2 = voice(manager, "de2");
    voicepacks::writePack(assets.folder() + "/voices/ios-fennowlark/de2/de2_v3.zip", voicepacks::wordsOf(1));
    settings->setVfbVoiceId(500);
    EXPECT_EQ(manager->currentVoice()->systemName(), "de2");

    // What the voice chooser does: fetch into "download.zip" in the voice's folder, unpack.
    platform::HttpRequest get;
    get.url = manager->downloadURLForVoice(*de2);
    const auto answer = platform::HttpClient::perform(get);
    ASSERT_TRUE(answer.isSuccess()) << answer.errorMessage;
    ASSERT_TRUE(platform::files::createDirectories(de2->path()));
    ASSERT_TRUE(platform::files::writeAtomically(platform::files::join(de2->path(), "download.zip"), answer.body));
    ASSERT_EQ(assets.requests().size(), 1u);
    EXPECT_EQ(assets.requests()[0].path, "/voices/ios-fennowlark/de2/de2_v3.zip");

    EXPECT_TRUE(manager->unzipVoiceFromZip(de2, "download.zip")) << manager->lastUnpackError();
    EXPECT_EQ(platform::files::list(de2->path()).size(), VoiceResources::wordsOfLanguage(1).size());  // the zip gone
    EXPECT_TRUE(platform::files::exists(manager->currentVoice()->soundFilePathForText("ein")));
    EXPECT_TRUE(manager->currentVoice()->isAvailableLocally());
    EXPECT_EQ(joined(names(manager->locallyAvaialableVoices())), "de1 de2 en1");
    EXPECT_EQ(joined(names(manager->downloadableVoices())), "en2 es1 fr1 it1 ja1 ja2");
}

TEST_F(VoiceManagerTest, ABadPackIsRefusedWholeAndItsZipDeleted) {
    auto manager = startManager();
    auto en2 = voice(manager, "en2");
    ASSERT_TRUE(platform::files::createDirectories(en2->path()));
    const std::string zip = platform::files::join(en2->path(), "download.zip");
    const std::string outside = platform::files::join(dataDir().string(), "escaped.mp3");
    struct Case {
        const char* why;
        std::vector<zipfixtures::Entry> entries;
    };
    const Case cases[] = {
        {"a path out of the folder", {{"distance.mp3", "x"}, {"../../escaped.mp3", "x"}}},
        {"an absolute path", {{"distance.mp3", "x"}, {outside, "x"}}},
        {"a link", {{"distance.mp3", "x"}, {"kilometers.mp3", "/etc/passwd", 0120777}}},
        {"too large", {{"distance.mp3", std::string(VoiceManager::kMaxPackBytes + 1, 'x')}}},
    };
    for (const auto& c : cases) {
        zipfixtures::writeZip(zip, c.entries);
        EXPECT_FALSE(manager->unzipVoiceFromZip(en2, "download.zip")) << c.why;
        EXPECT_FALSE(manager->lastUnpackError().empty()) << c.why;
        EXPECT_FALSE(platform::files::exists(zip)) << c.why;
        EXPECT_FALSE(platform::files::exists(outside)) << c.why;
        EXPECT_FALSE(platform::files::exists(platform::files::join(en2->path(), "distance.mp3"))) << c.why;
        EXPECT_FALSE(voice(manager, "en2")->isAvailableLocally()) << c.why;
    }
    // Not even an archive.
    ASSERT_TRUE(platform::files::writeAtomically(zip, "<html>not found</html>"));
    EXPECT_FALSE(manager->unzipVoiceFromZip(en2, "download.zip"));
    EXPECT_FALSE(platform::files::exists(zip));
}

// What a whole pack must hold: words of the voice's language, each a sound. One that lacks words
// is the voice's all the same; one without any word of its language, or with a word of no sound,
// is refused and leaves nothing behind.
TEST_F(VoiceManagerTest, APackIsTakenWhenItHoldsWordsOfItsLanguageEachASound) {
    auto manager = startManager();
    auto en2 = voice(manager, "en2");
    const std::string zip = platform::files::join(en2->path(), "download.zip");
    const zipfixtures::Entry readme{"README.txt", "English 2: the words of the voice coach."};
    const zipfixtures::Entry word{"distance.mp3", voicepacks::recordedWord()};
    auto with = [](std::vector<zipfixtures::Entry> entries, const zipfixtures::Entry& more) {
        entries.push_back(more);
        return entries;
    };
    auto inAFolder = [](std::vector<zipfixtures::Entry> entries) {
        for (auto& e : entries) e.name = "en2/" + e.name;
        return entries;
    };
    const struct {
        const char* what;
        std::vector<zipfixtures::Entry> entries;
        const char* refusal;  // nullptr: taken
    } cases[] = {
        {"every word", voicepacks::wordsOf(0), nullptr},
        {"some words missing", voicepacks::wordsOf(0, {"distance", "kilometers", "99"}), nullptr},
        {"a single word, and a readme", {word, readme}, nullptr},
        {"a readme alone", {readme}, "holds none of the voice's"},
        {"sounds named after no word of the language", {{"hola.mp3", voicepacks::recordedWord()}}, "holds none"},
        {"the words in a folder of their own", inAFolder(voicepacks::wordsOf(0)), "holds none"},
        {"every word a name over text", voicepacks::wordsOf(0, {}, "ID3 recorded word"), "is no sound"},
        {"one word a name over text", with(voicepacks::wordsOf(0, {"kilometers"}), {"kilometers.mp3", "kilometers"}),
         "the word file \"kilometers.mp3\" is no sound"},
        {"an empty word file", with(voicepacks::wordsOf(0, {"distance"}), {"distance.mp3", ""}), "\"distance.mp3\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(platform::files::createDirectories(en2->path()));
        voicepacks::writePack(zip, c.entries);
        const bool taken = manager->unzipVoiceFromZip(en2, "download.zip");
        EXPECT_FALSE(platform::files::exists(zip));
        if (c.refusal) {
            EXPECT_FALSE(taken);
            EXPECT_NE(manager->lastUnpackError().find(c.refusal), std::string::npos) << manager->lastUnpackError();
            EXPECT_EQ(platform::files::list(en2->path()), std::vector<std::string>{});
            EXPECT_FALSE(voice(manager, "en2")->isAvailableLocally());
            continue;
        }
        EXPECT_TRUE(taken) << manager->lastUnpackError();
        EXPECT_EQ(platform::files::list(en2->path()).size(), c.entries.size());
        EXPECT_TRUE(voice(manager, "en2")->isAvailableLocally());
        // Not on the device again, for the next case.
        storage->editRow(400, [](Voice& v) { v.setIsAvailableLocally(false); });
        platform::files::removeAll(en2->path());
        manager->notifyVoiceSettingsChanged();
    }
}

// A pack that lacks a word speaks every other: the word is left out and reported.
TEST_F(VoiceManagerTest, APackLackingAWordSpeaksTheRestAndReportsTheWord) {
    start({KVAudioSessionModule::moduleClass(), KVMusicPlayerModule::moduleClass(), VoiceFeedbackModule::moduleClass()});
    auto coach = VoiceFeedbackModule::sharedVoiceFeedbackModule();
    auto manager = coach->voiceManager();
    auto en2 = voice(manager, "en2");
    voicepacks::writePack(platform::files::join(en2->path(), "download.zip"), voicepacks::wordsOf(0, {"kilometers"}));
    ASSERT_TRUE(manager->unzipVoiceFromZip(en2, "download.zip")) << manager->lastUnpackError();
    settings->setVfbVoiceId(400);
    platform::NotificationCenter::defaultCenter().post(kNotifyVoiceSettingsChanged);
    std::vector<std::string> missing;
    auto watch = platform::NotificationCenter::defaultCenter().addObserver(
        kNotifyVoiceFeedbackFileNotFoundForText, nullptr,
        [&](const platform::Notification& n) { missing.push_back(n.userObject().toString()); });

    postNotificationNameObjectUserObject(kNotifyVoiceFeedbackTextWithObject, nullptr, platform::Value("distance 2 kilometers"));
    auto& loop = platform::MainLoop::main();
    for (int i = 0; i < 400 && coach->isPlaying(); ++i) loop.advance(0.25);
    loop.runUntilIdle();
    ASSERT_FALSE(coach->isPlaying());
    EXPECT_EQ(joined(playedNames()), "distance 2 pause");
    EXPECT_EQ(missing, std::vector<std::string>{"kilometers"});
}

// An update step brings some words of a voice on the device; one that would replace a word
// with text is refused whole, and the words there keep sounding.
TEST_F(VoiceManagerTest, AnUpdateBringsSomeWordsAndEachMustSound) {
    start({});
    storage->editRow(300, [](Voice& v) { v.setIsAvailableLocally(true), v.setVersion(2); });
    writeWords("fr1", {"distance", "kilometers"});
    auto manager = VoiceManager::create(settings);
    auto fr1 = voice(manager, "fr1");
    ASSERT_TRUE(fr1->isAvailableLocally());
    const std::string zip = platform::files::join(fr1->path(), "download.zip");

    voicepacks::writePack(zip, {{"minutes.mp3", voicepacks::recordedWord()}, {"distance.mp3", "ID3 distance"}});
    EXPECT_FALSE(manager->unzipVoiceFromZip(fr1, "download.zip"));
    EXPECT_EQ(manager->lastUnpackError(), "the word file \"distance.mp3\" is no sound");
    EXPECT_EQ(platform::files::list(fr1->path()), (std::vector<std::string>{"distance.mp3", "kilometers.mp3"}));
    EXPECT_EQ(platform::files::read(platform::files::join(fr1->path(), "distance.mp3")), voicepacks::recordedWord());

    voicepacks::writePack(zip, {{"minutes.mp3", voicepacks::recordedWord()}, {"notes.txt", "what changed"}});
    EXPECT_TRUE(manager->unzipVoiceFromZip(fr1, "download.zip")) << manager->lastUnpackError();
    EXPECT_EQ(platform::files::list(fr1->path()),
              (std::vector<std::string>{"distance.mp3", "kilometers.mp3", "minutes.mp3", "notes.txt"}));
    EXPECT_TRUE(voice(manager, "fr1")->isAvailableLocally());
}

TEST_F(VoiceManagerTest, OlderDownloadedPacksAreOfferedAnUpdateAtStart) {
    // Stored as on the device but from an older pack: es1 at 1, fr1 at 2; built-ins never.
    start({});
    storage->editRow(100, [](Voice& v) { v.setIsAvailableLocally(true), v.setVersion(1); });
    storage->editRow(300, [](Voice& v) { v.setIsAvailableLocally(true), v.setVersion(2); });
    for (const char* name : {"es1", "fr1"}) writeWords(name, {"distance"});  // their older packs' words
    struct Presenter : KVAlertPresenter {
        void presentAlert(const std::shared_ptr<KVAlertView>& a) override { shown.push_back(a); }
        void dismissAlert(const std::shared_ptr<KVAlertView>&, bool) override {}
        std::vector<std::shared_ptr<KVAlertView>> shown;
    };
    auto presenter = std::make_shared<Presenter>();
    KVAlertView::setPresenter(presenter);
    platform::Value offered;
    auto watch = platform::NotificationCenter::defaultCenter().addObserver(
        kNotifyUpdateVoicesWithObject, nullptr, [&](const platform::Notification& n) { offered = n.userObject(); });

    auto manager = VoiceManager::create(settings);
    EXPECT_EQ(joined(names(manager->findVoicesThatNeedUpdates())), "es1 fr1");
    EXPECT_TRUE(presenter->shown.empty());  // asked on the next turn of the main loop
    platform::MainLoop::main().runUntilIdle();
    ASSERT_EQ(presenter->shown.size(), 1u);
    const auto& alert = presenter->shown[0];
    EXPECT_EQ(alert->title(), "2 Voices Need an Update");
    EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string>{"Update Later", "Update Now"}));

    alert->clickButtonAtIndex(1);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered.at(0).asObject<Voice>()->systemName(), "es1");
    EXPECT_TRUE(manager->voicesToUpdate().empty());
    KVAlertView::setPresenter(nullptr);
}

TEST_F(VoiceManagerTest, TwoVoicesAreOnTheDeviceAndTheOthersComeOnlyByDownload) {
    auto manager = startManager();
    EXPECT_EQ(joined(names(manager->locallyAvaialableVoices())), "de1 en1");
    EXPECT_EQ(joined(names(manager->downloadableVoices())), "de2 en2 es1 fr1 it1 ja1 ja2");
    auto es1 = voice(manager, "es1");
    EXPECT_FALSE(es1->isBuiltIn());

    // A voice chosen before its pack came speaks from its own folder, which nothing filled: its
    // words are missing files, and no start puts it on the device.
    settings->setVfbVoiceId(100);
    manager->notifyVoiceSettingsChanged();
    EXPECT_EQ(manager->currentVoice()->systemName(), "es1");
    EXPECT_FALSE(platform::files::exists(es1->path()));
    EXPECT_FALSE(platform::files::exists(es1->soundFilePathForText("distance")));
    auto again = VoiceManager::create(settings);
    EXPECT_EQ(joined(names(again->locallyAvaialableVoices())), "de1 en1");
    EXPECT_FALSE(platform::files::exists(voice(again, "es1")->path()));
    EXPECT_TRUE(again->findVoicesThatNeedUpdates().empty());

    // A built-in voice's words are resources; the beep is the program's whatever the voice.
    auto en1 = voice(manager, "en1");
    EXPECT_EQ(en1->path(), "vfb/en1");
    EXPECT_TRUE(platform::files::exists(en1->soundFilePathForText("distance")));
    EXPECT_EQ(en1->soundFilePathForText("beep"), es1->soundFilePathForText("beep"));
    EXPECT_EQ(en1->soundFilePathForText("nosuchword"), "");
    EXPECT_EQ(en1->soundFilePathForText("../en1/distance"), "");
}

// An earlier build recorded Spanish, Italian, French and Japanese as on the device at its first
// start and unpacked a voice's words only when it was first used, and took packs whose words
// were text. After the upgrade a voice whose words are there stays on the device; one whose
// folder holds no word that sounds is downloadable again (and never offered an update), while
// the voice table keeps what it recorded.
TEST_F(VoiceManagerTest, VoicesAnEarlierBuildRecordedWithoutTheirWordsAreDownloadableAgain) {
    start({});
    KVFramework::sharedKVFramework()->setVfbVoicesDownloadURLExtension("-fennowlark");
    for (int id : {100, 200, 300, 350}) storage->editRow(id, [](Voice& v) { v.setIsAvailableLocally(true); });
    storage->editRow(350, [](Voice& v) { v.setVersion(2); });
    for (int id : {400, 500}) storage->editRow(id, [](Voice& v) { v.setIsAvailableLocally(true); });  // downloaded then
    struct Folder {
        const char* systemName;
        std::vector<std::string> files;  // empty: the folder only; none at all for ja1
        bool onTheDevice;
    };
    const Folder folders[] = {
        {"es1", {"distance.mp3", "kilometers.mp3"}, true},  // spoken before the upgrade
        {"en2", {"distance.mp3"}, true},
        {"it1", {}, false},                                 // unpacking cut short
        {"fr1", {"download.zip", "notes.txt"}, false},      // no word among them
        {"de2", {"distance.txt.mp3", "kilometers.mp3"}, false},  // words of text, taken then
    };
    for (const Folder& f : folders) {
        Voice v;
        v.setSystemName(f.systemName);
        ASSERT_TRUE(platform::files::createDirectories(v.path()));
        const std::string content = f.onTheDevice ? voicepacks::recordedWord() : std::string("ID3 text");
        for (const auto& file : f.files) ASSERT_TRUE(platform::files::writeAtomically(v.path() + "/" + file, content));
    }
    settings->setVfbVoiceId(200);

    auto manager = VoiceManager::create(settings);
    EXPECT_EQ(joined(names(manager->locallyAvaialableVoices())), "de1 en1 en2 es1");
    EXPECT_EQ(joined(names(manager->downloadableVoices())), "de2 fr1 it1 ja1 ja2");
    for (const Folder& f : folders) EXPECT_EQ(voice(manager, f.systemName)->isAvailableLocally(), f.onTheDevice) << f.systemName;
    EXPECT_TRUE(manager->findVoicesThatNeedUpdates().empty());  // ja1 at version 2 has nothing to update
    for (const auto& row : storage->allVoices())
        if (row->systemName() == "it1") EXPECT_TRUE(row->isAvailableLocally());  // its row as it was

    // Italian downloaded again: its words come, and it is on the device.
    auto it1 = voice(manager, "it1");
    voicepacks::writePack(platform::files::join(it1->path(), "download.zip"), voicepacks::wordsOf(3));
    ASSERT_TRUE(manager->unzipVoiceFromZip(it1, "download.zip")) << manager->lastUnpackError();
    EXPECT_EQ(joined(names(manager->locallyAvaialableVoices())), "de1 en1 en2 es1 it1");
    EXPECT_TRUE(manager->currentVoice()->isAvailableLocally());
    EXPECT_TRUE(platform::files::exists(manager->currentVoice()->soundFilePathForText("hundred")));
}

}  // namespace
