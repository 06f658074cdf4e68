/*
 * Turns a trace's points into strokes for one map rectangle at a time. Both drawing methods work
 * out the line width for the zoom scale, enlarge the rectangle by it and let one shared method
 * thin and clip the points under the trace's read lock. The plain view then lets the lock go and
 * strokes the finished path. The coloured view fills that path's outline as a band and walks the
 * points again for its gradients, so it keeps the lock to the end.
 */
#include "app/map/mapkit/MapKitTraceView.h"

#include <algorithm>

#include "app/map/KVUTracePainter.h"
#include "ui/GraphicsContext.h"

namespace {

// Plain lines: wider while zoomed out, narrower at street level.
constexpr double kZoomedOutScale = 0.5;   // screen points per map point
constexpr double kStreetScale = 1.0;
constexpr double kZoomedOutFactor = 1.3;
constexpr double kMiddleFactor = 1.2;
constexpr double kStreetFactor = 0.8;

}  // namespace

MapKitTraceView::MapKitTraceView(std::shared_ptr<MapKitTrace> trace) : ui::MapOverlayView(trace), trace_(std::move(trace)) {}

float MapKitTraceView::lineWidthForZoomScale(double zoomScale, float lineWidthModifier) {
    const float road = static_cast<float>(ui::roadWidthAtZoomScale(zoomScale)) * lineWidthModifier;
    // Each bound belongs to the range above it: with a road width of 10 and a modifier of 1, scale
    // 0.25 gives 13, 0.5 gives 12 and 1.0 gives 8.
    const double factor = zoomScale < kZoomedOutScale ? kZoomedOutFactor : zoomScale < kStreetScale ? kMiddleFactor : kStreetFactor;
    return static_cast<float>(road * factor);
}

// Tests the box and not the line, so a diagonal that only passes near a corner can be kept. That
// costs an unseen stroke.
bool MapKitTraceView::lineIntersectsRect(const ui::MapPoint& p0, const ui::MapPoint& p1, const ui::MapRect& rect) {
    return ui::mapRectIntersectsRect(rect, ui::mapRectSpanning(p0, p1));
}

std::optional<ui::Path> MapKitTraceView::newPathForPointsPointCountClipRectZoomScale(const ui::MapPoint* points,
                                                                                   std::uint32_t pointCount,
                                                                                   const ui::MapRect& clipRect,
                                                                                   double zoomScale) const {
    // Both the read of points[0] and the unsigned pointCount - 1 below rely on this check.
    if (pointCount < 2 || !points) return std::nullopt;
    // Dividing by the zoom scale turns screen points into map points: at scale 0.25 the step is 5
    // / 0.25 = 20 map points, compared as 400 to spare a square root.
    const double minimumStep = kMinimumStepPoints / zoomScale;
    const double minimumStepSquared = minimumStep * minimumStep;
    std::optional<ui::Path> path;
    auto addSegment = [&](const ui::MapPoint& from, const ui::MapPoint& to) {
        if (!path) path.emplace();
        path->moveTo(pointForMapPoint(from));
        path->lineTo(pointForMapPoint(to));
    };
    ui::MapPoint last = points[0];
    // Stops short of the last point, which is joined after the loop whatever its distance, so the
    // line reaches the newest position.
    for (std::uint32_t i = 1; i + 1 < pointCount; ++i) {
        const ui::MapPoint& p = points[i];
        const double dx = p.x - last.x;
        const double dy = p.y - last.y;
        // Measured from the last kept point, not the previous one, so short steps add up: with a
        // step of 20 and points at 0, 12, 19 and 25, the segment runs from 0 to 25.
        if (dx * dx + dy * dy < minimumStepSquared) continue;
        if (lineIntersectsRect(p, last, clipRect)) addSegment(last, p);
        // Moves on even when the segment missed the clip. Thinning thus doesn't depend on the
        // rectangle, and neighbouring rectangles at one zoom scale choose the same points and meet
        // at their edges.
        last = p;
    }
    const ui::MapPoint& end = points[pointCount - 1];
    if (lineIntersectsRect(end, last, clipRect)) addSegment(last, end);
    return path;
}

void MapKitTraceView::drawMapRectZoomScaleInContext(const ui::MapRect& mapRect, double zoomScale, ui::GraphicsContext& ctx) {
    const float width = lineWidthForZoomScale(zoomScale, trace_->lineWidthModifier());
    // A negative inset enlarges the rectangle, so a segment running just outside still paints the
    // part of its width that reaches in.
    const ui::MapRect clip = ui::mapRectInset(mapRect, -width, -width);
    std::optional<ui::Path> path;
    {
        // The path holds its own converted points, so the lock ends with this block and a writer
        // waiting to grow the array doesn't wait for the stroking.
        MapKitTrace::ReadLock lock(*trace_);
        path = newPathForPointsPointCountClipRectZoomScale(trace_->points(), trace_->pointCount(), clip, zoomScale);
    }
    if (!path) return;
    ctx.beginPath();
    ctx.addPath(*path);
    ctx.setStrokeColor(trace_->traceColor().value_or(MapKitTrace::standardTraceColor()));
    ctx.setLineJoin(ui::LineJoin::Round);
    ctx.setLineCap(ui::LineCap::Round);
    ctx.setLineWidth(width);
    ctx.strokePath();
}

// ---- coloured ----

MapKitColoredTraceView::MapKitColoredTraceView(std::shared_ptr<MapKitColoredTrace> trace)
    : MapKitTraceView(trace), coloredTrace_(std::move(trace)) {}

// Hides the plain view's function of the same name and has no steps by zoom: a road width of 10
// with modifier 1 gives 12 at every scale.
float MapKitColoredTraceView::lineWidthForZoomScale(double zoomScale, float lineWidthModifier) {
    return static_cast<float>(ui::roadWidthAtZoomScale(zoomScale)) * lineWidthModifier * kWidthFactor;
}

void MapKitColoredTraceView::drawMapRectZoomScaleInContext(const ui::MapRect& mapRect, double zoomScale,
                                                           ui::GraphicsContext& ctx) {
    const MapKitColoredTrace& trace = *coloredTrace_;
    MapKitTrace::ReadLock lock(trace);
    const float width = lineWidthForZoomScale(zoomScale, trace.lineWidthModifier());
    // One line width on each side also covers the band, which reaches 0.8 of it from the centre
    // line.
    const ui::MapRect clip = ui::mapRectInset(mapRect, -width, -width);
    const ui::MapPoint* points = trace.points();

    if (auto path = newPathForPointsPointCountClipRectZoomScale(points, trace.pointCount(), clip, zoomScale)) {
        ctx.save();
        ctx.setLineWidth(width * kBandWidthFactor);
        ctx.setLineCap(ui::LineCap::Round);
        ctx.setLineJoin(ui::LineJoin::Miter);
        ctx.setMiterLimit(0);
        // The band is filled as one outline, so its translucent colour doesn't darken where
        // segments overlap at their joints.
        const ui::Path band = ctx.strokedOutline(*path);
        ctx.setFillColor(bandColor());
        ctx.fill(band, ui::FillRule::Winding);
        ctx.restore();
    }

    // Points without a colour are left undrawn.
    const auto& colors = trace.colors();
    // No colours give a count of 0 and leave just the band. The count may have grown since the
    // band's path was built, as appending within the array's space takes no lock.
    const std::uint32_t count = std::min<std::uint32_t>(trace.pointCount(), colors ? static_cast<std::uint32_t>(colors->size()) : 0);
    ctx.setBlendMode(ui::BlendMode::Normal);
    const double minimumStep = kMinimumGradientPoints / zoomScale;
    std::uint32_t from = 0;
    for (std::uint32_t i = 1; i < count; ++i) {
        const double dx = points[i].x - points[from].x;
        const double dy = points[i].y - points[from].y;
        // At scale 0.5 the step is 2 map points: points at 0, 0.8, 1.5 and 2.4 become one gradient
        // from the first colour to the fourth. The last point with a colour closes its gradient
        // however near it is.
        if (dx * dx + dy * dy < minimumStep * minimumStep && i + 1 < count) continue;
        if (lineIntersectsRect(points[from], points[i], clip))
            KVUTracePainter::strokeGradientSegment(ctx, pointForMapPoint(points[from]), pointForMapPoint(points[i]), (*colors)[from],
                                                   (*colors)[i], width);
        from = i;
    }
}
