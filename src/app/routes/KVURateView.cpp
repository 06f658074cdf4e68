/*
 * Draws a row of stars for a fractional rating and turns a tap into a whole one. starRect is the
 * one source of geometry: draw paints into its rectangles and rateForX measures taps against them,
 * so the two agree for any alignment or padding.
 */
#include "app/routes/KVURateView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui/GraphicsContext.h"

KVURateView::KVURateView(const ui::Rect& frame) : ui::Control(frame) {
    setBackgroundColor(ui::Color::clear());
}

// Stores the value as given; draw limits it per star. It tells neither delegate nor targets, which
// hear only of taps.
void KVURateView::setRate(float rate) {
    rate_ = rate;
    setNeedsDisplay();
}

void KVURateView::setAlignment(int a) {
    alignment_ = a;
    setNeedsDisplay();
}

void KVURateView::setPadding(float p) {
    padding_ = p;
    setNeedsDisplay();
}

void KVURateView::setFullStarImage(const ui::Image& i) {
    fullStar_ = i;
    setNeedsDisplay();
}

void KVURateView::setEmptyStarImage(const ui::Image& i) {
    emptyStar_ = i;
    setNeedsDisplay();
}

// The full star sets the size for both images. With 12-point stars, padding 1 and a width of 70,
// the row takes 64, so it starts at 0, 3 or 6 for left, centre or right.
ui::Rect KVURateView::starRect(int i) const {
    const ui::Size star = fullStar_ ? fullStar_.size() : emptyStar_.size();
    const ui::Rect b = bounds();
    const float total = kStarCount * star.width + (kStarCount - 1) * padding_;
    float x0 = 0;
    if (alignment_ == AlignCenter) x0 = (b.width() - total) / 2;
    else if (alignment_ == AlignRight) x0 = b.width() - total;
    return {x0 + float(i) * (star.width + padding_), (b.height() - star.height) / 2, star.width, star.height};
}

// Each gap is split in the middle. With those stars aligned left, x = 12 gives 1 and x = 13 gives
// 2. Left of the row gives 1, right of it 5, so a tap cannot give 0.
int KVURateView::rateForX(float x) const {
    for (int i = 0; i < kStarCount; ++i)
        if (x < starRect(i).maxX() + padding_ / 2) return i + 1;
    return kStarCount;
}

void KVURateView::draw(ui::GraphicsContext& ctx, const ui::Rect&) {
    for (int i = 0; i < kStarCount; ++i) {
        const ui::Rect r = starRect(i);
        // A rate of 3.5 gives 1, 1, 1, 0.5 and 0. The half star is painted over an empty one.
        const float fill = std::clamp(rate_ - float(i), 0.0f, 1.0f);
        if (fill < 1 && emptyStar_) ctx.drawImage(emptyStar_, r);
        if (fill <= 0 || !fullStar_) continue;
        if (fill >= 1) {
            ctx.drawImage(fullStar_, r);
        } else {
            // The clip must be undone, or it would cut off the stars that follow.
            ctx.save();
            ctx.clipToRect({r.x(), r.y(), r.width() * fill, r.height()});
            ctx.drawImage(fullStar_, r);
            ctx.restore();
        }
    }
}

bool KVURateView::beginTrackingWithTouch(const ui::Touch&) {
    return editable_;
}

void KVURateView::endTrackingWithTouch(const ui::Touch& touch) {
    if (!editable_) return;
    const float rate = float(rateForX(touch.locationIn(this).x));
    // Set before the notifications, so a listener that asks for rate() gets the new one.
    setRate(rate);
    sendActionsForControlEvents(ui::ValueChanged);
    if (delegate_) delegate_->rateViewChangedToNewRate(*this, rate);
}

std::string KVURateView::describeExtra() const {
    char text[32];
    std::snprintf(text, sizeof text, "rate %.1f", double(rate_));
    return text;
}
