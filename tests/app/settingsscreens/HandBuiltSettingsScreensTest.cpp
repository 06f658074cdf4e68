/*
 * Drives three settings screens through their controls and checks what they post. Each screen is
 * pushed above a blank root, so a test can cover it or return to it as a rider would. Stored
 * values are set before the push, because the first assertions read them back from the controls.
 * Posted changes arrive in the changes list of the shared fixture, which the loops clear before
 * each case so that index 0 belongs to that case.
 */
#include <gtest/gtest.h>

#include "app/settingsscreens/LiveTrackingSettingsViewController.h"
#include "app/settingsscreens/RemoteControlSettingsViewController.h"
#include "app/settingsscreens/WheelSizeSettingsViewController.h"
#include "framework/social/FacebookModule.h"
#include "support/settings/SettingsScreenTest.h"
#include "ui/Animation.h"

using platform::Dictionary;
using platform::Value;

namespace {

class HandBuiltScreensTest : public testsupport::SettingsScreenTest {
protected:
    std::vector<KVModuleClass> moduleClasses() override { return {FacebookModule::moduleClass()}; }
    // settle() runs before the screen is handed back, so tests begin with the push finished.
    template <class T> std::shared_ptr<T> push(std::shared_ptr<T> screen) {
        nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        show(nav);
        nav->pushViewController(screen, false);
        settle();
        return screen;
    }
    std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(HandBuiltScreensTest, LiveTrackingPostsAllThreeSettingsAndAsksForPostingOnlyWhenItMatters) {
    settings->setLiveTrackingMode(0);
    settings->setLiveTrackingShareToSocialNetworks(true);
    settings->setLiveTrackingCheeringEnabled(false);
    auto screen = push(std::make_shared<LiveTrackingSettingsViewController>());
    EXPECT_EQ(screen->livetrackingEnabledControl()->selectedSegmentIndex(), 0);
    EXPECT_TRUE(screen->socialNetworkSwitch()->isOn());
    EXPECT_EQ(screen->title(), "Live Tracking");

    // The sender matters as much as the mode: mode 1 asks for permission when the segments sent
    // it, but not when the cheering switch did. The asking case comes last, after three that must
    // leave no alert.
    struct Case { ui::Control* sender; int mode; bool asks; };
    auto* segments = screen->livetrackingEnabledControl().get();
    auto* cheering = screen->cheeringSwitch().get();
    for (const Case& c : {Case{segments, 2, false}, Case{segments, 0, false}, Case{cheering, 1, false},
                          Case{segments, 1, true}}) {
        changes.clear();
        segments->setSelectedSegmentIndex(c.mode);
        screen->saveSettings(c.sender);
        ASSERT_EQ(changes.size(), 1u);
        // All three settings are posted together, including the two this case did not touch.
        EXPECT_EQ(changes[0], Value(Dictionary{{"liveTrackingMode", c.mode},
                                               {"liveTrackingCheeringEnabled", false},
                                               {"liveTrackingShareToSocialNetworks", true}}));
        EXPECT_EQ(senders[0], screen.get());
        auto alert = ui::AlertView::topAlert();
        EXPECT_EQ(alert != nullptr, c.asks) << c.mode;
        if (alert) {
            EXPECT_EQ(alert->title(), "Permissions Required");
            EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "Don't Allow");
            // Declining closes the question without undoing the choice: the mode is still 1 after
            // the loop.
            alert->pressButton(alert->cancelButtonIndex());
        }
    }
    EXPECT_EQ(settings->liveTrackingMode(), 1u);
    changes.clear();
    // A save without a sender posts nothing.
    screen->saveSettings(nullptr);
    EXPECT_TRUE(changes.empty());
}

TEST_F(HandBuiltScreensTest, TheHeadphoneDemonstrationAlternatesStartedAndPausedAndStopsWhenLeft) {
    auto screen = push(std::make_shared<RemoteControlSettingsViewController>());
    EXPECT_EQ(screen->title(), "Headphones");
    ASSERT_EQ(screen->animationArray().size(), 4u);
    std::vector<std::string> shown;
    // Samples the label at most 40 times in steps of 0.5, so a stalled animation ends the loop
    // after 20 instead of hanging the test.
    for (int i = 0; i < 40 && shown.size() < 3; ++i) {
        settle(0.5);
        const std::string text = screen->effectLabel()->text();
        // Text counts only while almost fully opaque, which skips the fades. Equal samples in a
        // row are stored once, so the list holds the changes and not the number of samples.
        if (screen->effectLabel()->alpha() > 0.99f && (shown.empty() || shown.back() != text)) shown.push_back(text);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Session started!", "Session paused!", "Session started!"}));

    // Covering the screen must end the demonstration; the long settle gives a loop that failed to
    // stop time to show itself.
    nav->pushViewController(std::make_shared<ui::ViewController>(), false);
    settle(10);
    EXPECT_FALSE(screen->runAnimation());
    nav->popViewController(false);
    settle(10);
    EXPECT_FLOAT_EQ(screen->effectLabel()->alpha(), 0);  // the loop is not restarted
    EXPECT_FLOAT_EQ(screen->clickEffectView()->alpha(), 0);

    screen->turnRemoteEventsOnSwitch()->setOn(true);
    // The event is sent by hand after setOn, because the screen reacts to the control event.
    screen->turnRemoteEventsOnSwitch()->sendActionsForControlEvents(ui::ValueChanged);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], Value(Dictionary{{"remoteControlEventsEnabled", true}}));
}

TEST_F(HandBuiltScreensTest, TheWheelPickerShowsTheStoredSizeAndStoresItsRowInMetres) {
    settings->setWheelCircumferenceInMeter(2.1f);
    auto screen = push(std::make_shared<WheelSizeSettingsViewController>());
    // 2.1 m is shown as 2100 mm. Row 0 stands for 1500 mm and each row adds 1 mm, so the picker
    // selects row 2100 - 1500 = 600.
    EXPECT_EQ(screen->wheelSizeButton()->currentTitle(), "2100 mm");
    EXPECT_TRUE(screen->pickerContentView()->isHidden());
    screen->showPicker();
    settle();
    EXPECT_EQ(screen->pickerView()->selectedRowInComponent(0), 600);
    EXPECT_EQ(screen->pickerView()->numberOfRowsInComponent(0), 1500);
    // Resting on the tab bar's top edge, the panel slid up by its height.
    const ui::Rect up = screen->pickerContentView()->frame();
    EXPECT_FLOAT_EQ(up.maxY(), 480 - WheelSizeSettingsViewController::kTabBarAllowance);

    struct Case { int row; float metres; const char* title; };
    // The two ends of the picker: row 0 gives 1500 mm or 1.5 m, and row 1499 gives 2999 mm or
    // 2.999 m.
    for (const Case& c : {Case{0, 1.5f, "1500 mm"}, Case{1499, 2.999f, "2999 mm"}}) {
        changes.clear();
        screen->pickerView()->selectRowInComponent(c.row, 0);
        EXPECT_TRUE(changes.empty());  // choosing a row changes nothing by itself
        // Closing the panel is what stores the row, and it posts exactly one change.
        screen->hidePicker();
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_FLOAT_EQ(float(changes[0]["wheelCircumferenceInMeter"].toDouble()), c.metres);
        EXPECT_EQ(screen->wheelSizeButton()->currentTitle(), c.title);
    }
    EXPECT_FLOAT_EQ(settings->wheelCircumferenceInMeter(), 2.999f);
    settle();
    EXPECT_TRUE(screen->pickerContentView()->isHidden());  // not left over the tab bar
    // Sizes outside the picker are held to its ends: 9.0 m would be row 7500 and becomes 1499,
    // while 0.5 m would be row -1000 and becomes 0.
    EXPECT_EQ(WheelSizeSettingsViewController::rowForCircumference(9.0f), 1499);
    EXPECT_EQ(WheelSizeSettingsViewController::rowForCircumference(0.5f), 0);
}

}  // namespace
