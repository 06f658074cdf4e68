// The voice coach end to end: texts become words played one after another through the audio
// layer (recorded by the WAV sink), the priority lock, the music pause around announcements,
// missing words, and the texts that speak nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "framework/device/KVAudioSessionModule.h"
#include "framework/device/KVMusicPlayerModule.h"
#include "framework/voice/KVFVoiceFeedbackWordProcessor.h"
#include "framework/voice/VoiceFeedbackModule.h"
#include "framework/voice/VoiceManager.h"
#include "framework/voice/VoiceResources.h"
#include "framework/common/KVHelper.h"
#include "platform/Files.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/audio/SystemMusicPlayer.h"
#include "VoiceTestSupport.h"

namespace {

using voicetest::joined;

class VoiceFeedbackModuleTest : public voicetest::VoiceFrameworkTest {
protected:
    void SetUp() override {
        VoiceFrameworkTest::SetUp();
        start({KVAudioSessionModule::moduleClass(), KVMusicPlayerModule::moduleClass(),
               VoiceFeedbackModule::moduleClass()},
              /*builtInOnly=*/true);
        coach = VoiceFeedbackModule::sharedVoiceFeedbackModule();
        auto& center = platform::NotificationCenter::defaultCenter();
        center.observe(observed, kNotifyDisableMusic, nullptr, [this](const platform::Notification&) { ++disables; });
        center.observe(observed, kNotifyEnableMusic, nullptr, [this](const platform::Notification&) { ++enables; });
        center.observe(observed, kNotifyVoiceFeedbackFileNotFoundForText, nullptr,
                       [this](const platform::Notification& n) { missing.push_back(n.userObject().toString()); });
    }

    static void post(const std::string& text) {
        postNotificationNameObjectUserObject(kNotifyVoiceFeedbackTextWithObject, nullptr, text);
    }
    static void postWithPriority(const std::string& text, int priority) {
        platform::Value info;
        info.set("vfbText", text);
        info.set("priority", priority);
        platform::NotificationCenter::defaultCenter().post(kNotifyVoiceFeedbackTextWithObjectAndPriority, nullptr, info);
    }
    // Lets every queued announcement play out on the virtual clock.
    void speakAll() {
        auto& loop = platform::MainLoop::main();
        loop.runUntilIdle();
        for (int i = 0; i < 1200 && coach->isPlaying(); ++i) loop.advance(0.25);
        loop.runUntilIdle();
        ASSERT_FALSE(coach->isPlaying());
    }
    // The names of what the voice played (the music's tracks left out).
    std::vector<std::string> words() const {
        std::vector<std::string> names;
        for (const auto& s : played())
            if (s.file.find("Climb") == std::string::npos && s.file.find("Descent") == std::string::npos &&
                s.file.find("Sprint") == std::string::npos)
                names.push_back(s.name);
        return names;
    }

    std::shared_ptr<VoiceFeedbackModule> coach;
    int disables = 0, enables = 0;
    std::vector<std::string> missing;
    platform::ObserverBag observed;
};

TEST_F(VoiceFeedbackModuleTest, ATextIsSpokenWordAfterWordWithoutGaps) {
    post("distance 5.3 kilometers");
    EXPECT_TRUE(coach->isPlaying());
    speakAll();
    EXPECT_EQ(joined(words()), "distance 5 point 3 kilometers pause");
    const auto stretches = played();
    ASSERT_EQ(stretches.size(), 6u);
    for (std::size_t i = 1; i < stretches.size(); ++i) {
        const auto& before = stretches[i - 1];
        const double endOfBefore = double(before.startMs) + (before.toSeconds - before.fromSeconds) * 1000.0;
        EXPECT_NEAR(double(stretches[i].startMs), endOfBefore, 1.0) << stretches[i].name;
    }
    EXPECT_TRUE(missing.empty());
}

TEST_F(VoiceFeedbackModuleTest, AnnouncementsNeverOverlapAndTheMusicPausesOnceForARun) {
    auto& music = platform::SystemMusicPlayer::shared();
    music.play();
    ASSERT_EQ(music.playbackState(), platform::SystemMusicPlayer::Playing);
    std::vector<int> states;
    auto watch = music.changeCounter().observe([&](const int&, const int&) {
        if (states.empty() || states.back() != music.playbackState()) states.push_back(music.playbackState());
    });

    post("sessionStarted");
    post("distance 1.0 kilometer");
    EXPECT_EQ(coach->numberOfOperationsInQueue(), 2);
    speakAll();

    EXPECT_EQ(joined(words()), "sessionStarted pause distance 1 kilometer pause");
    EXPECT_EQ(disables, 2);
    EXPECT_EQ(enables, 2);
    // Paused before the first, playing again after the second, nothing in between.
    EXPECT_EQ(states, (std::vector<int>{platform::SystemMusicPlayer::Paused, platform::SystemMusicPlayer::Playing}));
    EXPECT_EQ(KVAudioSessionModule::sharedKVAudioSessionModule()->activeCount(), 0);
    EXPECT_EQ(KVAudioSessionModule::sharedKVAudioSessionModule()->disableCounter(), 0);
    // One after the other: each word starts after the one before it.
    const auto stretches = played();
    for (std::size_t i = 1; i < stretches.size(); ++i) EXPECT_GE(stretches[i].startMs, stretches[i - 1].startMs);
}

TEST_F(VoiceFeedbackModuleTest, TheLockParksNormalTextsUntilTheUnlockInArrivalOrder) {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(kNotifyLockVoiceFeedbackQueueForHighPriorityTexts);
    center.post(kNotifyLockVoiceFeedbackQueueForHighPriorityTexts);  // locks do not nest
    EXPECT_EQ(coach->currentVFBPriority(), 1);
    post("gpsLost");
    postWithPriority("lowBattery", 1);
    postWithPriority("zone", -1);  // compared unsigned: never parked
    post("gpsOK");
    ASSERT_TRUE(coach->vfbQueueDuringLock().has_value());
    EXPECT_EQ(joined(*coach->vfbQueueDuringLock()), "gpsLost gpsOK");
    speakAll();
    EXPECT_EQ(joined(words()), "lowBattery pause zone pause");

    // Parked while voice feedback was on: still spoken; posted after it went off: dropped.
    settings->setVfbEnabled(false);
    post("sessionPaused");
    center.post(kNotifyUnlockVoiceFeedbackQueueForHighPriorityTexts);
    EXPECT_EQ(coach->currentVFBPriority(), 0);
    EXPECT_FALSE(coach->vfbQueueDuringLock().has_value());
    speakAll();
    EXPECT_EQ(joined(words()), "lowBattery pause zone pause gpsLost pause gpsOK pause");

    // An unlock with nothing parked only resets the priority.
    settings->setVfbEnabled(true);
    center.post(kNotifyUnlockVoiceFeedbackQueueForHighPriorityTexts);
    EXPECT_EQ(coach->currentVFBPriority(), 0);
    EXPECT_FALSE(coach->isPlaying());
}

TEST_F(VoiceFeedbackModuleTest, AMissingWordIsReportedAndLeftOut) {
    post("distance nosuchword 2 ../../etc/passwd kilometers");
    speakAll();
    EXPECT_EQ(joined(words()), "distance 2 kilometers pause");
    EXPECT_EQ(missing, (std::vector<std::string>{"nosuchword", "../../etc/passwd"}));
    EXPECT_EQ(enables, 1);
}

TEST_F(VoiceFeedbackModuleTest, ATextWithoutWordsSpeaksNothingAndLeavesTheMusicAlone) {
    for (const char* text : {"", "   ", "#", "# "}) post(text);
    coach->say("");
    speakAll();
    EXPECT_TRUE(played().empty());
    EXPECT_EQ(disables, 0);
    EXPECT_TRUE(platform::AudioSession::shared().activationHistory().empty() ||
                !platform::AudioSession::shared().isActive());
    EXPECT_EQ(KVAudioSessionModule::sharedKVAudioSessionModule()->activeCount(), 0);
}

TEST_F(VoiceFeedbackModuleTest, TheBeepIsTheProgramsOwnSoundAndTheHashDropsThePause) {
    post("beep");
    post("#beep");
    settings->setVfbVoiceId(1);
    platform::NotificationCenter::defaultCenter().post(kNotifyVoiceSettingsChanged);
    post("beep");
    speakAll();
    EXPECT_EQ(joined(words()), "beep pause beep beep pause");
    EXPECT_TRUE(missing.empty());
}

TEST_F(VoiceFeedbackModuleTest, ANewVoiceChoiceSpeaksTheNextTextWithItsLanguage) {
    post("1 kilometers");
    speakAll();
    settings->setVfbVoiceId(1);  // de1
    platform::NotificationCenter::defaultCenter().post(kNotifyVoiceSettingsChanged);
    post("1 kilometers");
    speakAll();
    EXPECT_EQ(joined(words()), "1 kilometers pause ein kilometers pause");
    EXPECT_EQ(coach->processor()->currentVoiceLanguageType(), 1);
    EXPECT_TRUE(missing.empty());
}

TEST_F(VoiceFeedbackModuleTest, ACheeringPlaysWhateverTheSettingsSay) {
    const std::string cheer = audio.root() + "/cheers/hooray.mp3";
    ASSERT_TRUE(soundfixtures::writeTone(cheer, 0.8));
    settings->setVfbEnabled(false);
    post("gpsLost");
    postNotificationNameObjectUserObject(kNotifyVoiceFeedbackCustomCheering, nullptr, cheer);
    speakAll();
    EXPECT_EQ(joined(words()), "hooray");
    EXPECT_EQ(enables, 1);
}

// A cheering plays the file its path names, as it lies: the file the live ride downloaded stays
// where it is, and the same path posted again plays again.
TEST_F(VoiceFeedbackModuleTest, ACheeringPlaysItsFileAndLeavesItWhereItLies) {
    ASSERT_TRUE(platform::files::createDirectories(platform::Paths::temp()));
    const std::string downloaded = KVHelper::pathForTemporaryFileWithPrefix("cheering") + ".mp3";
    const std::string own = audio.root() + "/cheers/hooray.mp3";
    for (const std::string& file : {downloaded, own}) ASSERT_TRUE(soundfixtures::writeTone(file, 0.4)) << file;
    for (const std::string& file : {downloaded, own, downloaded})
        postNotificationNameObjectUserObject(kNotifyVoiceFeedbackCustomCheering, nullptr, file);
    speakAll();
    const std::string name = std::filesystem::path(downloaded).stem().string();
    EXPECT_EQ(words(), (std::vector<std::string>{name, "hooray", name}));
    EXPECT_TRUE(platform::files::exists(downloaded));
    EXPECT_TRUE(platform::files::exists(own));
    EXPECT_TRUE(missing.empty());
}

// Sounds are kept decoded between announcements: a file changed in between (a voice pack
// updated) plays as it is now, not as it was.
TEST_F(VoiceFeedbackModuleTest, ASoundFileChangedBetweenAnnouncementsPlaysAsItIsNow) {
    const std::string cheer = audio.root() + "/cheers/hooray.mp3";
    for (double seconds : {0.8, 1.6, 0.4}) {
        ASSERT_TRUE(soundfixtures::writeTone(cheer, seconds));
        postNotificationNameObjectUserObject(kNotifyVoiceFeedbackCustomCheering, nullptr, cheer);
        speakAll();
    }
    std::vector<double> lengths;
    for (const auto& s : played())
        if (s.name == "hooray") lengths.push_back(s.toSeconds - s.fromSeconds);
    ASSERT_EQ(lengths.size(), 3u);
    EXPECT_NEAR(lengths[0], 0.8, 0.1);
    EXPECT_NEAR(lengths[1], 1.6, 0.1);
    EXPECT_NEAR(lengths[2], 0.4, 0.1);
}

// An output that only logs what played (a headless replay) is never given decoded sound, yet
// logs the same stretches at the same instants as one that records the sound, a changed file
// included.
TEST_F(VoiceFeedbackModuleTest, AnOutputThatOnlyLogsLogsWhatARecordingOutputRecords) {
    const std::string cheer = audio.root() + "/cheers/hooray.mp3";
    auto sayEverything = [&](const std::string& folder, platform::WavFileOutput::SoundFiles files) {
        auto output = std::make_shared<platform::WavFileOutput>(folder, files);
        platform::AudioOutput::setShared(output);
        EXPECT_EQ(output->readsSound(), files == platform::WavFileOutput::SoundFiles::Write);
        for (double seconds : {0.8, 1.6}) {
            ASSERT_TRUE(soundfixtures::writeTone(cheer, seconds));
            post("distance 12.5 kilometers");
            postNotificationNameObjectUserObject(kNotifyVoiceFeedbackCustomCheering, nullptr, cheer);
            speakAll();
        }
    };
    // The log-only output first: its words are not yet known decoded from the recording run.
    sayEverything(audio.root() + "/logged", platform::WavFileOutput::SoundFiles::LogOnly);
    sayEverything(audio.root() + "/recorded", platform::WavFileOutput::SoundFiles::Write);
    const auto logged = platform::WavFileOutput::readLog(audio.root() + "/logged");
    const auto recorded = platform::WavFileOutput::readLog(audio.root() + "/recorded");
    ASSERT_EQ(logged.size(), recorded.size());
    ASSERT_EQ(logged.size(), 2u * 7u);  // distance 12 point 5 kilometers pause, hooray; twice
    const std::int64_t shift = recorded[0].startMs - logged[0].startMs;
    for (std::size_t i = 0; i < logged.size(); ++i) {
        SCOPED_TRACE(recorded[i].name);
        EXPECT_EQ(logged[i].name, recorded[i].name);
        EXPECT_EQ(logged[i].startMs + shift, recorded[i].startMs);
        EXPECT_EQ(logged[i].fromSeconds, recorded[i].fromSeconds);
        EXPECT_EQ(logged[i].toSeconds, recorded[i].toSeconds);  // exactly: the frames are the same
        EXPECT_TRUE(logged[i].file.empty());
        EXPECT_FALSE(recorded[i].file.empty());
    }
    EXPECT_NEAR(logged[6].toSeconds, 0.8, 0.1);
    EXPECT_NEAR(logged[13].toSeconds, 1.6, 0.1);
    EXPECT_TRUE(missing.empty());
}

// A voice's words are looked for and read once, not before every sentence, until the packs
// change (here the voice settings): then a word's file is read as it is now, and a word gone
// is missed.
TEST_F(VoiceFeedbackModuleTest, AVoicesWordsAreReadAgainOnlyWhenThePacksChange) {
    const std::string folder = audio.root() + "/voices";
    const std::string distance = folder + "/vfb/en1/distance.mp3";
    const std::string kilometers = folder + "/vfb/en1/kilometers.mp3";
    ASSERT_TRUE(soundfixtures::writeTone(folder + "/pause.mp3", 0.2));
    ASSERT_TRUE(soundfixtures::writeTone(distance, 0.8));
    ASSERT_TRUE(soundfixtures::writeTone(kilometers, 0.5));
    struct Folder {
        explicit Folder(const std::string& f) { VoiceResources::setFolder(f); }
        ~Folder() { VoiceResources::setFolder({}); }
    } shipped(folder);

    post("distance kilometers");
    speakAll();
    ASSERT_TRUE(soundfixtures::writeTone(distance, 1.6));
    ASSERT_TRUE(platform::files::remove(kilometers));
    post("distance kilometers");  // as read before
    speakAll();
    platform::NotificationCenter::defaultCenter().post(kNotifyVoiceSettingsChanged);
    post("distance kilometers");
    speakAll();

    EXPECT_EQ(joined(words()), "distance kilometers pause distance kilometers pause distance pause");
    EXPECT_EQ(missing, (std::vector<std::string>{"kilometers"}));
    std::vector<double> lengths;
    for (const auto& s : played())
        if (s.name == "distance") lengths.push_back(s.toSeconds - s.fromSeconds);
    ASSERT_EQ(lengths.size(), 3u);
    EXPECT_NEAR(lengths[0], 0.8, 0.1);
    EXPECT_NEAR(lengths[1], 0.8, 0.1);
    EXPECT_NEAR(lengths[2], 1.6, 0.1);
}

TEST_F(VoiceFeedbackModuleTest, TextsFromOtherThreadsAreSpokenInTheirOrder) {
    std::thread poster([] {
        post("sessionStarted");
        post("gpsOK");
    });
    poster.join();
    ASSERT_TRUE(platform::MainLoop::main().runUntil([&] { return coach->isPlaying(); }, 5.0));
    speakAll();
    EXPECT_EQ(joined(words()), "sessionStarted pause gpsOK pause");
}

}  // namespace
