/*
 * Draws a rounded track over the whole bounds and on top of it a bar whose width is the track's
 * times the progress.
 */
#include "ui/ProgressView.h"

#include <algorithm>

#include "ui/GraphicsContext.h"

namespace ui {

ProgressView::ProgressView(Style style) : View(Rect{0, 0, 150, 9}), style_(style) {
    setOpaque(false);
    setUserInteractionEnabled(false);
}

void ProgressView::setProgress(float p, bool) {
    progress_ = std::clamp(p, 0.0f, 1.0f);
    setNeedsDisplay();
}

void ProgressView::draw(GraphicsContext& ctx, const Rect& b) {
    float r = b.height() / 2;
    ctx.setFillColor(track_.value_or(Color::white(0.85f)));
    ctx.fill(Path::roundedRect(b, r), FillRule::Winding);
    // Nothing is filled at 0; at 0.5 a track 150 wide gets a bar of 75.
    if (progress_ > 0) {
        ctx.setFillColor(tint_.value_or(Color::rgb255(0, 127, 234)));
        ctx.fill(Path::roundedRect({b.x(), b.y(), b.width() * progress_, b.height()}, r), FillRule::Winding);
    }
}

}  // namespace ui
