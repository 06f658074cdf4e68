#include "app/elements/KVFilledImageView.h"

#include "ui/GraphicsContext.h"

void KVFilledImageView::draw(ui::GraphicsContext& ctx, const ui::Rect& rect) {
    ctx.save();
    if (image_ && fillColor_) {
        ctx.setFillColor(*fillColor_);
        ctx.drawImage(image_, rect);
        ctx.setBlendMode(ui::BlendMode::SourceIn);
        ctx.fillRect(bounds());
    }
    ctx.restore();
}
