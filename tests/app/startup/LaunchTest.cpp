/*
 * Starts the application delegate on a fresh window, moves the main loop's clock past the splash,
 * and checks which screen, alerts, notifications and usage events come of it. The stored user and
 * the settings source are put in place before the launch, because the start-up reads them to
 * choose between the login screen and the main screen. After that the tests drive the delegate
 * through notifications, addresses, activation changes and button presses. The delegate, the
 * database, the framework manager and the application object are shared by the whole process, so
 * tests that change them also put them back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "app/database/DBModule.h"
#include "framework/records/KVSession.h"
#include "platform/analytics/Analytics.h"
#include "framework/records/KVUser.h"
#include "framework/records/KVLoginUserModel.h"
#include "framework/core/KVFramework.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "app/localization/KVLocalizationModule.h"
#include "app/localization/KVLocalizationViewController.h"
#include "app/localization/URLCoding.h"
#include "app/framework/FrameworkManager.h"
#include "support/framework/EndFrameworkWork.h"
#include "app/login/KVLoginModuleViewController.h"
#include "app/login/TermsOfServiceViewController.h"
#include "app/music/MediaPickerController.h"
#include "app/sensorsettings/SensorSettingsViewController.h"
#include "framework/common/KVHelper.h"
#include "framework/common/KVLocalization.h"
#include "framework/core/KVNotifications.h"
#include "framework/records/KVFRoute.h"
#include "framework/social/FacebookModule.h"
#include "platform/Config.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "ui/ActivityOverlayView.h"
#include "app/ride/SwitchViewController.h"
#include "app/placeholders/VoiceFBVoicePickerTableViewController.h"
#include "ui/NavigationController.h"
#include "app/settings/FennowlarkSettings.h"
#include "app/stats/AppStatistics.h"
#include "app/styling/KVUINavigationController.h"
#include "platform/Bundle.h"
#include "platform/MainLoop.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "app/startup/StartUpLoadingViewController.h"
#include "app/startup/fennowlarkAppDelegate.h"
#include "StartUpTestState.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/WindowTouches.h"
#include "support/VoicePacks.h"
#include "support/webservice/FakeWebService.h"
#include "framework/records/Voice.h"
#include "framework/voice/VoiceFeedbackModule.h"
#include "framework/voice/VoiceManager.h"
#include "platform/Files.h"
#include "support/framework/FrameworkTestEnvironment.h"
#include "support/TempFolder.h"
#include "ui/Animation.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationBar.h"
#include "ui/SegmentedControl.h"
#include "ui/Toolbar.h"

namespace {

// Fixture that gives the start-up a database folder of its own and fake settings, and records the
// loading and start notifications in the order they arrive. The window is made by launch(), so it
// is null until a test calls that.
class LaunchTest : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // The initializer of a static local runs once in the process, so the tests of this class
        // share one database folder, which lasts until the process ends. What a test stores there
        // is seen by the next one, which is why the tests reset the stored user and delete their
        // rides.
        static const bool databaseFolder = [] {
            static const testsupport::TempFolder dir("launch-db");
            DBModule::setDefaultDirectory(dir.path().string());
            return true;
        }();
        (void)databaseFolder;
        // The source reads the member each time it is asked, so a test and the framework look at
        // the same fake object.
        FrameworkManager::setSettingsSource({[this] { return settings; }, [](KVFrameworkSettings&) {}});
        // These four mark the way from the splash to the running application. A start that ends on
        // the login screen posts the first two, and one that reaches the main screen posts all
        // four.
        for (const char* n : {"kNotifyLoadingViewLoaded", "kNotifyLoadingViewFinished", "kNotifyCheckForOpenSessionNow",
                              "kNotifyAppStarted"})
            tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
                n, nullptr, [this](const platform::Notification& note) { posted.push_back(note.name); }));
    }
    void TearDown() override {
        // The framework's work is ended first, while the settings, the window and the recorder it
        // may still call are alive: the members go after TearDown has returned.
        testsupport::endFrameworkWork();
        resetStartUpState();
        FrameworkTest::TearDown();
    }
    // Runs the start-up to the end of the splash and returns the delegate, with the login screen
    // or the main screen as the window's root. The stored user, the social login and the settings
    // source must be in place before the call. The checks are EXPECT and not ASSERT because a
    // fatal assertion can stand only in a function that returns void.
    std::shared_ptr<fennowlarkAppDelegate> launch() {
        auto app = fennowlarkAppDelegate::shared();
        window = std::make_shared<ui::Window>();
        EXPECT_TRUE(app->applicationDidFinishLaunchingWithOptions(window));
        EXPECT_EQ(window->rootViewController(), app->startUpLoadingViewController());
        EXPECT_FALSE(eventLogged("App.Started"));  // the work waits for the splash to load
        // Two steps: the queued work loads the splash and begins the start-up, then the clock
        // moves by exactly the time the logo is shown, which brings in the first screen.
        platform::MainLoop::main().runUntilIdle();
        platform::MainLoop::main().advance(StartUpLoadingViewController::kLogoDuration);
        return app;
    }
    // The names of the usage events logged so far, oldest first.
    static std::vector<std::string> eventNames() {
        std::vector<std::string> names;
        for (const auto& e : platform::Analytics::shared().events()) names.push_back(e.name);
        return names;
    }
    static bool eventLogged(const std::string& name) {
        // The names are kept in a local because both iterators must come from the same vector; two
        // calls of eventNames() would give two.
        const auto names = eventNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    // A stored social-network user, and (when valid) the social login that the social module
    // restores when the framework starts.
    void storeSocialUser(bool loginValid) {
        auto model = std::make_shared<KVLoginUserModel>();
        model->setGlobalID(501);
        model->setEmail("social@example.org");
        model->setIsFacebookUser(true);
        auto db = DBModule::globalDBModule();
        // The account is looked up or made in the database first, and the user that comes back is
        // then set as the stored one.
        db->setStdUser(db->retrieveOrCreateLocalUserAccountForUserModel(model));
        if (loginValid) {
            auto& secrets = platform::SecretStore::standard();
            // The token and its end are two separate entries. The end is text in seconds since
            // 1970, far enough ahead that the login still counts as valid when the test runs.
            secrets.set(FacebookModule::kAccessTokenKey, "token");
            secrets.set(FacebookModule::kExpirationDateKey, "4102444800.000");  // in 2100
        }
    }
    // The application's own settings in place of the fake, for the flags only they have.
    std::shared_ptr<FennowlarkSettings> useApplicationSettings() {
        auto own = std::make_shared<FennowlarkSettings>();
        FrameworkManager::setSettingsSource({[own] { return own; }, [](KVFrameworkSettings&) {}});
        return own;
    }
    std::shared_ptr<testsupport::FakeFrameworkSettings> settings = std::make_shared<testsupport::FakeFrameworkSettings>();
    std::vector<platform::ObserverToken> tokens;
    // Filled by the observers set in SetUp, oldest first; tests compare the whole list, so an
    // extra or a misplaced notification fails as well.
    std::vector<std::string> posted;
    std::shared_ptr<ui::Window> window;
};

}  // namespace

TEST_F(LaunchTest, WithoutAStoredUserTheStartUpRunsInOrderAndEndsOnTheLoginScreen) {
    // An earlier test in the same process may have left a stored user, which would lead to the
    // main screen instead.
    DBModule::globalDBModule()->resetStdUser();
    auto app = launch();
    // The crash reporter and the conversion ping come before the analytics session's first event.
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"CrashReporter.Started", "ConversionPing.Sent",
                                                      "Analytics.SessionStarted", "App.Started", "Login.NormalLogin"}));
    // The framework runs with the manager as its delegate, the texts are checked under the
    // application's name, the style sheet is in place.
    EXPECT_EQ(KVFramework::sharedKVFramework()->delegate(), FrameworkManager::sharedFrameworkManager());
    EXPECT_EQ(KVLocalizationModule::sharedModule()->appIdentifier(), "fennowlark");
    EXPECT_NE(KVLocalizationModule::sharedModule()->downloadHandler(), nullptr);
    EXPECT_NE(KVStyleSheet::globalStyleSheet(), nullptr);
    EXPECT_TRUE(app->showLoginView());
    EXPECT_NE(dynamic_cast<KVLoginModuleViewController*>(window->rootViewController().get()), nullptr);
    // The other two observed notifications must be missing here: they belong to the main screen,
    // which this start does not reach.
    EXPECT_EQ(posted, (std::vector<std::string>{"kNotifyLoadingViewLoaded", "kNotifyLoadingViewFinished"}));
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(ui::SegmentedControl::appearance().dividers.size(), 3u);  // the appearance defaults
}

// Hands the delegate two accounts one after the other, as a login would, and checks that the
// units, the current user and the reported login type follow the account each time.
TEST_F(LaunchTest, ASignedInAccountBringsItsUnitsAndIsReported) {
    auto app = launch();
    auto manager = FrameworkManager::sharedFrameworkManager();
    struct Case { bool social, metric; const char* loginType; };
    for (const Case& c : {Case{false, false, "Normal"}, Case{true, true, "Facebook"}}) {
        SCOPED_TRACE(c.loginType);
        auto model = std::make_shared<KVLoginUserModel>();
        // The address stays the same while the id changes, from 78 in the first case to 77 in the
        // second, so the later check of the id shows that the second account took the place of the
        // first.
        model->setGlobalID(c.social ? 77 : 78);
        model->setEmail("rider@example.org");
        model->setIsFacebookUser(c.social);
        model->setIsMetric(c.metric);
        // The setting is first put to the opposite of the account's, so a match afterwards can
        // come only from the change of user. In the second case it is false here and must be true
        // after the call.
        manager->curSettings()->setIsMetric(!c.metric);
        app->userChangedTo(model);
        EXPECT_EQ(manager->curSettings()->isMetric(), c.metric);
        ASSERT_NE(manager->currentUser(), nullptr);
        EXPECT_EQ(manager->currentUser()->globalId(), static_cast<std::uint64_t>(model->globalID()));
        // The copy of the list is checked for being empty before back() is called on it, which
        // would be undefined on an empty list.
        const auto events = platform::Analytics::shared().events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().name, "App.Login");
        EXPECT_EQ(events.back().parameters.at("LoginType"), platform::Value(c.loginType));
    }
    DBModule::globalDBModule()->resetStdUser();
}

TEST_F(LaunchTest, AStoredUserGoesStraightToTheMainScreenWhichAnnouncesTheStart) {
    auto db = DBModule::globalDBModule();
    // This has to happen before the launch: the stored user, here a local one without an account,
    // is what makes the start-up skip the login screen.
    db->setStdUser(db->createLocalUser());
    auto app = launch();
    EXPECT_FALSE(app->showLoginView());
    EXPECT_NE(dynamic_cast<SwitchViewController*>(window->rootViewController().get()), nullptr);
    // All four arrive, with the open session check before the announcement that the application
    // has started.
    EXPECT_EQ(posted, (std::vector<std::string>{"kNotifyLoadingViewLoaded", "kNotifyLoadingViewFinished",
                                                "kNotifyCheckForOpenSessionNow", "kNotifyAppStarted"}));
    EXPECT_TRUE(app->appStartFinshed());
    EXPECT_NE(FrameworkManager::sharedFrameworkManager()->currentUser(), nullptr);
    db->resetStdUser();
}

// Calls the delayed part of the start directly, without a launch, and changes the remembered
// version between the calls. Every path but the repeated version must end with the current version
// remembered.
TEST_F(LaunchTest, WhatsNewAlertOnlyForAVersionNotSeenBefore) {
    auto app = fennowlarkAppDelegate::shared();
    auto own = std::make_shared<FennowlarkSettings>();
    FrameworkManager::setSettingsSource({[own] { return own; }, [](KVFrameworkSettings&) {}});
    // The manager is made anew so that it takes its settings from the source just set; the next
    // check proves that it holds this very object and not the fixture's fake.
    FrameworkManager::resetForTesting();
    ASSERT_EQ(FrameworkManager::sharedFrameworkManager()->curSettings(), own);
    // Read from the bundle and not written out here, so the test holds for whatever version is
    // shipped.
    std::string current = platform::Bundle::main().infoValue("CFBundleShortVersionString").toString();

    own->setLastShownWhatsNewPopup("0");  // first start: remember the version, say nothing
    app->appStartedAfterWait();
    EXPECT_EQ(own->lastShownWhatsNewPopup(), current);
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());

    app->appStartedAfterWait();  // the same version again
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());

    own->setLastShownWhatsNewPopup("0.0.0-older");
    app->appStartedAfterWait();
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(ui::AlertView::topAlert()->title(), "What's new in " + current);
    EXPECT_EQ(ui::AlertView::topAlert()->buttonTitleAtIndex(0), "OK");
    EXPECT_EQ(own->lastShownWhatsNewPopup(), current);
    // Kept for the second half, where the downloaded table has no entry for the message and the
    // same text must come back.
    const std::string shippedMessage = ui::AlertView::topAlert()->message();
    ui::AlertView::topAlert()->pressButton(0);

    // A downloaded localization words it first; what it lacks comes from the shipped table.
    const testsupport::TempFolder folder("whatsnew");
    const auto downloaded = folder.path();
    std::filesystem::create_directories(downloaded / "en.lproj");
    // This table holds the title alone, so one alert mixes both sources: the title from here and
    // the message from the shipped table. The temporary stream closes the file before the bundle
    // is made.
    std::ofstream(downloaded / "en.lproj" / "whatsNew.strings") << "\"Whats new in %@\" = \"New in %@\";\n";
    auto texts = KVLocalization::sharedLocalization();
    texts->setLocalizationBundle(std::make_shared<platform::Bundle>(downloaded.string(), std::vector<std::string>{"en"}));
    // The alert before this one stored the current version, so an older one has to be put back or
    // nothing would be shown.
    own->setLastShownWhatsNewPopup("0.0.0-older");
    app->appStartedAfterWait();
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(ui::AlertView::topAlert()->title(), "New in " + current);
    EXPECT_EQ(ui::AlertView::topAlert()->message(), shippedMessage);
    ui::AlertView::topAlert()->pressButton(0);
    // The shared localization would otherwise keep the downloaded title for the tests that follow.
    texts->setLocalizationBundle(nullptr);
}

TEST_F(LaunchTest, ActivationCountsTheStartAndKeepsTheScreenOn) {
    // The start count and the application's state belong to the process, so both are cleared
    // before the launch and again at the end.
    AppStatistics::resetForTesting();
    auto& application = ui::Application::shared();
    application.resetForTests();
    auto app = launch();
    EXPECT_EQ(AppStatistics::appStartCount(), 0);  // launched, not yet active
    application.setApplicationState(ui::Application::State::Active);
    EXPECT_EQ(AppStatistics::appStartCount(), 1);
    EXPECT_FALSE(application.isIdleTimerDisabled());
    // The screen is not kept on at once on activation: the idle timer is still enabled just after
    // it, and disabled once these 45 seconds have passed.
    platform::MainLoop::main().advance(45);
    EXPECT_TRUE(application.isIdleTimerDisabled());
    // Back from the background within the day: one start still.
    application.setApplicationState(ui::Application::State::Background);
    application.setApplicationState(ui::Application::State::Active);
    EXPECT_EQ(AppStatistics::appStartCount(), 1);
    application.resetForTests();
    AppStatistics::resetForTesting();
}

// The connect screen hangs on a flag in the handler. The test raises it twice, once to be found by
// the delayed check after the start and once to be found by an activation, and closes the screen
// by its button each time.
TEST_F(LaunchTest, APartnerConnectScreenThatIsDueComesAfterTheStartOrTheNextActivation) {
    auto db = DBModule::globalDBModule();
    db->setStdUser(db->createLocalUser());
    auto app = launch();
    ASSERT_NE(app->mfpHandler(), nullptr);
    EXPECT_FALSE(app->mfpHandler()->shouldDisplayMFPConnectViewController());
    // No partner client takes an address: it goes on to the localization module.
    EXPECT_FALSE(app->mfpHandler()->handleOpenURL("fennowlark://partner"));
    // The main screen stays the window's root through the whole test, so one plain pointer serves
    // both rounds.
    auto* root = window->rootViewController().get();

    // Checks the connect screen and leaves it by its Done button. The flag must already be down,
    // since showing the screen uses it up. A failed ASSERT in here leaves the lambda and not the
    // test.
    auto expectShownAndClose = [&] {
        EXPECT_FALSE(app->mfpHandler()->shouldDisplayMFPConnectViewController());
        auto* nav = dynamic_cast<KVUINavigationController*>(root->presentedViewController());
        ASSERT_NE(nav, nullptr);
        EXPECT_EQ(nav->navigationBar().tintColor(), ui::Color::rgb255(65, 46, 34));
        auto done = nav->topViewController()->navigationItem().leftBarButtonItem();
        ASSERT_NE(done, nullptr);
        EXPECT_EQ(done->title(), "Done");
        done->trigger();
        // The screen is still presented while it closes; the root lets go of it once the animation
        // has run.
        platform::MainLoop::main().advance(1);
        EXPECT_EQ(root->presentedViewController(), nullptr);
    };
    // Due at the start: shown two seconds after it, with the what's-new check.
    app->mfpHandler()->setShouldDisplayMFPConnectViewController(true);
    // The launch stopped at the end of the splash, so two and a half seconds more carry the clock
    // past the two second wait.
    platform::MainLoop::main().advance(2.5);
    expectShownAndClose();
    // Due later: shown when the application becomes active again.
    app->mfpHandler()->setShouldDisplayMFPConnectViewController(true);
    // Going to the background first makes the next line a real return to the active state, which
    // is what sets off the check.
    ui::Application::shared().setApplicationState(ui::Application::State::Background);
    ui::Application::shared().setApplicationState(ui::Application::State::Active);
    platform::MainLoop::main().advance(1);
    expectShownAndClose();
    ui::Application::shared().resetForTests();
    db->resetStdUser();
}

TEST_F(LaunchTest, AddressesReminderAndLogoutAfterTheStart) {
    auto db = DBModule::globalDBModule();
    db->setStdUser(db->createLocalUser());
    auto app = launch();
    // Clears the opened addresses and the application state after the launch, so the counts below
    // start from zero and the first reminder arrives in the foreground.
    ui::Application::shared().resetForTests();
    std::vector<std::string> urls;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        "kNotifyFacebookWithNewCredentialsWithUrl", nullptr,
        [&](const platform::Notification& n) { urls.push_back(n.userObject().toString()); });
    // An address that names nothing known is still reported as handled, and it is passed on
    // unchanged to the social login's observers.
    EXPECT_TRUE(app->applicationHandleOpenURL("fennowlark://nothing-here"));
    EXPECT_EQ(urls, std::vector<std::string>{"fennowlark://nothing-here"});

    platform::Value reminder = platform::Dictionary{{"kLocalNotificationType", 1}};
    app->applicationDidReceiveLocalNotification(reminder);  // in the foreground: ignored
    EXPECT_TRUE(ui::Application::shared().openedURLs().empty());
    ui::Application::shared().setApplicationState(ui::Application::State::Background);
    // The type decides as well as the state: in the background a reminder of type 2 opens nothing,
    // while type 1 opens one address.
    app->applicationDidReceiveLocalNotification(platform::Dictionary{{"kLocalNotificationType", 2}});
    EXPECT_TRUE(ui::Application::shared().openedURLs().empty());
    app->applicationDidReceiveLocalNotification(reminder);
    EXPECT_EQ(ui::Application::shared().openedURLs().size(), 1u);  // the portal's home page

    db->resetStdUser();
    app->applicationDidReceiveLocalNotification(reminder);  // without a stored user: the login screen
    // The count stays at one from the reminder before, so this one opened no page and led to the
    // login screen instead.
    EXPECT_EQ(ui::Application::shared().openedURLs().size(), 1u);
    EXPECT_NE(dynamic_cast<KVLoginModuleViewController*>(window->rootViewController().get()), nullptr);

    // The login screen is already shown at this point. The main screen is put back first, or the
    // check after the logout would pass without the logout doing anything.
    app->displaySwitchView();
    platform::NotificationCenter::defaultCenter().post("kNotifyLogout");
    EXPECT_NE(dynamic_cast<KVLoginModuleViewController*>(window->rootViewController().get()), nullptr);
    ui::Application::shared().resetForTests();
}

// Rides recorded before the account existed are offered to it with their count.
TEST_F(LaunchTest, RidesRecordedWithoutAnAccountAreOfferedToItWithTheirCount) {
    auto db = DBModule::globalDBModule();
    // The local user stands for riding without an account. Rides stored under its id are the ones
    // counted as having no global user.
    const std::int32_t offline = db->getLocalUser()->userId();
    auto account = std::make_shared<KVLoginUserModel>();
    account->setGlobalID(502);
    account->setEmail("rider@example.org");
    // With an account as the stored user the launch ends on the main screen, and there is someone
    // to offer the rides to.
    db->setStdUser(db->retrieveOrCreateLocalUserAccountForUserModel(account));
    auto app = launch();
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());  // none to offer
    // The number is put into one fixed wording, so a single ride also reads "1 sessions".
    const std::pair<int, const char*> cases[] = {
        {1, "1 sessions currently not bound to any user. What do you want to do?"},
        {2, "2 sessions currently not bound to any user. What do you want to do?"}};
    std::vector<std::int32_t> rides;
    for (const auto& [count, title] : cases) {
        SCOPED_TRACE(count);
        auto ride = std::make_shared<KVSession>();
        ride->setActive(true);  // a finished ride, not one left open
        // The insert returns the new ride's id, and a negative one means that nothing was stored.
        // The ids are collected so that the rides can be deleted at the end.
        rides.push_back(db->insertNewSessionForUser(ride, offline));
        ASSERT_GE(rides.back(), 0);
        // The rides add up over the passes: the first leaves one and the second makes it two. This
        // holds only while no other test leaves unbound rides in the shared database.
        ASSERT_EQ(db->numberOfSessionsWithNoGlobalUser(), count);
        // Showing the main screen again is what asks the question, so no second launch is needed
        // for the second count.
        app->displaySwitchView();
        platform::MainLoop::main().advance(1);  // the main screen fades in
        ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
        auto question = ui::AlertView::topAlert();
        EXPECT_EQ(question->title(), title);
        EXPECT_EQ(question->buttonTitleAtIndex(1), "Take ownership");
        EXPECT_EQ(question->buttonTitleAtIndex(0), "Ignore");
        // Ignoring leaves the ride unbound, so it is counted again in the next pass, and closes
        // the alert, so that pass again finds exactly one.
        question->pressButton(0);
    }
    for (const std::int32_t id : rides) db->deleteSession(id);  // the database outlives the test
    db->resetStdUser();
}

// Posts the notification of a lost social session twice and answers it once with each result: 2
// closes the screen and changes nothing else here, 1 logs out.
TEST_F(LaunchTest, AnExpiredSocialLoginOffersToLogInAgainOrToLogOut) {
    auto db = DBModule::globalDBModule();
    db->setStdUser(db->createLocalUser());
    auto app = launch();
    platform::NotificationCenter::defaultCenter().post("kNotifyFacebookSessionInvalidated");
    auto screen = app->reconnectToFBViewController();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->type(), 1);  // the stored user is not a social-network user
    // The screen's view lies directly on the window and is not presented by the root, so it covers
    // whatever is shown.
    EXPECT_EQ(screen->view()->superview(), window.get());
    screen->doFinishAnimationAndCallDelegateWithResult(2);  // cancel
    // The view is taken off and the delegate drops the screen when the fade ends, so the clock
    // goes a little beyond it. A null pointer here lets the next notification make a new screen.
    platform::MainLoop::main().advance(ReconnectToFBViewController::kFadeSeconds + 0.1);
    EXPECT_EQ(screen->view()->superview(), nullptr);
    EXPECT_EQ(app->reconnectToFBViewController(), nullptr);

    platform::NotificationCenter::defaultCenter().post("kNotifyFacebookSessionInvalidated");
    app->reconnectToFBViewController()->doFinishAnimationAndCallDelegateWithResult(1);  // log out
    platform::MainLoop::main().advance(ReconnectToFBViewController::kFadeSeconds + 0.1);  // back to the login screen
    EXPECT_NE(dynamic_cast<KVLoginModuleViewController*>(window->rootViewController().get()), nullptr);
    db->resetStdUser();
}

TEST_F(LaunchTest, VoiceUpdatesOpenTheChooserOverTheTopScreen) {
    auto db = DBModule::globalDBModule();
    db->setStdUser(db->createLocalUser());
    auto app = launch();
    // The voices to update travel as an array in the notification's user object, and the same
    // array must come out of the chooser below.
    platform::NotificationCenter::defaultCenter().postWithUserObject("kNotifyUpdateVoicesWithObject", nullptr,
                                                                     platform::Array{platform::Value("de-female")});
    // The chooser comes inside a navigation controller presented by the main screen, so it is
    // reached in two casts, each checked before it is used.
    auto* nav = dynamic_cast<ui::NavigationController*>(window->rootViewController()->presentedViewController());
    ASSERT_NE(nav, nullptr);
    auto* picker = dynamic_cast<VoiceFBVoicePickerTableViewController*>(nav->topViewController());
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->didShownFromUpdateVoices());
    const platform::Array* voices = picker->voicesToUpdate().asArray();
    ASSERT_NE(voices, nullptr);
    EXPECT_EQ(voices->at(0).toString(), "de-female");
    EXPECT_EQ(nav->navigationBar().tintColor(), ui::Color::rgb255(65, 46, 34));
    db->resetStdUser();
}

// A downloaded voice whose pack is older than the current one: at start the rider is asked,
// answers "Update Now" on the alert, and the chooser fetches every step from the asset server,
// stores the new version and closes.
TEST_F(LaunchTest, UpdateNowBringsAnOldVoicePackUpToDateAndClosesTheChooser) {
    auto db = DBModule::globalDBModule();
    db->setStdUser(db->createLocalUser());
    // Looks the voice up in the database by its system name on each call and gives null when there
    // is none. Calling it again at the end reads the version as it is stored then.
    auto stored = [&db](const std::string& name) -> std::shared_ptr<Voice> {
        for (const auto& v : db->allVoices())
            if (v->systemName() == name) return v;
        return nullptr;
    };
    auto es1 = stored("es1");
    ASSERT_NE(es1, nullptr);
    // Being available locally and standing at version 1 makes this a downloaded voice that is out
    // of date. It is set before the launch because the question is asked at the start.
    db->setVoiceLocallyAvailable(es1);
    db->updatedVoiceToVersion(es1, 1);
    ASSERT_TRUE(platform::files::createDirectories(es1->path()));  // the older pack's words
    ASSERT_TRUE(platform::files::writeAtomically(platform::files::join(es1->path(), "kilometers.mp3"),
                                                 voicepacks::recordedWord()));
    testsupport::FakeWebService::Options options;
    options.voicePacksFolder = (dataDir() / "packs").string();
    std::filesystem::create_directories(options.voicePacksFolder);
    voicepacks::writePack(options.voicePacksFolder + "/es1_v3.zip", voicepacks::wordsOf(2));
    testsupport::FakeWebService service(options);
    ASSERT_GT(service.start(), 0);

    auto app = launch();
    // The address must be in place before the button below starts the fetching, or the requests
    // would not reach the fake service.
    VoiceFeedbackModule::sharedVoiceFeedbackModule()->voiceManager()->setAssetServerBaseUrl(service.assetBaseUrl());
    platform::MainLoop::main().runUntilIdle();
    const auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "1 Voices Need an Update");
    ASSERT_EQ(alerts[0]->buttonTitleAtIndex(1), "Update Now");
    ui::Button* updateNow = alerts[0]->buttonView(1);
    ASSERT_NE(updateNow, nullptr);
    // The alert's button is tapped through the window that shows it, so the touch has to find its
    // way to the button as a rider's would.
    ui::Window* shown = touches::shownIn(*updateNow);
    ASSERT_NE(shown, nullptr);
    touches::tapView(*shown, *updateNow);
    ASSERT_NE(window->rootViewController()->presentedViewController(), nullptr);
    // The requests are answered by a running service while the animation follows the loop's own
    // clock. The condition therefore moves that clock a little at each test, so the chooser can
    // close once the last step is stored.
    ASSERT_TRUE(platform::MainLoop::main().runUntil(
        [&] {
            platform::MainLoop::main().advance(0.5);  // the closing animation
            return window->rootViewController()->presentedViewController() == nullptr;
        },
        20));
    const auto requests = service.requests();
    // One request for each step, in order: from version 1 to 2, then from 2 to 3. A third request,
    // or one that skips a step, fails the test.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/voices/ios-fennowlark/es1/es1_u1_2.zip");
    EXPECT_EQ(requests[1].path, "/voices/ios-fennowlark/es1/es1_u2_3.zip");
    EXPECT_EQ(stored("es1")->version(), 3);
    EXPECT_TRUE(platform::files::exists(es1->soundFilePathForText("distance")));
    db->resetStdUser();
}

// Reads the identifier and the version from the shipped bundle and looks for both in the
// addresses, the support line, the localization link and the what's-new alert. No value is written
// out, so a new version needs no change here.
TEST_F(LaunchTest, TheShippedInformationFileGivesEveryAddressAnIdentifierAndAVersion) {
    DBModule::globalDBModule()->resetStdUser();
    auto own = useApplicationSettings();
    launch();
    // The resources folder as it ships, not values a test put in.
    const auto& bundle = platform::Bundle::main();
    const std::string id = bundle.infoValue("CFBundleIdentifier").toString();
    const std::string version = bundle.infoValue("CFBundleShortVersionString").toString();
    for (const char* key : {"CFBundleName", "CFBundleDisplayName", "CFBundleVersion"})
        EXPECT_FALSE(bundle.infoValue(key).toString().empty()) << key;
    ASSERT_FALSE(id.empty());
    ASSERT_NE(version.find('.'), std::string::npos);  // the what's-new rule needs two parts
    EXPECT_EQ(KVHelper::bundleIdentifier(), id);
    EXPECT_EQ(KVHelper::appShortVersion(), version);
    // Puts underscores for the dots, as the addresses carry them: "1.2.3" becomes "1_2_3". It
    // works on a copy, so the dotted value stays usable.
    auto websiteForm = [](std::string s) {
        std::replace(s.begin(), s.end(), '.', '_');
        return s;
    };

    // The automatic localization check asks for this application's version ...
    const std::string versionUrl = KVLocalizationModule::sharedModule()->localizationVersionURL();
    EXPECT_NE(versionUrl.find("/localizations/ios/fennowlark/" + version + "/latest"), std::string::npos) << versionUrl;
    // ... and a localization link under the identifier's scheme opens the version screen.
    const std::string assets = platform::Config::shared().value("localizationBaseUrl");
    ASSERT_FALSE(assets.empty());
    // The inner address is encoded so that its own colons and slashes stay inside the one query
    // value.
    const std::string link = id + "://localization?version=12&download-url=" +
                             urlEncodedString(assets + "/localizations/ios/fennowlark/" + version + "/12.zip");
    platform::MainLoop::main().advance(1);  // the login screen has come in
    // The link's screens are presented by whatever is on top, so that controller is noted before
    // the link is opened and asked afterwards.
    auto* opener = window->topMostViewController();
    ASSERT_NE(opener, nullptr);
    EXPECT_TRUE(KVLocalizationModule::handleOpenURL(link));
    auto* versionScreens = dynamic_cast<ui::NavigationController*>(opener->presentedViewController());
    ASSERT_NE(versionScreens, nullptr);
    EXPECT_NE(dynamic_cast<KVLocalizationViewController*>(versionScreens->topViewController()), nullptr);
    // Closed without animation, so the version screen is gone before the alert checks further
    // down.
    opener->dismissViewController(false);

    // Route images, remote addresses, the support line and the terms page carry both.
    KVFRoute route;
    route.setGlobalRouteId("r-7");
    const std::string map = route.staticMapUrl();
    EXPECT_NE(map.find("app_key=" + websiteForm(id) + "&app_version=" + websiteForm(version) + "&"), std::string::npos)
        << map;
    EXPECT_EQ(KVHelper::processRemoteUrls("https://h/{platform}/{app_key}/n"), "https://h/iphone/" + websiteForm(id) + "/n");
    // A search backwards from position 0 can match only at the start, so a result of 0 means that
    // the line begins with this text.
    EXPECT_EQ(KVHelper::systemInfoStringWithAppNameUserUserProfileLinkStringFormat("Fennowlark", nullptr, "")
                  .rfind("Fennowlark v" + version + " / ", 0),
              0u);
    EXPECT_EQ(TermsOfServiceViewController::termsOfServiceURL("http://www.example.org", id),
              "http://www.example.org/in-app/iphone/" + websiteForm(id) + "/terms");

    // The what's-new alert: a fix release of the same version says nothing, a new one does,
    // with the texts of the shipped table.
    auto app = fennowlarkAppDelegate::shared();
    // Keeps the first two parts of the version and adds a third: "2.5.1" is cut before its second
    // dot to "2.5" and becomes "2.5.99". A version of two parts has no second dot, so the whole of
    // it is kept.
    const std::string sameMinor = version.substr(0, version.find('.', version.find('.') + 1)) + ".99";
    own->setLastShownWhatsNewPopup(sameMinor);
    app->appStartedAfterWait();
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
    // A version that differs only in its third part is not written over either, so the remembered
    // one stays as it was.
    EXPECT_EQ(own->lastShownWhatsNewPopup(), sameMinor);
    own->setLastShownWhatsNewPopup("0.1");
    app->appStartedAfterWait();
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(ui::AlertView::topAlert()->title(), "What's new in " + version);
    EXPECT_NE(ui::AlertView::topAlert()->message(), "Whats new text");
    EXPECT_FALSE(ui::AlertView::topAlert()->message().empty());
    EXPECT_EQ(own->lastShownWhatsNewPopup(), version);
    ui::AlertView::topAlert()->pressButton(0);
}

TEST_F(LaunchTest, AStoredSocialUserWithAValidLoginGoesStraightToTheMainScreen) {
    storeSocialUser(true);
    auto app = launch();
    ASSERT_TRUE(FacebookModule::sharedFacebookModule()->isConnected());
    EXPECT_FALSE(app->showLoginView());
    EXPECT_NE(dynamic_cast<SwitchViewController*>(window->rootViewController().get()), nullptr);
    auto user = FrameworkManager::sharedFrameworkManager()->currentUser();
    ASSERT_NE(user, nullptr);
    EXPECT_TRUE(user->isFacebookUser());
    // The ids are compared so that a second account made for the same person during the start
    // would be noticed.
    EXPECT_EQ(DBModule::globalDBModule()->getStdUserId(), user->userId());  // still the stored user
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
    DBModule::globalDBModule()->resetStdUser();
}

// The counterpart of the test before: the same stored user without the token. The start-up must
// drop that user as well as show the login screen, so the stored id no longer leads to any user
// data.
TEST_F(LaunchTest, AStoredSocialUserWithoutAValidLoginIsForgottenAndLogsInAgain) {
    storeSocialUser(false);
    auto app = launch();
    EXPECT_FALSE(FacebookModule::sharedFacebookModule()->isConnected());
    EXPECT_TRUE(app->showLoginView());
    EXPECT_NE(dynamic_cast<KVLoginModuleViewController*>(window->rootViewController().get()), nullptr);
    EXPECT_EQ(FrameworkManager::sharedFrameworkManager()->currentUser(), nullptr);
    EXPECT_EQ(DBModule::globalDBModule()->getUserData(DBModule::globalDBModule()->getStdUserId()), nullptr);
}

TEST_F(LaunchTest, ASocialLoginToRenewAfterAnUpdateIsAnnouncedOnceAndForgotten) {
    storeSocialUser(true);
    auto own = useApplicationSettings();
    own->setFacebookWasUpdatedRequestLogin(true);
    // Written to the defaults too, so the check below shows that the stored copy of the flag is
    // cleared and not only the one in memory.
    own->saveToUserDefaults();
    auto app = launch();
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    auto alert = ui::AlertView::topAlert();
    EXPECT_EQ(alert->title(), "Facebook Connect Updated");
    EXPECT_EQ(alert->message().rfind("We made some under the hood changes", 0), 0u);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
    alert->pressButton(0);
    // The login was valid before the launch, so its loss comes from the renewal, and the start
    // then ends on the login screen as it does for a social user without a token.
    EXPECT_FALSE(FacebookModule::sharedFacebookModule()->isConnected());  // the old token is gone
    // Cleared in the object and in the defaults: a flag left in either could announce the renewal
    // again.
    EXPECT_FALSE(own->facebookWasUpdatedRequestLogin());
    EXPECT_FALSE(platform::UserDefaults::standard().boolForKey("facebookWasUpdatedRequestLogin"));
    EXPECT_TRUE(app->showLoginView());
    EXPECT_NE(dynamic_cast<KVLoginModuleViewController*>(window->rootViewController().get()), nullptr);
    EXPECT_EQ(FrameworkManager::sharedFrameworkManager()->currentUser(), nullptr);
    EXPECT_EQ(DBModule::globalDBModule()->getUserData(DBModule::globalDBModule()->getStdUserId()), nullptr);
}

TEST_F(LaunchTest, TheFrameworksMessagesAndTheSensorDialogReachTheScreen) {
    auto db = DBModule::globalDBModule();
    db->setStdUser(db->createLocalUser());
    launch();
    auto manager = FrameworkManager::sharedFrameworkManager();

    // A ride that cannot be stored says so on screen, and the message goes by itself.
    manager->displayErrorWithText("The session could not be saved.");
    auto overlay = ui::ActivityOverlayView::overlayIn(*window);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->kind(), ui::ActivityOverlayView::Kind::Error);
    EXPECT_EQ(overlay->text(), "The session could not be saved.");
    EXPECT_EQ(window->subviews().back(), overlay);  // above the screens
    platform::MainLoop::main().advance(3);
    EXPECT_EQ(ui::ActivityOverlayView::overlayIn(*window), nullptr);
    // Work under way stays until it is hidden.
    manager->displayActivityWithText("Saving ...");
    // Well beyond the three seconds after which the error was gone, which shows that an activity
    // has no such limit and needs hideActivity().
    platform::MainLoop::main().advance(10);
    ASSERT_NE(ui::ActivityOverlayView::overlayIn(*window), nullptr);
    EXPECT_EQ(ui::ActivityOverlayView::overlayIn(*window)->kind(), ui::ActivityOverlayView::Kind::Activity);
    manager->hideActivity();
    EXPECT_EQ(ui::ActivityOverlayView::overlayIn(*window), nullptr);

    // A sensor receiver plugged in opens the sensor settings over the main screen, once.
    auto* root = window->rootViewController().get();
    postNotificationNameObjectUserObject(kNotifyDongleConnected, nullptr);
    auto* nav = dynamic_cast<ui::NavigationController*>(root->presentedViewController());
    ASSERT_NE(nav, nullptr);
    auto* sensors = dynamic_cast<SensorSettingsViewController*>(nav->topViewController());
    ASSERT_NE(sensors, nullptr);
    EXPECT_TRUE(sensors->shouldBePresentedModal());
    // Lets the sensor screen finish coming in, so the second notification meets a screen that is
    // fully shown.
    platform::MainLoop::main().advance(1);
    postNotificationNameObjectUserObject(kNotifyDongleConnected, nullptr);  // it is open already
    // The same controller as before with nothing presented over it: the second notification
    // neither replaced the screen nor stacked another on it.
    EXPECT_EQ(root->presentedViewController(), nav);
    EXPECT_EQ(nav->presentedViewController(), nullptr);

    // Pickers of the music library wear the application's bar tint.
    EXPECT_EQ(MediaPickerController().navigationBar().tintColor(), ui::Color(0.318f, 0.231f, 0.18f, 1.0f));
    db->resetStdUser();
}
