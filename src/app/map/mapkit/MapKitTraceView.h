#pragma once
// Draws a MapKitTrace in one colour on the map's drawing threads: the kept points become a path
// for the part of the map being drawn, thinned to one point per 5 screen points, and stroked
// with round joins and caps. The read lock is held only while the path is built.
#include <cstdint>
#include <memory>
#include <optional>

#include "app/map/mapkit/MapKitTrace.h"
#include "ui/Path.h"
#include "ui/map/MapOverlayView.h"

class MapKitTraceView : public ui::MapOverlayView {
public:
    // Segments are kept only from this many screen points apart (the last point always).
    static constexpr double kMinimumStepPoints = 5.0;

    explicit MapKitTraceView(std::shared_ptr<MapKitTrace> trace);

    void drawMapRectZoomScaleInContext(const ui::MapRect& mapRect, double zoomScale, ui::GraphicsContext& ctx) override;

    // The path through the points for the clip rectangle at the zoom scale: each kept segment
    // that meets the clip is a sub-path of its own (round caps join them). None with fewer than
    // two points or when no segment meets the clip.
    std::optional<ui::Path> newPathForPointsPointCountClipRectZoomScale(const ui::MapPoint* points, std::uint32_t pointCount,
                                                                      const ui::MapRect& clipRect, double zoomScale) const;
    // Whether the box spanned by the two points meets the rectangle.
    static bool lineIntersectsRect(const ui::MapPoint& p0, const ui::MapPoint& p1, const ui::MapRect& rect);

    // The plain line's width in map points: the road width of the zoom scale times the
    // modifier, widened when zoomed out and narrowed at street level.
    static float lineWidthForZoomScale(double zoomScale, float lineWidthModifier);

    MapKitTrace& trace() const { return *trace_; }

private:
    std::shared_ptr<MapKitTrace> trace_;
};

// Draws a MapKitColoredTrace: a dark band along the thinned path, then every segment painted
// with a gradient from its first point's colour to its second's. The read lock is held for the
// whole drawing, which reads the points again for every segment. Points without a colour (a
// coloured trace extended after its colours were set) are left undrawn.
//
// Segments shorter than a screen point are joined with the following ones into one gradient
// from the first point's colour to the last one's: finer steps of colour cannot show, and a
// gradient per point would keep the drawing threads busy for seconds on a long ride seen whole.
class MapKitColoredTraceView : public MapKitTraceView {
public:
    static constexpr float kWidthFactor = 1.2f;      // on the road width, at every zoom
    static constexpr float kBandWidthFactor = 1.6f;  // the band, on the line width
    static constexpr double kMinimumGradientPoints = 1.0;  // screen points of one gradient at least
    static ui::Color bandColor() { return ui::Color::white(0.0f, 0.2f); }

    explicit MapKitColoredTraceView(std::shared_ptr<MapKitColoredTrace> trace);

    void drawMapRectZoomScaleInContext(const ui::MapRect& mapRect, double zoomScale, ui::GraphicsContext& ctx) override;

    static float lineWidthForZoomScale(double zoomScale, float lineWidthModifier);

private:
    std::shared_ptr<MapKitColoredTrace> coloredTrace_;
};
