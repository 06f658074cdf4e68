// Presenting a screen once the presenting screen is free.
#include <gtest/gtest.h>

#include "app/framework/PresentAsSoonAsPossible.h"
#include "platform/MainLoop.h"
#include "ui/Application.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace {

class PresentAsSoonAsPossibleTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& loop = platform::MainLoop::main();
        // The main loop is shared by the whole process, so it is reset before and after each test
        // and no virtual time carries over.
        loop.reset();
        loop.adoptCurrentThreadAsMain();
        root = std::make_shared<ui::ViewController>();
        window = std::make_shared<ui::Window>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    void TearDown() override { platform::MainLoop::main().reset(); }
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::Window> window;
};

TEST_F(PresentAsSoonAsPossibleTest, FreePresenterShowsAtOnce) {
    auto screen = std::make_shared<ui::ViewController>();
    // The loop isn't advanced between this call and the check, so the presentation has to happen
    // inside the call itself.
    presentViewControllerAsSoonAsPossible(root, screen);
    EXPECT_EQ(root->presentedViewController(), screen.get());
}

TEST_F(PresentAsSoonAsPossibleTest, BusyPresenterRetriesEveryHalfSecondUntilFree) {
    auto first = std::make_shared<ui::ViewController>();
    root->presentViewController(first, false);
    auto second = std::make_shared<ui::ViewController>();
    presentModalViewControllerAnimatedAsSoonAsPossible(root, second);
    auto& loop = platform::MainLoop::main();
    loop.advance(2.0);  // four retries, still busy
    EXPECT_EQ(root->presentedViewController(), first.get());
    first->dismissViewController(false);
    // One retry interval is enough once the presenter is free. The second screen waits through the
    // first 2.0 s and shows by 2.5 s.
    loop.advance(0.5);
    EXPECT_EQ(root->presentedViewController(), second.get());
}

TEST_F(PresentAsSoonAsPossibleTest, IgnoredTouchesDelayThePresentation) {
    auto& app = ui::Application::shared();
    // The root presents nothing here, so the ignored touches are the one thing that holds the
    // screen back. The 1.0 s below spans two retry intervals.
    app.beginIgnoringInteractionEvents();
    auto screen = std::make_shared<ui::ViewController>();
    presentViewControllerAsSoonAsPossible(root, screen);
    platform::MainLoop::main().advance(1.0);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // This must balance the begin above. The application object is shared and TearDown resets just
    // the loop, so an open ignore would reach later tests.
    app.endIgnoringInteractionEvents();
    platform::MainLoop::main().advance(0.5);
    EXPECT_EQ(root->presentedViewController(), screen.get());
}

}  // namespace
