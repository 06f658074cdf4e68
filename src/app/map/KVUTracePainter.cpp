#include "app/map/KVUTracePainter.h"

#include <algorithm>

namespace {

void addPolyline(ui::GraphicsContext& ctx, const std::vector<ui::Point>& points) {
    ctx.beginPath();
    ctx.moveTo(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) ctx.addLineTo(points[i]);
}

void strokeRound(ui::GraphicsContext& ctx, const ui::Color& color, float width) {
    ctx.setStrokeColor(color);
    ctx.setLineWidth(width);
    ctx.setLineJoin(ui::LineJoin::Round);
    ctx.setLineCap(ui::LineCap::Round);
    ctx.strokePath();
}

}  // namespace

void KVUTracePainter::strokePlainTrace(ui::GraphicsContext& ctx, const std::vector<ui::Point>& points,
                                       const ui::Color& color, float width) {
    if (points.size() < 2) return;
    ctx.save();
    addPolyline(ctx, points);
    strokeRound(ctx, color, width);
    ctx.restore();
}

void KVUTracePainter::strokeColoredTrace(ui::GraphicsContext& ctx, const std::vector<ui::Point>& points,
                                         const std::vector<ui::Color>& colors, float width, float bandWidth,
                                         const ui::Color& bandColor) {
    if (points.size() < 2) return;
    ctx.save();
    addPolyline(ctx, points);
    strokeRound(ctx, bandColor, bandWidth);
    ctx.restore();

    const std::size_t count = std::min(points.size(), colors.size());
    for (std::size_t i = 1; i < count; ++i) {
        const ui::Point a = points[i - 1];
        const ui::Point b = points[i];
        if (a == b) continue;  // no direction for a gradient; the neighbours' round caps cover it
        ctx.save();
        ctx.beginPath();
        ctx.moveTo(a);
        ctx.addLineTo(b);
        ctx.setLineWidth(width);
        ctx.setLineCap(ui::LineCap::Round);
        ctx.setLineJoin(ui::LineJoin::Miter);
        ctx.replacePathWithStrokedPath();
        ctx.clipToPath();
        ctx.drawLinearGradient(ui::Gradient::twoColors(colors[i - 1], colors[i]), a, b, true, true);
        ctx.restore();
    }
}
