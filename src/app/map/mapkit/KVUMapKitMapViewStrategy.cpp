/*
 * Turns the view model's traces and markers into overlays and annotations of a ui::MapView and
 * answers that map's delegate callbacks. Traces and their views sit in two maps keyed by model id:
 * addTracePath fills them and starts observation, removeTracePath undoes both. During a ride,
 * updateTracePathForModelWithLocation adds single positions through live_, which holds raw
 * pointers into those two maps, so code that changes the maps must also clear live_. Region
 * changes travel the other way, to the owner's delegate: at once when one begins, delayed when it
 * ends. Owner and view model are held weakly and may be gone.
 */
#include "app/map/mapkit/KVUMapKitMapViewStrategy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "app/map/KVUMapAnnotation.h"
#include "app/map/KVUMapTileSources.h"
#include "app/map/KVUMapTraceModel.h"
#include "app/map/KVUMapView.h"
#include "app/map/KVUMapViewModel.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/records/KVLocation.h"
#include "platform/Geo.h"
#include "platform/location/LocationManager.h"
#include "ui/Animation.h"

namespace {

constexpr int kStandardZoomLimit = 19;
// Latitude changes along the map's height by at most 360 degrees per world height (at the
// equator; by the cosine of the latitude less elsewhere).
constexpr double kMaxDegreesPerMapPoint = 360.0 / ui::kMapWorldSize;
// Below the bound by more than any rounding of the span worked out in full.
constexpr double kSpanBoundMargin = 1 - 1e-6;

// A vector of derived pointers does not convert to a vector of base pointers, so the list is
// copied element by element.
std::vector<std::shared_ptr<ui::MapAnnotation>> asMapAnnotations(const std::vector<std::shared_ptr<KVUMapAnnotation>>& list) {
    return {list.begin(), list.end()};
}

// Both the switch and the colours are needed. The answer picks the trace class when a trace is
// created and decides whether the veil shows.
bool isColored(const KVUMapTraceModel& model) { return model.showColoredTrace() && model.coloredTraceColorArray() != nullptr; }

}  // namespace

// ---- the class ----

KVUMapViewStrategyClass KVUMapKitMapViewStrategy::strategyClass() {
    KVUMapViewStrategyClass cls;
    cls.name = kClassName;
    cls.supportsMapSourceType = &KVUMapKitMapViewStrategy::supportsMapSourceType;
    // The lambda widens the returned pointer to the base type, which the class record expects.
    cls.initWithMapSourceTypeAndFrame = [](int sourceType, const ui::Rect& frame) -> std::shared_ptr<KVUMapViewStrategy> {
        return initWithMapSourceTypeAndFrame(sourceType, frame);
    };
    return cls;
}

bool KVUMapKitMapViewStrategy::supportsMapSourceType(int s) {
    return s == KVUMapView::kMapSourceStandard || s == KVUMapView::kMapSourceSatellite || s == KVUMapView::kMapSourceHybrid;
}

ui::MapType KVUMapKitMapViewStrategy::mapKitMapTypeForMapSourceType(int s) {
    switch (s) {
    case KVUMapView::kMapSourceSatellite: return ui::MapType::Satellite;
    case KVUMapView::kMapSourceHybrid: return ui::MapType::Hybrid;
    default: return ui::MapType::Standard;
    }
}

std::shared_ptr<KVUMapKitMapViewStrategy> KVUMapKitMapViewStrategy::initWithMapSourceTypeAndFrame(int sourceType, const ui::Rect& frame) {
    auto engine = std::make_shared<KVUMapKitMapViewStrategy>();
    // The frame comes first because the map is built with mapFrame_; while there is no map,
    // setMapFrame just stores it. The call to mapView() is made for its side effect of creating
    // the map.
    engine->setMapFrame(frame);
    engine->mapView();
    engine->changeMapSourceType(supportsMapSourceType(sourceType) ? sourceType : KVUMapView::kMapSourceStandard);
    // Switched on last, so that region changes announced while the map is being set up do not
    // reach the owner's delegate.
    engine->mapViewDelegateEnabled_ = true;
    return engine;
}

std::shared_ptr<ui::Label> KVUMapKitMapViewStrategy::attributionView(const ui::MapView& map) {
    for (const auto& view : map.subviews())
        if (auto label = std::dynamic_pointer_cast<ui::Label>(view)) return label;
    return nullptr;
}

// The map and the main loop both hold plain pointers to this engine. The map was handed out by
// mapView() and can outlive it, and a delayed region report captures `this`, so the timers are
// cancelled and the delegate cleared before the members go.
KVUMapKitMapViewStrategy::~KVUMapKitMapViewStrategy() {
    platform::MainLoop::main().cancelAll(this);
    stopAllKVOObservations();
    if (map_) map_->setDelegate(nullptr);
}

// ---- the map ----

ui::View::Ptr KVUMapKitMapViewStrategy::mapView() {
    ensureMap();
    return map_;
}

// Makes the map on first use; what the engine itself calls, without handing the map out.
void KVUMapKitMapViewStrategy::ensureMap() {
    if (map_) return;
    map_ = std::make_shared<ui::MapView>(mapFrame_);
    map_->setDelegate(this);
    map_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    map_->setTileSource(ui::MapType::Standard, KVUMapTileSources::configuredSource("Standard", 0, kStandardZoomLimit));
    map_->setTileSource(ui::MapType::Satellite, KVUMapTileSources::configuredSource("Satellite", 0, kStandardZoomLimit));
    map_->setTileSource(ui::MapType::Hybrid, KVUMapTileSources::configuredSource("Hybrid", 0, kStandardZoomLimit));
    map_->setMissingSourceNote(ui::MapType::Satellite, KVLocalizedString("No satellite map set up: standard map shown",
                                                                         "note on the map when satellite tiles are not configured"));
    map_->setMissingSourceNote(ui::MapType::Hybrid, KVLocalizedString("No hybrid map set up: standard map shown",
                                                                      "note on the map when hybrid tiles are not configured"));
    // When the map is made from initWithMapSourceTypeAndFrame no owner is set yet, so the user's
    // position starts switched off and showUserLocation has to turn it on later.
    const auto owner = strategyOwner();
    map_->setShowsUserLocation(owner ? owner->showUserLocation() : false);
    if (auto last = platform::LocationManager::lastKnownLocation())
        map_->setRegion(ui::coordinateRegionMakeWithDistance({last->latitude, last->longitude}, kInitialRegionMeters,
                                                             kInitialRegionMeters),
                        false);
}

bool KVUMapKitMapViewStrategy::changeMapSourceType(int sourceType) {
    ensureMap();
    const ui::MapType type = mapKitMapTypeForMapSourceType(sourceType);
    if (map_->mapType() == type) return true;
    // An unsupported number was turned into Standard above; without this check a satellite map
    // would silently switch to the standard one. Here it is refused and the map stays as it is.
    if (!supportsMapSourceType(sourceType)) return false;
    map_->setMapType(type);
    // Each tile source has its own attribution text, so the mark is placed anew after a change of
    // type.
    updateLegalHintPosition();
    return true;
}

// Averages over the whole middle row of the map: 3750 m across a map 375 wide gives 10. The result
// is 0 without a map or width, so callers must not divide by it unchecked; writing the test as
// !(width > 0) also catches a NaN width.
float KVUMapKitMapViewStrategy::metersPerPixel() {
    if (!map_ || !(map_->bounds().width() > 0)) return 0;
    const ui::MapRect r = map_->visibleMapRect();
    // Both ends lie on one latitude: it is worked out once.
    const ui::LocationCoordinate2D west = ui::coordinateForMapPoint({r.minX(), r.midY()});
    const double meters =
        platform::geo::distanceMeters(west.latitude, west.longitude, west.latitude, ui::longitudeForMapX(r.maxX()));
    return static_cast<float>(meters / map_->bounds().width());
}

void KVUMapKitMapViewStrategy::showUserLocation(bool show) { ensureMap(), map_->setShowsUserLocation(show); }

KVUMapRegion KVUMapKitMapViewStrategy::visibleRegion() const {
    if (!map_) return {};
    const ui::MapRect r = map_->visibleMapRect();
    // Map y grows southwards, so minY is the northern edge: the north-east corner is (maxX, minY)
    // and the south-west one (minX, maxY).
    return {ui::coordinateForMapPoint({r.maxX(), r.minY()}), ui::coordinateForMapPoint({r.minX(), r.maxY()})};
}

// Without a map the frame is just remembered for ensureMap.
void KVUMapKitMapViewStrategy::setMapFrame(const ui::Rect& frame) {
    mapFrame_ = frame;
    if (!map_) return;
    map_->setFrame(frame);
    // The centre is rounded down to whole coordinates: a frame at x 0 with width 375 has its
    // middle at 187.5 and is centred at 187. mapFrame_ keeps the frame as it was asked for.
    map_->setCenter({std::floor(frame.x() + frame.width() / 2), std::floor(frame.y() + frame.height() / 2)});
    updateLegalHintPosition();
}

// ---- traces ----

void KVUMapKitMapViewStrategy::applyLook(MapKitTrace& trace, const KVUMapTraceModel& model) const {
    // Used both for a new trace and when the highlight changes, so the plain case sets colour and
    // width as well: the factor 1 takes back the width of an earlier highlight.
    trace.setTraceColor(model.highlighted() ? model.highlightedTraceColor() : model.simpleTraceColor());
    trace.setLineWidthModifier(model.highlighted() ? model.lineWidthModifier() : 1.0f);
}

// Makes the one veil that all coloured traces share. Later calls find the member set and just show
// or hide it.
void KVUMapKitMapViewStrategy::makeUnderlay() {
    const ui::Rect bounds = map_->bounds();
    coloredTraceUnderlayView_ = std::make_shared<ui::View>(ui::Rect(0, 0, bounds.width(), bounds.height()));
    coloredTraceUnderlayView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    coloredTraceUnderlayView_->setBackgroundColor(underlayColor());
    // Touches must pass through to the map beneath.
    coloredTraceUnderlayView_->setUserInteractionEnabled(false);
    // Inside the map's own tree: over the tiles, under the overlays.
    const auto& first = map_->subviews();
    // Both levels are checked because front() on an empty list is undefined.
    if (!first.empty() && !first.front()->subviews().empty()) first.front()->subviews().front()->addSubview(coloredTraceUnderlayView_);
}

// A model without positions gets no trace and no entry in traces_, so a later call with positions
// can still create it. The points themselves, the first included, are fed in afterwards by
// drawTracePathForModelAtIndex.
void KVUMapKitMapViewStrategy::createTraceForModelAtIndex(const std::shared_ptr<KVUMapTraceModel>& model, unsigned index) {
    const auto& locations = model->locationArray();
    if (!locations || locations->empty()) return;
    const KVLocation& first = *locations->front();
    const ui::LocationCoordinate2D start{static_cast<double>(first.latitude()), static_cast<double>(first.longitude())};
    std::shared_ptr<MapKitTrace> trace;
    if (isColored(*model)) {
        auto colored = std::make_shared<MapKitColoredTrace>(start, model->modelId());
        colored->setColors(model->coloredTraceColorArray());
        trace = colored;
        if (!coloredTraceUnderlayView_) makeUnderlay();
    } else {
        trace = std::make_shared<MapKitTrace>(start, model->modelId());
    }
    applyLook(*trace, *model);
    if (index == kOnTop)
        map_->addOverlay(trace);
    else
        map_->insertOverlayAtIndex(trace, index);
    traces_[model->modelId()] = trace;
    // The record of the growing trace may point to what was just replaced; clearing it forces a
    // fresh lookup at the next position.
    live_ = {};
}

// Called through drawTracePath, the location list is dereferenced safely: a trace exists only if
// createTraceForModelAtIndex found a non-empty list. The markers are drawn with or without a
// trace.
void KVUMapKitMapViewStrategy::drawTracePathForModelAtIndex(const std::shared_ptr<KVUMapTraceModel>& model, unsigned) {
    if (auto trace = traceForModelId(model->modelId())) {
        for (const auto& location : *model->locationArray())
            trace->addCoordinate({static_cast<double>(location->latitude()), static_cast<double>(location->longitude())});
    }
    drawAnnotationsForModelOnPath(model);
}

void KVUMapKitMapViewStrategy::drawTracePath(const std::shared_ptr<KVUMapTraceModel>& model, unsigned index) {
    ensureMap();
    // A model already drawn is left alone, so adding it twice neither doubles its points nor
    // starts observation again. To have it built anew, its entry must be removed first, as
    // updateTracePathForModel does.
    if (traces_.count(model->modelId())) return;
    createTraceForModelAtIndex(model, index);
    startKVOObservationForModel(model);
    drawTracePathForModelAtIndex(model, index);
}

void KVUMapKitMapViewStrategy::addTracePath(const std::shared_ptr<KVUMapTraceModel>& model) {
    if (!model) return;
    drawTracePath(model, kOnTop);
    // There is one veil for the whole map, so the trace added last decides: a plain trace added
    // after a coloured one hides it. This runs even if the trace was already there.
    if (coloredTraceUnderlayView_) coloredTraceUnderlayView_->setHidden(!isColored(*model));
}

// Unlike addTracePath, this does not touch the visibility of an existing veil.
void KVUMapKitMapViewStrategy::addTracePathAtIndex(const std::shared_ptr<KVUMapTraceModel>& model, unsigned index) {
    if (model) drawTracePath(model, index);
}

void KVUMapKitMapViewStrategy::removeTracePath(const std::shared_ptr<KVUMapTraceModel>& model) {
    if (!model || !map_) return;
    auto it = traces_.find(model->modelId());
    if (it != traces_.end()) {
        map_->removeOverlay(it->second);
        forgetAnnotationVisibilityForModel(*model);
        map_->removeAnnotations(asMapAnnotations(model->annotations()));
        traces_.erase(it);
        // The view must go with its trace. If it stayed, mapViewViewForOverlay would find it under
        // the same id and hand it out for the next trace, though it was built for the old one.
        traceViews_.erase(model->modelId());
        live_ = {};
    }
    // Outside the branch because drawTracePath starts observation even for a model that had no
    // positions and so got no trace.
    stopKVOObservationForModel(model);
}

// Needed when a trace changes between plain and coloured, since its class is fixed at creation.
// The rebuilt trace goes on top, whatever its index was before.
void KVUMapKitMapViewStrategy::updateTracePathForModel(const std::shared_ptr<KVUMapTraceModel>& model) {
    removeTracePath(model);
    addTracePath(model);
}

void KVUMapKitMapViewStrategy::updateTracePathForModelWithLocation(const std::shared_ptr<KVUMapTraceModel>& model,
                                                                   const std::shared_ptr<KVLocation>& location) {
    if (!model || !location) return;
    // The first position of a model, or the first after its trace or view was remade, takes the
    // full path and fills live_. Those that follow skip the lookups by id.
    if (!isLiveTrace(model)) {
        addTracePath(model);
        rememberLiveTrace(model);
    } else if (coloredTraceUnderlayView_) {
        coloredTraceUnderlayView_->setHidden(!isColored(*model));  // as adding it again does
    }
    // Counted before locationAdded, which may append markers. With 5 before and 6 after, the loop
    // at the end adds index 5 alone.
    const std::size_t markers = model->annotations().size();
    model->locationAdded();
    if (MapKitTrace* trace = live_.trace) {
        const ui::MapRect redraw =
            trace->addCoordinate({static_cast<double>(location->latitude()), static_cast<double>(location->longitude())});
        // A rectangle whose origin is not finite describes no stretch, and nothing is redrawn for
        // it.
        if (std::isfinite(redraw.origin.x) && std::isfinite(redraw.origin.y)) {
            // Only the stretch between the previous and the new point, outset by the line.
            const float zoomScale = static_cast<float>(map_->bounds().width() / map_->visibleMapRect().size.width);
            // The line's width in map points. The negative inset below grows the rectangle by it
            // on each side: with a width of 200, a stretch of 1000 by 500 becomes 1400 by 900, so
            // the line's edges and caps are redrawn too.
            const double width = ui::roadWidthAtZoomScale(zoomScale) * trace->lineWidthModifier();
            if (live_.view) live_.view->setNeedsDisplayInMapRect(ui::mapRectInset(redraw, -width, -width));
        }
    }
    // The start and end markers follow the trace's ends (the map leaves those not on it).
    for (const auto* marker : {&model->startMarker(), &model->endMarker()})  // not copied: no count kept
        if (*marker) map_->updateAnnotationPosition(*marker);
    // New markers join the map; the ones on it already stay as they are (showing all of them
    // anew would cost the main thread a moment for every marker of a long ride at each one).
    const auto& annotations = model->annotations();
    for (std::size_t i = markers; i < annotations.size(); ++i)
        if (!annotations[i]->hidden()) map_->addAnnotation(annotations[i]);
}

void KVUMapKitMapViewStrategy::rememberLiveTrace(const std::shared_ptr<KVUMapTraceModel>& model) {
    live_ = {};
    auto trace = traces_.find(model->modelId());
    if (trace == traces_.end()) return;  // none yet (no positions): looked for again next time
    auto view = traceViews_.find(model->modelId());
    // The raw pointers stay valid because traces_ and traceViews_ own the objects, and the places
    // that change those maps clear live_. The weak pointer backs up the model's address: a new
    // model could be allocated where a dead one was. The view is null until the map has asked for
    // it; mapViewViewForOverlay then clears the record so that it is picked up.
    live_ = {model, model.get(), trace->second.get(), view == traceViews_.end() ? nullptr : view->second.get()};
}

std::shared_ptr<MapKitTrace> KVUMapKitMapViewStrategy::traceForModelId(const std::string& modelId) const {
    auto it = traces_.find(modelId);
    return it == traces_.end() ? nullptr : it->second;
}

std::shared_ptr<MapKitTraceView> KVUMapKitMapViewStrategy::traceViewForModelId(const std::string& modelId) const {
    auto it = traceViews_.find(modelId);
    return it == traceViews_.end() ? nullptr : it->second;
}

// ---- annotations ----

void KVUMapKitMapViewStrategy::drawAnnotationsForModelOnPath(const std::shared_ptr<KVUMapTraceModel>& model) {
    forgetAnnotationVisibilityForModel(*model);
    // Taken off first, so that markers already on the map are not added a second time and those
    // hidden since then disappear.
    map_->removeAnnotations(asMapAnnotations(model->annotations()));
    for (const auto& annotation : model->annotations())
        if (!annotation->hidden()) map_->addAnnotation(annotation);
}

void KVUMapKitMapViewStrategy::addAnnotation(const std::shared_ptr<KVUMapAnnotation>& a) {
    // Adding creates the map if need be, whereas selecting, deselecting and removing do nothing
    // without one.
    ensureMap();
    forgetAnnotationVisibility();
    map_->addAnnotation(a);
}

void KVUMapKitMapViewStrategy::selectAnnotation(const std::shared_ptr<KVUMapAnnotation>& a) {
    if (map_) map_->selectAnnotation(a, true);
}

void KVUMapKitMapViewStrategy::deselectAnnotation(const std::shared_ptr<KVUMapAnnotation>& a) {
    if (map_) map_->deselectAnnotation(a, true);
}

void KVUMapKitMapViewStrategy::removeAnnotation(const std::shared_ptr<KVUMapAnnotation>& a) {
    forgetAnnotationVisibility();
    if (map_) map_->removeAnnotation(a);
}

void KVUMapKitMapViewStrategy::removeAllAnnotations() {
    forgetAnnotationVisibility();
    if (!map_) return;
    for (const auto& annotation : map_->annotations()) map_->removeAnnotation(annotation);
}

// A hidden annotation is off the map.
void KVUMapKitMapViewStrategy::hideAnnotation(const std::shared_ptr<KVUMapAnnotation>& a) {
    if (map_) map_->removeAnnotation(a);
}

void KVUMapKitMapViewStrategy::unhideAnnotation(const std::shared_ptr<KVUMapAnnotation>& a) { ensureMap(), map_->addAnnotation(a); }

// ---- observation ----

void KVUMapKitMapViewStrategy::observeValueForKeyPath(const std::string& keyPath, const std::shared_ptr<KVUMapTraceModel>& model) {
    if (!model || !map_) return;
    // The marker flags get the first chance at the key; a key handled there skips the highlight
    // branch. The refresh below runs for all keys.
    if (!followMarkerFlagForModel(keyPath, model) && keyPath == KVUMapTraceModel::kHighlighted) {
        if (auto trace = traceForModelId(model->modelId())) {
            applyLook(*trace, *model);
            // Added again on top, so that it is drawn anew (with the view it had).
            map_->removeOverlay(trace);
            map_->addOverlay(trace);
        }
    }
    if (auto owner = strategyOwner()) owner->updateTracesAndAnnotations();
    updateAnnotationVisiblityForModel(model);
    // The view redraws all that is visible, since a changed look affects the whole line and not
    // one stretch.
    if (auto view = traceViewForModelId(model->modelId())) view->setNeedsDisplayInMapRect(map_->visibleMapRect());
}

// ---- zooming and heading ----

void KVUMapKitMapViewStrategy::zoomToLocation(const platform::LocationRef& location) {
    if (!location || !map_) return;
    const ui::LocationCoordinate2D c{location->latitude, location->longitude};
    const ui::MapRect shown = map_->visibleMapRect();
    // A cheap upper bound that avoids the projection for most positions. A map showing 1/400 of
    // the world's height spans at most 0.9 degrees, below 1.5, and is just centred. At 1/200 the
    // bound is 1.8 and the true span decides: about 1.8 at the equator, which zooms in, but about
    // 0.9 at 60 degrees north, which does not.
    if (shown.size.height * kMaxDegreesPerMapPoint < kZoomInAboveSpan * kSpanBoundMargin) {
        // Close in already (the map that follows the rider): no latitude span can be as large.
        map_->setCenterCoordinate(c, true);
        return;
    }
    // The region's latitude span, without working out its centre and longitudes at each position.
    const double latitudeSpan =
        ui::coordinateForMapPoint(shown.origin).latitude - ui::coordinateForMapPoint({shown.maxX(), shown.maxY()}).latitude;
    // Zooms in from far out, to 0.005 degrees; a closer zoom chosen by the user is kept.
    if (latitudeSpan > kZoomInAboveSpan)
        map_->setRegion({c, {kCloseSpan, kCloseSpan}}, true);
    else
        map_->setCenterCoordinate(c, true);
}

void KVUMapKitMapViewStrategy::zoomToFitTraceAnimated(const std::shared_ptr<KVUMapTraceModel>& model, bool animated) {
    if (!model || !map_) return;
    const ui::LocationCoordinate2D center{(model->maxLat() + model->minLat()) / 2, (model->maxLon() + model->minLon()) / 2};
    // An extent of 0.1 degrees becomes 0.13. One of 0.002 would give 0.0026 and is raised to
    // 0.005, so a very short trace, or a single point, does not end in an extreme zoom.
    const ui::CoordinateSpan span{std::max(kTraceMargin * (model->maxLat() - model->minLat()), kCloseSpan),
                                  std::max(kTraceMargin * (model->maxLon() - model->minLon()), kCloseSpan)};
    map_->setRegion({center, span}, animated);
    if (auto owner = strategyOwner()) owner->updateTracesAndAnnotations();
    updateAnnotationVisiblityForModel(model);
    map_->setNeedsDisplay();
}

void KVUMapKitMapViewStrategy::zoomToRegion(const KVUMapRegion& region) {
    if (!map_) return;
    const ui::LocationCoordinate2D center{(region.northEast.latitude + region.southWest.latitude) / 2,
                                          (region.northEast.longitude + region.southWest.longitude) / 2};
    // The absolute value keeps the span positive even if the corners come swapped. Corners at 48.2
    // and 48.0 give the centre 48.1 and a span of 0.2, without the margin that
    // zoomToFitTraceAnimated adds.
    const ui::CoordinateSpan span{std::abs(region.northEast.latitude - region.southWest.latitude),
                                  std::abs(region.northEast.longitude - region.southWest.longitude)};
    map_->setRegion({center, span}, false);
}

void KVUMapKitMapViewStrategy::updateHeading(float degrees) {
    if (!map_) return;
    // The transforms set between begin and commit run as one animation, so map and markers turn
    // together. They are absolute, not added up: the same heading twice changes nothing.
    ui::Animation::beginAnimations("mapHeadingTransformation");
    ui::Animation::setAnimationDuration(kHeadingAnimation);
    // The map turns against the heading: 90 degrees gives minus pi/2, and the markers get plus
    // pi/2, which cancels it.
    map_->setTransform(ui::AffineTransform::rotation(static_cast<float>(degrees / -180.0 * std::numbers::pi)));
    // The markers turn back by as much, so that they stay upright; the user's position turns
    // with the map (its heading cone then points up).
    const auto upright = ui::AffineTransform::rotation(static_cast<float>(degrees * std::numbers::pi / 180.0));
    for (const auto& annotation : map_->annotations()) {
        if (std::dynamic_pointer_cast<ui::MapUserLocation>(annotation)) continue;
        // An annotation may have no view at the moment, hence the check.
        if (auto view = map_->viewForAnnotation(annotation)) view->setTransform(upright);
    }
    ui::Animation::commitAnimations();
}

void KVUMapKitMapViewStrategy::resetHeading() {
    if (!map_) return;
    map_->setTransform(ui::AffineTransform::identity());
    for (const auto& annotation : map_->annotations()) {
        // updateHeading leaves this one's transform alone, so there is nothing to take back.
        if (std::dynamic_pointer_cast<ui::MapUserLocation>(annotation)) continue;
        if (auto view = map_->viewForAnnotation(annotation)) view->setTransform(ui::AffineTransform::identity());
    }
}

// ---- hand-over ----

void KVUMapKitMapViewStrategy::cleanup() { removeAllAnnotations(); }

void KVUMapKitMapViewStrategy::willChangeToNewStrategyFromOld(KVUMapViewStrategy* old) {
    if (!old) return;
    owner_ = old->strategyOwner();
    model_ = old->mapViewModel();
    legalHintPosition_ = old->legalHintPosition();
    legalHintXMargin_ = old->legalHintXMargin();
    legalHintYMargin_ = old->legalHintYMargin();
    // The order matters: setMapFrame places the legal mark from the position and margins copied
    // above, and the region has to be fitted to the map at its new size.
    setMapFrame(old->mapFrame());
    zoomToRegion(old->visibleRegion());
    zoomScale_ = old->zoomScale();
}

void KVUMapKitMapViewStrategy::didChangeToNewStrategy() {
    updateLegalHintPosition();
    zoomToRegion(visibleRegion());
    if (map_) map_->setNeedsDisplay();
}

void KVUMapKitMapViewStrategy::removeMapContent() {
    if (auto model = mapViewModel()) {
        for (const auto& trace : model->traces()) removeTracePath(trace);
        if (model->sessionTrace()) removeTracePath(model->sessionTrace());
    }
    // removeTracePath takes off just the markers of its own model; this clears the annotations
    // that belong to no trace, and is all that happens once the view model is gone.
    cleanup();
}

// ---- the legal mark ----

void KVUMapKitMapViewStrategy::positionLegalHintAtXMarginYMargin(int corner, int xMargin, int yMargin) {
    // The single setters in the header merely store their value; this call also moves the mark.
    legalHintPosition_ = corner;
    legalHintXMargin_ = xMargin;
    legalHintYMargin_ = yMargin;
    updateLegalHintPosition();
}

void KVUMapKitMapViewStrategy::updateLegalHintPosition() {
    if (!map_) return;
    const auto mark = attributionView(*map_);
    if (!mark) return;
    placeLegalMark(*mark, mapFrame_.size, legalHintPosition_, legalHintXMargin_, legalHintYMargin_, ui::MapView::kLegalMarkLeft,
                   ui::MapView::kLegalMarkBottom);
    map_->setNeedsLayout();  // the note keeps beside the mark
}

// ---- region changes ----

bool KVUMapKitMapViewStrategy::regionReportPending() const {
    // The id alone is not enough: cancelling a report leaves it non-zero, so the loop is asked
    // whether the timer is still waiting.
    return pendingRegionReport_ != 0 && platform::MainLoop::main().isScheduled(pendingRegionReport_);
}

void KVUMapKitMapViewStrategy::mapViewRegionWillChangeAnimated(ui::MapView&, bool) {
    if (!mapViewDelegateEnabled_) {
        // Marks this change as one not to report. The flag holds until the next change begins with
        // reports enabled, so enabling them midway does not let the end of this one through.
        regionChangeByZoomAnimation_ = true;
        return;
    }
    regionChangeByZoomAnimation_ = false;
    // A new change puts off the report still waiting. Changes ending at 0, 0.2 and 0.4 s tell the
    // delegate three times that one begins, and once, at 0.9 s, that the region changed.
    platform::MainLoop::main().cancel(pendingRegionReport_);
    const auto owner = strategyOwner();
    if (auto delegate = owner ? owner->delegate() : nullptr) delegate->mapViewRegionWillChange(*owner);
}

void KVUMapKitMapViewStrategy::mapViewRegionDidChangeAnimated(ui::MapView&, bool) {
    const auto owner = strategyOwner();
    // Traces and marker visibility depend on the region, so they are brought up to date even when
    // the change is not reported.
    if (owner) owner->updateTracesAndAnnotations();
    if (auto model = mapViewModel()) {
        if (model->sessionTrace()) updateAnnotationVisiblityForModel(model->sessionTrace());
        for (const auto& trace : model->traces()) updateAnnotationVisiblityForModel(trace);
    }
    if (!mapViewDelegateEnabled_ || regionChangeByZoomAnimation_) return;
    auto& loop = platform::MainLoop::main();
    loop.cancel(pendingRegionReport_);
    // Scheduled under `this`, which lets the destructor cancel it before the captured pointer
    // dangles.
    pendingRegionReport_ = loop.callAfter(kRegionReportDelay, this, [this] { informDelegateOfRegionChange(); });
}

void KVUMapKitMapViewStrategy::informDelegateOfRegionChange() {
    // Cleared before the delegate runs: if it moves the map, a new report may be scheduled, and
    // clearing afterwards would lose that id. The region is read now, not when the timer was set.
    pendingRegionReport_ = 0;
    const auto owner = strategyOwner();
    if (auto delegate = owner ? owner->delegate() : nullptr) delegate->mapViewRegionDidChange(*owner, visibleRegion());
}

// ---- views ----

std::shared_ptr<ui::MapOverlayView> KVUMapKitMapViewStrategy::mapViewViewForOverlay(ui::MapView&,
                                                                                   const std::shared_ptr<ui::MapOverlay>& overlay) {
    auto trace = std::dynamic_pointer_cast<MapKitTrace>(overlay);
    if (!trace) return nullptr;
    // A trace taken off and put back for a highlight change keeps its view this way.
    if (auto known = traceViewForModelId(trace->traceModelId())) return known;
    std::shared_ptr<MapKitTraceView> view;
    // The coloured kind is tested first, because it is a MapKitTrace as well and would otherwise
    // get the plain view.
    if (auto colored = std::dynamic_pointer_cast<MapKitColoredTrace>(trace))
        view = std::make_shared<MapKitColoredTraceView>(colored);
    else
        view = std::make_shared<MapKitTraceView>(trace);
    traceViews_[trace->traceModelId()] = view;
    live_ = {};
    return view;
}

ui::View::Ptr KVUMapKitMapViewStrategy::mapViewViewForAnnotation(ui::MapView&, const std::shared_ptr<ui::MapAnnotation>& annotation) {
    auto ours = std::dynamic_pointer_cast<KVUMapAnnotation>(annotation);
    const auto owner = strategyOwner();
    auto delegate = owner ? owner->delegate() : nullptr;
    // Annotations of other kinds, such as the user's position, get null, as do all of them while
    // there is no delegate.
    if (!ours || !delegate) return nullptr;
    return delegate->mapViewViewForAnnotation(*owner, ours);
}

void KVUMapKitMapViewStrategy::mapViewDidSelectAnnotationView(ui::MapView& map, const ui::View::Ptr& view) {
    if (!view) return;
    // Raises the view among its siblings so that overlapping markers do not cover it. This applies
    // to any annotation, while the delegate hears only of the app's own.
    if (auto* parent = view->superview()) parent->bringSubviewToFront(view.get());
    auto ours = std::dynamic_pointer_cast<KVUMapAnnotation>(map.annotationForView(view.get()));
    const auto owner = strategyOwner();
    if (auto delegate = owner ? owner->delegate() : nullptr; delegate && ours) delegate->didSelectAnnotation(ours);
}

void KVUMapKitMapViewStrategy::mapViewDidDeselectAnnotationView(ui::MapView& map, const ui::View::Ptr& view) {
    auto ours = std::dynamic_pointer_cast<KVUMapAnnotation>(map.annotationForView(view.get()));
    const auto owner = strategyOwner();
    if (auto delegate = owner ? owner->delegate() : nullptr; delegate && ours) delegate->didDeselectAnnotation(ours);
}
