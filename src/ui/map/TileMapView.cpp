/*
 * Shows a tiled map from two stored values, a centre in map points and a zoom level, from which
 * painting, marker placement and point conversions are derived. Moves, zooms, new limits and
 * resizes pass through applyView, which brings both values into range, places the markers and asks
 * for a repaint. An animated zoom steps the two values on a main loop timer; a direct zoom, a move
 * or the start of a drag ends it first, so its callbacks are heard before the new change applies.
 * Tiles and overlays are painted by one content view, while markers and the user's position are
 * subviews of a container above it. Rotation is a transform on the whole view, so points here are
 * in the unturned map and marker views are turned back.
 */
#include "ui/map/TileMapView.h"

#include <algorithm>
#include <cmath>

#include "ui/Animation.h"
#include "ui/GestureRecognizer.h"
#include "ui/Font.h"
#include "ui/GraphicsContext.h"
#include "ui/TextMeasurer.h"
#include "ui/map/MapMarkViews.h"

namespace ui {

namespace {

constexpr double kTileMapAnimationFrame = 1.0 / 60;  // s between steps of an animated zoom
// Zoom levels this close to a whole one count as whole (the next native factor).
constexpr double kWholeLevelTolerance = 1e-6;

}  // namespace

void TileMapFillOverlay::drawInMap(GraphicsContext& ctx, const TileMapView& map) {
    ctx.setFillColor(color_);
    ctx.fillRect(map.bounds());
}

// Paints the tiles, then the overlays, in the map's own points.
class TileMapView::ContentView : public View {
public:
    explicit ContentView(TileMapView& map) : map_(map) {
        setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        setBackgroundColor(MapTileLayer::groundColor());
        setUserInteractionEnabled(false);
    }
    std::string className() const override { return "TileMapContentView"; }
    // The dirty rectangle is ignored: each paint covers the whole visible region, tiles first,
    // then the overlays from bottom to top.
    void draw(GraphicsContext& ctx, const Rect&) override {
        map_.tiles_.paint(ctx, map_.visibleMapRect(), map_.zoomScale());
        for (const auto& overlay : map_.overlays_) {
            if (overlay->isHidden()) continue;
            // Saved and restored around each overlay, so a colour, clip or transform set by one
            // does not carry over to the next.
            ctx.save();
            overlay->drawInMap(ctx, map_);
            ctx.restore();
        }
    }

private:
    TileMapView& map_;
};

TileMapView::TileMapView(const Rect& frame, platform::TileLoader& loader) : View(frame), tiles_(loader) {
    setClipsToBounds(true);
    setBackgroundColor(MapTileLayer::groundColor());
    setAutoresizesSubviews(true);
    content_ = std::make_shared<ContentView>(*this);
    content_->setFrame(Rect({0, 0}, bounds().size));
    // The order of the addSubview calls is the stacking order: tiles and overlays, then markers,
    // then the attribution on top.
    addSubview(content_);
    markerContainer_ = std::make_shared<View>(Rect({0, 0}, bounds().size));
    markerContainer_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    markerContainer_->setBackgroundColor(std::nullopt);
    markerContainer_->setOpaque(false);
    // The placement gets a plain pointer to the container, which therefore has to exist before the
    // first marker is added.
    placement_.setContainer(markerContainer_.get());
    addSubview(markerContainer_);
    attribution_ = MapLegalMark::make();
    attribution_->setAutoresizingMask(FlexibleTopMargin | FlexibleRightMargin);
    attribution_->setHidden(true);
    addSubview(attribution_);
    tiles_.setChangeHandler([this] { content_->setNeedsDisplay(); });
    center_ = clampedCenter(center_, zoom_);

    addGestureRecognizer(std::make_shared<PanGestureRecognizer>([this](GestureRecognizer& g) { panGesture(static_cast<PanGestureRecognizer&>(g)); }));
    // The recognizers report locations in this view's own coordinates, the same unturned points
    // that zoomByFactorNear and tapAt work in.
    auto doubleTap = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer& g) {
        if (g.state() == GestureState::Ended) doubleTapAt(g.locationInView(this));
    });
    doubleTap->setNumberOfTapsRequired(2);
    addGestureRecognizer(doubleTap);
    addGestureRecognizer(std::make_shared<TapGestureRecognizer>([this](GestureRecognizer& g) {
        if (g.state() == GestureState::Ended) tapAt(g.locationInView(this));
    }));
}

TileMapView::~TileMapView() {
    // The zoom timer and the tile change handler both hold this map's plain pointer, so both are
    // cut off before the members go. tiles_ is declared before content_ and is destroyed after it,
    // so a handler left in place could reach a content view that is gone. A zoom still running is
    // dropped without calling its done.
    platform::MainLoop::main().cancelAll(this);
    tiles_.setChangeHandler(nullptr);
}

// ---- tiles and zoom ----

void TileMapView::setTileSource(const platform::TileSource& source) {
    // minZoom_ and maxZoom_ are not touched here; the owner sets them for the new source.
    tiles_.setSource(source);
    content_->setNeedsDisplay();
    attribution_->setText(source.attribution);
    attribution_->setHidden(source.attribution.empty());
    // The text is fitted to the map's width less a margin on both sides, and the frame is then
    // built from the fitted size so that the label's bottom edge keeps its distance.
    MapLegalMark::fit(*attribution_, bounds().width() - 2 * kAttributionLeft);
    const Size size = attribution_->frame().size;
    attribution_->setFrame(Rect(kAttributionLeft, bounds().height() - size.height - kAttributionBottom, size.width, size.height));
}

void TileMapView::removeAllCachedImages() {
    tiles_.dropCachedTiles();
    content_->setNeedsDisplay();
}

void TileMapView::setMinZoom(double zoom) {
    // Applying the view again moves the present zoom into the new range at once: at zoom 12, a
    // minimum of 14 takes the map to 14 if the maximum allows it. A running animation goes on, and
    // its later steps meet the new limit in applyView.
    minZoom_ = std::clamp(zoom, 0.0, kMaxZoomLimit);
    applyView(center_, zoom_);
}

void TileMapView::setMaxZoom(double zoom) {
    maxZoom_ = std::clamp(zoom, 0.0, kMaxZoomLimit);
    applyView(center_, zoom_);
}

void TileMapView::setZoom(double zoom) {
    finishAnimation();
    applyView(center_, zoom);
}

// Example: with limits 0 and 18, a map 1024 points on its longer side gets a low end of 2, as the
// world is 256 x 2^2 = 1024 points wide there. The maximum wins when even it cannot fill the view,
// and clampedCenter then centres the world. An empty view has only the two limits. A zoom that is
// not finite, infinity included, becomes the low end.
double TileMapView::clampedZoom(double zoom) const {
    double low = std::min(minZoom_, maxZoom_);
    const double high = std::max(minZoom_, maxZoom_);
    // Never further out than the world filling the view: the map (its tiles, or the grid while
    // they load) reaches every edge, as a phone's map does, instead of floating in a margin.
    if (const double side = std::max(bounds().width(), bounds().height()); side > 0)
        low = std::min(high, std::max(low, zoomLevelForZoomScale(side / kMapWorldSize)));
    return std::isfinite(zoom) ? std::clamp(zoom, low, high) : low;
}

double TileMapView::zoomScale() const { return zoomScaleForZoomLevel(zoom_); }

// The result is per screen point and holds at the centre's latitude only, since the projection's
// scale changes with latitude.
double TileMapView::metersPerPixel() const { return metersPerMapPointAtLatitude(centerCoordinate().latitude) / zoomScale(); }

// Examples: zoom 3.4 aims at 4 and gives 2^0.6, about 1.52; zoom 4 aims at 5 and gives 2. The
// tolerance makes 3.9999999 count as 4, so rounding left by an earlier zoom does not yield a
// factor of almost 1. With a maximum of 17.5, zoom 17.2 gives 0, because level 18 is out of reach.
double TileMapView::nextNativeZoomFactor() const {
    const double next = std::floor(zoom_ + kWholeLevelTolerance) + 1;
    if (next > std::max(minZoom_, maxZoom_) + kWholeLevelTolerance) return 0;
    return std::exp2(next - zoom_);
}

void TileMapView::zoomByFactorNear(double factor, Point near, bool animated, ZoomAnimationDone done) {
    // Written this way round so that NaN is turned away along with zero and negative factors;
    // neither the delegate nor done is called then.
    if (!(factor > 0)) return;
    finishAnimation();
    // A factor of 2 is one level. The limits may cut the change short, but the delegate and done
    // are still given the factor that was asked for.
    const double toZoom = clampedZoom(zoom_ + std::log2(factor));
    // The map point under `near` stays under it.
    const double fromScale = zoomScale();
    const double toScale = zoomScaleForZoomLevel(toZoom);
    const MapRect visible = visibleMapRect();
    const MapPoint under{visible.minX() + near.x / fromScale, visible.minY() + near.y / fromScale};
    // The distance from the fixed point to the centre shrinks as the scale grows: for a factor of
    // 2, f is 0.5, and a centre 100 map points from the fixed point ends 50 from it. Near the
    // world's edge clampedCenter may shift the result, and the fixed point then moves on screen.
    const double f = fromScale / toScale;
    const MapPoint toCenter = clampedCenter({under.x + (center_.x - under.x) * f, under.y + (center_.y - under.y) * f}, toZoom);
    if (!animated) {
        applyView(toCenter, toZoom);
        if (delegate_) delegate_->afterMapZoomByFactorNear(*this, factor, near);
        if (done) done(factor, near);
        return;
    }
    auto& loop = platform::MainLoop::main();
    // The values follow the order of ZoomAnimation's fields, so a field added there must be added
    // here too; the timer is filled in on the next line. The animation runs even when the zoom is
    // already at its limit, so done is still called after the full duration.
    animation_ = {true, zoom_, toZoom, center_, toCenter, loop.now(), factor, near, std::move(done), 0};
    animation_.timer = loop.callEvery(kTileMapAnimationFrame, this, [this] { stepAnimation(); });
}

void TileMapView::stepAnimation() {
    if (!animation_.running) return;
    // Progress comes from the clock rather than from a count of steps, so a late timer skips ahead
    // and the zoom still ends on time.
    const double t = (platform::MainLoop::main().now() - animation_.start) / kAnimationDuration;
    if (t >= 1) {
        finishAnimation();
        return;
    }
    const double f = Animation::ease(AnimationCurve::EaseInOut, static_cast<float>(std::clamp(t, 0.0, 1.0)));
    // Between the two ends in zoom level, the centre moving with the scale.
    const double zoom = animation_.fromZoom + (animation_.toZoom - animation_.fromZoom) * f;
    const MapPoint c{animation_.fromCenter.x + (animation_.toCenter.x - animation_.fromCenter.x) * f,
                     animation_.fromCenter.y + (animation_.toCenter.y - animation_.fromCenter.y) * f};
    applyView(c, zoom);
}

void TileMapView::finishAnimation() {
    if (!animation_.running) return;
    // Cleared before anything is called, so that a delegate or done that moves the map, and so
    // comes back here, returns at once instead of ending the same zoom twice.
    animation_.running = false;
    platform::MainLoop::main().cancel(animation_.timer);
    applyView(animation_.toCenter, animation_.toZoom);
    auto done = std::move(animation_.done);
    animation_.done = nullptr;
    if (delegate_) delegate_->afterMapZoomByFactorNear(*this, animation_.factor, animation_.near);
    if (done) done(animation_.factor, animation_.near);
}

// ---- where it looks ----

MapRect TileMapView::visibleMapRect() const {
    // The rectangle follows the scale: a map 320 points wide shows 320 map points at zoom 20 and
    // 327680 at zoom 10, where the scale is 1/1024. It is not cut to the world, and rotation is
    // left out.
    const double zs = zoomScale();
    const double w = bounds().width() / zs;
    const double h = bounds().height() / zs;
    return {center_.x - w / 2, center_.y - h / 2, w, h};
}

MapPoint TileMapView::clampedCenter(MapPoint c, double zoom) const {
    const double zs = zoomScaleForZoomLevel(zoom);
    const double halfW = bounds().width() / zs / 2;
    const double halfH = bounds().height() / zs / 2;
    // Keeps the view's edges inside the world. At zoom 1 the world is 512 points wide, so the
    // centre of a 400 point view may lie from 200 to 312 points in. A view as wide as the world or
    // wider is centred, which also keeps std::clamp from getting a low bound above its high one.
    auto clampAxis = [](double v, double half) {
        return half * 2 >= kMapWorldSize ? kMapWorldSize / 2 : std::clamp(v, half, kMapWorldSize - half);
    };
    return {clampAxis(c.x, halfW), clampAxis(c.y, halfH)};
}

void TileMapView::applyView(MapPoint center, double zoom) {
    zoom_ = clampedZoom(zoom);
    // Uses the zoom just stored, not the one asked for, because half the view in map points
    // depends on the scale. The delegate is not called from here; callers tell it what kind of
    // change it was.
    center_ = clampedCenter(center, zoom_);
    placeMarkers();
    content_->setNeedsDisplay();
}

void TileMapView::moveToCoordinate(const LocationCoordinate2D& coordinate) {
    // Ending the animation first makes the zoom that is kept the one it was heading for, not one
    // halfway.
    finishAnimation();
    applyView(mapPointForCoordinate(coordinate), zoom_);
}

void TileMapView::zoomWithBoundsNorthEastSouthWest(const LocationCoordinate2D& northEast, const LocationCoordinate2D& southWest) {
    finishAnimation();
    const MapRect box = mapRectSpanning(mapPointForCoordinate(northEast), mapPointForCoordinate(southWest));
    // Corners that coincide leave nothing to fit, so the map goes to its deepest level.
    double zoom = maxZoom_;
    if (box.size.width > 0 || box.size.height > 0) {
        // A side without extent sets no limit, so a box that is only a line is fitted by its other
        // side. Example: a box 4000 map points wide on a map 1130 points wide gives 1130 / 4000 /
        // 1.13 = 0.25, which is level 18.
        const double zx = box.size.width > 0 ? bounds().width() / box.size.width : INFINITY;
        const double zy = box.size.height > 0 ? bounds().height() / box.size.height : INFINITY;
        zoom = zoomLevelForZoomScale(std::min(zx, zy) / kFitRoom);
    }
    applyView({box.midX(), box.midY()}, zoom);
}

TileMapView::BoundingBox TileMapView::screenBoundingBox() const {
    const MapRect r = visibleMapRect();
    // Map points grow downwards to the south, so the north-east corner has the largest x and the
    // smallest y. The corners are those of the unturned map.
    return {coordinateForMapPoint({r.maxX(), r.minY()}), coordinateForMapPoint({r.minX(), r.maxY()})};
}

Point TileMapView::pointForProjectedPoint(const MapPoint& p) const {
    const MapRect visible = visibleMapRect();
    const double zs = zoomScale();
    // Subtracted as doubles and narrowed only then: map points reach 2^28, where a float can only
    // step by 16, which would be 16 screen points at zoom 20.
    return {static_cast<float>((p.x - visible.minX()) * zs), static_cast<float>((p.y - visible.minY()) * zs)};
}

Point TileMapView::pointForCoordinate(const LocationCoordinate2D& c) const { return pointForProjectedPoint(mapPointForCoordinate(c)); }

LocationCoordinate2D TileMapView::coordinateForPoint(Point p) const {
    const MapRect visible = visibleMapRect();
    const double zs = zoomScale();
    return coordinateForMapPoint({visible.minX() + p.x / zs, visible.minY() + p.y / zs});
}

void TileMapView::setBounds(const Rect& b) {
    View::setBounds(b);
    if (!content_) return;  // still being made
    content_->setFrame(Rect({0, 0}, b.size));
    markerContainer_->setFrame(Rect({0, 0}, b.size));
    // The centre stays, so a resize shows or hides the same amount on opposite sides unless
    // clamping shifts it. Growth may raise the zoom: a map 256 points wide at level 0 that becomes
    // 512 wide goes to level 1.
    applyView(center_, zoom_);
}

void TileMapView::layoutSubviews() {
    View::layoutSubviews();
    placeMarkers();
}

// ---- rotation ----

void TileMapView::setRotation(float radians) {
    rotation_ = radians;
    setTransform(AffineTransform::rotation(radians));
    // Goes through the records rather than the container's subviews, so views off screen are
    // turned as well and are upright when they come back.
    for (const auto& [marker, record] : markerRecords_) uprightTransform(*record.view);
    if (userLocationView_) uprightTransform(*userLocationView_);
}

// Replaces the view's whole transform, so one that an owner set on a marker view is lost here.
void TileMapView::uprightTransform(View& view) const { view.setTransform(AffineTransform::rotation(-rotation_)); }

// ---- overlays ----

void TileMapView::addOverlay(const std::shared_ptr<TileMapOverlay>& overlay) { insertOverlayAtIndex(overlay, overlays_.size()); }

void TileMapView::insertOverlayAtIndex(const std::shared_ptr<TileMapOverlay>& overlay, std::size_t index) {
    // An overlay already in the list keeps its place; to move it, remove it first. An index past
    // the end puts it on top.
    if (!overlay || std::find(overlays_.begin(), overlays_.end(), overlay) != overlays_.end()) return;
    overlays_.insert(overlays_.begin() + static_cast<std::ptrdiff_t>(std::min(index, overlays_.size())), overlay);
    content_->setNeedsDisplay();
}

void TileMapView::removeOverlay(const std::shared_ptr<TileMapOverlay>& overlay) {
    auto it = std::find(overlays_.begin(), overlays_.end(), overlay);
    if (it == overlays_.end()) return;
    overlays_.erase(it);
    content_->setNeedsDisplay();
}

void TileMapView::correctPositionOfAllSublayers() {
    // An overlay has no link to the map, so a change to what it draws, or a call of its setHidden,
    // shows only after a repaint is asked for, as here.
    placeMarkers();
    content_->setNeedsDisplay();
}

// ---- markers ----

void TileMapView::addMarker(const std::shared_ptr<MapAnnotation>& marker, View::Ptr view) {
    // Records are keyed by the marker's address. markers_ holds a shared pointer to each one,
    // which keeps the address valid for as long as the record exists.
    if (!marker || markerRecords_.count(marker.get())) return;
    MarkerRecord record;
    if (view) {
        record.view = std::move(view);
    } else {
        record.view = std::make_shared<MapPinView>();
        record.centerOffset = {0, -MapPinView::kHeight / 2};  // the needle's tip on the point
    }
    // In the container while on screen, under the user's position.
    record.view->removeFromSuperview();
    // A view passed in may have been hidden earlier, while a new record starts as not hidden; the
    // two have to agree.
    record.view->setHidden(false);
    uprightTransform(*record.view);
    // The record's view and offset are still read here, so the record is moved into the map only
    // afterwards.
    placement_.add(marker.get(), record.view, record.centerOffset, mapPointForCoordinate(marker->coordinate()), viewport());
    markers_.push_back(marker);
    markerRecords_[marker.get()] = std::move(record);
}

void TileMapView::removeMarker(const std::shared_ptr<MapAnnotation>& marker) {
    if (!marker) return;
    auto it = markerRecords_.find(marker.get());
    if (it == markerRecords_.end()) return;
    // Taken out only if it is still in this container; an owner may have put the view elsewhere in
    // the meantime.
    if (it->second.view->superview() == markerContainer_.get()) it->second.view->removeFromSuperview();
    placement_.remove(it->first);
    markerRecords_.erase(it);
    markers_.erase(std::remove(markers_.begin(), markers_.end(), marker), markers_.end());
}

void TileMapView::removeMarkers(const std::vector<std::shared_ptr<MapAnnotation>>& list) {
    for (const auto& marker : list) removeMarker(marker);
}

void TileMapView::removeAllMarkers() {
    // A copy, because removeMarker erases from markers_ while removeMarkers walks the list it was
    // given.
    const auto all = markers_;
    removeMarkers(all);
}

void TileMapView::hideMarker(const std::shared_ptr<MapAnnotation>& marker) {
    if (!marker) return;
    auto it = markerRecords_.find(marker.get());
    if (it == markerRecords_.end()) return;
    // The flag is kept apart from the view's own state; tapAt and isMarkerHidden go by the flag.
    it->second.hidden = true;
    it->second.view->setHidden(true);
}

void TileMapView::unhideMarker(const std::shared_ptr<MapAnnotation>& marker) {
    if (!marker) return;
    auto it = markerRecords_.find(marker.get());
    if (it == markerRecords_.end()) return;
    it->second.hidden = false;
    it->second.view->setHidden(false);
    // Projects the coordinate again, which also takes up a change made to it while the marker was
    // hidden.
    placeMarker(*marker);
}

bool TileMapView::isMarkerHidden(const std::shared_ptr<MapAnnotation>& marker) const {
    auto it = marker ? markerRecords_.find(marker.get()) : markerRecords_.end();
    return it != markerRecords_.end() && it->second.hidden;
}

View::Ptr TileMapView::viewForMarker(const std::shared_ptr<MapAnnotation>& marker) const {
    auto it = marker ? markerRecords_.find(marker.get()) : markerRecords_.end();
    return it == markerRecords_.end() ? nullptr : it->second.view;
}

MapMarkPlacement::Viewport TileMapView::viewport() const { return {visibleMapRect(), zoomScale(), bounds().size, rotation_}; }

void TileMapView::placeMarker(const MapAnnotation& marker) {
    placement_.move(&marker, mapPointForCoordinate(marker.coordinate()), viewport());
}

void TileMapView::updateMarkerPosition(const std::shared_ptr<MapAnnotation>& marker) {
    // Markers that were never added, or were removed, are stopped here, so the placement is only
    // asked to move ones it was given.
    if (marker && markerRecords_.count(marker.get())) placeMarker(*marker);
}

void TileMapView::placeMarkers() {
    // Works from the points projected earlier and does not read the markers' coordinates; one that
    // has moved needs updateMarkerPosition.
    placement_.place(viewport());
    placeUserLocationView();
}

void TileMapView::placeUserLocationView() {
    if (userLocationView_) userLocationView_->setCenter(pointForProjectedPoint(userPoint_));
}

// ---- the user's position ----

void TileMapView::setShowsUserLocation(bool show) {
    // Turning it on makes no view yet: userLocationChanged makes it when a change other than a
    // heading arrives.
    if (!user_.setShown(show) || show) return;
    if (userLocationView_) userLocationView_->removeFromSuperview();
    userLocationView_.reset();
}

void TileMapView::userLocationChanged(MapUserLocationTracker::Change change) {
    // A new heading moves nothing, so the view is only drawn again; before the first position
    // there is no view and the heading is passed over.
    if (change == MapUserLocationTracker::Change::Heading) {
        if (userLocationView_) userLocationView_->setNeedsDisplay();
        return;
    }
    if (!userLocationView_) {
        userLocationView_ = std::make_shared<MapUserLocationView>(user_.location());
        uprightTransform(*userLocationView_);
        markerContainer_->addSubview(userLocationView_);
    }
    // Kept as a projected point, so that moving the map places the view again without repeating
    // the projection.
    userPoint_ = mapPointForCoordinate(user_.location()->coordinate());
    placeUserLocationView();
    userLocationView_->setNeedsDisplay();
}

bool TileMapView::isUserLocationShown() const { return user_.isShown() && user_.isKnown() && userLocationView_; }

// ---- interaction ----

void TileMapView::panBy(Point t) {
    finishAnimation();
    const double zs = zoomScale();
    // The centre moves against the drag: 50 points to the right at zoom 18, scale 1/4, takes it
    // 200 map points to the left.
    applyView({center_.x - t.x / zs, center_.y - t.y / zs}, zoom_);
    if (delegate_) delegate_->mapViewRegionDidChange(*this);
    // Tested again because the delegate may have removed itself during the first call.
    if (delegate_) delegate_->afterMapTouch(*this);
}

void TileMapView::panGesture(PanGestureRecognizer& pan) {
    switch (pan.state()) {
    case GestureState::Began:
        finishAnimation();
        panning_ = true;
        // Each step applies the whole translation to this centre, so rounding does not add up.
        // After a drag past the world's edge, the map moves back only once the finger has made up
        // the overshoot.
        panStartCenter_ = center_;
        break;
    case GestureState::Changed: {
        if (!panning_) break;
        // Measured in the map's own points, so a drag on a turned map moves it under the finger.
        const Point t = pan.translationInView(this);
        const double zs = zoomScale();
        applyView({panStartCenter_.x - t.x / zs, panStartCenter_.y - t.y / zs}, zoom_);
        if (delegate_) delegate_->mapViewRegionDidChange(*this);
        break;
    }
    case GestureState::Ended:
    case GestureState::Cancelled:
        // Without a drag that began here there is no end to report.
        if (!panning_) break;
        panning_ = false;
        if (delegate_) delegate_->afterMapTouch(*this);
        break;
    default: break;
    }
}

void TileMapView::doubleTapAt(Point point) {
    // Any delegate takes the double tap over completely: one that leaves doubleTapOnMapAt at its
    // empty default gets no zoom.
    if (delegate_) {
        delegate_->doubleTapOnMapAt(*this, point);
        return;
    }
    const double factor = nextNativeZoomFactor();
    if (factor > 0) zoomByFactorNear(factor, point, true);
}

void TileMapView::tapAt(Point point) {
    const Point inContainer = markerContainer_->convertPointFrom(point, this);
    // Searched from the last marker added, and the first hit ends the search, so where markers
    // overlap a tap reports just one. The lookup cannot fail, because markers_ and markerRecords_
    // gain and lose their entries together.
    for (auto it = markers_.rbegin(); it != markers_.rend(); ++it) {
        const MarkerRecord& record = markerRecords_.at(it->get());
        if (record.hidden || !record.view->frame().contains(inContainer)) continue;
        if (delegate_) delegate_->tapOnMarkerOnMap(*it, *this);
        return;
    }
}

// Asks for the current view's tiles without waiting for a paint.
void TileMapView::prepareContent() { tiles_.requestTiles(visibleMapRect(), zoomScale()); }

}  // namespace ui
