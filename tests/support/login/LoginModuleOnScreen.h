/*
 * Builds the surroundings the login module needs and shows the module in a window. SetUp()
 * prepares them on top of the base fixture, a test then calls openModule(), and TearDown() undoes
 * the steps in reverse. Timed work runs on the main loop's virtual clock, so settle() completes it
 * without real waiting.
 */
#pragma once
// The login module as the program shows it, for tests that look at it through Qt: the
// application's style sheet, the framework started with fake settings, a key window of the
// screen's size and the module as its first screen.
#include <gtest/gtest.h>

#include <memory>

#include "app/login/KVLoginModuleViewController.h"
#include "app/stylesheet/FennowlarkStylesheet.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "framework/core/KVFramework.h"
#include "framework/records/KVLoginUserModel.h"
#include "platform/Bundle.h"
#include "platform/MainLoop.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"
#include "ui/Animation.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/qt/QtApplication.h"

namespace logintest {

// Accepts every user change, answering with an empty string, and ignores the module's finish.
struct QuietLoginDelegate : KVLoginModuleViewControllerDelegate {
    std::string userChangedTo(const std::shared_ptr<KVLoginUserModel>&) override { return {}; }
    void loginModuleViewControllerDidFinishWithUserModel(KVLoginModuleViewController&,
                                                         const std::shared_ptr<KVLoginUserModel>&) override {}
};

class LoginModuleOnScreen : public testsupport::FrameworkTest {
protected:
    // The base comes first because it resets the main loop and the framework, which would undo
    // what is set up here.
    void SetUp() override {
        FrameworkTest::SetUp();
        ui::qt::ensureApplication();
        ui::Animation::resetAll();
        KVStyleSheet::setGlobalStyleSheet(std::make_shared<FennowlarkStylesheet>(
            platform::Bundle::main().pathForResource("FennowlarkStylesheet", "yaml")));
        // Uses the fixture's own settings object, so a test can inspect through `settings` what
        // the module wrote.
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            std::make_shared<testsupport::FakeFrameworkDelegate>(), settings, nullptr, {});
        window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // The module and window go before the style sheet and the framework are reset, so they are
        // not left on screen without them.
        module.reset();
        window.reset();
        ui::Animation::resetAll();
        KVStyleSheet::setGlobalStyleSheet(nullptr);
        FrameworkTest::TearDown();
    }
    // Delegate, user model and type are set before the module becomes the root controller, so they
    // are in place when it is shown. A null model leaves the module's own.
    void openModule(int mode, std::shared_ptr<KVLoginUserModel> model = nullptr) {
        module = std::make_shared<KVLoginModuleViewController>();
        module->setLoginDelegate(quiet);
        if (model) module->setUserModel(model);
        module->setLoginModuleType(mode);
        window->setRootViewController(module);
        settle();
    }
    // Lets presentations, pushes and slides finish.
    virtual void settle() {
        auto& loop = platform::MainLoop::main();
        loop.runUntilIdle();
        // Moves the clock on by one second; the second run then handles what that made due.
        loop.advance(1);
        loop.runUntilIdle();
    }

    // Created with the fixture, before SetUp(), so a derived test can change settings before the
    // framework starts.
    std::shared_ptr<testsupport::FakeFrameworkSettings> settings = std::make_shared<testsupport::FakeFrameworkSettings>();
    std::shared_ptr<QuietLoginDelegate> quiet = std::make_shared<QuietLoginDelegate>();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<KVLoginModuleViewController> module;
};

}  // namespace logintest
