#pragma once
// The root tab controller with the ride tab in a key window, over a framework with the ride,
// live-tracking and social-network modules, the application's settings and memory storage,
// on the virtual clock. Notifications the tests listen for are counted by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/framework/FrameworkManager.h"
#include "app/ride/MainViewController.h"
#include "app/history/HistoryViewSessionController.h"
#include "app/ride/SwitchViewController.h"
#include "app/settings/FennowlarkSettings.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVNotifications.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVUser.h"
#include "framework/server/KVNotificationModule.h"
#include "framework/server/LiveTrackingModule.h"
#include "framework/session/KVAlertView.h"
#include "framework/session/SessionModule.h"
#include "framework/social/FacebookModule.h"
#include "framework/storage/KVHeadlessFrameworkDelegate.h"
#include "framework/storage/KVMemoryStorage.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/reachability/NetworkReachability.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/Animation.h"
#include "ui/Screen.h"
#include "ui/TextMeasurer.h"
#include "ui/Window.h"
#include "support/TempFolder.h"

namespace ridetab {

constexpr std::int64_t kStartMs = 1'600'000'000'000;

class RideTabTest : public ::testing::Test {
protected:
    void SetUp() override {
        loop().reset(kStartMs);
        loop().adoptCurrentThreadAsMain();
        ui::Animation::resetAll();
        ui::TextMeasurer::install(nullptr);
        KVFramework::resetForTesting();
        // As in a program just started: the ride tab asks the service for news (and so logs in)
        // again, not only once in twelve hours of the test program.
        KVNotificationModule::resetForTesting();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "ridetab-" + std::string(info->test_suite_name()) + "-" + info->name();
        std::replace(name.begin(), name.end(), '/', '_');
        folder_.emplace(name);
        dataDir_ = folder_->path();
        platform::Paths::setDataDir(dataDir_.string());
        platform::NetworkReachability::setFactory(
            [] { return std::make_shared<platform::ScriptedReachability>(platform::ReachabilityStatus::ViaWiFi); });
        settings = std::make_shared<FennowlarkSettings>();
        settings->setLastSportType(3);
        settings->setLiveTrackingMode(0);
        settings->setCountdownOnStartEnabled(false);
        storage = std::make_shared<KVMemoryStorage>();
        delegate = std::make_shared<KVHeadlessFrameworkDelegate>();
        delegate->echoErrors = false;
        FrameworkManager::setSettingsSource({[this] { return std::static_pointer_cast<KVFrameworkSettings>(settings); },
                                             [](KVFrameworkSettings&) {}});
        startFramework();
        for (const char* name : {kNotifySessionRequestStartDenied, kNotifyUserForceStart, kNotifyGpsEnable, kNotifyGpsDisable,
                                 kNotifyDisableMusic, kNotifyEnableMusic, kNotifySessionDelete, kNotifyCheckForOpenSessionNow,
                                 kNotifyAppStarted, kNotifySessionRequestStart, kNotifyGoToCurrentSessionTab})
            tokens_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this, name](const platform::Notification&) { ++count[name]; }));
        tokens_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
            kNotifyVoiceFeedbackTextWithObject, nullptr, [this](const platform::Notification& n) {
                if (n.userObject().isString()) spoken.push_back(*n.userObject().asString());
            }));
    }

    void startFramework() {
        std::vector<KVModuleClass> modules = {SessionModule::moduleClass(), FacebookModule::moduleClass(),
                                              LiveTrackingModule::moduleClass()};
        modules.insert(modules.end(), extraModules.begin(), extraModules.end());
        if (!serverBaseUrl.empty()) KVFramework::sharedKVFramework()->setServerBaseUrl(serverBaseUrl);
        // A login page the social network's session may open (nothing listens there): the
        // login then waits for its answer, as it does where a browser shows the page.
        KVFramework::sharedKVFramework()->setFacebookDialogBaseUrl("http://127.0.0.1:9/dialog/oauth");
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            delegate, settings, database ? database : storage, modules);
        sessions = SessionModule::sharedSessionModule();
        ASSERT_TRUE(sessions);
    }

    // The process ends without stopping the ride and the next one starts on the same storage;
    // answers the open ride's local id.
    int endProgramWithRideOpen() {
        const int id = sessions->curSession()->lokalSessionID();
        if (window) window->setRootViewController(nullptr);
        root.reset();
        tab.reset();
        sessions.reset();
        KVFramework::resetForTesting();
        FrameworkManager::resetForTesting();
        startFramework();
        return id;
    }

    void TearDown() override {
        tokens_.clear();
        for (auto& a : ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex(0, false);
        for (auto& s : ui::ActionSheet::visibleSheets()) s->dismissWithClickedButtonIndex(0, false);
        if (window) window->setRootViewController(nullptr);
        root.reset();
        window.reset();
        sessions.reset();
        ui::Animation::resetAll();
        KVFramework::resetForTesting();
        KVAlertView::setPresenter(nullptr);
        FrameworkManager::resetForTesting();
        FrameworkManager::setSettingsSource({});
        loop().reset(kStartMs);
        platform::Paths::setDataDir("");
        platform::NetworkReachability::setFactory(nullptr);
        folder_.reset();
    }

    static platform::MainLoop& loop() { return platform::MainLoop::main(); }

    // The root screen in a key window, tab 0 in front.
    void showRoot() {
        window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
        window->makeKeyAndVisible();
        root = std::make_shared<SwitchViewController>();
        window->setRootViewController(root);
        loop().runUntilIdle();
        tab = root->mainViewController();
        ASSERT_TRUE(tab);
    }

    void signIn() {
        auto user = std::make_shared<KVUser>();
        user->setIsLocal(false);
        user->setUserId(42);
        delegate->setCurrentUser(user);
    }

    void settle(double seconds = 1.0) {
        loop().runUntilIdle();
        loop().advance(seconds);
        loop().runUntilIdle();
    }
    bool recording() const { return sessions->sessionValid() && !sessions->sessionPausedByUser(); }

    void startRideNow() {
        tab->setIsGPSAvailable(true);
        tab->startButton().simulateTap();
        settle();
        ASSERT_TRUE(recording());
    }
    // The slide bar, dragged through the window from the knob to x (touch-view coordinates).
    void slideTo(float x, float startX = 20) {
        auto& area = root->touchView();
        const ui::Point origin = area.convertPointTo({0, 0}, nullptr);
        const float y = origin.y + 20;
        window->sendTouch(ui::TouchPhase::Began, {origin.x + startX, y});
        window->sendTouch(ui::TouchPhase::Moved, {origin.x + x, y});
        window->sendTouch(ui::TouchPhase::Ended, {origin.x + x, y});
        loop().runUntilIdle();
    }
    std::vector<std::string> sheetTitles(const ui::ActionSheet& sheet) const {
        std::vector<std::string> titles;
        for (int i = 0; i < sheet.numberOfButtons(); ++i) titles.push_back(sheet.buttonTitleAtIndex(i));
        return titles;
    }

    // Modules a test adds to the ride tab's, and the web service they talk to, for every start.
    std::vector<KVModuleClass> extraModules;
    std::string serverBaseUrl;
    std::shared_ptr<FennowlarkSettings> settings;
    std::shared_ptr<KVMemoryStorage> storage;
    std::shared_ptr<KVStorageDelegate> database;  // a test's own storage in place of the one in memory
    std::shared_ptr<KVHeadlessFrameworkDelegate> delegate;
    std::shared_ptr<SessionModule> sessions;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<SwitchViewController> root;
    std::shared_ptr<MainViewController> tab;
    std::map<std::string, int> count;
    std::vector<std::string> spoken;

private:
    std::optional<testsupport::TempFolder> folder_;
    std::filesystem::path dataDir_;
    std::vector<platform::ObserverToken> tokens_;
};

}  // namespace ridetab
