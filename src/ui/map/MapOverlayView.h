#pragma once
// The view that draws one overlay. The map calls drawMapRectZoomScaleInContext on drawing
// threads of its own, several at once for different rectangles, while the main thread may
// change the overlay: a view guards what it reads. The context's units are map points as
// pointForMapPoint gives them, scaled by zoomScale (screen points per map point) to the screen.
//
// Drawing coordinates are map points measured from an origin the map chooses near the
// rectangle being drawn, so that the single-precision drawing coordinates keep their
// precision at every zoom; outside a drawing the origin is the overlay's bounding rectangle's.
#include <memory>

#include "ui/Geometry.h"
#include "ui/map/MapGeometry.h"
#include "ui/map/MapOverlay.h"

namespace ui {

class GraphicsContext;
class MapOverlayView;

// The map that shows an overlay view hears its redraw requests (main thread).
class MapOverlayDisplayTarget {
public:
    virtual ~MapOverlayDisplayTarget() = default;
    virtual void overlayViewNeedsDisplayInMapRect(MapOverlayView& view, const MapRect& rect) = 0;
};

class MapOverlayView {
public:
    explicit MapOverlayView(std::shared_ptr<MapOverlay> overlay) : overlay_(std::move(overlay)) {}
    virtual ~MapOverlayView() = default;
    MapOverlayView(const MapOverlayView&) = delete;
    MapOverlayView& operator=(const MapOverlayView&) = delete;

    const std::shared_ptr<MapOverlay>& overlay() const { return overlay_; }

    // Draws the part of the overlay inside mapRect (any thread).
    virtual void drawMapRectZoomScaleInContext(const MapRect& mapRect, double zoomScale, GraphicsContext& ctx) = 0;

    Point pointForMapPoint(const MapPoint& point) const;
    MapPoint mapPointForPoint(const Point& point) const;

    // Asks the map to draw the overlay again, everywhere or inside a rectangle (main thread).
    void setNeedsDisplay();
    void setNeedsDisplayInMapRect(const MapRect& rect);
    // The map that shows this view (it sets and clears itself).
    void setDisplayTarget(MapOverlayDisplayTarget* target) { target_ = target; }
    MapOverlayDisplayTarget* displayTarget() const { return target_; }

    // While one lives, drawings on this thread measure from `origin`.
    class DrawingOrigin {
    public:
        explicit DrawingOrigin(const MapPoint& origin);
        ~DrawingOrigin();
        DrawingOrigin(const DrawingOrigin&) = delete;
        DrawingOrigin& operator=(const DrawingOrigin&) = delete;

    private:
        MapPoint previous_;
        bool hadPrevious_;
    };

private:
    MapPoint origin() const;

    std::shared_ptr<MapOverlay> overlay_;
    MapOverlayDisplayTarget* target_ = nullptr;
};

}  // namespace ui
