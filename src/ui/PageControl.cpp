#include "ui/PageControl.h"

#include <algorithm>

#include "ui/GraphicsContext.h"

namespace ui {

PageControl::PageControl() : PageControl(Rect{0, 0, 320, 36}) {}

PageControl::PageControl(const Rect& frame) : Control(frame) { setOpaque(false); }

void PageControl::setNumberOfPages(int n) {
    pages_ = std::max(0, n);
    setCurrentPage(current_);
}

void PageControl::setCurrentPage(int p) {
    current_ = pages_ > 0 ? std::clamp(p, 0, pages_ - 1) : 0;
    shown_ = current_;
    setNeedsDisplay();
}

void PageControl::endTrackingWithTouch(const Touch& touch) {
    Point p = touch.locationIn(this);
    if (!bounds().contains(p) || pages_ <= 1) return;
    float dotsWidth = float(pages_) * 16;
    float x0 = bounds().midX() - dotsWidth / 2;
    float currentX = x0 + float(shown_) * 16 + 8;
    int next = std::clamp(p.x < currentX ? current_ - 1 : current_ + 1, 0, pages_ - 1);
    if (next == current_) return;
    current_ = next;
    if (!defers_) shown_ = current_;
    setNeedsDisplay();
    sendActionsForControlEvents(ValueChanged);
}

void PageControl::draw(GraphicsContext& ctx, const Rect& b) {
    if (pages_ == 0 || (hidesForSingle_ && pages_ == 1)) return;
    float x0 = b.midX() - float(pages_) * 8;
    for (int i = 0; i < pages_; ++i) {
        ctx.setFillColor(i == shown_ ? currentTint_.value_or(Color::white()) : tint_.value_or(Color::white(1, 0.3f)));
        ctx.fillEllipse({x0 + float(i) * 16 + 4.5f, b.midY() - 3.5f, 7, 7});
    }
}

}  // namespace ui
