#include <gtest/gtest.h>

#include <functional>

#include "../UiTestFixture.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/Window.h"

using namespace ui;

class TouchRoutingTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = std::make_shared<Window>(Rect{0, 0, 320, 480});
        panel = std::make_shared<View>(Rect{0, 100, 320, 200});
        window->addSubview(panel);
        button = Button::make(Button::Type::Custom, {20, 20, 100, 44});  // (20, 120) in the window
        button->setTitle("Go");
        panel->addSubview(button);
        for (unsigned e : {TouchDown, TouchUpInside, TouchUpOutside, TouchDragExit, TouchCancel})
            button->addTarget([this, e](Control&) { events.push_back(e); }, e);
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<View> panel;
    std::shared_ptr<Button> button;
    std::vector<unsigned> events;
};

TEST_F(TouchRoutingTest, ATapInsideReachesTheButtonsActions) {
    EXPECT_EQ(window->hitTest({30, 130}), button.get());
    window->tap({30, 130});
    EXPECT_EQ(events, (std::vector<unsigned>{TouchDown, TouchUpInside}));
    EXPECT_FALSE(button->isHighlighted());
}

TEST_F(TouchRoutingTest, HighlightedWhileDownAndUpOutsideAfterDraggingAway) {
    window->sendTouch(TouchPhase::Began, {30, 130});
    EXPECT_TRUE(button->isHighlighted());
    window->sendTouch(TouchPhase::Moved, {300, 400});  // far beyond the slop
    EXPECT_FALSE(button->isHighlighted());
    window->sendTouch(TouchPhase::Ended, {300, 400});
    EXPECT_EQ(events, (std::vector<unsigned>{TouchDown, TouchDragExit, TouchUpOutside}));
}

TEST_F(TouchRoutingTest, HiddenDisabledOrNonInteractiveViewsGetNoTap) {
    struct Case {
        const char* name;
        std::function<void()> apply;
    } cases[] = {
        {"hidden button", [&] { button->setHidden(true); }},
        {"disabled button", [&] { button->setEnabled(false); }},
        {"panel without interaction", [&] { panel->setUserInteractionEnabled(false); }},
        {"transparent panel", [&] { panel->setAlpha(0); }},
    };
    for (auto& c : cases) {
        SetUp();
        c.apply();
        window->tap({30, 130});
        EXPECT_TRUE(events.empty()) << c.name;
    }
}

TEST_F(TouchRoutingTest, TheFrontmostSiblingWinsAndTransformsAreHonoured) {
    auto cover = std::make_shared<View>(Rect{0, 0, 60, 60});
    panel->addSubview(cover);
    window->tap({30, 130});
    EXPECT_TRUE(events.empty());
    cover->removeFromSuperview();
    button->setTransform(AffineTransform::translation(200, 0));
    EXPECT_EQ(window->hitTest({30, 130}), panel.get());
    window->tap({230, 130});
    EXPECT_EQ(events, (std::vector<unsigned>{TouchDown, TouchUpInside}));
}

TEST_F(TouchRoutingTest, ATapRecognizerAbovePlainViewsFiresAndCancelsTheirTouches) {
    struct Plain : View {
        using View::View;
        std::vector<std::string> log;
        void touchesBegan(const Touches&) override { log.push_back("began"); }
        void touchesEnded(const Touches&) override { log.push_back("ended"); }
        void touchesCancelled(const Touches&) override { log.push_back("cancelled"); }
    };
    auto plain = std::make_shared<Plain>(Rect{200, 20, 50, 50});
    panel->addSubview(plain);
    int taps = 0;
    Point where;
    panel->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer& g) {
        ++taps;
        where = g.locationInView(panel.get());
    }));
    window->tap({210, 130});
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(where, (Point{210, 30}));
    EXPECT_EQ(plain->log, (std::vector<std::string>{"began", "cancelled"}));
    // A button under the same recognizer keeps its own tap.
    window->tap({30, 130});
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(events, (std::vector<unsigned>{TouchDown, TouchUpInside}));
}

TEST_F(TouchRoutingTest, DoubleTapsNeedTwoQuickTapsInOnePlace) {
    int doubles = 0;
    auto g = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++doubles; });
    g->setNumberOfTapsRequired(2);
    panel->addGestureRecognizer(g);
    window->tap({200, 150});
    advance(0.2);
    window->tap({202, 151});
    EXPECT_EQ(doubles, 1);
    advance(1.0);
    window->tap({200, 150});
    advance(1.0);
    window->tap({200, 150});
    EXPECT_EQ(doubles, 1);
}

TEST_F(TouchRoutingTest, LongPressAndPan) {
    int presses = 0;
    panel->addGestureRecognizer(std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& g) {
        if (g.state() == GestureState::Began) ++presses;
    }));
    window->sendTouch(TouchPhase::Began, {200, 150});
    advance(0.4);
    EXPECT_EQ(presses, 0);
    advance(0.2);
    EXPECT_EQ(presses, 1);
    window->sendTouch(TouchPhase::Ended, {200, 150});

    auto pan = std::make_shared<PanGestureRecognizer>();
    std::vector<Point> moves;
    pan->addTarget([&](GestureRecognizer& g) {
        moves.push_back(static_cast<PanGestureRecognizer&>(g).translationInView(panel.get()));
    });
    auto area = std::make_shared<View>(Rect{150, 100, 100, 100});
    panel->addSubview(area);
    area->addGestureRecognizer(pan);
    window->sendTouch(TouchPhase::Began, {160, 210});
    window->sendTouch(TouchPhase::Moved, {165, 210});  // within the slop: nothing yet
    window->sendTouch(TouchPhase::Moved, {190, 215});
    window->sendTouch(TouchPhase::Ended, {200, 220});
    EXPECT_EQ(moves, (std::vector<Point>{{30, 5}, {40, 10}}));
}

TEST_F(TouchRoutingTest, ButtonStatesPickTitlesAndFallBackToNormal) {
    button->setTitle("On", StateSelected);
    button->setTitleColor(Color::red(), StateHighlighted);
    EXPECT_EQ(button->currentTitle(), "Go");
    button->setSelected(true);
    EXPECT_EQ(button->currentTitle(), "On");
    EXPECT_EQ(button->titleForState(StateSelected | StateHighlighted), "On");
    EXPECT_EQ(button->titleForState(StateDisabled), "Go");
    button->setHighlighted(true);
    EXPECT_EQ(button->titleLabel().textColor(), Color::white());  // selected+highlighted has no colour of its own
    button->setSelected(false);
    EXPECT_EQ(button->titleLabel().textColor(), Color::red());
}

TEST_F(TouchRoutingTest, TouchesOnABareWindowOrAfterTheViewWentAwayAreHarmless) {
    Window bare(Rect{0, 0, 100, 100});  // not owned by a shared_ptr
    bare.tap({5, 5});
    window->sendTouch(TouchPhase::Began, {30, 130});
    button->removeFromSuperview();
    button.reset();  // the touched button is gone before the finger lifts
    window->sendTouch(TouchPhase::Ended, {30, 130});
    EXPECT_EQ(events, std::vector<unsigned>{TouchDown});
}

// As on the phone, what an animation moves (the view and what it holds) takes no touch until the
// animation ends, unless the animation allows touches; the dropped tap reaches nothing beneath.
TEST_F(TouchRoutingTest, WhatAnAnimationMovesTakesNoTouchUntilItEndsUnlessItAllowsThem) {
    const Point onButton{30, 130};
    struct Case {
        const char* what;
        std::function<void()> animate;  // started 0.1 s before the tap
        bool reaches;  // the tap during it reaches the button
    };
    auto slide = [](View& v, const AnimationOptions& options, double delay = 0) {
        const Point c = v.center();
        Animation::animate(0.3, delay, options, [&v, c] { v.setCenter({c.x + 2, c.y}); });
    };
    const Case cases[] = {
        {"the button slides", [&] { slide(*button, {}); }, false},
        {"the panel it lies in fades", [this] {
             Animation::animate(0.3, [this] { panel->setAlpha(0.5f); });
         }, false},
        {"a view beside it moves", [&] {
             auto other = std::make_shared<View>(Rect{200, 20, 40, 40});
             panel->addSubview(other);
             slide(*other, {});
         }, true},
        {"the slide allows touches", [&] {
             AnimationOptions touchable;
             touchable.allowUserInteraction = true;
             slide(*button, touchable);
         }, true},
        {"the slide waits out its delay", [&] { slide(*button, {}, 0.5); }, false},
        {"a begin/commit block", [this] {
             Animation::beginAnimations("fade");
             Animation::setAnimationDuration(0.3);
             button->setAlpha(0.5f);
             Animation::commitAnimations();
         }, false},
        {"a begin/commit block that allows touches", [this] {
             Animation::beginAnimations("blink");
             Animation::setAnimationDuration(0.3);
             Animation::setAnimationAllowsUserInteraction(true);
             button->setAlpha(0.5f);
             Animation::commitAnimations();
         }, true},
        {"a transition shown on the panel", [this] {
             Animation::transition(panel.get(), 0.3, Transition::FlipFromLeft, {});
         }, false},
        // Gone as far as the model goes, but still drawn over the button: the finger meets it.
        {"a cover fading out over it", [this] {
             auto cover = std::make_shared<View>(Rect{0, 0, 160, 100});
             cover->setBackgroundColor(Color::black());
             panel->addSubview(cover);
             Animation::animate(0.3, [cover] { cover->setAlpha(0); });
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        events.clear();
        int beneath = 0;
        auto ground = std::make_shared<View>(window->bounds());
        ground->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&beneath](GestureRecognizer&) { ++beneath; }));
        window->insertSubview(ground, 0);
        c.animate();
        advance(0.1);
        window->tap(onButton);
        const std::vector<unsigned> tapped{TouchDown, TouchUpInside};
        EXPECT_EQ(events, c.reaches ? tapped : std::vector<unsigned>{});
        EXPECT_EQ(beneath, 0);
        // Once it has ended the button answers.
        advance(1);
        events.clear();
        window->tap(onButton);
        EXPECT_EQ(events, tapped);
        Animation::resetAll();
    }
}

// A pulse that repeats for good holds its view until it is taken away.
TEST_F(TouchRoutingTest, AViewPulsingForGoodTakesATouchOnceThePulseIsRemoved) {
    AnimationOptions pulse;
    pulse.repeatCount = AnimationOptions::kRepeatForever;
    pulse.autoreverse = true;
    Animation::animate(0.7, 0, pulse, [this] { button->setAlpha(0.6f); });
    advance(10);
    window->tap({30, 130});
    EXPECT_TRUE(events.empty());
    Animation::removeAll(button.get());
    window->tap({30, 130});
    EXPECT_EQ(events, (std::vector<unsigned>{TouchDown, TouchUpInside}));
}

// A loaded machine runs timers late: a tap that comes once an animation's time is up acts, and
// meets what the animation's end leaves, whether or not its timer has run yet.
TEST_F(TouchRoutingTest, ATapOnceAnAnimationsTimeIsUpActsOnWhatItsEndLeaves) {
    bool ended = false;
    // Scheduled before the slide and due at its end: at that instant it runs before the slide's timer.
    platform::MainLoop::main().callAfter(0.3, [this, &ended] {
        window->tap({30, 130});
        EXPECT_TRUE(ended) << "the tap came before the slide's end was run";
    });
    const Point c = button->center();
    Animation::animate(0.3, [&] { button->setCenter({c.x + 2, c.y}); }, [&ended](bool finished) { ended = finished; });
    advance(0.3);
    EXPECT_EQ(events, (std::vector<unsigned>{TouchDown, TouchUpInside}));
    EXPECT_TRUE(ended);
}
