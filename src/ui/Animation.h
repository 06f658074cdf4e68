#pragma once
// View animations on the main loop's clock. Inside an animation block, changes to a view's
// bounds, center, transform, alpha and background colour take their final (model) value at
// once; the presentation values that render() shows move from the old to the new value over
// the duration. Completions run from the main loop, so on the virtual clock they come
// deterministically when the loop is advanced past the animation's end.
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace ui {

class View;

enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

enum class Transition { None, FlipFromLeft, FlipFromRight, FlipFromTop, FlipFromBottom, CurlUp, CurlDown,
                        CrossDissolve };

struct AnimationOptions {
    AnimationCurve curve = AnimationCurve::EaseInOut;
    bool beginFromCurrentState = false;
    bool allowUserInteraction = false;
    float repeatCount = 0;  // 0: once; kRepeatForever: until replaced
    bool autoreverse = false;
    Transition transition = Transition::None;
    static constexpr float kRepeatForever = std::numeric_limits<float>::infinity();
};

class Animation {
public:
    using Block = std::function<void()>;
    using Completion = std::function<void(bool finished)>;

    static void animate(double duration, Block animations, Completion completion = {});
    static void animate(double duration, double delay, const AnimationOptions& options, Block animations,
                        Completion completion = {});
    // Runs `animations` (which change the view's content) with a transition shown over it.
    static void transition(View* view, double duration, Transition kind, Block animations,
                           Completion completion = {});
    // Replaces `from` by `to` in from's superview with a transition.
    static void transition(const std::shared_ptr<View>& from, const std::shared_ptr<View>& to, double duration,
                           Transition kind, Completion completion = {});

    // For a property that follows a changing value (a needle turned to each new heading): as
    // animate(duration, 0, {curve, beginFromCurrentState}, animations) when the block changes one
    // property of one view and nobody waits for the end. The view keeps one such animation and
    // moves it to each new value: no block group per change, and a turn still running has its
    // end moved rather than a new one made.
    static void animateFollowing(double duration, AnimationCurve curve, Block animations);

    // The older begin/commit form. Blocks nest; each commit applies its own settings.
    static void beginAnimations(const std::string& name = {});
    static void setAnimationDuration(double seconds);
    static void setAnimationDelay(double seconds);
    static void setAnimationCurve(AnimationCurve curve);
    static void setAnimationBeginsFromCurrentState(bool on);
    static void setAnimationRepeatCount(float count);
    static void setAnimationRepeatAutoreverses(bool on);
    static void setAnimationTransition(Transition kind, View* view);
    static void setAnimationAllowsUserInteraction(bool on);
    // Called when the block's animations stop: its name and whether they finished.
    static void setAnimationDidStop(std::function<void(const std::string& name, bool finished)> fn);
    static void commitAnimations();

    static void setAnimationsEnabled(bool on);
    static bool areAnimationsEnabled();
    static void performWithoutAnimation(const Block& changes);
    static bool isInsideBlock();

    // Stops the view's running animations (presentation jumps to the model values);
    // their completions get finished = false.
    static void removeAll(View* view);
    static bool isAnimating(const View* view);
    // As on the phone, a view an animation moves takes no touch from the moment the animation is
    // made to its end, unless it allows touches (AnimationOptions::allowUserInteraction).
    static bool holdsTouches(const View* view);
    // Ends every animation whose time is up although its timer has not run yet (a loaded
    // machine runs it late), completions included: a touch arriving after an end meets what
    // the end leaves.
    static void finishDue();
    // The transition shown on a view now, with its progress 0-1 (painters may use it).
    static Transition currentTransition(const View* view, float* progress = nullptr);
    static std::size_t runningCount();
    // Drops every animation and open block without calling anything (tests).
    static void resetAll();

    // Curve value at t in 0-1.
    static float ease(AnimationCurve curve, float t);

    // For View: property changes and presentation values.
    enum class Property { Bounds, Center, Transform, Alpha, BackgroundColor };
    static constexpr int kMaxComponents = 6;
    struct Value {
        float v[kMaxComponents] = {};
        int n = 0;
    };
    static void willChange(View* view, Property p, const Value& from, const Value& to);
    static bool presentation(const View* view, Property p, Value* out);
    static void viewDestroyed(View* view);
};

}  // namespace ui
