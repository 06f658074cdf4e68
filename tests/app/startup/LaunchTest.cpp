#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "app/database/DBModule.h"
#include "platform/analytics/Analytics.h"
#include "framework/records/KVUser.h"
#include "framework/records/KVLoginUserModel.h"
#include "framework/core/KVFramework.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "app/localization/KVLocalizationModule.h"
#include "app/framework/FrameworkManager.h"
#include "app/login/KVLoginModuleViewController.h"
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
#include "support/framework/FrameworkTestEnvironment.h"
#include "ui/Animation.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationBar.h"
#include "ui/SegmentedControl.h"
#include "ui/Toolbar.h"

namespace {

class LaunchTest : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        static const bool databaseFolder = [] {
            const auto dir = std::filesystem::temp_directory_path() / ("launch-db-" + std::to_string(::getpid()));
            std::filesystem::create_directories(dir);
            DBModule::setDefaultDirectory(dir.string());
            return true;
        }();
        (void)databaseFolder;
        FrameworkManager::setSettingsSource({[this] { return settings; }, [](KVFrameworkSettings&) {}});
        for (const char* n : {"kNotifyLoadingViewLoaded", "kNotifyLoadingViewFinished", "kNotifyCheckForOpenSessionNow",
                              "kNotifyAppStarted"})
            tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
                n, nullptr, [this](const platform::Notification& note) { posted.push_back(note.name); }));
    }
    void TearDown() override {
        resetStartUpState();
        FrameworkTest::TearDown();
    }
    std::shared_ptr<fennowlarkAppDelegate> launch() {
        auto app = fennowlarkAppDelegate::shared();
        window = std::make_shared<ui::Window>();
        EXPECT_TRUE(app->applicationDidFinishLaunchingWithOptions(window));
        EXPECT_EQ(window->rootViewController(), app->startUpLoadingViewController());
        EXPECT_FALSE(eventLogged("App.Started"));  // the work waits for the splash to load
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
        const auto names = eventNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    std::shared_ptr<testsupport::FakeFrameworkSettings> settings = std::make_shared<testsupport::FakeFrameworkSettings>();
    std::vector<platform::ObserverToken> tokens;
    std::vector<std::string> posted;
    std::shared_ptr<ui::Window> window;
};

}  // namespace

TEST_F(LaunchTest, WithoutAStoredUserTheStartUpRunsInOrderAndEndsOnTheLoginScreen) {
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
    EXPECT_EQ(posted, (std::vector<std::string>{"kNotifyLoadingViewLoaded", "kNotifyLoadingViewFinished"}));
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(ui::SegmentedControl::appearance().dividers.size(), 3u);  // the appearance defaults
}

TEST_F(LaunchTest, ASignedInAccountBringsItsUnitsAndIsReported) {
    auto app = launch();
    auto manager = FrameworkManager::sharedFrameworkManager();
    struct Case { bool social, metric; const char* loginType; };
    for (const Case& c : {Case{false, false, "Normal"}, Case{true, true, "Facebook"}}) {
        SCOPED_TRACE(c.loginType);
        auto model = std::make_shared<KVLoginUserModel>();
        model->setGlobalID(c.social ? 77 : 78);
        model->setEmail("rider@example.org");
        model->setIsFacebookUser(c.social);
        model->setIsMetric(c.metric);
        manager->curSettings()->setIsMetric(!c.metric);
        app->userChangedTo(model);
        EXPECT_EQ(manager->curSettings()->isMetric(), c.metric);
        ASSERT_NE(manager->currentUser(), nullptr);
        EXPECT_EQ(manager->currentUser()->globalId(), static_cast<std::uint64_t>(model->globalID()));
        const auto events = platform::Analytics::shared().events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().name, "App.Login");
        EXPECT_EQ(events.back().parameters.at("LoginType"), platform::Value(c.loginType));
    }
    DBModule::globalDBModule()->resetStdUser();
}

TEST_F(LaunchTest, AStoredUserGoesStraightToTheMainScreenWhichAnnouncesTheStart) {
    auto db = DBModule::globalDBModule();
    db->setStdUser(db->createLocalUser());
    auto app = launch();
    EXPECT_FALSE(app->showLoginView());
    EXPECT_NE(dynamic_cast<SwitchViewController*>(window->rootViewController().get()), nullptr);
    EXPECT_EQ(posted, (std::vector<std::string>{"kNotifyLoadingViewLoaded", "kNotifyLoadingViewFinished",
                                                "kNotifyCheckForOpenSessionNow", "kNotifyAppStarted"}));
    EXPECT_TRUE(app->appStartFinshed());
    EXPECT_NE(FrameworkManager::sharedFrameworkManager()->currentUser(), nullptr);
    db->resetStdUser();
}

TEST_F(LaunchTest, WhatsNewAlertOnlyForAVersionNotSeenBefore) {
    auto app = fennowlarkAppDelegate::shared();
    auto own = std::make_shared<FennowlarkSettings>();
    FrameworkManager::setSettingsSource({[own] { return own; }, [](KVFrameworkSettings&) {}});
    FrameworkManager::resetForTesting();
    ASSERT_EQ(FrameworkManager::sharedFrameworkManager()->curSettings(), own);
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
    EXPECT_EQ(ui::AlertView::topAlert()->title().rfind("Whats new in", 0), 0u);
    EXPECT_EQ(ui::AlertView::topAlert()->buttonTitleAtIndex(0), "OK");
    EXPECT_EQ(own->lastShownWhatsNewPopup(), current);
    ui::AlertView::topAlert()->pressButton(0);
}

TEST_F(LaunchTest, ActivationCountsTheStartAndKeepsTheScreenOn) {
    AppStatistics::resetForTesting();
    auto& application = ui::Application::shared();
    application.resetForTests();
    auto app = launch();
    EXPECT_EQ(AppStatistics::appStartCount(), 0);  // launched, not yet active
    application.setApplicationState(ui::Application::State::Active);
    EXPECT_EQ(AppStatistics::appStartCount(), 1);
    EXPECT_FALSE(application.isIdleTimerDisabled());
    platform::MainLoop::main().advance(45);
    EXPECT_TRUE(application.isIdleTimerDisabled());
    // Back from the background within the day: one start still.
    application.setApplicationState(ui::Application::State::Background);
    application.setApplicationState(ui::Application::State::Active);
    EXPECT_EQ(AppStatistics::appStartCount(), 1);
    application.resetForTests();
    AppStatistics::resetForTesting();
}

TEST_F(LaunchTest, APartnerConnectScreenThatIsDueComesAfterTheStartOrTheNextActivation) {
    auto db = DBModule::globalDBModule();
    db->setStdUser(db->createLocalUser());
    auto app = launch();
    ASSERT_NE(app->mfpHandler(), nullptr);
    EXPECT_FALSE(app->mfpHandler()->shouldDisplayMFPConnectViewController());
    // No partner client takes an address: it goes on to the localization module.
    EXPECT_FALSE(app->mfpHandler()->handleOpenURL("fennowlark://partner"));
    auto* root = window->rootViewController().get();

    auto expectShownAndClose = [&] {
        EXPECT_FALSE(app->mfpHandler()->shouldDisplayMFPConnectViewController());
        auto* nav = dynamic_cast<KVUINavigationController*>(root->presentedViewController());
        ASSERT_NE(nav, nullptr);
        EXPECT_EQ(nav->navigationBar().tintColor(), ui::Color::rgb255(65, 46, 34));
        auto done = nav->topViewController()->navigationItem().leftBarButtonItem();
        ASSERT_NE(done, nullptr);
        EXPECT_EQ(done->title(), "Done");
        done->trigger();
        platform::MainLoop::main().advance(1);
        EXPECT_EQ(root->presentedViewController(), nullptr);
    };
    // Due at the start: shown two seconds after it, with the what's-new check.
    app->mfpHandler()->setShouldDisplayMFPConnectViewController(true);
    platform::MainLoop::main().advance(2.5);
    expectShownAndClose();
    // Due later: shown when the application becomes active again.
    app->mfpHandler()->setShouldDisplayMFPConnectViewController(true);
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
    ui::Application::shared().resetForTests();
    std::vector<std::string> urls;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        "kNotifyFacebookWithNewCredentialsWithUrl", nullptr,
        [&](const platform::Notification& n) { urls.push_back(n.userObject().toString()); });
    EXPECT_TRUE(app->applicationHandleOpenURL("fennowlark://nothing-here"));
    EXPECT_EQ(urls, std::vector<std::string>{"fennowlark://nothing-here"});

    platform::Value reminder = platform::Dictionary{{"kLocalNotificationType", 1}};
    app->applicationDidReceiveLocalNotification(reminder);  // in the foreground: ignored
    EXPECT_TRUE(ui::Application::shared().openedURLs().empty());
    ui::Application::shared().setApplicationState(ui::Application::State::Background);
    app->applicationDidReceiveLocalNotification(platform::Dictionary{{"kLocalNotificationType", 2}});
    EXPECT_TRUE(ui::Application::shared().openedURLs().empty());
    app->applicationDidReceiveLocalNotification(reminder);
    EXPECT_EQ(ui::Application::shared().openedURLs().size(), 1u);  // the portal's home page

    db->resetStdUser();
    app->applicationDidReceiveLocalNotification(reminder);  // without a stored user: the login screen
    EXPECT_EQ(ui::Application::shared().openedURLs().size(), 1u);
    EXPECT_NE(dynamic_cast<KVLoginModuleViewController*>(window->rootViewController().get()), nullptr);

    app->displaySwitchView();
    platform::NotificationCenter::defaultCenter().post("kNotifyLogout");
    EXPECT_NE(dynamic_cast<KVLoginModuleViewController*>(window->rootViewController().get()), nullptr);
    ui::Application::shared().resetForTests();
}

TEST_F(LaunchTest, AnExpiredSocialLoginOffersToLogInAgainOrToLogOut) {
    auto db = DBModule::globalDBModule();
    db->setStdUser(db->createLocalUser());
    auto app = launch();
    platform::NotificationCenter::defaultCenter().post("kNotifyFacebookSessionInvalidated");
    auto screen = app->reconnectToFBViewController();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->type(), 1);  // the stored user is not a social-network user
    EXPECT_EQ(screen->view()->superview(), window.get());
    screen->doFinishAnimationAndCallDelegateWithResult(2);  // cancel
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
    platform::NotificationCenter::defaultCenter().postWithUserObject("kNotifyUpdateVoicesWithObject", nullptr,
                                                                     platform::Array{platform::Value("de-female")});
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
