/*
 * Runs the voice picker table over voices held in memory and packs served by a local server, from
 * the rider's tap to the stored voice id. Section 0 lists the voices on the phone, with a check
 * mark at the current one, and section 1 those to download. A tap in section 1 starts a download
 * whose end shows either as a change of vfbVoiceId or as a panel reading "Failed" with an alert.
 * The fixture puts the storage in place before the framework starts, and its subclasses differ
 * just in that storage. Tests set the asset server's base URL before they tap a voice to download.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "app/settingsscreens/VoiceFBVoicePickerTableViewController.h"
#include "framework/records/Voice.h"
#include "framework/voice/VoiceFeedbackModule.h"
#include "framework/voice/VoiceManager.h"
#include "framework/core/KVFramework.h"
#include "ui/AlertView.h"
#include "platform/Files.h"
#include "support/StandInAssetServer.h"
#include "support/VoicePacks.h"
#include "support/webservice/FakeWebService.h"
#include "support/ZipFixtures.h"
#include "support/WindowTouches.h"
#include "support/settings/SettingsScreenTest.h"

namespace {

// Two voices on the phone and one to download (and Spanish too when asked).
class ThreeVoices : public KVMemoryStorage {
public:
    // The Spanish row is appended last, so its place in the list is after de2 although its id,
    // 100, is lower than 500.
    explicit ThreeVoices(bool withSpanish = false) {
        struct Row { int id; const char* name; int language; bool builtIn; };
        // The order of these rows counts: the tests address voices by section and row, and expect
        // en1 before de1 and de2 before es1.
        std::vector<Row> table{{1, "en1", 0, true}, {2, "de1", 1, true}, {500, "de2", 1, false}};
        if (withSpanish) table.push_back({100, "es1", 2, false});
        for (const Row& r : table) {
            Voice v;
            v.setVoiceId(r.id);
            v.setName(r.name);
            v.setSystemName(r.name);
            v.setLanguage(r.language);
            v.setIsBuiltIn(r.builtIn);
            // A built-in voice starts as present on the phone, the others as not, which is what
            // splits the rows between the picker's two sections.
            v.setIsAvailableLocally(r.builtIn);
            // Downloadable voices start at the newest version, so there is no older pack to bring
            // up to date; the update test sets version 1 itself.
            v.setVersion(r.builtIn ? 0 : Voice::kCurrentMaxVersion);
            rows_.push_back(v);
        }
    }
    // Hands out fresh copies made under the lock. Changing a returned voice leaves the stored row
    // as it was, and a caller who wants the present state has to ask again.
    std::vector<std::shared_ptr<Voice>> allVoices() override {
        std::lock_guard lock(mutex_);
        std::vector<std::shared_ptr<Voice>> list;
        for (const Voice& v : rows_) list.push_back(std::make_shared<Voice>(v));
        return list;
    }
    // Runs edit on the stored row itself, not on a copy, while the lock is held. The mutex is not
    // recursive, so edit must not call back into this storage. An id that is not in the table
    // changes nothing.
    template <class F> void editRow(int voiceId, F&& edit) {
        std::lock_guard lock(mutex_);
        for (Voice& v : rows_)
            if (v.voiceId() == voiceId) edit(v);
    }
    // Takes just the id from the given voice and marks the stored row. The object passed in is not
    // changed, and an unknown id is ignored.
    void setVoiceLocallyAvailable(const std::shared_ptr<Voice>& voice) override {
        std::lock_guard lock(mutex_);
        for (Voice& v : rows_)
            if (v.voiceId() == voice->voiceId()) v.setIsAvailableLocally(true);
    }

private:
    // Guards rows_ in the methods; the constructor fills the rows without it, since nobody else
    // can hold the object yet.
    std::mutex mutex_;
    std::vector<Voice> rows_;
};

// Fixture that starts the framework with the voice feedback module and the three voices, and
// offers helpers to open the picker and read its rows.
class VoicePickerTest : public testsupport::SettingsScreenTest {
protected:
    std::vector<KVModuleClass> moduleClasses() override { return {VoiceFeedbackModule::moduleClass()}; }
    // The storage has to exist before the framework starts with it. Subclasses override this to
    // start from other voices.
    void beforeFrameworkStarts() override { storage = std::make_shared<ThreeVoices>(); }
    // Shows a new picker as the root of a navigation controller and lays the table out at once, so
    // that rows can be read and tapped right after the call.
    std::shared_ptr<VoiceFBVoicePickerTableViewController> open() {
        auto picker = std::make_shared<VoiceFBVoicePickerTableViewController>();
        auto nav = std::make_shared<ui::NavigationController>(picker);
        show(nav);
        picker->tableView()->layoutIfNeeded();
        return picker;
    }
    // Gives the texts of a section's rows, with " *" added to a row that carries the check mark:
    // voice 1 in use reads as "en1 *", "de1". The table is reloaded first, so the result shows the
    // current voices and not cells laid out earlier.
    std::vector<std::string> rows(VoiceFBVoicePickerTableViewController& p, int section) {
        std::vector<std::string> out;
        p.tableView()->reloadData();
        p.tableView()->layoutIfNeeded();
        for (int r = 0; r < p.tableView()->numberOfRowsInSection(section); ++r) {
            auto* cell = p.tableView()->cellForRowAtIndexPath({section, r});
            out.push_back(cell->textLabel().text() +
                          (cell->accessoryType() == ui::TableViewCellAccessory::Checkmark ? " *" : ""));
        }
        return out;
    }
    // Keeps the main loop running while it waits, so that what a download hands to that loop can
    // arrive. A false result means the condition did not come true within the limit of 20.
    bool waitFor(const std::function<bool()>& done) { return platform::MainLoop::main().runUntil(done, 20); }
};

TEST_F(VoicePickerTest, ChoosingAVoiceOnThePhonePostsItsIdAndMovesTheCheck) {
    // Voice 1 is made the current one so that the check mark has a known place to move away from.
    settings->setVfbVoiceId(1);
    auto picker = open();
    EXPECT_EQ(picker->title(), "Language");
    EXPECT_EQ(rows(*picker, 0), (std::vector<std::string>{"en1 *", "de1"}));
    EXPECT_EQ(rows(*picker, 1), (std::vector<std::string>{"de2"}));
    // The flag goes with the voice's language: de1 has language 1 in the table above and shows the
    // German flag.
    EXPECT_EQ(picker->tableView()->cellForRowAtIndexPath({0, 1})->imageView().image().name(), "flagImage_DE.png");
    touches::tapRow(*picker->tableView(), {0, 1});
    // One tap must give exactly one change, holding just the voice id; a second entry would mean
    // the setting was written twice.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], platform::Value(platform::Dictionary{{"vfbVoiceId", 2}}));
    EXPECT_EQ(rows(*picker, 0), (std::vector<std::string>{"en1", "de1 *"}));
}

TEST_F(VoicePickerTest, AFailedDownloadSaysSoUntilCancelAndStoresNothing) {
    testsupport::StandInAssetServer assets((dataDir() / "assets").string());  // holds no pack: 404
    ASSERT_GT(assets.start(), 0);
    // The manager builds its download addresses from this base, so it is set before the row is
    // tapped.
    VoiceFeedbackModule::sharedVoiceFeedbackModule()->voiceManager()->setAssetServerBaseUrl(assets.base());
    auto picker = open();
    touches::tapRow(*picker->tableView(), {1, 0});
    ASSERT_TRUE(waitFor([&] { return !picker->isDownloading(); }));
    // The end of the download and what the screen does about it need not fall in one pass of the
    // loop. Draining the loop lets the panel and the alert settle before they are checked.
    platform::MainLoop::main().runUntilIdle();
    EXPECT_FALSE(picker->outerProgressView()->isHidden());
    EXPECT_EQ(picker->progressVoiceLabel()->text(), "de2 ... Failed");
    EXPECT_TRUE(picker->progressView()->isHidden());
    // Why, in the words of what failed: here the asset server's answer.
    const auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts.front()->title(), "de2 could not be downloaded");
    // The message is searched for the status alone, so its wording may change without breaking
    // this test.
    EXPECT_NE(alerts.front()->message().find("404"), std::string::npos) << alerts.front()->message();
    // The alert's OK leaves the panel saying so; its Cancel, tapped, takes it away and the list
    // answers a finger again.
    touches::tapAlertButton(*alerts.front(), "OK");
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
    EXPECT_FALSE(picker->outerProgressView()->isHidden());
    EXPECT_EQ(picker->progressVoiceLabel()->text(), "de2 ... Failed");
    touches::tapView(*touches::shownIn(*picker->progressCancelButton()), *picker->progressCancelButton());
    EXPECT_TRUE(picker->outerProgressView()->isHidden());
    EXPECT_EQ(rows(*picker, 1), (std::vector<std::string>{"de2"}));
    // The failed voice must not have become the current one, so no change of setting has been
    // recorded up to here.
    EXPECT_TRUE(changes.empty());
    touches::tapRow(*picker->tableView(), {0, 1});
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], platform::Value(platform::Dictionary{{"vfbVoiceId", 2}}));
    EXPECT_EQ(rows(*picker, 0), (std::vector<std::string>{"en1", "de1 *"}));
}

// Whatever keeps the pack away, the spinner stops, the panel says "Failed" and the alert says
// why in plain words, never the transfer library's; Cancel closes the panel. The time limits are
// shortened: a server that never answers ends the download after them.
TEST_F(VoicePickerTest, EveryFailedDownloadEndsItsWaitAndSaysWhy) {
    // The limits belong to the class and not to one picker, so they hold for the pickers opened in
    // the loop below.
    VoiceFBVoicePickerTableViewController::setDownloadTimeouts(0.5, 0.5);
    testsupport::StandInAssetServer assets((dataDir() / "assets").string());
    ASSERT_GT(assets.start(), 0);
    auto manager = VoiceFeedbackModule::sharedVoiceFeedbackModule()->voiceManager();
    struct Case {
        const char* failure;
        std::function<void()> arrange;
        const char* message;
    };
    // Each case sets the base URL itself, because the first one points the manager at a local port
    // away from the asset server and the later ones have to bring it back.
    const Case cases[] = {
        {"no network", [&] { manager->setAssetServerBaseUrl("http://127.0.0.1:9/"); }, "Could not connect to the server."},
        {"never answers", [&] { manager->setAssetServerBaseUrl(assets.base()), assets.neverAnswer(); },
         "The request timed out."},
        {"500", [&] { manager->setAssetServerBaseUrl(assets.base()), assets.answerEveryRequestWith(500); },
         "The server answered with an error (500)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        c.arrange();
        // A new picker for each case starts with its own panel, so a "Failed" left by the case
        // before cannot satisfy the checks.
        auto picker = open();
        touches::tapRow(*picker->tableView(), {1, 0});
        // The download counts as running as soon as the tap returns. That makes the wait below
        // meaningful: it cannot end because nothing had started yet.
        EXPECT_TRUE(picker->isDownloading());
        ASSERT_TRUE(waitFor([&] { return !picker->isDownloading(); }));
        platform::MainLoop::main().runUntilIdle();
        EXPECT_FALSE(picker->outerProgressView()->isHidden());
        EXPECT_FALSE(picker->progressActivityIndicator()->isAnimating());
        EXPECT_EQ(picker->progressVoiceLabel()->text(), "de2 ... Failed");
        const auto alerts = ui::AlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts.front()->title(), "de2 could not be downloaded");
        EXPECT_EQ(alerts.front()->message(), c.message);
        touches::tapAlertButton(*alerts.front(), "OK");
        touches::tapView(*window, *picker->progressCancelButton());
        EXPECT_TRUE(picker->outerProgressView()->isHidden());
        EXPECT_TRUE(changes.empty());
        // Ends the silence or the error 500 of this case, so that the next one starts from a
        // server that answers.
        assets.answerNormally();
    }
    // Since the limits are static they would outlast this test; zeros are handed in once the last
    // case is over.
    VoiceFBVoicePickerTableViewController::setDownloadTimeouts(0, 0);
}

TEST_F(VoicePickerTest, ADownloadedVoiceMovesToThePhoneAndBecomesTheCurrentOne) {
    testsupport::StandInAssetServer assets((dataDir() / "assets").string());
    ASSERT_GT(assets.start(), 0);
    auto manager = VoiceFeedbackModule::sharedVoiceFeedbackModule()->voiceManager();
    manager->setAssetServerBaseUrl(assets.base());
    const std::string pack = assets.folder() + manager->downloadURLForVoice(*manager->downloadableVoices().at(0)).substr(assets.base().size() - 1);
    // The number is the voice's language as in the table of ThreeVoices: 1 for de2, as it is 2 for
    // es1 further down.
    voicepacks::writePack(pack, voicepacks::wordsOf(1));
    settings->setVfbVoiceId(1);
    auto picker = open();
    touches::tapRow(*picker->tableView(), {1, 0});
    // Waits for the stored id and not for isDownloading, because the pack is still to be unpacked
    // when the transfer is over. If the wait fails, the panel's text is printed.
    ASSERT_TRUE(waitFor([&] { return !changes.empty(); })) << picker->progressVoiceLabel()->text();
    EXPECT_EQ(changes[0], platform::Value(platform::Dictionary{{"vfbVoiceId", 500}}));
    EXPECT_TRUE(picker->outerProgressView()->isHidden());
    EXPECT_EQ(rows(*picker, 0), (std::vector<std::string>{"en1", "de1", "de2 *"}));
    EXPECT_TRUE(rows(*picker, 1).empty());
}

// A pack is the voice's when it holds words of the language, each a sound, however many it lacks:
// any other is a failed download, the voice in use stays, and nothing of it is kept, also for the
// next start.
TEST_F(VoicePickerTest, APackWithoutWordsOrWithAWordOfNoSoundIsAFailedDownloadAndTheVoiceInUseStays) {
    testsupport::StandInAssetServer assets((dataDir() / "assets").string());
    ASSERT_GT(assets.start(), 0);
    auto manager = VoiceFeedbackModule::sharedVoiceFeedbackModule()->voiceManager();
    manager->setAssetServerBaseUrl(assets.base());
    // Kept from before the first download, since its path and URL are needed in the cases below.
    auto de2 = manager->downloadableVoices().at(0);
    ASSERT_EQ(de2->systemName(), "de2");
    const std::string pack = assets.folder() + manager->downloadURLForVoice(*de2).substr(assets.base().size() - 1);
    const zipfixtures::Entry readme{"README.txt", "German 2: the words of the voice coach."};
    // The list is taken by value, so adding an entry leaves the caller's list alone. Together with
    // the words left out by wordsOf it swaps one file: "kilometers" is omitted and then added
    // again with text as its content.
    auto with = [](std::vector<zipfixtures::Entry> entries, const zipfixtures::Entry& more) {
        entries.push_back(more);
        return entries;
    };
    // Moves the entries one level down, so "distance.mp3" becomes "de2/distance.mp3". The sounds
    // themselves stay good; just their place is wrong.
    auto inAFolder = [](std::vector<zipfixtures::Entry> entries) {
        for (auto& e : entries) e.name = "de2/" + e.name;
        return entries;
    };
    const struct {
        const char* what;
        std::vector<zipfixtures::Entry> entries;
        // Whether the pack is accepted. The accepted case has to be the last one: after it de2 has
        // left section 1 and changes is no longer empty, while the failing cases rely on both.
        bool taken;
    } cases[] = {
        {"a readme alone", {readme}, false},
        {"every word a name over text", voicepacks::wordsOf(1, {}, "ID3 recorded word"), false},
        {"one word a name over text", with(voicepacks::wordsOf(1, {"kilometers"}), {"kilometers.mp3", "kilometers"}), false},
        {"an empty word file", with(voicepacks::wordsOf(1, {"distance"}), {"distance.mp3", ""}), false},
        {"the words in a folder of their own", inAFolder(voicepacks::wordsOf(1)), false},
        {"some words missing, and a readme", with(voicepacks::wordsOf(1, {"kilometers", "99"}), readme), true},
    };
    settings->setVfbVoiceId(1);
    auto picker = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        voicepacks::writePack(pack, c.entries);
        // The server keeps its requests over the whole loop, so the count before the tap is noted.
        // One more afterwards means the pack was fetched once and a bad pack was not asked for
        // again.
        const std::size_t asked = assets.requests().size();
        touches::tapRow(*picker->tableView(), {1, 0});
        // Not downloading once the answer came (the label then is this download's); then unpacked.
        ASSERT_TRUE(waitFor([&] {
            // Either outcome ends the wait: a stored voice id for a good pack, the "Failed" text
            // for a bad one.
            return !changes.empty() ||
                   (!picker->isDownloading() && picker->progressVoiceLabel()->text().find("Failed") != std::string::npos);
        }));
        platform::MainLoop::main().runUntilIdle();
        EXPECT_EQ(assets.requests().size(), asked + 1);
        // The downloaded archive must be gone in both outcomes, after unpacking as well as after a
        // refusal.
        EXPECT_FALSE(platform::files::exists(platform::files::join(de2->path(), "download.zip")));
        if (c.taken) {
            ASSERT_EQ(changes.size(), 1u);
            EXPECT_EQ(changes[0], platform::Value(platform::Dictionary{{"vfbVoiceId", 500}}));
            EXPECT_TRUE(picker->outerProgressView()->isHidden());
            EXPECT_EQ(rows(*picker, 0), (std::vector<std::string>{"en1", "de1", "de2 *"}));
            // "distance" is not among the words left out of this pack, so the new current voice
            // must have a sound file for it.
            EXPECT_TRUE(platform::files::exists(manager->currentVoice()->soundFilePathForText("distance")));
            continue;
        }
        EXPECT_EQ(picker->progressVoiceLabel()->text(), "de2 ... Failed");
        // The transfer itself succeeded here, so the failure has to come from unpacking, and the
        // manager must have kept a reason for it.
        EXPECT_FALSE(manager->lastUnpackError().empty());
        // Why, in an alert the rider taps away before "Cancel".
        auto alert = ui::AlertView::topAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "de2 could not be downloaded");
        EXPECT_NE(alert->message(), "");
        touches::tapAlertButton(*alert, "OK");
        touches::tapView(*touches::shownIn(*picker->progressCancelButton()), *picker->progressCancelButton());
        EXPECT_TRUE(picker->outerProgressView()->isHidden());
        EXPECT_TRUE(changes.empty());
        EXPECT_EQ(rows(*picker, 0), (std::vector<std::string>{"en1 *", "de1"}));
        EXPECT_EQ(rows(*picker, 1), (std::vector<std::string>{"de2"}));
        // Asks the manager too, not just the list, that the voice in use before the tap is still
        // the current one.
        EXPECT_EQ(manager->currentVoice()->systemName(), "en1");
        EXPECT_EQ(platform::files::list(de2->path()), std::vector<std::string>{});  // no word unpacked
        // Nothing recorded: a new start offers the voice for download again.
        for (const auto& v : storage->allVoices())
            if (v->voiceId() == 500) EXPECT_FALSE(v->isAvailableLocally());
        // A second manager built over the same settings reads the voices anew, as one would at the
        // next start, and must still list de2 first among those to download.
        EXPECT_EQ(VoiceManager::create(settings)->downloadableVoices().at(0)->systemName(), "de2");
    }
}

TEST_F(VoicePickerTest, UpdateModeFetchesEveryStepOfAnOldPackThenCloses) {
    testsupport::StandInAssetServer assets((dataDir() / "assets").string());
    ASSERT_GT(assets.start(), 0);
    auto manager = VoiceFeedbackModule::sharedVoiceFeedbackModule()->voiceManager();
    manager->setAssetServerBaseUrl(assets.base());
    // The fixture holds the storage by its base type, hence the cast to reach editRow; it holds
    // because this fixture creates a ThreeVoices. The row now reads as on the phone at version 1.
    static_cast<ThreeVoices&>(*storage).editRow(500, [](Voice& v) { v.setIsAvailableLocally(true), v.setVersion(1); });
    Voice de2;  // the older pack's words
    // The folder follows from the system name, so a bare Voice with just that name is enough to
    // find where the words belong.
    de2.setSystemName("de2");
    ASSERT_TRUE(platform::files::createDirectories(de2.path()));
    // At least one word has to lie in the folder. A voice marked as on the phone but without words
    // is offered for download instead, as a later test shows.
    ASSERT_TRUE(platform::files::writeAtomically(de2.path() + "/kilometers.mp3", voicepacks::recordedWord()));
    // The manager already holds a list read before the edit. The notification has to come after
    // both the row and the word file are in place, so that de2 is found among the local voices.
    platform::NotificationCenter::defaultCenter().post(kNotifyVoiceSettingsChanged, nullptr);  // the list again
    // The last local voice is de2, because it stands behind the two built-in ones in the table.
    auto old = manager->locallyAvaialableVoices().back();
    ASSERT_EQ(old->version(), 1);
    const auto urls = manager->updateURLsForVoice(*old);
    // An update goes version by version: from 1 to 3 it takes the packs "_u1_2.zip" and
    // "_u2_3.zip", so two URLs.
    ASSERT_EQ(urls.size(), 2u);
    for (const auto& url : urls) {
        voicepacks::writePack(assets.folder() + url.substr(assets.base().size() - 1),
                              {{"distance.mp3", voicepacks::recordedWord()}});
    }
    // The picker is presented over this plain root, so its closing can be seen as the root no
    // longer presenting anything.
    auto root = std::make_shared<ui::ViewController>();
    show(root);
    auto picker = std::make_shared<VoiceFBVoicePickerTableViewController>();
    // The voices and the flag are set before the picker is presented, so that they are in place
    // when it appears and starts fetching without a tap.
    picker->setVoicesToUpdate(platform::Value(platform::Array{platform::Value::object(old)}));
    picker->setDidShownFromUpdateVoices(true);
    root->presentViewController(std::make_shared<ui::NavigationController>(picker), false);
    // Both conditions are needed: two requests alone could still leave the second answer
    // outstanding, and not downloading alone also holds before the first request.
    ASSERT_TRUE(waitFor([&] { return assets.requests().size() == 2 && !picker->isDownloading(); }));
    settle();
    ASSERT_TRUE(waitFor([&] {
        settle();
        return root->presentedViewController() == nullptr;
    }));
    // The steps must be asked for in order, since the second pack builds on the version the first
    // one reaches.
    EXPECT_NE(assets.requests()[0].path.find("_u1_2.zip"), std::string::npos);
    EXPECT_NE(assets.requests()[1].path.find("_u2_3.zip"), std::string::npos);
}

// The voices that are not built in come from the packs the build recorded, as the stand-in
// web service serves them: the rider taps Spanish and hears the recorded Spanish words.
class VoicePickerWithTheRecordedPacks : public VoicePickerTest {
protected:
    void beforeFrameworkStarts() override { storage = std::make_shared<ThreeVoices>(/*withSpanish=*/true); }
};

TEST_F(VoicePickerWithTheRecordedPacks, ARecordedPackIsDownloadedAndChosenAVoiceRecordedNowhereFails) {
    testsupport::FakeWebService service;
    ASSERT_GT(service.start(), 0);
    // The extension ends up in the folder name of the URL, giving "/voices/ios-fennowlark/" in the
    // path checked below.
    KVFramework::sharedKVFramework()->setVfbVoicesDownloadURLExtension("-fennowlark");
    auto manager = VoiceFeedbackModule::sharedVoiceFeedbackModule()->voiceManager();
    manager->setAssetServerBaseUrl(service.assetBaseUrl());
    settings->setVfbVoiceId(1);
    auto picker = open();
    EXPECT_EQ(rows(*picker, 0), (std::vector<std::string>{"en1 *", "de1"}));
    // The rows follow the order of the storage and not the ids: de2 with 500 stands before es1
    // with 100.
    ASSERT_EQ(rows(*picker, 1), (std::vector<std::string>{"de2", "es1"}));
    touches::tapRow(*picker->tableView(), {1, 1});
    ASSERT_TRUE(waitFor([&] { return !changes.empty(); })) << picker->progressVoiceLabel()->text();
    EXPECT_EQ(changes[0], platform::Value(platform::Dictionary{{"vfbVoiceId", 100}}));
    EXPECT_EQ(rows(*picker, 0), (std::vector<std::string>{"en1", "de1", "es1 *"}));
    EXPECT_EQ(rows(*picker, 1), (std::vector<std::string>{"de2"}));
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests()[0].path, "/voices/ios-fennowlark/es1/es1_v3.zip");
    auto es1 = manager->currentVoice();
    EXPECT_EQ(es1->systemName(), "es1");
    // "cien" and "ciento" are two forms of the Spanish hundred, so the pack must hold both besides
    // the common words.
    for (const char* word : {"distance", "cien", "ciento", "kilometers"})
        EXPECT_TRUE(platform::files::exists(es1->soundFilePathForText(word))) << word;
    EXPECT_FALSE(platform::files::exists(platform::files::join(es1->path(), "download.zip")));

    // German 2 is recorded nowhere: the service has no pack, and the chooser says so.
    touches::tapRow(*picker->tableView(), {1, 0});
    // No setting changes when a download fails, so here the end of the transfer is what to wait
    // for.
    ASSERT_TRUE(waitFor([&] { return !picker->isDownloading(); }));
    platform::MainLoop::main().runUntilIdle();
    EXPECT_EQ(picker->progressVoiceLabel()->text(), "de2 ... Failed");
    EXPECT_EQ(service.requests().back().status, 404);
}

// A data folder of an earlier build: Spanish recorded as on the phone, its words never unpacked.
// The chooser offers it for download, and the rider's tap brings its words.
class VoicePickerAfterAnEarlierBuild : public VoicePickerTest {
protected:
    void beforeFrameworkStarts() override {
        // Kept under its own type until the row is edited, because the storage member is of the
        // base type, which has no editRow here.
        auto voices = std::make_shared<ThreeVoices>(/*withSpanish=*/true);
        // Sets the mark alone and puts no file into the voice's folder, which makes the record and
        // the phone disagree.
        voices->editRow(100, [](Voice& v) { v.setIsAvailableLocally(true); });
        storage = voices;
    }
};

TEST_F(VoicePickerAfterAnEarlierBuild, ARecordedVoiceWithoutWordsIsOfferedForDownload) {
    testsupport::StandInAssetServer assets((dataDir() / "assets").string());
    ASSERT_GT(assets.start(), 0);
    KVFramework::sharedKVFramework()->setVfbVoicesDownloadURLExtension("-fennowlark");
    auto manager = VoiceFeedbackModule::sharedVoiceFeedbackModule()->voiceManager();
    manager->setAssetServerBaseUrl(assets.base());
    // Written at a literal path, which has to agree with the extension set above and with the
    // request expected at the end.
    voicepacks::writePack(assets.folder() + "/voices/ios-fennowlark/es1/es1_v3.zip", voicepacks::wordsOf(2));
    settings->setVfbVoiceId(1);
    auto picker = open();
    EXPECT_EQ(rows(*picker, 0), (std::vector<std::string>{"en1 *", "de1"}));
    // Although its row says it is on the phone, es1 stands in the download section: the missing
    // words outweigh the mark.
    ASSERT_EQ(rows(*picker, 1), (std::vector<std::string>{"de2", "es1"}));
    touches::tapRow(*picker->tableView(), {1, 1});
    ASSERT_TRUE(waitFor([&] { return !changes.empty(); })) << picker->progressVoiceLabel()->text();
    EXPECT_EQ(changes[0], platform::Value(platform::Dictionary{{"vfbVoiceId", 100}}));
    EXPECT_EQ(rows(*picker, 0), (std::vector<std::string>{"en1", "de1", "es1 *"}));
    ASSERT_EQ(assets.requests().size(), 1u);
    EXPECT_EQ(assets.requests()[0].path, "/voices/ios-fennowlark/es1/es1_v3.zip");
    EXPECT_TRUE(platform::files::exists(manager->currentVoice()->soundFilePathForText("distance")));
}

// Storage always lists the voices: a list it cannot read is told, never an empty page.
class VoicePickerWithoutVoices : public VoicePickerTest {
protected:
    // The plain memory storage is given no voices, in place of the three of the base fixture.
    void beforeFrameworkStarts() override { storage = std::make_shared<KVMemoryStorage>(); }
};

TEST_F(VoicePickerWithoutVoices, VoicesThatCannotBeReadAreToldNotShownAsAnEmptyPage) {
    auto picker = open();
    EXPECT_TRUE(rows(*picker, 0).empty());
    EXPECT_TRUE(rows(*picker, 1).empty());
    const auto alerts = ui::AlertView::visibleAlerts();
    // Opening the picker is enough to raise the alert; no row has been tapped.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts.front()->title(), "The voices could not be read");
    EXPECT_FALSE(alerts.front()->message().empty());
}

}  // namespace
