#include "app/elements/KVBubbleChooserArrowView.h"

#include <numbers>

#include "ui/GraphicsContext.h"

KVBubbleChooserArrowView::KVBubbleChooserArrowView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::clear());
    setOpaque(false);
}

void KVBubbleChooserArrowView::draw(ui::GraphicsContext& ctx, const ui::Rect&) {
    const float w = bounds().width(), h = bounds().height();
    const float r = 5, pi = std::numbers::pi_v<float>;
    ctx.save();
    ctx.setFillColor(fillColor_);
    ctx.setStrokeColor(ui::Color::clear());
    // The bar: rounded corners of radius 5 at the bottom, square at the top.
    ctx.beginPath();
    ctx.moveTo({0, r / 2});
    ctx.addLineTo({0, 0});
    ctx.addArc({r, 0}, r, pi, pi / 2, false);
    ctx.addLineTo({w - r, r});
    ctx.addArc({w - r, 0}, r, pi / 2, 0, false);
    ctx.addLineTo({0, 0});
    ctx.closePath();
    ctx.fillAndStrokePath();
    // The arrow.
    ctx.beginPath();
    ctx.moveTo({w / 2 - w / 6, r});
    ctx.addLineTo({w / 2 + w / 6, r});
    ctx.addLineTo({w / 2, h});
    ctx.closePath();
    ctx.fillPath();
    ctx.restore();
}
