/*
 * Fills and outlines one rounded path over the full bounds, whatever rectangle is passed in, and
 * restores the context's state afterwards.
 */
#include "app/elements/CustomCellBackground.h"

#include "ui/GraphicsContext.h"

void CustomCellBackground::draw(ui::GraphicsContext& ctx, const ui::Rect&) {
    ctx.save();
    ctx.setFillColor(ui::Color(0.529f, 0.808f, 0.922f, 1.0f));
    ctx.setStrokeColor(ui::Color::black());
    ctx.setLineWidth(5);
    ctx.beginPath();
    ctx.addRoundedRect(bounds(), 5);
    ctx.fillAndStrokePath();
    ctx.restore();
}
