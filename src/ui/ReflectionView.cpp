#include "ui/ReflectionView.h"

#include "ui/GraphicsContext.h"

namespace ui {

Rect ReflectionView::reflectionRect() const {
    Rect b = bounds();
    return {b.x(), b.maxY() + gap_, b.width(), b.height() * scale_};
}

void ReflectionView::renderAfterSubviews(GraphicsContext& ctx, const Rect& b) {
    if (scale_ <= 0 || alpha_ <= 0 || clipsToBounds()) return;  // a clipped view cannot show it
    Rect r = reflectionRect();
    ctx.save();
    ctx.setAlpha(ctx.state().alpha * alpha_);
    ctx.clipToRect(r);
    ctx.beginTransparencyLayer();
    ctx.save();
    // Mirror: the top edge of the content lands at the bottom of the reflection.
    ctx.translate(0, r.maxY() + b.y() * scale_);
    ctx.scale(1, -scale_);
    renderSubviews(ctx);
    ctx.restore();
    // Fade: keep the image under an alpha ramp from opaque at the top to clear at the bottom.
    ctx.setBlendMode(BlendMode::DestinationIn);
    ctx.drawLinearGradient(Gradient::twoColors(Color::black(), Color::clear()), {0, r.y()}, {0, r.maxY()});
    ctx.endTransparencyLayer();
    ctx.restore();
}

}  // namespace ui
