/*
 * Strokes a trace's points into a graphics context, either in one colour or as a wide band with a
 * colour gradient per segment on top. Each stroke is wrapped in save and restore, so its settings
 * and clip do not reach the next one.
 */
#include "app/map/KVUTracePainter.h"

#include <algorithm>

namespace {

// Needs at least one point; both callers return early below two.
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

    // The shorter list sets the limit: 5 points with 3 colours give 2 gradient segments, and the
    // rest shows only the band.
    const std::size_t count = std::min(points.size(), colors.size());
    for (std::size_t i = 1; i < count; ++i) strokeGradientSegment(ctx, points[i - 1], points[i], colors[i - 1], colors[i], width);
}

void KVUTracePainter::strokeGradientSegment(ui::GraphicsContext& ctx, ui::Point a, ui::Point b, const ui::Color& from,
                                            const ui::Color& to, float width) {
    // Equal points give the gradient no direction to run in.
    if (a == b) return;
    ctx.save();
    ctx.beginPath();
    ctx.moveTo(a);
    ctx.addLineTo(b);
    ctx.setLineWidth(width);
    ctx.setLineCap(ui::LineCap::Round);
    ctx.setLineJoin(ui::LineJoin::Miter);
    ctx.setMiterLimit(0);
    // A gradient fills an area rather than a line, so the stroke's outline becomes the clip that
    // the gradient is drawn through.
    ctx.replacePathWithStrokedPath();
    ctx.clipToPath();
    ctx.drawLinearGradient(ui::Gradient::twoColors(from, to), a, b, true, true);
    ctx.restore();
}
