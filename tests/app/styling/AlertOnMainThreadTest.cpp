/*
 * Checks that an alert requested through the helper is queued on the main loop and appears when
 * that loop runs, whichever thread asked. The fixture makes the test's thread the main one and
 * shows a key window; each test then requests an alert, runs the loop until it is idle, and
 * presses a button to see the index reach the delegate.
 */
#include <gtest/gtest.h>

#include <thread>

#include "app/styling/UIAlertViewEnsureMainThread.h"
#include "platform/MainLoop.h"
#include "ui/Window.h"

namespace {

struct RecordingDelegate : ui::AlertViewDelegate {
    std::vector<int> clicked;
    void alertViewClickedButtonAtIndex(ui::AlertView&, int index) override { clicked.push_back(index); }
};

class AlertOnMainThread : public ::testing::Test {
protected:
    void SetUp() override {
        platform::MainLoop::main().reset();
        // Done again after each reset, so that the loop runs on the thread that executes the test.
        platform::MainLoop::main().adoptCurrentThreadAsMain();
        window_->makeKeyAndVisible();
    }
    void TearDown() override {
        // Visible alerts are held outside the fixture, so one left open would still be on top in
        // the next test.
        for (auto& alert : ui::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        platform::MainLoop::main().reset();
    }
    std::shared_ptr<ui::Window> window_ = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
};

TEST_F(AlertOnMainThread, ShownLaterOnTheMainLoopEvenFromTheMainThread) {
    UIAlertViewEnsureMainThread::showAlertOnMainThreadWithTitleMessageDelegateCancelButtonTitleOtherButtonTitles(
        "Upload failed", "Try again later.", delegate_, "OK", "Retry");
    EXPECT_EQ(ui::AlertView::topAlert(), nullptr);  // queued, not shown in the caller's turn
    platform::MainLoop::main().runUntilIdle();
    auto alert = ui::AlertView::topAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Upload failed");
    EXPECT_EQ(alert->message(), "Try again later.");
    ASSERT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Retry");
    // The cancel button has index 0 and the other button 1, so Retry reports 1.
    alert->pressButton(1);
    EXPECT_EQ(delegate_->clicked, std::vector<int>{1});
}

TEST_F(AlertOnMainThread, FromAnotherThreadAndWithoutOtherButton) {
    std::thread worker([&] {
        UIAlertViewEnsureMainThread::showAlertOnMainThreadWithTitleMessageDelegateCancelButtonTitleOtherButtonTitles(
            std::nullopt, "No connection", delegate_, "Cancel", std::nullopt);
    });
    // Joined before the loop runs: the request is then certainly queued, and the by-reference
    // capture of the fixture has ended.
    worker.join();
    platform::MainLoop::main().runUntilIdle();
    auto alert = ui::AlertView::topAlert();
    ASSERT_NE(alert, nullptr);
    // A missing title becomes an empty string, and a missing second title leaves the cancel button
    // alone at index 0.
    EXPECT_EQ(alert->title(), "");
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    alert->pressButton(0);
    EXPECT_EQ(delegate_->clicked, std::vector<int>{0});
}

}  // namespace
