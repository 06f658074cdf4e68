/*
 * Drives a tile map for the owner of a map view: it switches between online and offline tiles,
 * turns trace models into overlay paths and markers, and passes the user's moves to the owner's
 * delegate. The tile map is made on the first call of mapView(), and many methods do nothing until
 * it exists. Paths are kept by model id in tracePaths_, which decides whether a trace counts as
 * drawn. A finished gesture or double-tap zoom ends in updateMapAfterZoomForceTracePathUpdate,
 * which refreshes the map and schedules a delayed report. On a change of engine,
 * willChangeToNewStrategyFromOld copies the state and didChangeToNewStrategy then applies it.
 */
#include "app/map/tilemap/KVUTileMapViewStrategy.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/map/KVUMapAnnotation.h"
#include "app/map/KVUMapTileSources.h"
#include "app/map/KVUMapTraceModel.h"
#include "app/map/KVUMapView.h"
#include "app/map/KVUMapViewModel.h"
#include "app/map/offline/KVMapDownloader.h"
#include "app/map/offline/KVTileDatabaseSource.h"
#include "framework/common/KVHelper.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/records/KVLocation.h"
#include "platform/ApplicationEvents.h"
#include "platform/Files.h"
#include "platform/location/LocationManager.h"
#include "ui/Application.h"

namespace {

const char* const kOfflineAlertTitle = "Offline Maps Not Downloaded";
const char* const kOfflineAlertMessage =
    "You have to download an area for offline use first. You can do this on the offline maps tab.";
const char* const kOfflineAlertButton = "OK";

ui::LocationCoordinate2D tileCoordinateOf(const KVLocation& location) {
    return {static_cast<double>(location.latitude()), static_cast<double>(location.longitude())};
}

// The flag alone is not enough: a model can ask for colours while it has no array, and its path
// then stays in the plain line colour.
bool showsColors(const KVUMapTraceModel& model) { return model.showColoredTrace() && model.coloredTraceColorArray() != nullptr; }

}  // namespace

// ---- the class ----

KVUMapViewStrategyClass KVUTileMapViewStrategy::strategyClass() {
    KVUMapViewStrategyClass cls;
    cls.name = kClassName;
    cls.supportsMapSourceType = &KVUTileMapViewStrategy::supportsMapSourceType;
    cls.initWithMapSourceTypeAndFrame = [](int sourceType, const ui::Rect& frame) -> std::shared_ptr<KVUMapViewStrategy> {
        return initWithMapSourceTypeAndFrame(sourceType, frame);
    };
    return cls;
}

bool KVUTileMapViewStrategy::supportsMapSourceType(int s) {
    return s == KVUMapView::kMapSourceCycleMap || s == KVUMapView::kMapSourceStreetMap || s == KVUMapView::kMapSourceOffline;
}

// The frame must be set before mapView(), which builds the map from it. An unsupported type falls
// back to the street map, and the engine is returned even when the source could not be set, as
// with an offline file that is missing.
std::shared_ptr<KVUTileMapViewStrategy> KVUTileMapViewStrategy::initWithMapSourceTypeAndFrame(int sourceType, const ui::Rect& frame) {
    auto engine = std::make_shared<KVUTileMapViewStrategy>();
    engine->setMapFrame(frame);
    engine->mapView();
    engine->changeMapSourceType(supportsMapSourceType(sourceType) ? sourceType : KVUMapView::kMapSourceStreetMap);
    engine->setMapViewDelegateEnabled(true);
    return engine;
}

// Every type but the cycle map gets the street map here. The offline type never comes this way,
// since changeMapSourceType handles it apart.
platform::TileSource KVUTileMapViewStrategy::onlineTileSource(int sourceType) {
    const char* name = sourceType == KVUMapView::kMapSourceCycleMap ? "CycleMap" : "StreetMap";
    return KVUMapTileSources::configuredSource(name, static_cast<int>(kOnlineMinZoom), static_cast<int>(kOnlineMaxZoom));
}

std::string KVUTileMapViewStrategy::offlineMapDBFile() {
    const std::string path = KVMapDownloader::databaseFile();
    return platform::files::exists(path) ? path : std::string();
}

KVUTileMapViewStrategy::~KVUTileMapViewStrategy() {
    // The scheduled report and the observers capture this, and callers may still hold the map
    // after the engine is gone, so each tie is cut before the members are destroyed.
    platform::MainLoop::main().cancelAll(this);
    stopAllKVOObservations();
    observers_.clear();
    if (tileMap_) tileMap_->setDelegate(nullptr);
    if (alert_) alert_->setDelegate({});
}

// ---- the map ----

ui::View::Ptr KVUTileMapViewStrategy::mapView() {
    if (tileMap_) return tileMap_;
    // tileMap_ has to be set before the annotations are added below: addAnnotation calls mapView()
    // again and relies on getting this map back at once.
    tileMap_ = std::make_shared<ui::TileMapView>(mapFrame_);
    tileMap_->setCenter({mapFrame_.width() / 2, mapFrame_.height() / 2});
    tileMap_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    const auto owner = strategyOwner();
    // The owner may not be known yet, as when the factory builds the map. The user's position then
    // starts hidden.
    tileMap_->setShowsUserLocation(owner ? owner->showUserLocation() : false);
    if (auto model = mapViewModel())
        for (const auto& annotation : model->annotations()) addAnnotation(annotation);
    if (auto last = platform::LocationManager::lastKnownLocation()) {
        tileMap_->setZoom(kInitialZoom);
        tileMap_->moveToCoordinate({last->latitude, last->longitude});
    }
    updateVisibleRegion();
    // Attached only after the first zoom and move, so that this setup does not come back to the
    // engine as a region change.
    tileMap_->setDelegate(this);
    registerNotifications();
    return tileMap_;
}

void KVUTileMapViewStrategy::registerNotifications() {
    if (!KVHelper::isBackgroundSupported()) return;
    auto& center = platform::NotificationCenter::defaultCenter();
    center.observe(observers_, platform::kApplicationWillEnterForeground, nullptr,
                   [this](const platform::Notification&) { applicationWillEnterForeground(); });
    center.observe(observers_, platform::kApplicationDidEnterBackground, nullptr,
                   [this](const platform::Notification&) { applicationDidEnterBackground(); });
}

// Counterpart of applicationDidEnterBackground, which hides the position whatever the owner wants.
// The owner's flag is asked afresh here, so a choice made in the meantime holds.
void KVUTileMapViewStrategy::applicationWillEnterForeground() {
    const auto owner = strategyOwner();
    if (tileMap_ && owner && owner->showUserLocation()) tileMap_->setShowsUserLocation(true);
}

void KVUTileMapViewStrategy::applicationDidEnterBackground() {
    if (tileMap_) tileMap_->setShowsUserLocation(false);
}

// Answers true when the type is already current or has been switched to, false for an unsupported
// type or an offline map that cannot be opened. After a failed offline switch the earlier source,
// zoom limits and current type remain, so the map goes on as before, with only its cached images
// dropped.
bool KVUTileMapViewStrategy::changeMapSourceType(int sourceType) {
    if (sourceType == currentMapSourceType_) return true;
    if (!supportsMapSourceType(sourceType)) return false;
    mapView();
    tileMap_->removeAllCachedImages();
    if (sourceType == KVUMapView::kMapSourceOffline) {
        // A file that holds no offline map (kept aside by the next download) counts as none.
        const std::string file = offlineMapDBFile();
        auto source = file.empty() ? nullptr : KVTileDatabaseSource::sourceWithPath(file);
        if (!source) {
            showOfflineAlert();
            return false;
        }
        databaseSource_ = source;
        // The limits go in before the zoom, which is set to the lowest level of the range: for a
        // database with the default range 12 to 15 the map opens at 12, the widest view its
        // preferences name.
        tileMap_->setMinZoom(source->minZoom());
        tileMap_->setMaxZoom(source->maxZoom());
        tileMap_->setZoom(source->minZoom());
        tileMap_->setTileSource(source->tileSource());
    } else {
        tileMap_->setTileSource(onlineTileSource(sourceType));
        tileMap_->setMinZoom(kOnlineMinZoom);
        tileMap_->setMaxZoom(kOnlineMaxZoom);
        databaseSource_.reset();
    }
    // Recorded only once the source is in place. Setting it earlier would make a retry after a
    // failed switch return true at the top without doing anything.
    currentMapSourceType_ = sourceType;
    updateLegalHintPosition();  // the new source's attribution
    // Cleared a second time now that the new source is set, so that nothing cached since the first
    // clearing stays.
    tileMap_->removeAllCachedImages();
    const auto owner = strategyOwner();
    tileMap_->setShowsUserLocation(owner ? owner->showUserLocation() : false);
    tileMap_->setNeedsLayout();
    tileMap_->setNeedsDisplay();
    return true;
}

void KVUTileMapViewStrategy::showOfflineAlert() {
    // Repeated attempts to choose the offline map raise a single alert, until its dismissal clears
    // the flag.
    if (dialogVisible_) return;
    alert_ = ui::AlertView::make(KVLocalizedString(kOfflineAlertTitle, kOfflineAlertTitle),
                                 KVLocalizedString(kOfflineAlertMessage, kOfflineAlertMessage), weak_from_this(),
                                 KVLocalizedString(kOfflineAlertButton, kOfflineAlertButton));
    dialogVisible_ = true;
    alert_->show();
}

void KVUTileMapViewStrategy::alertViewDidDismissWithButtonIndex(ui::AlertView&, int) {
    dialogVisible_ = false;
    alert_.reset();
}

float KVUTileMapViewStrategy::metersPerPixel() { return tileMap_ ? static_cast<float>(tileMap_->metersPerPixel()) : 0.0f; }

void KVUTileMapViewStrategy::showUserLocation(bool show) {
    if (tileMap_) tileMap_->setShowsUserLocation(show);
}

// May be called before the map exists: the frame is then only stored, and mapView() uses it later.
void KVUTileMapViewStrategy::setMapFrame(const ui::Rect& frame) {
    mapFrame_ = frame;
    if (!tileMap_) return;
    tileMap_->setFrame(frame);
    // The centre is rounded down to whole points: a frame at x 0 that is 375 wide is centred at
    // 187, not 187.5.
    tileMap_->setCenter({std::floor(frame.x() + frame.width() / 2), std::floor(frame.y() + frame.height() / 2)});
    tileMap_->correctPositionOfAllSublayers();
    updateLegalHintPosition();
}

// The flag does more than attach the delegate: updateMapAfterZoomForceTracePathUpdate checks it
// too, so no region report is scheduled while it is off, even when a running zoom animation
// finishes.
void KVUTileMapViewStrategy::setMapViewDelegateEnabled(bool on) {
    mapViewDelegateEnabled_ = on;
    if (tileMap_) tileMap_->setDelegate(on ? this : nullptr);
}

// ---- traces ----

std::shared_ptr<KVUTileMapPath> KVUTileMapViewStrategy::tracePathForModelId(const std::string& modelId) const {
    auto it = tracePaths_.find(modelId);
    return it == tracePaths_.end() ? nullptr : it->second;
}

void KVUTileMapViewStrategy::addTracePath(const std::shared_ptr<KVUMapTraceModel>& model) { addPath(model, kOnTop, true); }

void KVUTileMapViewStrategy::addTracePathAtIndex(const std::shared_ptr<KVUMapTraceModel>& model, unsigned index) {
    addPath(model, index, false);
}

// A model whose id already has a path is left untouched, so callers may ask again for the same
// trace without doubling it. To build the path anew, remove it first.
void KVUTileMapViewStrategy::addPath(const std::shared_ptr<KVUMapTraceModel>& model, unsigned index, bool withUnderlay) {
    if (!model || tracePaths_.count(model->modelId())) return;
    mapView();
    auto path = std::make_shared<KVUTileMapPath>();
    path->setLineColor(model->highlighted() ? model->highlightedTraceColor() : model->simpleTraceColor());
    // Each path keeps its own trace's colours.
    if (showsColors(*model)) path->setColors(model->coloredTraceColorArray());
    if (withUnderlay) {
        // One underlay serves all traces. It is added before the path, so that it precedes the
        // path in the overlay order, and later calls reuse it.
        if (!coloredTraceUnderlay_) {
            coloredTraceUnderlay_ = std::make_shared<ui::TileMapFillOverlay>(underlayColor());
            tileMap_->addOverlay(coloredTraceUnderlay_);
        }
        // Visibility follows the model being added here, while later updates take it from the
        // session trace.
        coloredTraceUnderlay_->setHidden(!model->showColoredTrace());
    }
    // The path draws 0.9 of this width, and a coloured trace's band is 1.8 times the drawn line: a
    // width of 10 gives a line of 9 and a band of 16.2.
    path->setLineWidth(model->lineWidthModifier() * kLineWidth);
    if (index == kOnTop)
        tileMap_->addOverlay(path);
    else
        tileMap_->insertOverlayAtIndex(path, index);
    startKVOObservationForModel(model);
    // The path must be registered before the next call, which finds it by the model's id and would
    // otherwise return without drawing.
    tracePaths_[model->modelId()] = path;
    drawTracePathForModel(model);
}

// Appends every location of the model, so it fits only a path that is still empty. A second call
// for the same path would lay the whole trace over itself again.
void KVUTileMapViewStrategy::drawTracePathForModel(const std::shared_ptr<KVUMapTraceModel>& model) {
    auto path = tracePathForModelId(model->modelId());
    if (!path) return;
    if (const auto& locations = model->locationArray())
        for (const auto& location : *locations) path->addLineToCoordinate(tileCoordinateOf(*location));
    // The path draws only projected points, so positions just added stay invisible until this
    // call.
    path->recalculateGeometry();
    tileMap_->correctPositionOfAllSublayers();
    drawAnnotationsForModelOnPath(model);
}

// Takes all the model's markers off the map and puts them back, so that each one is added with the
// view the delegate gives it. The cost grows with the number of markers, which is why
// updateTracePathForModelWithLocation does not use it for each new location.
void KVUTileMapViewStrategy::drawAnnotationsForModelOnPath(const std::shared_ptr<KVUMapTraceModel>& model) {
    forgetAnnotationVisibilityForModel(*model);
    const auto owner = strategyOwner();
    const auto delegate = owner ? owner->delegate() : nullptr;
    for (const auto& annotation : model->annotations()) tileMap_->removeMarker(annotation);
    for (const auto& annotation : model->annotations()) {
        // The owner dresses the annotation (its view) when it answers.
        if (delegate) delegate->mapViewViewForAnnotation(*owner, annotation);
        // Comes after the delegate's answer, because it hands the annotation's view to the map,
        // and before hiding, because the marker has to be on the map by then.
        addAnnotation(annotation);
        if (annotation->hidden()) hideAnnotation(annotation);
    }
}

void KVUTileMapViewStrategy::removeTracePath(const std::shared_ptr<KVUMapTraceModel>& model) {
    if (!model) return;
    if (auto path = tracePathForModelId(model->modelId())) {
        // Hidden rather than removed, since the other traces share it. Only removeMapContent takes
        // it off the map.
        if (model->showColoredTrace() && coloredTraceUnderlay_) coloredTraceUnderlay_->setHidden(true);
        tileMap_->removeOverlay(path);
        forgetAnnotationVisibilityForModel(*model);
        for (const auto& annotation : model->annotations()) tileMap_->removeMarker(annotation);
        tracePaths_.erase(model->modelId());
    }
    stopKVOObservationForModel(model);
}

// Goes by the traces the view model holds now, so it must run before they are taken out of that
// model. A path whose trace is no longer listed stays on the map.
void KVUTileMapViewStrategy::removeAllTracePaths() {
    const auto model = mapViewModel();
    if (!model) return;
    for (const auto& trace : model->traces()) removeTracePath(trace);
    if (model->sessionTrace()) removeTracePath(model->sessionTrace());
}

// Refreshes the colours of an existing path but adds no positions; those arrive through
// updateTracePathForModelWithLocation. A model without a path is skipped.
void KVUTileMapViewStrategy::updateTracePathForModel(const std::shared_ptr<KVUMapTraceModel>& model) {
    if (!model) return;
    auto path = tracePathForModelId(model->modelId());
    if (!path) return;
    // Also entered when the path still has colours that the model no longer shows. They are then
    // set to null and the trace returns to its line colour.
    if (path->colors() || model->showColoredTrace()) {
        // Its own colours, never another trace's: colour i stays with point i.
        path->setColors(showsColors(*model) ? model->coloredTraceColorArray() : nullptr);
        const auto session = mapViewModel() ? mapViewModel()->sessionTrace() : nullptr;
        if (coloredTraceUnderlay_) coloredTraceUnderlay_->setHidden(!(session && session->showColoredTrace()));
    }
    path->setLineColor(model->highlighted() ? model->highlightedTraceColor() : model->simpleTraceColor());
    path->recalculateGeometry();
    tileMap_->correctPositionOfAllSublayers();
}

void KVUTileMapViewStrategy::updateTracePaths() {
    const auto model = mapViewModel();
    if (!model) return;
    const auto& session = model->sessionTrace();
    // Set here as well, because updateTracePathForModel leaves the underlay alone when a trace has
    // no path or neither has nor wants colours.
    if (coloredTraceUnderlay_) coloredTraceUnderlay_->setHidden(!(session && session->showColoredTrace()));
    if (session) updateTracePathForModel(session);
    for (const auto& trace : model->traces()) updateTracePathForModel(trace);
}

void KVUTileMapViewStrategy::updateTracePathForModelWithLocation(const std::shared_ptr<KVUMapTraceModel>& model,
                                                                 const std::shared_ptr<KVLocation>& location) {
    if (!model || !location) return;
    // Returns at once when the trace already has a path, so only the first location pays for
    // building one.
    addTracePath(model);
    // Counted before locationAdded(), which can bring new markers. With 5 before and 6 after, only
    // index 5 is dressed and added below. This relies on new markers being appended at the end of
    // the list.
    const std::size_t markers = model->annotations().size();
    model->locationAdded();
    if (auto path = tracePathForModelId(model->modelId())) {
        path->addLineToCoordinate(tileCoordinateOf(*location));
        path->recalculateGeometry();
    }
    updateAnnotationPositionsForModel(*model);
    tileMap_->correctPositionOfAllSublayers();
    // New markers join the map; the ones on it stay (taking all of them off and on again at
    // each new one cost a long ride's main thread more with every kilometre).
    const auto& annotations = model->annotations();
    if (annotations.size() <= markers) return;
    const auto owner = strategyOwner();
    const auto delegate = owner ? owner->delegate() : nullptr;
    for (std::size_t i = markers; i < annotations.size(); ++i) {
        if (delegate) delegate->mapViewViewForAnnotation(*owner, annotations[i]);
        addAnnotation(annotations[i]);
        if (annotations[i]->hidden()) hideAnnotation(annotations[i]);
    }
}

void KVUTileMapViewStrategy::updateAnnotationPositionsForModel(const KVUMapTraceModel& model) {
    // The start and end markers follow the trace's ends.
    for (const auto& marker : {model.startMarker(), model.endMarker()})
        if (marker) tileMap_->updateMarkerPosition(marker);
}

// ---- annotations ----

void KVUTileMapViewStrategy::addAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation) {
    if (!annotation) return;
    mapView();
    forgetAnnotationVisibility();
    tileMap_->addMarker(annotation, annotation->annotationView());
    // As a drawn marker it is as large as what draws it (marker thinning reads its width).
    if (auto view = tileMap_->viewForMarker(annotation)) annotation->setBounds(ui::Rect({0, 0}, view->bounds().size));
}

void KVUTileMapViewStrategy::removeAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation) {
    forgetAnnotationVisibility();
    if (tileMap_) tileMap_->removeMarker(annotation);
}

void KVUTileMapViewStrategy::removeAllAnnotations() {
    forgetAnnotationVisibility();
    if (tileMap_) tileMap_->removeAllMarkers();
}

void KVUTileMapViewStrategy::hideAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation) {
    if (tileMap_) tileMap_->hideMarker(annotation);
}

void KVUTileMapViewStrategy::unhideAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation) {
    if (tileMap_) tileMap_->unhideMarker(annotation);
}

// ---- observation ----

void KVUTileMapViewStrategy::observeValueForKeyPath(const std::string& keyPath, const std::shared_ptr<KVUMapTraceModel>& model) {
    if (!model || !tileMap_) return;
    // The highlight is looked at only when followMarkerFlagForModel answers false. The owner's
    // refresh and the visibility update below run in both cases.
    if (!followMarkerFlagForModel(keyPath, model) && keyPath == KVUMapTraceModel::kHighlighted) {
        // The line takes its new colour at once.
        if (auto path = tracePathForModelId(model->modelId())) {
            path->setLineColor(model->highlighted() ? model->highlightedTraceColor() : model->simpleTraceColor());
            tileMap_->correctPositionOfAllSublayers();
        }
    }
    if (auto owner = strategyOwner()) owner->updateTracesAndAnnotations();
    updateAnnotationVisiblityForModel(model);
}

// ---- zooming and heading ----

void KVUTileMapViewStrategy::zoomToLocation(const platform::LocationRef& location) {
    if (!location || !tileMap_) return;
    // While the app is not active the request is dropped, not kept for later.
    if (ui::Application::shared().applicationState() != ui::Application::State::Active) return;
    const ui::LocationCoordinate2D c{location->latitude, location->longitude};
    // From far out the map zooms to a small box around the location; when it is already close it
    // only moves, which keeps the zoom the rider chose. The box reaches kCloseBoxDegrees to each
    // side, so it spans twice that in latitude and longitude.
    if (tileMap_->metersPerPixel() > kZoomInAboveMetersPerPoint)
        tileMap_->zoomWithBoundsNorthEastSouthWest({c.latitude + kCloseBoxDegrees, c.longitude + kCloseBoxDegrees},
                                                   {c.latitude - kCloseBoxDegrees, c.longitude - kCloseBoxDegrees});
    else
        tileMap_->moveToCoordinate(c);
    tileMap_->correctPositionOfAllSublayers();
    updateTracePaths();
    updateVisibleRegion();
}

void KVUTileMapViewStrategy::zoomToRegion(const KVUMapRegion& region) {
    if (!tileMap_) return;
    tileMap_->zoomWithBoundsNorthEastSouthWest(region.northEast, region.southWest);
    // Online maps get a further zoom about the middle of the view, which keeps the region centred.
    // An offline map stays at the zoom the bounds gave it.
    if (currentMapSourceType_ != KVUMapView::kMapSourceOffline) {
        const ui::Rect b = tileMap_->bounds();
        tileMap_->zoomByFactorNear(kRegionZoomFactor, {b.width() / 2, b.height() / 2}, false);
    }
    // Keeps the region asked for and not the box on the screen, which can differ from it in shape.
    // The next engine takes over visibleRegion_, so a reading from the screen could change the
    // region with each hand-over.
    visibleRegion_ = region;
}

// The largest latitude and longitude make the north-east corner of the fit, the smallest the
// south-west. The unnamed flag has no effect. Unlike zoomToRegion, this reads the visible region
// back from the screen at the end.
void KVUTileMapViewStrategy::zoomToFitTraceAnimated(const std::shared_ptr<KVUMapTraceModel>& model, bool) {
    if (!model || !tileMap_) return;
    tileMap_->zoomWithBoundsNorthEastSouthWest({model->maxLat(), model->maxLon()}, {model->minLat(), model->minLon()});
    if (currentMapSourceType_ != KVUMapView::kMapSourceOffline) {
        const ui::Rect b = tileMap_->bounds();
        tileMap_->zoomByFactorNear(1.0, {b.width() / 2, b.height() / 2}, true);
    }
    tileMap_->correctPositionOfAllSublayers();
    if (auto owner = strategyOwner()) owner->updateTracesAndAnnotations();
    updateTracePathForModel(model);
    updateAnnotationVisiblityForModel(model);
    updateVisibleRegion();
}

void KVUTileMapViewStrategy::updateHeading(float degrees) {
    // Degrees become radians with the sign turned, so the map rotates against the heading: 90
    // degrees gives about -1.57, and 180 gives about -3.14.
    if (tileMap_) tileMap_->setRotation(static_cast<float>(degrees / -180.0 * std::numbers::pi));
}

void KVUTileMapViewStrategy::resetHeading() {
    if (tileMap_) tileMap_->setRotation(0);
}

void KVUTileMapViewStrategy::updateVisibleRegion() {
    if (!tileMap_) return;
    const auto box = tileMap_->screenBoundingBox();
    visibleRegion_ = {box.northEast, box.southWest};
}

// ---- hand-over ----

void KVUTileMapViewStrategy::willChangeToNewStrategyFromOld(KVUMapViewStrategy* old) {
    if (!old) return;
    owner_ = old->strategyOwner();
    model_ = old->mapViewModel();
    setMapFrame(old->mapFrame());
    visibleRegion_ = old->visibleRegion();
    zoomScale_ = old->zoomScale();
    legalHintPosition_ = old->legalHintPosition();
    legalHintXMargin_ = old->legalHintXMargin();
    legalHintYMargin_ = old->legalHintYMargin();
    // setMapFrame above has already placed the mark, but with this engine's earlier corner and
    // margins, so it is placed again now that the old engine's values are copied.
    updateLegalHintPosition();
}

void KVUTileMapViewStrategy::didChangeToNewStrategy() {
    if (!tileMap_) return;
    tileMap_->removeAllCachedImages();
    // A region of nothing (an engine that never showed one) is no place to go.
    if (visibleRegion_ != KVUMapRegion{}) zoomToRegion(visibleRegion_);
    // The hand-over copies no paths or markers. The owner is asked to bring them up to date once
    // the region is in place, and the visibility and path updates below work on the result.
    if (auto owner = strategyOwner()) owner->updateTracesAndAnnotations();
    if (auto model = mapViewModel()) {
        if (model->sessionTrace()) updateAnnotationVisiblityForModel(model->sessionTrace());
        for (const auto& trace : model->traces()) updateAnnotationVisiblityForModel(trace);
    }
    tileMap_->setNeedsLayout();
    tileMap_->setNeedsDisplay();
    updateTracePaths();
}

void KVUTileMapViewStrategy::removeMapContent() {
    if (tileMap_) tileMap_->removeAllCachedImages();
    removeAllTracePaths();
    removeAllAnnotations();
    if (coloredTraceUnderlay_ && tileMap_) tileMap_->removeOverlay(coloredTraceUnderlay_);
    // Dropping the pointer makes the next addTracePath create a new underlay and add it ahead of
    // its path. Were it kept, that call would take the underlay to be on the map still.
    coloredTraceUnderlay_.reset();
}

void KVUTileMapViewStrategy::positionLegalHintAtXMarginYMargin(int corner, int xMargin, int yMargin) {
    legalHintPosition_ = corner;
    legalHintXMargin_ = xMargin;
    legalHintYMargin_ = yMargin;
    updateLegalHintPosition();
}

// The tile servers' attribution goes where the owner keeps a legal mark clear of its own bars
// and buttons, as on the platform map.
void KVUTileMapViewStrategy::updateLegalHintPosition() {
    if (!tileMap_) return;
    placeLegalMark(*tileMap_->attributionLabel(), mapFrame_.size, legalHintPosition_, legalHintXMargin_, legalHintYMargin_,
                   ui::TileMapView::kAttributionLeft, ui::TileMapView::kAttributionBottom);
}

// ---- the user's moves ----

bool KVUTileMapViewStrategy::regionReportPending() const {
    // A nonzero id alone proves nothing, since mapViewRegionDidChange cancels the report without
    // clearing the id. The loop is asked whether it still holds it.
    return pendingRegionReport_ != 0 && platform::MainLoop::main().isScheduled(pendingRegionReport_);
}

// Only the first change of a gesture gets past the flag, and the delegate hears of it as the start
// of a move. The flag stays up until afterMapTouch. A report still waiting from the last move is
// cancelled, so two moves in quick succession end in one report.
void KVUTileMapViewStrategy::mapViewRegionDidChange(ui::TileMapView&) {
    if (regionChangeInProgress_) return;
    regionChangeInProgress_ = true;
    platform::MainLoop::main().cancel(pendingRegionReport_);
    const auto owner = strategyOwner();
    if (auto delegate = owner ? owner->delegate() : nullptr) delegate->mapViewRegionWillChange(*owner);
}

void KVUTileMapViewStrategy::afterMapTouch(ui::TileMapView&) {
    // A touch that moved nothing, such as a plain tap, causes no update.
    if (!regionChangeInProgress_) return;
    regionChangeInProgress_ = false;
    updateMapAfterZoomForceTracePathUpdate(false);
}

// Only noted here. The paths are refreshed when the gesture ends, and a drag without zoom skips
// that work.
void KVUTileMapViewStrategy::afterMapZoomByFactorNear(ui::TileMapView&, double, ui::Point) { mapDidZoom_ = true; }

void KVUTileMapViewStrategy::doubleTapOnMapAt(ui::TileMapView& map, ui::Point point) {
    const double factor = map.nextNativeZoomFactor();
    // Zero means there is no level to zoom to, so the tap is ignored.
    if (factor == 0) return;
    // The animation may finish after the engine has been destroyed, so the callback holds it
    // weakly and then does nothing.
    std::weak_ptr<KVUTileMapViewStrategy> weak = weak_from_this();
    map.zoomByFactorNear(factor, point, true, [weak](double f, ui::Point p) {
        if (auto self = weak.lock()) self->animationFinishedWithZoomFactorNear(f, p);
    });
}

// Forces the path update, so that it does not depend on mapDidZoom_ having been set.
void KVUTileMapViewStrategy::animationFinishedWithZoomFactorNear(double, ui::Point) { updateMapAfterZoomForceTracePathUpdate(true); }

void KVUTileMapViewStrategy::tapOnMarkerOnMap(const std::shared_ptr<ui::MapAnnotation>& marker, ui::TileMapView&) {
    // A marker of another kind gives null here and is not reported.
    auto ours = std::dynamic_pointer_cast<KVUMapAnnotation>(marker);
    const auto owner = strategyOwner();
    if (auto delegate = owner ? owner->delegate() : nullptr; delegate && ours) delegate->didSelectAnnotation(ours);
}

void KVUTileMapViewStrategy::updateMapAfterZoomForceTracePathUpdate(bool force) {
    // Must come first, so that the owner's refresh and the later report find the region now on the
    // screen.
    updateVisibleRegion();
    if (auto owner = strategyOwner()) owner->updateTracesAndAnnotations();
    if (mapDidZoom_ || force) {
        updateTracePaths();
        mapDidZoom_ = false;
    }
    if (auto model = mapViewModel()) {
        if (model->sessionTrace()) updateAnnotationVisiblityForModel(model->sessionTrace());
        for (const auto& trace : model->traces()) updateAnnotationVisiblityForModel(trace);
    }
    if (!mapViewDelegateEnabled_) return;
    auto& loop = platform::MainLoop::main();
    // Each call replaces the waiting report, so a row of quick zooms gives one report,
    // kRegionReportDelay after the last.
    loop.cancel(pendingRegionReport_);
    // Scheduled under this as its owner, so the destructor's cancelAll drops it and the callback
    // cannot run on a destroyed engine.
    pendingRegionReport_ = loop.callAfter(kRegionReportDelay, this, [this] { informDelegateOfRegionChange(); });
}

void KVUTileMapViewStrategy::informDelegateOfRegionChange() {
    // Cleared before the delegate is called, so that regionReportPending() already answers false
    // inside the callback. The region passed on is the one held when the delay ends, not when the
    // report was scheduled.
    pendingRegionReport_ = 0;
    const auto owner = strategyOwner();
    if (auto delegate = owner ? owner->delegate() : nullptr) delegate->mapViewRegionDidChange(*owner, visibleRegion_);
}
