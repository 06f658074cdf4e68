/*
 * Converts between map points and an overlay view's drawing coordinates, measured from an origin
 * kept per thread so that drawings running at once do not disturb each other, and passes redraw
 * requests to the map.
 */
#include "ui/map/MapOverlayView.h"

namespace ui {

namespace {

struct ThreadDrawingOrigin {
    bool active = false;
    MapPoint origin;
};
thread_local ThreadDrawingOrigin tDrawingOrigin;

}  // namespace

MapOverlayView::DrawingOrigin::DrawingOrigin(const MapPoint& origin)
    : previous_(tDrawingOrigin.origin), hadPrevious_(tDrawingOrigin.active) {
    tDrawingOrigin = {true, origin};
}

// Puts back what the constructor found, so origins nested on one thread must end in reverse order.
MapOverlayView::DrawingOrigin::~DrawingOrigin() { tDrawingOrigin = {hadPrevious_, previous_}; }

MapPoint MapOverlayView::origin() const {
    // Without an active drawing or an overlay, coordinates are measured from zero.
    if (tDrawingOrigin.active) return tDrawingOrigin.origin;
    return overlay_ ? overlay_->boundingMapRect().origin : MapPoint{};
}

Point MapOverlayView::pointForMapPoint(const MapPoint& p) const {
    const MapPoint o = origin();
    return {static_cast<float>(p.x - o.x), static_cast<float>(p.y - o.y)};
}

MapPoint MapOverlayView::mapPointForPoint(const Point& p) const {
    const MapPoint o = origin();
    return {o.x + p.x, o.y + p.y};
}

void MapOverlayView::setNeedsDisplay() {
    if (overlay_) setNeedsDisplayInMapRect(overlay_->boundingMapRect());
}

void MapOverlayView::setNeedsDisplayInMapRect(const MapRect& rect) {
    if (target_ && !rect.isNull()) target_->overlayViewNeedsDisplayInMapRect(*this, rect);
}

}  // namespace ui
