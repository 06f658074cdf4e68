#include <gtest/gtest.h>

#include <vector>

#include "../UiTestFixture.h"
#include "platform/MainLoop.h"
#include "ui/Animation.h"
#include "ui/View.h"

using namespace ui;

class AnimationTest : public UiTest {};

TEST_F(AnimationTest, ModelJumpsPresentationMovesCompletionAtTheEnd) {
    auto v = std::make_shared<View>(Rect{0, 0, 100, 100});
    std::vector<bool> done;
    Animation::animate(1.0, [&] {
        v->setAlpha(0);
        v->setCenter({150, 50});
    }, [&](bool finished) { done.push_back(finished); });
    EXPECT_EQ(v->alpha(), 0);  // the model value at once
    EXPECT_EQ(v->presentationAlpha(), 1);
    advance(0.5);
    EXPECT_NEAR(v->presentationAlpha(), 0.5, 1e-3);  // ease in-out is symmetric
    EXPECT_GT(v->presentationCenter().x, 50);
    EXPECT_LT(v->presentationCenter().x, 150);
    EXPECT_TRUE(done.empty());
    advance(0.5);
    EXPECT_EQ(done, std::vector<bool>{true});
    EXPECT_EQ(v->presentationAlpha(), 0);
    EXPECT_EQ(v->presentationCenter(), (Point{150, 50}));
    EXPECT_EQ(Animation::runningCount(), 0u);
}

TEST_F(AnimationTest, DelayCurveAndRepeatWithAutoreverse) {
    auto v = std::make_shared<View>(Rect{0, 0, 10, 10});
    AnimationOptions o;
    o.curve = AnimationCurve::Linear;
    o.repeatCount = 2;
    o.autoreverse = true;
    int calls = 0;
    Animation::animate(1.0, 0.5, o, [&] { v->setAlpha(0); }, [&](bool f) { calls += f; });
    advance(0.25);
    EXPECT_EQ(v->presentationAlpha(), 1);  // still waiting for the delay
    advance(0.5);                          // 0.25 s into the first cycle
    EXPECT_NEAR(v->presentationAlpha(), 0.75, 1e-3);
    advance(1.0);                          // 0.25 s into the way back
    EXPECT_NEAR(v->presentationAlpha(), 0.25, 1e-3);
    advance(2.0);  // 0.5 + 2 cycles x 2 directions = 4.5 s in all
    EXPECT_EQ(calls, 0);
    advance(0.75);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(v->presentationAlpha(), 0);  // ends at the model value
}

TEST_F(AnimationTest, ReplacingAnAnimationInterruptsTheFirstAndMayStartFromWhereItIs) {
    auto v = std::make_shared<View>(Rect{0, 0, 10, 10});
    std::vector<std::string> log;
    AnimationOptions linear{AnimationCurve::Linear};
    Animation::animate(1.0, 0, linear, [&] { v->setAlpha(0); }, [&](bool f) { log.push_back(f ? "1 done" : "1 cut"); });
    advance(0.5);
    AnimationOptions fromHere = linear;
    fromHere.beginFromCurrentState = true;
    Animation::animate(1.0, 0, fromHere, [&] { v->setAlpha(1); }, [&](bool f) { log.push_back(f ? "2 done" : "2 cut"); });
    runUntilIdle();
    EXPECT_EQ(log, std::vector<std::string>{"1 cut"});
    EXPECT_NEAR(v->presentationAlpha(), 0.5, 1e-3);  // no jump
    advance(1.0);
    EXPECT_EQ(log, (std::vector<std::string>{"1 cut", "2 done"}));
}

TEST_F(AnimationTest, NothingToAnimateOrDisabledStillCompletesOnTheNextTurn) {
    auto v = std::make_shared<View>(Rect{0, 0, 10, 10});
    int calls = 0;
    Animation::animate(1.0, [] {}, [&](bool f) { calls += f; });
    Animation::setAnimationsEnabled(false);
    Animation::animate(1.0, [&] { v->setAlpha(0.2f); }, [&](bool f) { calls += f; });
    Animation::setAnimationsEnabled(true);
    EXPECT_EQ(v->presentationAlpha(), 0.2f);
    EXPECT_EQ(calls, 0);  // never inside the caller
    runUntilIdle();
    EXPECT_EQ(calls, 2);
}

TEST_F(AnimationTest, ChainedAnimationsRunOneAfterTheOther) {
    auto v = std::make_shared<View>(Rect{0, 0, 10, 10});
    std::vector<float> scales;
    Animation::animate(0.15, [&] { v->setTransform(AffineTransform::scale(1.4f, 1.4f)); }, [&](bool) {
        scales.push_back(v->transform().a);
        Animation::animate(0.15, [&] { v->setTransform({}); }, [&](bool) { scales.push_back(v->transform().a); });
    });
    advance(0.15);
    advance(0.15);
    EXPECT_EQ(scales, (std::vector<float>{1.4f, 1.0f}));
}

TEST_F(AnimationTest, BeginCommitBlocksReportTheirNameWhenTheyStop) {
    auto v = std::make_shared<View>(Rect{0, 0, 10, 10});
    std::string stopped;
    Animation::beginAnimations("hideDatePicker");
    Animation::setAnimationDuration(0.25);
    Animation::setAnimationDidStop([&](const std::string& name, bool finished) {
        if (finished) stopped = name;
    });
    v->setFrame({0, 480, 10, 10});
    Animation::commitAnimations();
    EXPECT_EQ(v->frame().y(), 480);
    advance(0.24);
    EXPECT_EQ(stopped, "");
    advance(0.01);
    EXPECT_EQ(stopped, "hideDatePicker");
}

TEST_F(AnimationTest, ADestroyedViewEndsItsAnimationUnfinished) {
    auto v = std::make_shared<View>(Rect{0, 0, 10, 10});
    std::vector<bool> done;
    Animation::animate(1.0, [&] { v->setAlpha(0); }, [&](bool f) { done.push_back(f); });
    v.reset();
    runUntilIdle();
    EXPECT_EQ(done, std::vector<bool>{false});
}

TEST_F(AnimationTest, TransitionReplacesTheViewAndShowsItsKindWhileRunning) {
    auto container = std::make_shared<View>(Rect{0, 0, 100, 100});
    auto a = std::make_shared<View>(Rect{0, 0, 100, 100});
    auto b = std::make_shared<View>(Rect{0, 0, 100, 100});
    container->addSubview(a);
    bool done = false;
    Animation::transition(a, b, 0.5, Transition::FlipFromLeft, [&](bool) { done = true; });
    ASSERT_EQ(container->subviews().size(), 1u);
    EXPECT_EQ(container->subviews()[0], b);
    float progress = 0;
    advance(0.25);
    EXPECT_EQ(Animation::currentTransition(container.get(), &progress), Transition::FlipFromLeft);
    EXPECT_NEAR(progress, 0.5, 1e-3);
    advance(0.25);
    EXPECT_TRUE(done);
    EXPECT_EQ(Animation::currentTransition(container.get()), Transition::None);
}

TEST_F(AnimationTest, ResettingWhileACompletionHoldsTheLastOwnerOfAnAnimatedView) {
    // The pending completion keeps the only reference to a view that is itself animating: its
    // destructor reaches the engine while the engine is being reset.
    auto v = std::make_shared<View>(Rect{0, 0, 10, 10});
    auto other = std::make_shared<View>(Rect{0, 0, 10, 10});
    Animation::animate(1.0, [&] { v->setAlpha(0); });
    Animation::animate(1.0, [&] { other->setAlpha(0); }, [keep = v](bool) {});
    v.reset();
    Animation::resetAll();
    EXPECT_EQ(Animation::runningCount(), 0u);
}

TEST(AnimationCurves, EachCurveFollowsItsCubicBezierFromRestToRest) {
    // The curve's y at the x asked, solved finely in double precision.
    auto reference = [](double x1, double y1, double x2, double y2, double t) {
        auto at = [](double p1, double p2, double s) { return 3 * (1 - s) * (1 - s) * s * p1 + 3 * (1 - s) * s * s * p2 + s * s * s; };
        double lo = 0, hi = 1;
        for (int i = 0; i < 60; ++i) (at(x1, x2, (lo + hi) / 2) < t ? lo : hi) = (lo + hi) / 2;
        return at(y1, y2, (lo + hi) / 2);
    };
    struct Curve {
        AnimationCurve curve;
        double x1, y1, x2, y2;
    };
    for (const Curve& c : {Curve{AnimationCurve::EaseIn, 0.42, 0, 1, 1}, Curve{AnimationCurve::EaseOut, 0, 0, 0.58, 1},
                           Curve{AnimationCurve::EaseInOut, 0.42, 0, 0.58, 1}}) {
        float previous = 0;
        for (int i = 0; i <= 1000; ++i) {
            const float t = i / 1000.0f;
            const float y = Animation::ease(c.curve, t);
            ASSERT_NEAR(y, reference(c.x1, c.y1, c.x2, c.y2, t), 2e-6) << "curve " << int(c.curve) << " at " << t;
            ASSERT_GE(y, previous) << "never backwards";
            previous = y;
        }
        EXPECT_EQ(Animation::ease(c.curve, 0), 0);
        EXPECT_EQ(Animation::ease(c.curve, 1), 1);
    }
    EXPECT_EQ(Animation::ease(AnimationCurve::Linear, 0.3f), 0.3f);
}

// A kept, retargeted animation shows what a new animation from the current state per change
// would show: same frames through changes mid-turn, after a turn and after a plain change.
TEST_F(AnimationTest, AFollowingAnimationShowsWhatANewAnimationPerChangeWould) {
    auto kept = std::make_shared<View>(Rect{0, 0, 10, 10});
    auto fresh = std::make_shared<View>(Rect{0, 0, 10, 10});
    AnimationOptions o{AnimationCurve::EaseOut};
    o.beginFromCurrentState = true;
    auto turn = [&](float angle) {
        const AffineTransform t = AffineTransform::rotation(angle);
        Animation::animateFollowing(0.35, AnimationCurve::EaseOut, [&] { kept->setTransform(t); });
        Animation::animate(0.35, 0, o, [&] { fresh->setTransform(t); });
    };
    auto same = [&](const char* when) {
        const AffineTransform a = kept->presentationTransform(), b = fresh->presentationTransform();
        EXPECT_NEAR(a.a, b.a, 1e-6) << when;
        EXPECT_NEAR(a.b, b.b, 1e-6) << when;
        EXPECT_EQ(Animation::isAnimating(kept.get()), Animation::isAnimating(fresh.get())) << when;
    };
    const struct {
        float angle;
        double wait;  // then sampled in steps of a tenth of it
    } steps[] = {{1.0f, 1.0}, {-0.5f, 0.1}, {2.0f, 0.2}, {0.3f, 0.35}, {-1.2f, 2.0}, {0.7f, 0.05}};
    for (const auto& s : steps) {
        turn(s.angle);
        for (int i = 0; i < 10; ++i) {
            advance(s.wait / 10);
            same("during a turn");
        }
    }
    advance(1);
    same("at rest");
    EXPECT_EQ(Animation::runningCount(), 0u) << "a kept turn that ended runs no more";
    // A turn of the kept animation alone leaves no timer behind (one per position on a ride).
    const std::size_t timers = platform::MainLoop::main().timerCount();
    Animation::animateFollowing(0.35, AnimationCurve::EaseOut, [&] { kept->setTransform(AffineTransform::rotation(2)); });
    EXPECT_EQ(platform::MainLoop::main().timerCount(), timers);
    EXPECT_TRUE(Animation::isAnimating(kept.get()));
    advance(0.35);
    EXPECT_FALSE(Animation::isAnimating(kept.get())) << "over at its end, to the microsecond";
    EXPECT_EQ(Animation::runningCount(), 0u);
    kept->setTransform(fresh->transform());

    // A change outside any block stops it; the next change turns from there again.
    kept->setTransform(AffineTransform::rotation(3));
    fresh->setTransform(AffineTransform::rotation(3));
    turn(0);
    advance(0.1);
    same("after a plain change");
    advance(1);
    EXPECT_EQ(Animation::runningCount(), 0u);
}

TEST_F(AnimationTest, AViewDestroyedWhileFollowingLeavesNothingRunning) {
    auto v = std::make_shared<View>(Rect{0, 0, 10, 10});
    Animation::animateFollowing(0.35, AnimationCurve::EaseOut, [&] { v->setAlpha(0); });
    advance(0.1);
    EXPECT_TRUE(Animation::isAnimating(v.get()));
    v.reset();
    EXPECT_EQ(Animation::runningCount(), 0u);
    advance(1);  // its end timer must not reach the gone view
    EXPECT_EQ(Animation::runningCount(), 0u);
}
