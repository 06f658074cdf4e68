#include "app/routes/search/KVURoutesSearchMapViewController.h"

#include "app/map/KVUMapAnnotation.h"
#include "app/map/KVUMapTraceModel.h"
#include "app/map/KVUMapView.h"
#include "app/routes/KVURoutesSettingsProtocol.h"
#include "framework/modules/KVFRouteModule.h"
#include "framework/records/KVFGoogleMapsPolylineEncoder.h"
#include "framework/records/KVLocation.h"
#include "ui/Color.h"

namespace {

const ui::Color kPlainTraceColor{0.36f, 0.38f, 0.40f, 0.9f};
const ui::Color kHighlightedTraceColor{0.0f, 0.486f, 0.827f, 1.0f};

}  // namespace

KVURoutesSearchMapViewController::KVURoutesSearchMapViewController() = default;

KVURoutesSearchMapViewController::~KVURoutesSearchMapViewController() {
    if (mapView_) mapView_->setDelegate({});
}

std::shared_ptr<KVURoutesSearchMapViewController> KVURoutesSearchMapViewController::self() {
    return std::static_pointer_cast<KVURoutesSearchMapViewController>(shared_from_this());
}

void KVURoutesSearchMapViewController::loadView() { setView(std::make_shared<ui::View>(ui::Rect{0, 0, 320, 372})); }

void KVURoutesSearchMapViewController::viewDidLoad() {
    if (mapView_) {
        mapView_->zoomToFitAnimated(true);
        return;
    }
    mapView_ = std::make_shared<KVUMapView>(view()->bounds());
    mapView_->setDelegate(std::static_pointer_cast<KVUMapViewDelegate>(self()));
    mapView_->setUpdateTraceWithNewLocations(false);
    mapView_->setShowUserLocation(false);
    auto settings = routesSettings_.lock();
    mapView_->setUseMetricUnits(settings ? settings->isMetric() : true);
    mapView_->changeMapSourceType(KVUMapView::kMapSourceStandard);
    mapView_->setMapZoomState(KVUMapView::kZoomStateFree);
    view()->insertSubview(mapView_, 0);
}

void KVURoutesSearchMapViewController::setFrame(const ui::Rect& frame) {
    view()->setFrame(frame);
    if (mapView_) mapView_->setFrame(ui::Rect{0, 0, frame.size.width, frame.size.height});
}

void KVURoutesSearchMapViewController::cleanup() {
    if (!mapView_) return;
    mapView_->cleanupStrategyCache();
    mapView_->resetMap();
    mapView_->setDelegate({});
    mapView_->removeFromSuperview();
    mapView_.reset();
}

void KVURoutesSearchMapViewController::resetMap() {
    if (mapView_) mapView_->resetMap();
}

KVURoutesSearchMapViewController::RouteRef KVURoutesSearchMapViewController::routeForTrace(const KVUMapTraceModel& trace) const {
    auto it = routesForTraces_.find(trace.modelId());
    return it == routesForTraces_.end() ? nullptr : it->second;
}

// ---- results

void KVURoutesSearchMapViewController::searchDidUpdateData() {
    routes_ = getCurrentRoutesList_ ? getCurrentRoutesList_(kMaxRoutesShown) : std::vector<RouteRef>{};
    // An empty answer leaves the map as it was, until the search clears its data.
    if (!routes_.empty()) {
        resetMap();
        createTraces();
    }
    if (!routeSearchInitiatedByMapRegionChange_ && getLastUsedSearchRegion_ && mapView_)
        mapView_->zoomToRegion(getLastUsedSearchRegion_());
    routeSearchInitiatedByMapRegionChange_ = false;
}

void KVURoutesSearchMapViewController::searchClearData() {
    routes_ = getCurrentRoutesList_ ? getCurrentRoutesList_(kMaxRoutesShown) : std::vector<RouteRef>{};
    resetMap();
    createTraces();
}

void KVURoutesSearchMapViewController::createTraces() {
    ++drawing_;
    // A pin kept across a map move stays selected and is not drawn twice.
    RouteRef kept;
    auto keptTrace = selectedAnnotation_ ? selectedAnnotation_->content() : nullptr;
    if (selectedAnnotation_ && routeSearchInitiatedByMapRegionChange_ && keptTrace) {
        if (mapView_) mapView_->addTrace(keptTrace);
        kept = routeForTrace(*keptTrace);
    } else {
        selectedAnnotation_.reset();
    }
    for (std::size_t i = 0; i < routes_.size(); ++i) {
        const RouteRef& route = routes_[i];
        if (!route || (kept && route->globalRouteId() == kept->globalRouteId())) continue;
        auto trace = std::make_shared<KVUMapTraceModel>();
        routesForTraces_[trace->modelId()] = route;
        if (!route->encodedTrace().empty()) {
            if (auto points = KVFGoogleMapsPolylineEncoder::decodePolylineOfGoogleMaps(route->encodedTrace()))
                setupAndAddTraceModel(trace, *points, i);
            continue;
        }
        auto module = KVFRouteModule::sharedKVFRouteModule();
        if (!module) continue;
        std::weak_ptr<KVURoutesSearchMapViewController> weak = self();
        const std::uint64_t drawing = drawing_;
        module->loadGPSTraceForRouteCompletionBlockErrorBlock(
            route,
            [weak, trace, i, drawing](const KVFRouteModule::RoutePoints& points) {
                auto s = weak.lock();
                if (s && s->drawing_ == drawing) s->setupAndAddTraceModel(trace, points, i);
            },
            [](const KVFRouteError&) {});  // a route whose trace fails is left out
    }
    if (kept && mapView_) mapView_->selectAnnotation(selectedAnnotation_);
}

void KVURoutesSearchMapViewController::setupAndAddTraceModel(const std::shared_ptr<KVUMapTraceModel>& trace,
                                                             const std::vector<std::shared_ptr<KVLocation>>& points,
                                                             std::size_t index) {
    // No point, no place for the pin: such a route is not drawn.
    if (points.empty() || !mapView_) return;
    trace->setShowStartMarker(true);
    trace->setShowEndMarker(true);
    trace->setSimpleTraceColor(kPlainTraceColor);
    trace->setHighlightedTraceColor(kHighlightedTraceColor);
    trace->setLineWidthModifier(kTraceLineWidthFactor);
    auto settings = routesSettings_.lock();
    trace->setUseMetricUnits(settings ? settings->isMetric() : true);
    trace->setLocationArray(std::make_shared<const KVULocationList>(points));
    auto pin = std::make_shared<KVUMapAnnotation>(
        KVUMapAnnotation::kTypeRouteStart,
        KVUMapCoordinate{points.front()->latitude(), points.front()->longitude()});
    pin->setTitle(indicatorForRouteAtIndex_ ? indicatorForRouteAtIndex_(index) : std::string());
    pin->setContent(trace);
    trace->addAnnotation(pin);
    mapView_->addTrace(trace);
}

// ---- the user and the map

void KVURoutesSearchMapViewController::mapViewRegionWillChange(KVUMapView&) {
    if (auto module = KVFRouteModule::sharedKVFRouteModule()) module->cancelSearchRequests();
}

void KVURoutesSearchMapViewController::mapViewRegionDidChange(KVUMapView&, const KVUMapRegion& region) {
    routeSearchInitiatedByMapRegionChange_ = true;
    if (mapRegionChanged_) mapRegionChanged_(region);
}

void KVURoutesSearchMapViewController::didSelectAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation) {
    if (!annotation || annotation->type() != KVUMapAnnotation::kTypeRouteStart) return;
    auto trace = annotation->content();
    if (!trace || trace->highlighted()) return;
    selectedAnnotation_ = annotation;
    trace->setHighlighted(true);
}

void KVURoutesSearchMapViewController::didDeselectAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation) {
    if (!annotation || annotation->type() != KVUMapAnnotation::kTypeRouteStart) return;
    auto trace = annotation->content();
    if (!trace || !trace->highlighted()) return;
    if (!routeSearchInitiatedByMapRegionChange_) selectedAnnotation_.reset();
    trace->setHighlighted(false);
}

void KVURoutesSearchMapViewController::handleSingleTap() {
    auto trace = selectedAnnotation_ ? selectedAnnotation_->content() : nullptr;
    if (!trace || !routeSelectionHandler_) return;
    if (auto route = routeForTrace(*trace)) routeSelectionHandler_(route);
}
