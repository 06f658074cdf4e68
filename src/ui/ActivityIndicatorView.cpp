/*
 * Draws a wheel of twelve fading spokes and turns it with a repeating timer. Starting, stopping
 * and moving between windows all lead to one method that compares what is wanted with whether a
 * timer exists. Each tick advances the step and asks for a redraw, and drawing derives every
 * spoke's fade from that step.
 */
#include "ui/ActivityIndicatorView.h"

#include <cmath>

#include "platform/MainLoop.h"
#include "ui/GraphicsContext.h"

namespace ui {

ActivityIndicatorView::ActivityIndicatorView(Style style) : View(Rect{}), style_(style) {
    setOpaque(false);
    setUserInteractionEnabled(false);
    Size s = sizeThatFits({});
    setFrame({0, 0, s.width, s.height});
    setHidden(true);
}

ActivityIndicatorView::~ActivityIndicatorView() {
    // The timer's callback holds a plain this, so it must not outlive the view.
    if (timer_) platform::MainLoop::main().cancel(timer_);
}

Size ActivityIndicatorView::sizeThatFits(Size) const {
    return style_ == Style::WhiteLarge ? Size{37, 37} : Size{20, 20};
}

void ActivityIndicatorView::setActivityIndicatorViewStyle(Style s) {
    style_ = s;
    setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool on) {
    hidesWhenStopped_ = on;
    if (!isAnimating()) setHidden(on);
}

void ActivityIndicatorView::startAnimating() {
    setHidden(false);
    animating_ = true;
    updateTimer();
}

void ActivityIndicatorView::stopAnimating() {
    animating_ = false;
    updateTimer();
    if (hidesWhenStopped_) setHidden(true);
    setNeedsDisplay();
}

void ActivityIndicatorView::didMoveToWindow() {
    View::didMoveToWindow();
    updateTimer();
}

// Safe to call repeatedly: a timer is made only when none exists and cancelled only when one does.
// Here 0 means no timer.
void ActivityIndicatorView::updateTimer() {
    const bool run = animating_ && window() != nullptr;
    if (run && !timer_) {
        timer_ = platform::MainLoop::main().callEvery(1.0 / 12, [this] {
            step_ = (step_ + 1) % 12;
            setNeedsDisplay();
        });
    } else if (!run && timer_) {
        platform::MainLoop::main().cancel(timer_);
        timer_ = 0;
    }
}

void ActivityIndicatorView::draw(GraphicsContext& ctx, const Rect& b) {
    Color base = color_.value_or(style_ == Style::Gray ? Color::gray() : Color::white());
    float r = std::min(b.width(), b.height()) / 2;
    ctx.setLineWidth(r / 5);
    ctx.setLineCap(LineCap::Round);
    for (int i = 0; i < 12; ++i) {
        // Spokes are 30 degrees apart; the quarter turn subtracted puts spoke 0 at the top.
        float a = float(i) * 3.14159265f / 6 - 3.14159265f / 2;
        // Counts how many steps ago the spoke was brightest; adding 12 keeps the remainder from
        // going negative. At step 0, spoke 0 has age 0 and full strength, while spoke 1 has age 11
        // and about 0.21 of it.
        int age = (step_ - i + 12) % 12;
        ctx.setStrokeColor(base.withAlpha(base.a * (1.0f - float(age) / 14)));
        ctx.strokeLine({b.midX() + std::cos(a) * r * 0.5f, b.midY() + std::sin(a) * r * 0.5f},
                       {b.midX() + std::cos(a) * r * 0.9f, b.midY() + std::sin(a) * r * 0.9f});
    }
}

}  // namespace ui
