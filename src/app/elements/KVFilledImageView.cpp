#include "app/elements/KVFilledImageView.h"

#include "ui/GraphicsContext.h"

void KVFilledImageView::draw(ui::GraphicsContext& ctx, const ui::Rect& rect) {
    ctx.save();
    if (image_ && fillColor_) {
        // The view's own layer, as on the phone: source-in then meets only the image, not what
        // lies below the view.
        ctx.beginTransparencyLayer();
        ctx.setFillColor(*fillColor_);
        ctx.drawImage(image_, rect);
        ctx.setBlendMode(ui::BlendMode::SourceIn);
        ctx.fillRect(bounds());
        ctx.endTransparencyLayer();
    }
    ctx.restore();
}
