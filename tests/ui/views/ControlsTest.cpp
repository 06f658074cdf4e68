/*
 * Drives the small controls through window touches and checks their values along with how often
 * they report a change. Controls go through one helper that sizes them, adds them to the fixture's
 * window and counts their ValueChanged events in a shared counter. The tests compare that counter
 * after taps, drags and changes made in code, since these differ in whether they report. The
 * progress view and the spinner are checked directly, the spinner by advancing the fixture's
 * clock.
 */
#include <gtest/gtest.h>

#include "../UiTestFixture.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/PageControl.h"
#include "ui/ProgressView.h"
#include "ui/SegmentedControl.h"
#include "ui/Slider.h"
#include "ui/Switch.h"
#include "ui/Window.h"

using namespace ui;

class ControlsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = std::make_shared<Window>();
    }
    // Counts ValueChanged for whichever control it is given, so a test placing several would see
    // their sum. The handler captures the fixture and must not run after it is gone.
    template <class C> std::shared_ptr<C> place(std::shared_ptr<C> c, Rect frame) {
        c->setFrame(frame);
        window->addSubview(c);
        c->addTarget([this](Control&) { ++changes; }, ValueChanged);
        return c;
    }
    std::shared_ptr<Window> window;
    int changes = 0;
};

TEST_F(ControlsTest, SwitchFlipsOnATapOnly) {
    auto sw = place(std::make_shared<Switch>(), {10, 10, 200, 200});
    // A switch keeps its own size: of the 200 by 200 frame asked for, just the origin is taken.
    EXPECT_EQ(sw->frame().size, (Size{79, 27}));
    window->tap({20, 20});
    EXPECT_TRUE(sw->isOn());
    EXPECT_EQ(changes, 1);
    sw->setOn(false);  // in code: no event
    EXPECT_EQ(changes, 1);
    window->sendTouch(TouchPhase::Began, {20, 20});
    window->sendTouch(TouchPhase::Moved, {300, 400});
    window->sendTouch(TouchPhase::Ended, {300, 400});  // released far away
    EXPECT_FALSE(sw->isOn());
    EXPECT_EQ(changes, 1);
}

TEST_F(ControlsTest, SliderFollowsTheFingerAndReportsByItsMode) {
    auto slider = place(std::make_shared<Slider>(), {0, 100, 223, 23});  // usable track 200
    slider->setMinimumValue(0);
    slider->setMaximumValue(100);
    slider->setValue(150);
    EXPECT_EQ(slider->value(), 100);  // clamped
    slider->setValue(0);
    // The thumb's place depends on the value, so the point is computed after the value is set to
    // 0, and again below before the second drag.
    Point thumb = slider->convertPointTo(slider->thumbRect().center(), nullptr);
    window->sendTouch(TouchPhase::Began, thumb);
    window->sendTouch(TouchPhase::Moved, {thumb.x + 50, thumb.y});
    // 50 points along the 200 point track is a quarter of the range 0 to 100.
    EXPECT_NEAR(slider->value(), 25, 0.01);
    EXPECT_EQ(changes, 1);
    window->sendTouch(TouchPhase::Moved, {thumb.x + 100, thumb.y});
    window->sendTouch(TouchPhase::Ended, {thumb.x + 100, thumb.y});
    EXPECT_NEAR(slider->value(), 50, 0.01);
    // The two moves report once each. Lifting the finger where it already was changes no value and
    // adds no event.
    EXPECT_EQ(changes, 2);

    slider->setContinuous(false);
    changes = 0;
    thumb = slider->convertPointTo(slider->thumbRect().center(), nullptr);
    window->sendTouch(TouchPhase::Began, thumb);
    window->sendTouch(TouchPhase::Moved, {thumb.x + 20, thumb.y});
    EXPECT_EQ(changes, 0);
    // The release point itself counts: the last move was at 20 points, yet the value ends at 50 +
    // 40 / 200 x 100 = 70, reported once at the end.
    window->sendTouch(TouchPhase::Ended, {thumb.x + 40, thumb.y});
    EXPECT_NEAR(slider->value(), 70, 0.01);
    EXPECT_EQ(changes, 1);
}

TEST_F(ControlsTest, SegmentedControlSelectsByTap) {
    auto seg = place(std::make_shared<SegmentedControl>(std::vector<std::string>{"Day", "Week", "Month"}),
                     {10, 10, 300, 30});
    EXPECT_EQ(seg->selectedSegmentIndex(), SegmentedControl::kNoSegment);
    window->tap({10 + 150, 20});
    EXPECT_EQ(seg->selectedSegmentIndex(), 1);
    window->tap({10 + 150, 20});  // the same segment again: no change
    EXPECT_EQ(changes, 1);
    seg->setEnabledForSegmentAtIndex(false, 2);
    // Segments are 100 wide, so local x 250 falls in segment 2, which was just disabled. The
    // selection stays at 1.
    window->tap({10 + 250, 20});
    EXPECT_EQ(seg->selectedSegmentIndex(), 1);
    seg->setWidthForSegmentAtIndex(200, 0);
    // The fixed width of 200 leaves 100 for the other two segments, 50 each.
    EXPECT_EQ(seg->rectForSegmentAtIndex(1), (Rect{200, 0, 50, 30}));
    // In momentary mode a tap still reports a change but leaves no segment selected.
    seg->setMomentary(true);
    window->tap({10 + 50, 20});
    EXPECT_EQ(seg->selectedSegmentIndex(), SegmentedControl::kNoSegment);
    EXPECT_EQ(changes, 2);
    seg->insertSegmentWithTitle("Year", 0);
    EXPECT_EQ(seg->titleForSegmentAtIndex(0), "Year");
    EXPECT_EQ(seg->numberOfSegments(), 4);
}

TEST_F(ControlsTest, PageControlStepsTowardTheTappedSide) {
    auto pages = place(std::make_shared<PageControl>(), {0, 0, 320, 36});
    pages->setNumberOfPages(3);
    // The control is 320 wide: a tap at 300 is on the right side and steps forward, one at 10
    // steps back.
    window->tap({300, 18});
    window->tap({300, 18});
    window->tap({300, 18});  // already on the last page
    EXPECT_EQ(pages->currentPage(), 2);
    EXPECT_EQ(changes, 2);
    window->tap({10, 18});
    EXPECT_EQ(pages->currentPage(), 1);
    // A page past the end is clamped to the last one, index 2 of three pages.
    pages->setCurrentPage(9);
    EXPECT_EQ(pages->currentPage(), 2);
}

TEST_F(ControlsTest, ProgressAndActivityIndicator) {
    ProgressView progress;
    progress.setProgress(1.5f);
    EXPECT_EQ(progress.progress(), 1);
    progress.setProgress(-1);
    EXPECT_EQ(progress.progress(), 0);

    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorView::Style::WhiteLarge);
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_EQ(spinner->frame().size, (Size{37, 37}));
    // This local window hides the fixture's member of the same name for the rest of the test.
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 480});
    window->addSubview(spinner);
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    advance(0.5);
    // The spinner makes 12 steps a second: 6 in half a second, and 3 more in the quarter second
    // after it returns to the window.
    EXPECT_EQ(spinner->step(), 6);
    // Off screen it keeps its state but stops turning (and costs nothing); back, it goes on.
    spinner->removeFromSuperview();
    advance(1);
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_EQ(spinner->step(), 6);
    window->addSubview(spinner);
    advance(0.25);
    EXPECT_EQ(spinner->step(), 9);
    advance(0.25);
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    advance(1);
    EXPECT_EQ(spinner->step(), 0);
}
