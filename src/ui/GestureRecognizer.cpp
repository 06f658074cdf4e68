/*
 * Recognizes taps, long presses and pans by moving a small state machine as touches arrive. Points
 * are stored in window coordinates and converted when a view asks for them. setState is the way to
 * report progress, as it runs the actions; reset returns to Possible without running them. The
 * touch handlers here do not go back to Possible themselves, so a recognizer needs a reset before
 * its next gesture.
 */
#include "ui/GestureRecognizer.h"

#include <cmath>

#include "platform/MainLoop.h"
#include "ui/View.h"

namespace ui {

namespace {
constexpr float kSlop = 10;  // points a touch may wander and still be a tap or a press
float distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
}  // namespace

void GestureRecognizer::setEnabled(bool on) {
    enabled_ = on;
    if (!on) reset();
}

Point GestureRecognizer::locationInView(const View* v) const {
    return v ? v->convertPointFrom(location_, nullptr) : location_;
}

void GestureRecognizer::touchesCancelled(const Touches&) {
    // Actions hear of a cancellation only if they were told the gesture had begun; otherwise it
    // fails silently.
    if (state_ == GestureState::Began || state_ == GestureState::Changed) setState(GestureState::Cancelled);
    else setState(GestureState::Failed);
}

void GestureRecognizer::reset() { state_ = GestureState::Possible; }

void GestureRecognizer::setState(GestureState s) {
    state_ = s;
    // Possible and Failed are stored without running the actions.
    if (s == GestureState::Began || s == GestureState::Changed || s == GestureState::Ended ||
        s == GestureState::Cancelled) {
        auto actions = actions_;  // an action may add targets
        for (auto& a : actions) a(*this);
    }
}

// ---- tap ----

void TapGestureRecognizer::touchesBegan(const Touches& t) {
    if (t.empty()) return;
    start_ = location_ = t.front().locationInWindow;
    // More fingers than asked for rule the tap out at once.
    if (int(t.size()) > touches_) setState(GestureState::Failed);
}

void TapGestureRecognizer::touchesMoved(const Touches& t) {
    if (t.empty() || state() != GestureState::Possible) return;
    if (distance(t.front().locationInWindow, start_) > kSlop) setState(GestureState::Failed);
}

void TapGestureRecognizer::touchesEnded(const Touches& t) {
    if (t.empty() || state() != GestureState::Possible) return;
    location_ = t.front().locationInWindow;
    // Checked again here, because the touch may end at a point that no move reported.
    if (distance(location_, start_) > kSlop) {
        setState(GestureState::Failed);
        return;
    }
    // With too low a count the state stays Possible, so a double tap passes over the first tap
    // with count 1 and ends on the second.
    if (t.front().tapCount == taps_) setState(GestureState::Ended);
}

// ---- long press ----

LongPressGestureRecognizer::~LongPressGestureRecognizer() { cancelTimer(); }

void LongPressGestureRecognizer::cancelTimer() {
    if (timer_) platform::MainLoop::main().cancel(timer_);
    timer_ = 0;
}

void LongPressGestureRecognizer::touchesBegan(const Touches& t) {
    if (t.empty()) return;
    start_ = location_ = t.front().locationInWindow;
    // A second touch restarts the wait, and the earlier timer must not fire as well.
    cancelTimer();
    // The callback holds a bare this, so the destructor has to cancel the timer.
    timer_ = platform::MainLoop::main().callAfter(duration_, [this] {
        // The timer has fired, so its id is cleared and cancelTimer will not use it again.
        timer_ = 0;
        if (state() == GestureState::Possible) setState(GestureState::Began);
    });
}

void LongPressGestureRecognizer::touchesMoved(const Touches& t) {
    if (t.empty()) return;
    location_ = t.front().locationInWindow;
    if (state() == GestureState::Possible) {
        if (distance(location_, start_) > kSlop) {
            cancelTimer();
            setState(GestureState::Failed);
        }
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        // Once the press has begun, the finger may wander any distance; the slop applies only
        // before that.
        setState(GestureState::Changed);
    }
}

void LongPressGestureRecognizer::touchesEnded(const Touches& t) {
    cancelTimer();
    if (!t.empty()) location_ = t.front().locationInWindow;
    // Lifting the finger before the timer fires leaves the state at Possible, which counts as a
    // failed press.
    if (state() == GestureState::Began || state() == GestureState::Changed) setState(GestureState::Ended);
    else setState(GestureState::Failed);
}

void LongPressGestureRecognizer::reset() {
    cancelTimer();
    GestureRecognizer::reset();
}

// ---- pan ----

Point PanGestureRecognizer::translationInView(const View* v) const {
    if (!v) return location_ - start_;
    // Converts both points and then subtracts, so the result is a distance in the view's own
    // coordinates.
    return v->convertPointFrom(location_, nullptr) - v->convertPointFrom(start_, nullptr);
}

void PanGestureRecognizer::setTranslation(Point t, const View* v) {
    Point here = v ? v->convertPointFrom(location_, nullptr) : location_;
    // Moves the start so that the current location reads as t: at x 50, a translation of 0 puts
    // the start at 50 and later moves count from there.
    Point s = here - t;
    start_ = v ? v->convertPointTo(s, nullptr) : s;
}

void PanGestureRecognizer::touchesBegan(const Touches& t) {
    if (t.empty()) return;
    start_ = location_ = t.front().locationInWindow;
}

void PanGestureRecognizer::touchesMoved(const Touches& t) {
    if (t.empty()) return;
    location_ = t.front().locationInWindow;
    if (state() == GestureState::Possible) {
        // start_ stays where the touch began, so the first translation reported already includes
        // the distance that passed the slop.
        if (distance(location_, start_) > kSlop) setState(GestureState::Began);
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Changed);
    }
}

void PanGestureRecognizer::touchesEnded(const Touches& t) {
    if (!t.empty()) location_ = t.front().locationInWindow;
    if (state() == GestureState::Began || state() == GestureState::Changed) setState(GestureState::Ended);
    else setState(GestureState::Failed);
}

}  // namespace ui
