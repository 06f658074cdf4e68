// The framework manager: start with configuration and module list, delegate operations.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "app/database/DBModule.h"
#include "app/framework/FrameworkManager.h"
#include "app/settings/FennowlarkSettings.h"
#include "app/startup/KVAlertViewPresenter.h"
#include "platform/Config.h"
#include "platform/UserDefaults.h"
#include "framework/analysis/KVFSplitCalculator.h"
#include "platform/audio/MusicLibrary.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVMessageEditingViewDelegate.h"
#include "framework/core/KVNotifications.h"
#include "framework/sensors/KVSensorModule.h"
#include "framework/server/KVServerModule.h"
#include "framework/server/KVWeatherModule.h"
#include "framework/social/TwitterModule.h"
#include "framework/rate/KVKudomat.h"
#include "framework/records/KVLoginUserModel.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVUser.h"
#include "framework/session/SessionModule.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/WindowTouches.h"
#include "support/framework/FrameworkTestEnvironment.h"
#include "support/TempFolder.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/Window.h"

namespace {

// Surrounds the manager with things a test can watch: settings held by the fixture, a count of
// sensor dialogs and a list of login requests. The manager itself is made by the test's first call
// of sharedFrameworkManager, so a test can still change these before the start.
class FrameworkManagerTest : public testsupport::FrameworkTest {
protected:
    // The base environment comes first; the hooks must be in place before a test makes the
    // manager.
    void SetUp() override {
        FrameworkTest::SetUp();
        // The database object is one per process: give it a folder of its own once.
        static const bool databaseFolder = [] {
            // Static as well, so the folder object lives until the process ends and not just
            // through the first SetUp.
            static const testsupport::TempFolder dir("fm-test-db");
            DBModule::setDefaultDirectory(dir.path().string());
            return true;
        }();
        (void)databaseFolder;
        // The source reads the fixture's pointer each time it is asked. The saving half does
        // nothing, so saved settings go nowhere unless a test puts the default source back.
        FrameworkManager::setSettingsSource({[this] { return settings; }, [](KVFrameworkSettings&) {}});
        FrameworkManager::setSensorDialogPresenter([this] { ++sensorDialogs; });
        FrameworkManager::setReloginPresenter([this](std::shared_ptr<KVLoginUserModel> m) { relogins.push_back(m); });
    }
    // The manager goes first, while its hooks still work. Then the hooks are emptied, because they
    // hold this fixture's address and would outlive it. The base environment is taken down last,
    // the reverse of SetUp.
    void TearDown() override {
        FrameworkManager::resetForTesting();
        FrameworkManager::setSensorDialogPresenter({});
        FrameworkManager::setReloginPresenter({});
        FrameworkManager::setSettingsSource({});
        FrameworkTest::TearDown();
    }
    // Runs action and returns the watched names in the order they were posted, not in the order of
    // the list. A name posted twice is listed twice, so a comparison with the result also rules
    // out repeats.
    std::vector<std::string> namesPosted(const std::vector<const char*>& names, const std::function<void()>& action) {
        std::vector<std::string> seen;
        // Keeps the observers registered while action runs. It is declared after seen and
        // therefore destroyed before it, which matters because the handlers write into seen by
        // reference.
        std::vector<platform::ObserverToken> tokens;
        for (const char* n : names)
            tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
                n, nullptr, [&seen](const platform::Notification& note) { seen.push_back(note.name); }));
        action();
        return seen;
    }

    std::shared_ptr<testsupport::FakeFrameworkSettings> settings = std::make_shared<testsupport::FakeFrameworkSettings>();
    int sensorDialogs = 0;
    std::vector<std::shared_ptr<KVLoginUserModel>> relogins;
};

TEST_F(FrameworkManagerTest, StartConfiguresTheFrameworkWithItselfAsDelegate) {
    // The first call makes the manager and starts the framework with it; the second must return
    // the same object and not start anything again.
    auto manager = FrameworkManager::sharedFrameworkManager();
    EXPECT_EQ(manager, FrameworkManager::sharedFrameworkManager());
    auto framework = KVFramework::sharedKVFramework();
    // The framework start asked for the manager while it was being made: the same object.
    EXPECT_EQ(framework->delegate(), manager);
    EXPECT_EQ(framework->settings(), settings);
    EXPECT_EQ(manager->curSettings(), settings);
    EXPECT_EQ(framework->storage(), DBModule::globalDBModule());
    EXPECT_EQ(SessionModule::sharedSessionModule()->delegate(), manager);

    // The configuration's address (tests get one on a closed local port).
    const std::string server = framework->serverBaseUrl();
    EXPECT_EQ(server, platform::Config::shared().value("serverBaseUrl"));
    // The ending is 17 characters long. Only the end is compared, because host and port come from
    // the configuration.
    EXPECT_EQ(server.substr(server.size() - 17), "/webapps/services");
    // The placeholders must still be in the addresses here; they are filled in later, with the
    // session's or route's identifier.
    EXPECT_NE(framework->sessionLinkFormatString().find("/sport-sessions/%lld"), std::string::npos);
    EXPECT_NE(framework->routeStaticMapUrlFormat().find("/routes/%@/static_map"), std::string::npos);
    EXPECT_EQ(framework->facebookAppId(), "719360284153846");
    EXPECT_EQ(framework->vfbVoicesDownloadURLExtension(), "-fennowlark");
    EXPECT_EQ(TwitterModule::sharedTwitterModule()->bitlyApiLogin(), "ambrevold");
    EXPECT_FALSE(manager->appStartHadFinished());
    // Starting the framework does not by itself finish the application's start, nor does it log
    // anybody in.
    EXPECT_EQ(manager->currentUser(), nullptr);
}

TEST_F(FrameworkManagerTest, ModuleListIsTheApplicationsInOrderAndNothingElseRuns) {
    // Called for its effect only: making the manager hands the module list to the framework.
    FrameworkManager::sharedFrameworkManager();
    std::vector<std::string> names;
    for (const auto& c : KVFramework::sharedKVFramework()->moduleClasses()) names.push_back(c.name());
    // The comparison covers order and repeats. KVSpeedModule stands in the list twice, second and
    // sixteenth, and both entries belong to what is expected.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "KVDistanceModule", "KVSpeedModule", "KVElevationModule", "GPSModule", "SessionModule",
                         "KVAudioSessionModule", "VoiceFeedbackModule", "RemoteControlModule", "TwitterModule",
                         "FacebookModule", "KVFInternetReachabilityModule", "KVServerModule", "BatteryModule",
                         "KVHeartrateModule", "KVCadenceModule", "KVSpeedModule", "LiveTrackingModule", "KVSensorModule",
                         "KVWeatherModule", "KVMusicPlayerModule", "KViCloudModule", "KVFRouteModule", "KVFGradeModule"}));
    for (const auto& c : KVFramework::sharedKVFramework()->moduleClasses()) EXPECT_NE(c.shared(), nullptr) << c.name();
    // A class can be named without being in the list; it then has no shared object, which shows
    // that only listed modules were started.
    EXPECT_EQ(KVModuleClass::named("CompetitionModule").shared(), nullptr);
}

TEST_F(FrameworkManagerTest, ServicesAreSwitchedOnAfterTheStart) {
    auto manager = FrameworkManager::sharedFrameworkManager();
    EXPECT_TRUE(KVServerModule::sharedKVServerModule()->detailedKVDisplayLogs());
    auto sensors = KVSensorModule::sharedKVSensorModule();
    // Has to stop the test on failure, since the next checks reach through the connector.
    ASSERT_TRUE(sensors->wahooListener()->connector());
    EXPECT_TRUE(sensors->wahooListener()->connector()->hasDelegate());  // listening
    EXPECT_NE(sensors->wahooListener()->heartrateSensor(), nullptr);
    EXPECT_NE(sensors->wahooListener()->cadenceSensor(), nullptr);
    EXPECT_NE(sensors->wahooListener()->speedSensor(), nullptr);
    auto weather = KVWeatherModule::sharedKVWeatherModule();
    EXPECT_TRUE(weather->updateWeatherWhenAppBecomesActive());
    EXPECT_TRUE(weather->isListeningForGPSUpdates());
    EXPECT_TRUE(manager->shouldShowSensorDialog());
    // A figure of 0 or more means that a timer is waiting. The loop is not run here, so the
    // request itself is not sent.
    EXPECT_TRUE(platform::MainLoop::main().msUntilNextTimer() >= 0);  // the settings request, 1 s later
}

// The rating prompt's rate button hands the store page to the program's opener, which tells
// the rider when no program takes it.
TEST_F(FrameworkManagerTest, TheRatingPromptsStorePageGoesToTheProgramsOpener) {
    // Puts back the process-wide hooks and closes alerts that are still up. Being a destructor, it
    // also runs when an ASSERT leaves the test early; otherwise the next test would find this
    // one's presenter and opener.
    struct Reset {
        ~Reset() {
            for (auto& alert : ui::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
            KVAlertView::setPresenter(nullptr);
            KVKudomat::setURLOpener(nullptr);
            ui::Application::shared().resetForTests();
        }
    } reset;
    // Must come before the prompt: the manager's start is what connects the rating prompt to the
    // program's opener.
    FrameworkManager::sharedFrameworkManager();
    ui::Application::shared().resetForTests();
    // Answers that no program took the address, which leads to the message checked at the end.
    ui::Application::shared().setOpenURLHandler([](const std::string&) { return false; });
    // The prompt needs a window to come up in, and the touch is sent through the same window.
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 320, 480});
    window->setRootViewController(std::make_shared<ui::ViewController>());
    window->makeKeyAndVisible();
    KVAlertView::setPresenter(std::make_shared<KVAlertViewPresenter>());

    auto presenter = std::make_shared<KVRateViewPresenter>("Rate", "Please", "No, Thanks", std::nullopt, "Rate 5 Stars!");
    auto kudomat = KVKudomat::kudomatWithIdentifier("manager-test", presenter, {{"CFBundleShortVersionString", "1.0"}});
    kudomat->setRateURLString("https://store.example/app?ref=prompt");
    kudomat->presentRateDialog();
    auto prompt = ui::AlertView::topAlert();
    ASSERT_NE(prompt, nullptr);
    // The button is looked up by its title, so the test holds wherever the rate button stands. -1
    // means not found and is caught before it is used as an index.
    int rate = -1;
    for (int i = 0; i < prompt->numberOfButtons(); ++i)
        if (prompt->buttonTitleAtIndex(i) == "Rate 5 Stars!") rate = i;
    ASSERT_GE(rate, 0);
    // Gives the buttons their frames; the touch is aimed at where the button lies.
    window->layoutIfNeeded();
    touches::waitForTouches();  // the prompt has come up
    touches::tapView(*window, *prompt->buttonView(rate));
    platform::MainLoop::main().runUntilIdle();
    // The address is recorded even though the handler refused it, and it arrives whole, with its
    // query.
    EXPECT_EQ(ui::Application::shared().openedURLs(), std::vector<std::string>{"https://store.example/app?ref=prompt"});
    const auto alerts = ui::AlertView::visibleAlerts();
    // Just one alert is left: the prompt has closed and the message has taken its place. The
    // message shows the address without "?ref=prompt".
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), "No web browser found to open https://store.example/app");
}

// The rating prompt's decline is the alert's cancel button: on the left beside the rate button
// when both fit one row, else below it; a touch on it answers "declined".
TEST_F(FrameworkManagerTest, TheRatingPromptsDeclineIsItsCancelButton) {
    // Clears up like the guard of the test before, also after a failed ASSERT. The opener and the
    // application are not changed here, so they need no reset.
    struct Reset {
        ~Reset() {
            for (auto& alert : ui::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
            KVAlertView::setPresenter(nullptr);
        }
    } reset;
    FrameworkManager::sharedFrameworkManager();
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 320, 480});
    window->setRootViewController(std::make_shared<ui::ViewController>());
    window->makeKeyAndVisible();
    KVAlertView::setPresenter(std::make_shared<KVAlertViewPresenter>());

    auto presenter = std::make_shared<KVRateViewPresenter>("Rate", "Please", "No, Thanks", std::nullopt, "Rate 5 Stars!");
    auto kudomat = KVKudomat::kudomatWithIdentifier("cancel-test", presenter, {{"CFBundleShortVersionString", "1.0"}});
    kudomat->presentRateDialog();
    auto prompt = ui::AlertView::topAlert();
    ASSERT_NE(prompt, nullptr);
    // Both buttons must be there before titles and views are read by index. The cancel button has
    // index 0 and the rate button 1.
    ASSERT_EQ(prompt->numberOfButtons(), 2);
    EXPECT_EQ(prompt->cancelButtonIndex(), 0);
    EXPECT_EQ(prompt->buttonTitleAtIndex(0), "No, Thanks");
    EXPECT_EQ(prompt->buttonTitleAtIndex(1), "Rate 5 Stars!");
    window->layoutIfNeeded();
    // Both frames are converted to the same coordinates; each button's own bounds could not be
    // compared with the other's.
    const ui::Rect decline = prompt->buttonView(0)->convertRectTo(prompt->buttonView(0)->bounds(), nullptr);
    const ui::Rect rate = prompt->buttonView(1)->convertRectTo(prompt->buttonView(1)->bounds(), nullptr);
    // Which of the two layouts appears depends on whether the titles fit side by side, so either
    // is accepted. In one row the decline must be further left; otherwise it must start at or
    // below the foot of the rate button.
    if (decline.y() == rate.y()) EXPECT_LT(decline.x(), rate.x());
    else EXPECT_GE(decline.y(), rate.maxY());
    touches::waitForTouches();  // the prompt has come up
    touches::tapView(*window, *prompt->buttonView(0));
    platform::MainLoop::main().runUntilIdle();
    // Both answers are checked, since a touch that reached the wrong button would close the prompt
    // just the same.
    EXPECT_TRUE(kudomat->userClickedCancel());
    EXPECT_FALSE(kudomat->userClickedRate());
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
}

TEST_F(FrameworkManagerTest, RequestTokenIsTheSha1OfKeySecretAndDate) {
    auto manager = FrameworkManager::sharedFrameworkManager();
    // Fixed key and date make the token repeatable, so it can be compared with a literal: 40 hex
    // digits, the 20 bytes of a SHA-1. A change to the secret, or to how the parts are joined,
    // changes both literals of this test.
    const std::string token = manager->getAppAuthTokenDateString("com.example.app", "Sat, 12 Dec 2026 18:00:00 GMT");
    EXPECT_EQ(token, "9ec00579171b22730ca2780af9324ea224c21452");
    EXPECT_EQ(manager->getAppAuthTokenDateString("com.example.app", "Sat, 12 Dec 2026 18:00:00 GMT"), token);
    // One second later gives a quite different token, so the date sent with a request must be the
    // very string that was hashed.
    EXPECT_EQ(manager->getAppAuthTokenDateString("com.example.app", "Sat, 12 Dec 2026 18:00:01 GMT"),
              "1dcdbfbead5d35c690c1e9433d7d840350f2911a");
    // The key is part of the hash too: the same date with another key must not give the same
    // token.
    EXPECT_NE(manager->getAppAuthTokenDateString("com.example.other", "Sat, 12 Dec 2026 18:00:00 GMT"), token);
    EXPECT_EQ(manager->getAppSecret().size(), 64u);
}

TEST_F(FrameworkManagerTest, TheFrameworkRecordsARideWithTheApplicationsRecords) {
    auto manager = FrameworkManager::sharedFrameworkManager();
    auto sessions = SessionModule::sharedSessionModule();
    ASSERT_TRUE(sessions->startSession());
    auto ride = sessions->curSession();
    // The ride has its database id as soon as it has started, before the first tick.
    ASSERT_GE(ride->lokalSessionID(), 0);
    platform::MainLoop::main().advance(6.0);  // a tick and a save
    sessions->stopSession();
    // Read back from the database and not from the ride in memory, so this checks that stopping
    // stored the closed ride. Six seconds of loop time must appear as at least 6000 milliseconds.
    auto stored = DBModule::globalDBModule()->getSessionInfo(ride->lokalSessionID());
    ASSERT_NE(stored, nullptr);
    EXPECT_FALSE(stored->active());
    EXPECT_GE(stored->durationInMilliseconds(), 6000);
    // This application has no pedometer: the framework never gets a step sample to fill.
    EXPECT_EQ(manager->newStep(), nullptr);
    auto splits = manager->newSplitCalculator();
    ASSERT_NE(splits, nullptr);
    // The manager hands out a calculator that is already set up, with its split distance and its
    // delegates in place.
    EXPECT_FLOAT_EQ(splits->splitDistance(), 100.0f);
    EXPECT_EQ(splits->delegates().size(), 5u);
}

TEST_F(FrameworkManagerTest, ApplicationSettingsAreTheDefaultAndAreSavedToTheUserDefaults) {
    // Takes the fixture's source away before the manager is made, so that the manager falls back
    // on the application's own settings.
    FrameworkManager::setSettingsSource({});
    auto manager = FrameworkManager::sharedFrameworkManager();
    // The cast shows which class was chosen. The plain pointer is only tested for null; the
    // settings are then used through the manager.
    auto* settingsObject = dynamic_cast<FennowlarkSettings*>(manager->curSettings().get());
    ASSERT_NE(settingsObject, nullptr);
    manager->curSettings()->setLastSportType(36);
    // Setting the value changes the object alone; this call carries it to the user defaults, from
    // where it is read back directly.
    manager->saveSettings();
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey("lastSportType"), 36);
}

TEST_F(FrameworkManagerTest, LogoutForgetsTheUserAndOnlyASocialUsersToken) {
    auto manager = FrameworkManager::sharedFrameworkManager();
    // One manager serves both rounds, because logout leaves it ready for the next user. The trace
    // tells which round failed.
    for (bool facebook : {false, true}) {
        SCOPED_TRACE(facebook);
        auto user = std::make_shared<KVUser>();
        user->setIsFacebookUser(facebook);
        manager->setCurrentUser(user);
        const auto posted = namesPosted({kNotifyLogout, kNotifyFacebookDisconnected}, [&] { manager->logout(); });
        // The logout notice comes first, and the second one follows only for a Facebook user. For
        // the other user the list must hold the logout notice alone.
        EXPECT_EQ(posted, facebook ? (std::vector<std::string>{"kNotifyLogout", "kNotifyFacebookDisconnected"})
                                   : std::vector<std::string>{"kNotifyLogout"});
        EXPECT_EQ(manager->currentUser(), nullptr);
    }
}

TEST_F(FrameworkManagerTest, LogoutClearsTheCurrentUserMarkAndKeepsTheStoredPassword) {
    auto manager = FrameworkManager::sharedFrameworkManager();
    auto db = DBModule::globalDBModule();
    // A real stored user is needed here, since logout has to change the database and not just the
    // manager's pointer.
    const std::int32_t id = db->createUserLocal(false);
    ASSERT_TRUE(db->updateUserWithEmailAndPasswordIsFacebookUser(id, "logout@example.org", "s3cret-pw", false));
    ASSERT_EQ(db->setStdUser(id), 1);
    manager->setCurrentUser(db->getUserData(id));
    manager->logout();
    // -1 means that no user is marked as the current one, so the next start would find nobody
    // logged in.
    EXPECT_EQ(db->getStdUserId(), -1);
    EXPECT_EQ(manager->currentUser(), nullptr);
    // The account stays on the phone as it was, its password in the secret store.
    EXPECT_EQ(db->getUserData(id)->password(), "s3cret-pw");
    // The e-mail address still leads to the same id: the account was neither deleted nor made
    // anew.
    EXPECT_EQ(db->getUserIdByEmail("logout@example.org"), id);
}

TEST_F(FrameworkManagerTest, SensorDialogOpensOnlyWhenAllowed) {
    auto manager = FrameworkManager::sharedFrameworkManager();
    // The dialog is opened within the post, so the count can be checked without running the loop.
    postNotificationNameObjectUserObject(kNotifyDongleConnected, nullptr);
    EXPECT_EQ(sensorDialogs, 1);
    postNotificationNameObjectUserObject(kNotifyDisableShowSensorDialog, nullptr);  // a sensor screen is open
    // A dongle reported while the dialog is switched off is dropped, not kept for later. That is
    // why the count ends at 2 after three such notices, and not at 3.
    postNotificationNameObjectUserObject(kNotifyDongleConnected, nullptr);
    EXPECT_EQ(sensorDialogs, 1);
    postNotificationNameObjectUserObject(kNotifyEnableShowSensorDialog, nullptr);
    postNotificationNameObjectUserObject(kNotifyDongleConnected, nullptr);
    EXPECT_EQ(sensorDialogs, 2);
}

TEST_F(FrameworkManagerTest, RefusedCredentialsOfASocialUserInvalidateTheSessionElseAskForLogin) {
    auto manager = FrameworkManager::sharedFrameworkManager();
    auto user = std::make_shared<KVUser>();
    user->setIsFacebookUser(true);
    manager->setCurrentUser(user);
    // No real server answer is needed: the notice that the credentials were refused is posted by
    // hand, and the manager's reaction is caught.
    auto posted = namesPosted({kNotifyFacebookSessionInvalidated},
                              [] { postNotificationNameObjectUserObject(kNotifyUserCredentialsWrong, nullptr); });
    EXPECT_EQ(posted, std::vector<std::string>{"kNotifyFacebookSessionInvalidated"});
    EXPECT_TRUE(relogins.empty());

    // The manager holds this same user object, so the change counts at once without setting the
    // user again.
    user->setIsFacebookUser(false);
    settings->setIsMetric(false);
    posted = namesPosted({kNotifyFacebookSessionInvalidated},
                         [] { postNotificationNameObjectUserObject(kNotifyUserCredentialsWrong, nullptr); });
    EXPECT_TRUE(posted.empty());
    ASSERT_EQ(relogins.size(), 1u);
    ASSERT_NE(relogins[0], nullptr);
    // The login model takes its unit from the settings at the moment of the request, so the false
    // set above must arrive in it.
    EXPECT_FALSE(relogins[0]->isMetric());
}

TEST_F(FrameworkManagerTest, RefusedCredentialsFromAnotherThreadAreHandledOnTheMainThread) {
    FrameworkManager::sharedFrameworkManager();
    std::thread worker([] { postNotificationNameObjectUserObject(kNotifyUserCredentialsWrong, nullptr); });
    // Waits until the post is over, so the empty list below proves that the work was queued and
    // not merely late.
    worker.join();
    EXPECT_TRUE(relogins.empty());  // not yet: queued to the main loop
    // Runs the queue on the thread that was adopted as the main one. There is no current user in
    // this test, and the login is still asked for.
    platform::MainLoop::main().runUntilIdle();
    EXPECT_EQ(relogins.size(), 1u);
}

// Counts cancels. A successful end is ignored, since the test expects none.
class CancelRecorder : public KVMessageEditingViewDelegate {
public:
    int cancels = 0;
    void didEndEditingSuccessfullyWithMessage(const std::string&) override {}
    void didCancelEditing() override { ++cancels; }
};

TEST_F(FrameworkManagerTest, PostWithoutAnEditorIsCancelled) {
    auto recorder = std::make_shared<CancelRecorder>();
    // With no editor to show, the manager answers the delegate itself and within the call, so the
    // sender is not left waiting for an end that never comes.
    FrameworkManager::sharedFrameworkManager()->showMessageEditingViewForMessageDelegate("Rode 20 km", recorder);
    EXPECT_EQ(recorder->cancels, 1);
}

TEST_F(FrameworkManagerTest, SunFigureIsKeptForTwelveHours) {
    auto manager = FrameworkManager::sharedFrameworkManager();
    auto first = manager->sunStatistic();
    ASSERT_NE(first, nullptr);
    // 12 x 3600 = 43200 seconds. The limit is inclusive: at exactly twelve hours the same object
    // is returned, and one second later a new one.
    platform::MainLoop::main().advance(43200);
    EXPECT_EQ(manager->sunStatistic(), first);
    platform::MainLoop::main().advance(1);
    // Comparing addresses works because first still holds the old object, so a new one cannot take
    // its place in memory.
    EXPECT_NE(manager->sunStatistic(), first);
}


TEST_F(FrameworkManagerTest, AnotherMusicFolderIsReadFromThen) {
    // The manager has to exist before the notice is posted, since it is what listens for it.
    FrameworkManager::sharedFrameworkManager();
    // The music library is shared by the whole process, so the old folder is kept and put back at
    // the end. The checks between are EXPECTs, which let the test run on to that step even when
    // one fails.
    const std::string before = platform::MusicLibrary::shared().folder();
    platform::NotificationCenter::defaultCenter().post(kNotifySettingsData, nullptr,
                                                       platform::Dictionary{{"musicFolder", "/media/rider/Songs"}});
    EXPECT_EQ(platform::MusicLibrary::shared().folder(), "/media/rider/Songs");
    // Settings data without a music folder must leave the folder alone; a missing key does not
    // mean an empty folder.
    platform::NotificationCenter::defaultCenter().post(kNotifySettingsData, nullptr, platform::Dictionary{{"isMetric", false}});
    EXPECT_EQ(platform::MusicLibrary::shared().folder(), "/media/rider/Songs");
    platform::MusicLibrary::shared().setFolder(before);
}

}  // namespace
