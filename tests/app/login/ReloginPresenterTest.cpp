/*
 * Checks that a refused login brings the login screen back. The fixture installs
 * KVReloginPresenter and feeds the framework fake settings; the test then sets a non-local user,
 * shows a window and posts kNotifyUserCredentialsWrong. From there it follows the presented login
 * module through its logout step to its finish, where the root controller must have nothing
 * presented any more.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "app/database/DBModule.h"
#include "app/framework/FrameworkManager.h"
#include "app/login/KVLoginModuleViewController.h"
#include "app/login/KVReloginPresenter.h"
#include "framework/core/KVNotifications.h"
#include "framework/records/KVLoginUserModel.h"
#include "framework/records/KVUser.h"
#include "platform/MainLoop.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"
#include "ui/Window.h"

namespace {

class ReloginPresenter : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        DBModule::setDefaultDirectory(dataDir().string());
        // The getter captures this, so TearDown has to replace the source before the fixture goes.
        // The second function drops what it is given, so nothing is saved.
        FrameworkManager::setSettingsSource({[this] { return settings; }, [](KVFrameworkSettings&) {}});
        KVReloginPresenter::install();
    }
    void TearDown() override {
        window.reset();
        FrameworkManager::resetForTesting();
        FrameworkManager::setReloginPresenter({});
        FrameworkManager::setSettingsSource({});
        FrameworkTest::TearDown();
    }
    std::shared_ptr<testsupport::FakeFrameworkSettings> settings = std::make_shared<testsupport::FakeFrameworkSettings>();
    std::shared_ptr<ui::Window> window;
};

}  // namespace

TEST_F(ReloginPresenter, RefusedCredentialsOpenTheLoginAgainOverTheTopScreen) {
    auto manager = FrameworkManager::sharedFrameworkManager();
    auto user = std::make_shared<KVUser>();
    user->setIsLocal(false);
    user->setEmail("ada@example.org");
    manager->setCurrentUser(user);
    window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    auto root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();

    // The loop is not run before the next check, so the module has to be presented while the
    // notification is being posted.
    postNotificationNameObjectUserObject(kNotifyUserCredentialsWrong, nullptr);
    auto* module = dynamic_cast<KVLoginModuleViewController*>(root->presentedViewController());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->loginModuleType(), KVLoginModuleViewController::kModeRelogin);
    EXPECT_EQ(module->presentedOnViewController(), root.get());
    EXPECT_FALSE(module->hideRemindMeLaterButton());

    std::vector<std::string> seen;
    platform::ObserverBag bag;
    // Observing starts before the loop runs, so a logout posted too early, or twice, would also
    // break the one-element comparison below.
    platform::NotificationCenter::defaultCenter().observe(bag, "kNotifyLogout", nullptr,
                                                          [&](const platform::Notification& n) { seen.push_back(n.name); });
    platform::MainLoop::main().runUntilIdle();
    platform::MainLoop::main().advance(1);
    module->previousStep(nullptr);  // "Logout": the rider would rather use another account
    EXPECT_EQ(seen, std::vector<std::string>{"kNotifyLogout"});

    module->didFinishWithUserModel(module->userModel());
    platform::MainLoop::main().advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}
