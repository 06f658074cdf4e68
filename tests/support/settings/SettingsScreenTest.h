#pragma once
// A clean process for the settings screens: a virtual-clock main loop, a fresh data folder
// (so fresh user defaults), the real settings object behind a started framework, and a log of
// every "kAppSettingChanged" with its user info.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/framework/FrameworkManager.h"
#include "app/settings/FennowlarkSettings.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVNotifications.h"
#include "framework/storage/KVHeadlessFrameworkDelegate.h"
#include "framework/storage/KVMemoryStorage.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/reachability/NetworkReachability.h"
#include "support/TempFolder.h"
#include "support/framework/EndFrameworkWork.h"
#include "ui/AlertView.h"
#include "ui/Animation.h"
#include "ui/NavigationController.h"
#include "ui/TextMeasurer.h"
#include "ui/Window.h"

namespace testsupport {

class SettingsScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& loop = platform::MainLoop::main();
        loop.reset();
        loop.adoptCurrentThreadAsMain();
        ui::Animation::resetAll();
        ui::TextMeasurer::install(nullptr);
        KVFramework::resetForTesting();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // One folder, also for a parameterised test, whose names hold slashes.
        std::string name = "settings-" + std::string(info->test_suite_name()) + "-" + info->name();
        std::replace(name.begin(), name.end(), '/', '_');
        folder_.emplace(name);
        dataDir_ = folder_->path();
        platform::Paths::setDataDir(dataDir_.string());
        platform::NetworkReachability::setFactory(
            [] { return std::make_shared<platform::ScriptedReachability>(platform::ReachabilityStatus::ViaWiFi); });
        settings = std::make_shared<FennowlarkSettings>();
        storage = std::make_shared<KVMemoryStorage>();
        delegate = std::make_shared<KVHeadlessFrameworkDelegate>();
        delegate->echoErrors = false;
        FrameworkManager::setSettingsSource({[this] { return std::static_pointer_cast<KVFrameworkSettings>(settings); },
                                             [](KVFrameworkSettings&) {}});
        beforeFrameworkStarts();
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            delegate, settings, storage, moduleClasses());
        changes_ = platform::NotificationCenter::defaultCenter().addObserver(
            FennowlarkSettings::kAppSettingChanged, nullptr, [this](const platform::Notification& n) {
                changes.push_back(n.userInfo);
                senders.push_back(n.sender);
            });
    }

    virtual std::vector<KVModuleClass> moduleClasses() { return {}; }
    // The fresh data folder exists; the framework has not started.
    virtual void beforeFrameworkStarts() {}

    void TearDown() override {
        changes_ = {};
        for (auto& a : ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex(0, false);
        if (window) window->setRootViewController(nullptr);
        window.reset();
        ui::Animation::resetAll();
        endFrameworkWork();
        KVFramework::resetForTesting();
        FrameworkManager::resetForTesting();
        FrameworkManager::setSettingsSource({});
        platform::MainLoop::main().reset();
        platform::Paths::setDataDir("");
        platform::NetworkReachability::setFactory(nullptr);
        folder_.reset();
    }

    // Shows `root` in a phone window and lets every transition finish.
    void show(std::shared_ptr<ui::ViewController> root) {
        window = std::make_shared<ui::Window>(ui::Rect{0, 0, 320, 480});
        window->setRootViewController(std::move(root));
        window->makeKeyAndVisible();
        settle();
    }
    void settle(double seconds = 1) { platform::MainLoop::main().advance(seconds); }

    const std::filesystem::path& dataDir() const { return dataDir_; }

    std::shared_ptr<FennowlarkSettings> settings;
    std::shared_ptr<KVMemoryStorage> storage;
    std::shared_ptr<KVHeadlessFrameworkDelegate> delegate;
    std::shared_ptr<ui::Window> window;
    std::vector<platform::Value> changes;  // user info of each "kAppSettingChanged"
    std::vector<const void*> senders;  // compare only: a key string's address dies with the post

private:
    std::optional<TempFolder> folder_;
    std::filesystem::path dataDir_;
    platform::ObserverToken changes_;
};

}  // namespace testsupport
