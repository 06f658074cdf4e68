#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "app/map/mapkit/MapKitTrace.h"
#include "app/map/mapkit/MapKitTraceView.h"
#include "platform/Geo.h"
#include "ui/RecordingContext.h"

namespace {

// Positions along a parallel at 48 degrees north, so many metres east of 16 degrees east.
ui::LocationCoordinate2D eastOf(double metres) {
    const double metresPerDegree = platform::geo::kEarthRadiusMeters * std::numbers::pi / 180.0 * std::cos(48.0 * std::numbers::pi / 180.0);
    return {48.0, 16.0 + metres / metresPerDegree};
}

// A coordinate east of `from` whose stored distance to it is as close to `metres` as the map's
// own distance allows from below (exactly `metres` when it can be reached).
ui::LocationCoordinate2D atDistanceFrom(const ui::LocationCoordinate2D& from, double metres) {
    const ui::MapPoint p = ui::mapPointForCoordinate(from);
    ui::LocationCoordinate2D c = eastOf(metres);
    // Walk the longitude one representable step at a time across the boundary.
    auto distance = [&](const ui::LocationCoordinate2D& x) { return ui::metersBetweenMapPoints(p, ui::mapPointForCoordinate(x)); };
    while (distance(c) > metres) c.longitude = std::nextafter(c.longitude, -180.0);
    while (true) {
        ui::LocationCoordinate2D next = c;
        next.longitude = std::nextafter(c.longitude, 180.0);
        if (distance(next) > metres) break;
        c = next;
    }
    return c;
}

std::vector<ui::MapPoint> pointsOf(const MapKitTrace& trace) {
    MapKitTrace::ReadLock lock(trace);
    return {trace.points(), trace.points() + trace.pointCount()};
}

// The sub-paths of a path as (from, to) pairs in drawing coordinates.
std::vector<std::pair<ui::Point, ui::Point>> segmentsOf(const ui::Path& path) {
    std::vector<std::pair<ui::Point, ui::Point>> out;
    ui::Point from;
    for (const auto& e : path.elements()) {
        if (e.op == ui::Path::Op::Move) from = e.p[0];
        if (e.op == ui::Path::Op::Line) out.emplace_back(from, e.p[0]);
    }
    return out;
}

}  // namespace

TEST(MapKitTrace, KeepsOnlyPointsFartherThanOneMetre) {
    const ui::LocationCoordinate2D start = eastOf(0);
    struct Case {
        double metres;
        bool kept;
    };
    for (const Case c : {Case{0.0, false}, Case{0.5, false}, Case{1.0, false}, Case{1.01, true}, Case{25.0, true}}) {
        SCOPED_TRACE(c.metres);
        MapKitTrace trace(start, "ride");
        const ui::LocationCoordinate2D next = atDistanceFrom(start, c.metres);
        const ui::MapRect redraw = trace.addCoordinate(next);
        ASSERT_EQ(trace.pointCount(), c.kept ? 2u : 1u);
        if (!c.kept) {
            EXPECT_TRUE(redraw.isNull());
            continue;
        }
        // The rectangle spanned by the previous and the new point.
        const ui::MapPoint a = ui::mapPointForCoordinate(start);
        const ui::MapPoint b = ui::mapPointForCoordinate(next);
        EXPECT_DOUBLE_EQ(redraw.minX(), std::min(a.x, b.x));
        EXPECT_DOUBLE_EQ(redraw.minY(), std::min(a.y, b.y));
        EXPECT_DOUBLE_EQ(redraw.size.width, std::abs(a.x - b.x));
        EXPECT_DOUBLE_EQ(redraw.size.height, std::abs(a.y - b.y));
    }
}

TEST(MapKitTrace, MeasuresFromTheLastKeptPoint) {
    // Steps of 0.6 m: each is too short alone, every second one reaches 1.2 m from the last kept.
    MapKitTrace trace(eastOf(0), "ride");
    for (int i = 1; i <= 10; ++i) trace.addCoordinate(eastOf(0.6 * i));
    EXPECT_EQ(trace.pointCount(), 6u);
}

TEST(MapKitTrace, CapacityDoublesWhenFull) {
    MapKitTrace trace(eastOf(0), "ride");
    EXPECT_EQ(trace.pointSpace(), 1000u);
    struct Step {
        std::uint32_t stored;  // points after the appends
        std::uint32_t space;
    };
    std::uint32_t stored = 1;
    for (const Step s : {Step{1000, 1000}, Step{1001, 2000}, Step{2000, 2000}, Step{2001, 4000}}) {
        while (stored < s.stored) trace.addCoordinate(eastOf(2.0 * stored++));
        EXPECT_EQ(trace.pointCount(), s.stored);
        EXPECT_EQ(trace.pointSpace(), s.space) << s.stored << " points";
    }
    // Growing keeps every point in place.
    const auto points = pointsOf(trace);
    for (std::uint32_t i = 0; i < points.size(); i += 500)
        EXPECT_NEAR(points[i].x, ui::mapPointForCoordinate(eastOf(2.0 * i)).x, 1e-6) << i;
}

TEST(MapKitTrace, IsBoundedByAQuarterOfTheWorldAroundItsFirstPoint) {
    const ui::MapSize world = ui::mapSizeWorld();
    MapKitTrace vienna({48.2, 16.37}, "a");
    const ui::MapPoint first = ui::mapPointForCoordinate({48.2, 16.37});
    EXPECT_DOUBLE_EQ(vienna.boundingMapRect().minX(), first.x - world.width / 8);
    EXPECT_DOUBLE_EQ(vienna.boundingMapRect().minY(), first.y - world.height / 8);
    EXPECT_DOUBLE_EQ(vienna.boundingMapRect().size.width, world.width / 4);
    EXPECT_NEAR(vienna.coordinate().latitude, 48.2, 1e-9);
    EXPECT_NEAR(vienna.coordinate().longitude, 16.37, 1e-9);

    // Near the antimeridian the box is cut at the world's edge.
    MapKitTrace fiji({-17.7, 179.9}, "b");
    EXPECT_DOUBLE_EQ(fiji.boundingMapRect().maxX(), world.width);
    EXPECT_LT(fiji.boundingMapRect().size.width, world.width / 8 + 1e5);
}

// ---- drawing ----

namespace {

// Map points of a straight run of points eastwards from a start, `step` map points apart.
std::vector<ui::MapPoint> run(ui::MapPoint start, int count, double step) {
    std::vector<ui::MapPoint> out;
    for (int i = 0; i < count; ++i) out.push_back({start.x + i * step, start.y});
    return out;
}

struct TraceDrawing {
    std::shared_ptr<MapKitTrace> trace = std::make_shared<MapKitTrace>(ui::LocationCoordinate2D{48.0, 16.0}, "ride");
    MapKitTraceView view{trace};
    ui::MapPoint origin() const { return trace->boundingMapRect().origin; }
};

}  // namespace

TEST(MapKitTraceView, PathNeedsTwoPointsAndKeepsTheLastHoweverShort) {
    TraceDrawing d;
    const ui::MapPoint p{100'000'000, 90'000'000};
    const ui::MapRect everywhere = ui::mapRectWorld();
    EXPECT_FALSE(d.view.newPathForPointsPointCountClipRectZoomScale(&p, 1, everywhere, 1.0));

    // Two points a tenth of a map point apart at a zoom where 5 screen points are 160 map points.
    const ui::MapPoint two[] = {p, {p.x + 0.1, p.y}};
    auto path = d.view.newPathForPointsPointCountClipRectZoomScale(two, 2, everywhere, 1.0 / 32);
    ASSERT_TRUE(path);
    ASSERT_EQ(segmentsOf(*path).size(), 1u);
    EXPECT_EQ(segmentsOf(*path)[0].first, d.view.pointForMapPoint(two[0]));
    EXPECT_EQ(segmentsOf(*path)[0].second, d.view.pointForMapPoint(two[1]));

    // A two-point segment outside the clip rectangle makes no path.
    EXPECT_FALSE(d.view.newPathForPointsPointCountClipRectZoomScale(two, 2, ui::MapRect(0, 0, 10, 10), 1.0 / 32));
}

TEST(MapKitTraceView, PathThinsToFiveScreenPoints) {
    TraceDrawing d;
    // 21 points 2 map points apart; at zoom scale 1 the step is 5 map points, so every third
    // point is kept (6 apart), and the last point closes the path.
    const auto points = run({100'000'000, 90'000'000}, 21, 2.0);
    auto path = d.view.newPathForPointsPointCountClipRectZoomScale(points.data(), 21, ui::mapRectWorld(), 1.0);
    ASSERT_TRUE(path);
    const auto segments = segmentsOf(*path);
    std::vector<float> ends;
    for (const auto& s : segments) ends.push_back(s.second.x - d.view.pointForMapPoint(points[0]).x);
    EXPECT_EQ(ends, (std::vector<float>{6, 12, 18, 24, 30, 36, 40})) << "every third point, then the last";
    // Zoomed out four times, a step is 20 map points: 10 points apart.
    path = d.view.newPathForPointsPointCountClipRectZoomScale(points.data(), 21, ui::mapRectWorld(), 0.25);
    ASSERT_TRUE(path);
    EXPECT_EQ(segmentsOf(*path).size(), 2u);
}

TEST(MapKitTraceView, PathClipsToTheDrawnRectangleSegmentBySegment) {
    TraceDrawing d;
    // Out of the clip, far away, and back: the segments inside are drawn, each its own
    // sub-path; the ones wholly outside are left out.
    const ui::MapPoint a{100'000'000, 90'000'000};
    const ui::MapPoint inside1{a.x + 100, a.y};
    const ui::MapPoint outside1{a.x + 5'000, a.y};
    const ui::MapPoint outside2{a.x + 5'000, a.y + 5'000};
    const ui::MapPoint inside2{a.x + 200, a.y + 300};
    const ui::MapPoint points[] = {a, inside1, outside1, outside2, inside2};
    const ui::MapRect clip(a.x - 10, a.y - 10, 1'000, 1'000);
    auto path = d.view.newPathForPointsPointCountClipRectZoomScale(points, 5, clip, 1.0);
    ASSERT_TRUE(path);
    const auto segments = segmentsOf(*path);
    ASSERT_EQ(segments.size(), 3u) << "a-1, 1 out to 2 (it starts inside), 3 back in to 4";
    EXPECT_EQ(segments[0].second, d.view.pointForMapPoint(inside1));
    EXPECT_EQ(segments[1].first, d.view.pointForMapPoint(inside1));
    EXPECT_EQ(segments[1].second, d.view.pointForMapPoint(outside1));
    EXPECT_EQ(segments[2].first, d.view.pointForMapPoint(outside2));
    EXPECT_EQ(segments[2].second, d.view.pointForMapPoint(inside2));
    const int moves = static_cast<int>(std::count_if(path->elements().begin(), path->elements().end(),
                                                     [](const auto& e) { return e.op == ui::Path::Op::Move; }));
    EXPECT_EQ(moves, 3) << "each segment is a sub-path of its own";

    // A level segment (no height) inside the rectangle still meets it.
    EXPECT_TRUE(MapKitTraceView::lineIntersectsRect(a, inside1, clip));
    EXPECT_FALSE(MapKitTraceView::lineIntersectsRect(outside1, outside2, clip));
}

TEST(MapKitTraceView, PlainLineWidthFollowsTheZoom) {
    struct Case {
        double zoomScale;
        double factor;
    };
    for (const Case c : {Case{0.25, 1.3}, Case{0.49, 1.3}, Case{0.5, 1.2}, Case{0.99, 1.2}, Case{1.0, 0.8}, Case{2.0, 0.8}}) {
        SCOPED_TRACE(c.zoomScale);
        const float road = static_cast<float>(ui::roadWidthAtZoomScale(c.zoomScale));
        EXPECT_FLOAT_EQ(MapKitTraceView::lineWidthForZoomScale(c.zoomScale, 1.0f), static_cast<float>(road * c.factor));
        EXPECT_FLOAT_EQ(MapKitTraceView::lineWidthForZoomScale(c.zoomScale, 2.0f), static_cast<float>(road * 2.0f * c.factor));
        EXPECT_FLOAT_EQ(MapKitColoredTraceView::lineWidthForZoomScale(c.zoomScale, 1.0f), road * 1.2f);
    }
}

TEST(MapKitTraceView, DrawsAPlainTraceInItsColourOrTheStandardOne) {
    TraceDrawing d;
    for (int i = 1; i <= 4; ++i) d.trace->addCoordinate(eastOf(100.0 * i));
    const double zoomScale = 1.0 / 16;
    const float width = MapKitTraceView::lineWidthForZoomScale(zoomScale, 1.0f);
    ui::RecordingContext ctx;
    d.view.drawMapRectZoomScaleInContext(d.trace->boundingMapRect(), zoomScale, ctx);
    ASSERT_EQ(ctx.count(ui::DrawOp::Kind::Stroke), 1u);
    const ui::DrawOp& stroke = ctx.ops.front();
    EXPECT_EQ(stroke.color, ui::Color(0.07f, 0.579f, 0.936f, 0.9f));
    EXPECT_EQ(stroke.state.lineJoin, ui::LineJoin::Round);
    EXPECT_EQ(stroke.state.lineCap, ui::LineCap::Round);
    EXPECT_FLOAT_EQ(stroke.state.lineWidth, width);
    EXPECT_EQ(segmentsOf(stroke.path).size(), 4u);

    d.trace->setTraceColor(ui::Color(1, 0, 0, 1));
    d.trace->setLineWidthModifier(2.0f);
    ui::RecordingContext red;
    d.view.drawMapRectZoomScaleInContext(d.trace->boundingMapRect(), zoomScale, red);
    ASSERT_EQ(red.count(ui::DrawOp::Kind::Stroke), 1u);
    EXPECT_EQ(red.ops.front().color, ui::Color(1, 0, 0, 1));
    EXPECT_FLOAT_EQ(red.ops.front().state.lineWidth, MapKitTraceView::lineWidthForZoomScale(zoomScale, 2.0f));

    // A trace of one point draws nothing.
    TraceDrawing lone;
    ui::RecordingContext none;
    lone.view.drawMapRectZoomScaleInContext(lone.trace->boundingMapRect(), zoomScale, none);
    EXPECT_TRUE(none.ops.empty());
}

TEST(MapKitColoredTraceView, LaysABandThenOneGradientPerSegmentWithinTheColours) {
    auto trace = std::make_shared<MapKitColoredTrace>(eastOf(0), "ride");
    for (int i = 1; i <= 5; ++i) trace->addCoordinate(eastOf(100.0 * i));  // 6 points
    const std::vector<ui::Color> palette = {ui::Color(1, 0, 0, 1), ui::Color(0, 1, 0, 1), ui::Color(0, 0, 1, 1),
                                            ui::Color(1, 1, 0, 1)};
    // Four colours for six points: the trace grew after its colours were set.
    trace->setColors(std::make_shared<const std::vector<ui::Color>>(palette));
    MapKitColoredTraceView view(trace);
    const double zoomScale = 1.0 / 16;
    const float width = MapKitColoredTraceView::lineWidthForZoomScale(zoomScale, 1.0f);

    // Drawing coordinates from near the trace, as the map sets them.
    const ui::MapOverlayView::DrawingOrigin origin(pointsOf(*trace)[0]);
    ui::RecordingContext ctx;
    view.drawMapRectZoomScaleInContext(trace->boundingMapRect(), zoomScale, ctx);
    ASSERT_GE(ctx.ops.size(), 1u);
    const ui::DrawOp& band = ctx.ops.front();
    EXPECT_EQ(band.kind, ui::DrawOp::Kind::Fill);
    EXPECT_EQ(band.color, ui::Color::white(0.0f, 0.2f));
    EXPECT_NEAR(band.path.bounds().height(), width * 1.6f, 0.01f);

    // Segments 0-1, 1-2 and 2-3 have both colours; 3-4 and 4-5 lack one and are left out.
    std::vector<const ui::DrawOp*> gradients;
    for (const auto& op : ctx.ops)
        if (op.kind == ui::DrawOp::Kind::Gradient) gradients.push_back(&op);
    ASSERT_EQ(gradients.size(), 3u);
    for (std::size_t i = 0; i < gradients.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(gradients[i]->gradient.stops.size(), 2u);
        EXPECT_EQ(gradients[i]->gradient.stops[0].color, palette[i]);
        EXPECT_EQ(gradients[i]->gradient.stops[1].color, palette[i + 1]);
        EXPECT_EQ(gradients[i]->start, view.pointForMapPoint(pointsOf(*trace)[i]));
    }
    // Each gradient is clipped to its own segment's outline.
    EXPECT_EQ(ctx.count(ui::DrawOp::Kind::Clip), 3u);
    EXPECT_EQ(ctx.depth(), 0) << "every save restored";

    // Only the segments that meet the drawn rectangle are painted.
    const auto points = pointsOf(*trace);
    const ui::MapRect firstOnly(points[0].x - 1, points[0].y - 1, (points[1].x - points[0].x) / 2, 2);
    ui::RecordingContext part;
    view.drawMapRectZoomScaleInContext(firstOnly, 1.0, part);
    EXPECT_EQ(part.count(ui::DrawOp::Kind::Gradient), 1u);

    // Without colours there is only the band.
    trace->setColors(nullptr);
    ui::RecordingContext plain;
    view.drawMapRectZoomScaleInContext(trace->boundingMapRect(), zoomScale, plain);
    EXPECT_EQ(plain.count(ui::DrawOp::Kind::Gradient), 0u);
    EXPECT_EQ(plain.count(ui::DrawOp::Kind::Fill), 1u);
}

TEST(MapKitTraceView, DrawsNearTheChosenOriginWithFullPrecision) {
    // Far from the first point at street level, drawing coordinates measured from the bounding
    // box would lose the fractions of a map point; the map draws from an origin of its own.
    TraceDrawing d;
    const ui::MapPoint far{123'456'789.25, 98'765'432.75};
    EXPECT_NE(d.view.mapPointForPoint(d.view.pointForMapPoint(far)), far) << "single precision loses it";
    const ui::MapOverlayView::DrawingOrigin origin({123'456'779, 98'765'422});
    EXPECT_EQ(d.view.pointForMapPoint(far), (ui::Point{10.25f, 10.75f}));
    EXPECT_EQ(d.view.mapPointForPoint({10.25f, 10.75f}), far);
}

TEST(MapKitColoredTraceView, JoinsSegmentsShorterThanAScreenPointIntoOneGradient) {
    auto trace = std::make_shared<MapKitColoredTrace>(eastOf(0), "ride");
    std::vector<ui::Color> palette{ui::Color(0, 0, 0, 1)};
    for (int i = 1; i <= 20; ++i) {
        trace->addCoordinate(eastOf(1.5 * i));
        palette.emplace_back(i / 20.0f, 0.0f, 0.0f, 1.0f);
    }
    ASSERT_EQ(trace->pointCount(), 21u);
    trace->setColors(std::make_shared<const std::vector<ui::Color>>(palette));
    MapKitColoredTraceView view(trace);
    const auto points = pointsOf(*trace);
    const double step = points[1].x - points[0].x;  // map points between neighbours
    const ui::MapOverlayView::DrawingOrigin origin(points[0]);
    auto gradientsAt = [&](double zoomScale) {
        ui::RecordingContext ctx;
        view.drawMapRectZoomScaleInContext(trace->boundingMapRect(), zoomScale, ctx);
        std::vector<ui::DrawOp> out;
        for (const auto& op : ctx.ops)
            if (op.kind == ui::DrawOp::Kind::Gradient) out.push_back(op);
        return out;
    };
    // A point and a half apart: every segment its own gradient.
    EXPECT_EQ(gradientsAt(1.5 / step).size(), 20u);
    // Three eighths of a point apart: three segments make one gradient, the tail the last.
    const auto joined = gradientsAt(0.375 / step);
    ASSERT_EQ(joined.size(), 7u);
    EXPECT_EQ(joined[0].gradient.stops[0].color, palette[0]);
    EXPECT_EQ(joined[0].gradient.stops[1].color, palette[3]);
    EXPECT_EQ(joined[0].end, view.pointForMapPoint(points[3]));
    EXPECT_EQ(joined.back().gradient.stops[1].color, palette[20]) << "the last point always ends one";
}
