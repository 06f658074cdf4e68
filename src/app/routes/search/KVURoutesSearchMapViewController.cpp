/*
 * Draws the routes of the current search on a map and shows a bar for the one whose pin is
 * selected. A search update pulls the routes through a callback, resets the map and has
 * createTraces() make one trace model a route, drawn at once from an encoded line or later when
 * the route module delivers the points. routesForTraces_ leads from a trace back to its route for
 * selection, tap and pin drawing. A map move sets routeSearchInitiatedByMapRegionChange_, which
 * carries the selected pin over the redraw and stops the map from zooming; the next search update
 * clears it.
 */
#include "app/routes/search/KVURoutesSearchMapViewController.h"

#include <algorithm>
#include <cmath>

#include "app/map/KVUMapAnnotation.h"
#include "app/map/KVUMapTraceModel.h"
#include "app/map/KVUMapView.h"
#include "app/map/KVUMapViewStrategy.h"
#include "app/routes/KVURateView.h"
#include "app/routes/KVURoutesSettingsProtocol.h"
#include "app/routes/search/KVURoutesSearchMapAnnotationView.h"
#include "framework/common/KVSportTypesHelper.h"
#include "framework/formatter/KVDistanceFormatter.h"
#include "framework/formatter/KVElevationFormatter.h"
#include "platform/MainLoop.h"
#include "ui/Animation.h"
#include "ui/GestureRecognizer.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "framework/modules/KVFRouteModule.h"
#include "framework/records/KVFGoogleMapsPolylineEncoder.h"
#include "framework/records/KVLocation.h"
#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/map/MapMarkViews.h"
#include "ui/map/MapView.h"

namespace {

const ui::Color kPlainTraceColor{0.36f, 0.38f, 0.40f, 0.9f};
const ui::Color kHighlightedTraceColor{0.0f, 0.486f, 0.827f, 1.0f};

// A record's start that names a place: unset coordinates read as 0, 0.
bool knownPlace(const KVFRouteCoordinate& c) {
    // Only both values at zero count as unset: 0, 9.5 on the equator passes, while 0, 0, a
    // latitude of 91 or a NaN fails.
    return std::isfinite(c.latitude) && std::isfinite(c.longitude) && std::abs(c.latitude) <= 90 &&
           std::abs(c.longitude) <= 180 && !(c.latitude == 0 && c.longitude == 0);
}

}  // namespace

KVURoutesSearchMapViewController::KVURoutesSearchMapViewController() = default;

// The view tree may hold the map longer than the controller lives, so the map is told to report to
// nobody.
KVURoutesSearchMapViewController::~KVURoutesSearchMapViewController() {
    if (mapView_) mapView_->setDelegate({});
}

// Works only while a shared_ptr owns the controller, so neither the constructor nor the destructor
// may call it.
std::shared_ptr<KVURoutesSearchMapViewController> KVURoutesSearchMapViewController::self() {
    return std::static_pointer_cast<KVURoutesSearchMapViewController>(shared_from_this());
}

void KVURoutesSearchMapViewController::loadView() { setView(std::make_shared<ui::View>(ui::Rect{0, 0, 320, 372})); }

void KVURoutesSearchMapViewController::viewDidLoad() {
    // A repeated call keeps the map and its traces and only fits the zoom; building again would
    // put a second map and bar into the view.
    if (mapView_) {
        mapView_->zoomToFitAnimated(true);
        return;
    }
    mapView_ = std::make_shared<KVUMapView>(view()->bounds());
    mapView_->setDelegate(std::static_pointer_cast<KVUMapViewDelegate>(self()));
    mapView_->setUpdateTraceWithNewLocations(false);
    mapView_->setShowUserLocation(false);
    auto settings = routesSettings_.lock();
    // Metric units apply when there is no settings object; the formatters below take over the
    // map's choice.
    mapView_->setUseMetricUnits(settings ? settings->isMetric() : true);
    mapView_->changeMapSourceType(KVUMapView::kMapSourceStandard);
    mapView_->setMapZoomState(KVUMapView::kZoomStateFree);
    view()->insertSubview(mapView_, 0);
    distanceFormatter_ = std::make_shared<KVDistanceFormatter>(1, mapView_->useMetricUnits(), true);
    elevationFormatter_ = std::make_shared<KVElevationFormatter>(1, mapView_->useMetricUnits(), true);
    const ui::Rect b = view()->bounds();
    // The bar starts directly under the lower edge, out of sight: y 372 in a view 372 high. Shown,
    // it stands at 372 - 63 = 309.
    routeAnnotationView_ = std::make_shared<KVURoutesSearchMapAnnotationView>(
        ui::Rect{0, b.size.height, b.size.width, KVURoutesSearchMapAnnotationView::kHeight});
    // The controller owns the recognizer, which owns this handler, so a strong reference would
    // form a cycle.
    std::weak_ptr<KVURoutesSearchMapViewController> weak = self();
    singleFingerTap_ = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        auto s = weak.lock();
        if (s && g.state() == ui::GestureState::Ended) s->handleSingleTap();
    });
    routeAnnotationView_->addGestureRecognizer(singleFingerTap_);
    view()->addSubview(routeAnnotationView_);
    routeAnnotationViewShown_ = false;
}

void KVURoutesSearchMapViewController::setFrame(const ui::Rect& frame) {
    view()->setFrame(frame);
    if (mapView_) mapView_->setFrame(ui::Rect{0, 0, frame.size.width, frame.size.height});
    // Every layout pass comes here: the bar of a selected route stays in sight.
    const bool shown = routeAnnotationViewShown_ && selectedAnnotation_;
    // Sets the place directly, without the animation of showRouteAnnotationView(), so the bar
    // follows a resize at once.
    if (routeAnnotationView_)
        routeAnnotationView_->setFrame(ui::Rect{0, frame.size.height - (shown ? KVURoutesSearchMapAnnotationView::kHeight : 0),
                                                frame.size.width, KVURoutesSearchMapAnnotationView::kHeight});
    // In the delay after a deselection the flag can still be set with no pin selected. A layout
    // pass then puts the bar away at once, and with the flag corrected the delayed call finds
    // nothing left to do.
    routeAnnotationViewShown_ = shown;
    placeLegalHint(shown);
}

// With the bar up the legal hint moves above it: its bottom margin is the bar's 63 points plus the
// map's usual one. Otherwise the bar would cover it.
void KVURoutesSearchMapViewController::placeLegalHint(bool barShown) {
    if (!mapView_) return;
    if (barShown)
        mapView_->positionLegalHintAtXMarginYMargin(
            KVUMapViewStrategy::kLegalHintBottomLeft, static_cast<int>(ui::MapView::kLegalMarkLeft),
            static_cast<int>(KVURoutesSearchMapAnnotationView::kHeight + ui::MapView::kLegalMarkBottom));
    else
        mapView_->positionLegalHintAt(KVUMapViewStrategy::kLegalHintStandard);
}

void KVURoutesSearchMapViewController::showRouteAnnotationView(bool show) {
    // Returning when the state already fits keeps repeated calls from starting another animation.
    if (show == routeAnnotationViewShown_ || !routeAnnotationView_) return;
    // The flag holds the state aimed for and changes before the movement, so calls made meanwhile
    // compare with the target.
    routeAnnotationViewShown_ = show;
    const float height = view()->bounds().size.height;
    std::weak_ptr<KVURoutesSearchMapViewController> weak = self();
    ui::Animation::animate(kBarMoveDuration, [weak, show, height] {
        auto s = weak.lock();
        // The block looks the bar up again, so it does nothing once cleanup() has dropped it.
        if (!s || !s->routeAnnotationView_) return;
        auto f = s->routeAnnotationView_->frame();
        f.origin.y = show ? height - KVURoutesSearchMapAnnotationView::kHeight : height;
        s->routeAnnotationView_->setFrame(f);
        s->placeLegalHint(show);
    });
}

// Waits for one bar movement before hiding. When the rider goes from one pin to another, the new
// selection sets selectedAnnotation_ within that time, the check below fails and the bar stays up
// instead of dropping and rising again.
void KVURoutesSearchMapViewController::hideRouteAnnotationViewAfterDelay() {
    std::weak_ptr<KVURoutesSearchMapViewController> weak = self();
    platform::MainLoop::main().callAfter(kBarMoveDuration, [weak] {
        auto s = weak.lock();
        if (s && !s->selectedAnnotation_) s->showRouteAnnotationView(false);
    });
}

// Takes the screen apart: the map is emptied while it still exists, then loses its delegate, and
// only then is released. Later calls find null fields and return early. Clearing the shown flag
// matters because a bar built by a new viewDidLoad() starts out of sight.
void KVURoutesSearchMapViewController::cleanup() {
    if (routeAnnotationView_ && singleFingerTap_) routeAnnotationView_->removeGestureRecognizer(singleFingerTap_.get());
    singleFingerTap_.reset();
    if (mapView_) {
        mapView_->cleanupStrategyCache();
        mapView_->resetMap();
        mapView_->setDelegate({});
        mapView_->removeFromSuperview();
        mapView_.reset();
    }
    if (routeAnnotationView_) routeAnnotationView_->removeFromSuperview();
    routeAnnotationView_.reset();
    routeAnnotationViewShown_ = false;
    selectedAnnotation_.reset();
}

void KVURoutesSearchMapViewController::resetMap() {
    if (mapView_) mapView_->resetMap();
}

// Gives null for a trace that was never entered, so callers check the result.
KVURoutesSearchMapViewController::RouteRef KVURoutesSearchMapViewController::routeForTrace(const KVUMapTraceModel& trace) const {
    auto it = routesForTraces_.find(trace.modelId());
    return it == routesForTraces_.end() ? nullptr : it->second;
}

// ---- results

void KVURoutesSearchMapViewController::searchDidUpdateData() {
    // Without a callback the list is empty, which is handled like a search without results.
    routes_ = getCurrentRoutesList_ ? getCurrentRoutesList_(kMaxRoutesShown) : std::vector<RouteRef>{};
    // An empty answer leaves the map as it was, until the search clears its data.
    if (!routes_.empty()) {
        // The pin holds its trace weakly: held here, a kept selection outlives the reset.
        const auto selectedTrace = selectedAnnotation_ ? selectedAnnotation_->content() : nullptr;
        resetMap();
        createTraces(selectedTrace);
    }
    // Zooms to the searched region only when the search did not come from moving the map;
    // otherwise the map would shift away from where the rider has just put it.
    if (!routeSearchInitiatedByMapRegionChange_ && getLastUsedSearchRegion_ && mapView_)
        mapView_->zoomToRegion(getLastUsedSearchRegion_());
    // Both createTraces() and the zoom test above read the flag, so it is cleared after them. It
    // is cleared for an empty answer too, so the next search starts afresh.
    routeSearchInitiatedByMapRegionChange_ = false;
}

// Unlike an update, this redraws even when the list is empty, which is how old routes leave the
// map. The map-move flag stays as it is, so a kept pin survives this step and the update that
// follows still sees where the search came from.
void KVURoutesSearchMapViewController::searchClearData() {
    routes_ = getCurrentRoutesList_ ? getCurrentRoutesList_(kMaxRoutesShown) : std::vector<RouteRef>{};
    const auto selectedTrace = selectedAnnotation_ ? selectedAnnotation_->content() : nullptr;
    resetMap();
    createTraces(selectedTrace);
}

void KVURoutesSearchMapViewController::createTraces(const std::shared_ptr<KVUMapTraceModel>& keptTrace) {
    // Each drawing has its own number. If traces are still loading for drawing 4 when drawing 5
    // begins, their late answers carry 4 and are dropped; without this, routes of an older search
    // would appear among the new ones.
    ++drawing_;
    // A pin kept across a map move stays selected and is not drawn twice.
    RouteRef kept;
    if (selectedAnnotation_ && routeSearchInitiatedByMapRegionChange_ && keptTrace) {
        // The reset has taken the kept trace off the map, so it is added again.
        if (mapView_) mapView_->addTrace(keptTrace);
        // resetMap() clears the map but not routesForTraces_, so a trace from an earlier drawing
        // still leads to its route.
        kept = routeForTrace(*keptTrace);
    } else {
        // In every other case the selection ends here, and the bar goes with it.
        selectedAnnotation_.reset();
        showRouteAnnotationView(false);
    }
    for (std::size_t i = 0; i < routes_.size(); ++i) {
        const RouteRef& route = routes_[i];
        // Skipping leaves i as the place in routes_, so the indicators do not shift: with the kept
        // route at index 1, the others still get those for 0 and 2. The comparison is by id
        // because a new search may bring the same route as another object.
        if (!route || (kept && route->globalRouteId() == kept->globalRouteId())) continue;
        auto trace = std::make_shared<KVUMapTraceModel>();
        // Entered before the trace is drawn, since setupAndAddTraceModel() and the pin's drawing
        // look the route up by this id.
        routesForTraces_[trace->modelId()] = route;
        if (!route->encodedTrace().empty()) {
            auto points = KVFGoogleMapsPolylineEncoder::decodePolylineOfGoogleMaps(route->encodedTrace());
            // A line that cannot be decoded is passed on as an empty list and so still gets a pin
            // at the route's start.
            setupAndAddTraceModel(trace, points ? *points : KVFRouteModule::RoutePoints{}, i);
            continue;
        }
        auto module = KVFRouteModule::sharedKVFRouteModule();
        if (!module) continue;
        std::weak_ptr<KVURoutesSearchMapViewController> weak = self();
        // A copy of the number, not the field, goes into the block; the field will have moved on
        // when a newer drawing starts.
        const std::uint64_t drawing = drawing_;
        module->loadGPSTraceForRouteCompletionBlockErrorBlock(
            route,
            [weak, trace, i, drawing](const KVFRouteModule::RoutePoints& points) {
                auto s = weak.lock();
                if (s && s->drawing_ == drawing) s->setupAndAddTraceModel(trace, points, i);
            },
            [](const KVFRouteError&) {});  // a route whose trace fails is left out
    }
    // Runs after the loop, so the kept pin is selected again once the routes with an encoded line
    // are back on the map.
    if (kept && mapView_) mapView_->selectAnnotation(selectedAnnotation_);
}

// Gives a trace its looks, its points and its start pin and puts it on the map, either directly
// from createTraces() or later from a load. The map may have been released by cleanup() in
// between, hence the first check.
void KVURoutesSearchMapViewController::setupAndAddTraceModel(const std::shared_ptr<KVUMapTraceModel>& trace,
                                                             const std::vector<std::shared_ptr<KVLocation>>& points,
                                                             std::size_t index) {
    if (!mapView_) return;
    // A route whose trace has no point (the service keeps none) still gets its pin, at the start
    // its record gives, so that what the list shows can be found on the map.
    std::vector<std::shared_ptr<KVLocation>> startOnly;
    if (points.empty()) {
        auto route = routeForTrace(*trace);
        // With neither points nor a usable start there is nowhere to put a pin, so the route is
        // not drawn.
        if (!route || !knownPlace(route->startLocation())) return;
        auto start = std::make_shared<KVLocation>();
        start->setLatitude(static_cast<float>(route->startLocation().latitude));
        start->setLongitude(static_cast<float>(route->startLocation().longitude));
        startOnly.push_back(std::move(start));
    }
    // From here on the list has at least one point, which the calls to front() below depend on.
    const auto& drawn = points.empty() ? startOnly : points;
    trace->setShowStartMarker(true);
    // A lone start point is no finish, so it gets no end marker.
    trace->setShowEndMarker(!points.empty());
    trace->setSimpleTraceColor(kPlainTraceColor);
    trace->setHighlightedTraceColor(kHighlightedTraceColor);
    trace->setLineWidthModifier(kTraceLineWidthFactor);
    auto settings = routesSettings_.lock();
    trace->setUseMetricUnits(settings ? settings->isMetric() : true);
    trace->setLocationArray(std::make_shared<const KVULocationList>(drawn));
    auto pin = std::make_shared<KVUMapAnnotation>(
        KVUMapAnnotation::kTypeRouteStart,
        KVUMapCoordinate{drawn.front()->latitude(), drawn.front()->longitude()});
    pin->setTitle(indicatorForRouteAtIndex_ ? indicatorForRouteAtIndex_(index) : std::string());
    // The trace owns the pin while the pin refers back to it weakly, so they do not keep each
    // other alive. The pin joins the trace before the trace goes to the map, which thus receives
    // both together.
    pin->setContent(trace);
    trace->addAnnotation(pin);
    mapView_->addTrace(trace);
}

// ---- the user and the map

void KVURoutesSearchMapViewController::mapViewRegionWillChange(KVUMapView&) {
    // A move makes the answer to a running search outdated, as it would describe the region being
    // left.
    if (auto module = KVFRouteModule::sharedKVFRouteModule()) module->cancelSearchRequests();
}

void KVURoutesSearchMapViewController::mapViewRegionDidChange(KVUMapView&, const KVUMapRegion& region) {
    // Set before the callback, because results that arrive through it must already find the flag
    // to keep the selected pin and leave the zoom alone.
    routeSearchInitiatedByMapRegionChange_ = true;
    if (mapRegionChanged_) mapRegionChanged_(region);
}

// Reacts to route start pins only. A trace that is already highlighted returns early, so selecting
// a pin again does not fill the bar a second time.
void KVURoutesSearchMapViewController::didSelectAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation) {
    if (!annotation || annotation->type() != KVUMapAnnotation::kTypeRouteStart) return;
    auto trace = annotation->content();
    if (!trace || trace->highlighted()) return;
    selectedAnnotation_ = annotation;
    // Must come before updateLooksOfTrace(), which picks the images by this mark.
    trace->setHighlighted(true);
    auto route = routeForTrace(*trace);
    if (route && routeAnnotationView_) {
        routeAnnotationView_->nameLabel()->setText(route->name());
        routeAnnotationView_->sportTypeImageView()->setImage(
            ui::Image::named(KVSportTypesHelper::imageForSportType(route->sportType())));
        routeAnnotationView_->distanceLabel()->setText(
            distanceFormatter_ ? distanceFormatter_->stringForObjectValue(platform::Value(double(route->distance()))).value_or("") : "");
        routeAnnotationView_->elevationLabel()->setText(
            elevationFormatter_ ? elevationFormatter_->stringForObjectValue(platform::Value(double(route->elevationGain()))).value_or("") : "");
        routeAnnotationView_->ratingView()->setRate(route->communityRating());
    }
    updateLooksOfTrace(trace);
    showRouteAnnotationView(true);
}

void KVURoutesSearchMapViewController::didDeselectAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation) {
    if (!annotation || annotation->type() != KVUMapAnnotation::kTypeRouteStart) return;
    auto trace = annotation->content();
    if (!trace || !trace->highlighted()) return;
    // While a search started by a map move is under way the selection is kept, since
    // createTraces() needs it to carry the pin over the redraw.
    if (!routeSearchInitiatedByMapRegionChange_) selectedAnnotation_.reset();
    trace->setHighlighted(false);
    updateLooksOfTrace(trace);
    // A pin chosen at once keeps the bar in place with its route.
    hideRouteAnnotationViewAfterDelay();
}

// Opens the route through the owner's handler; with no pin selected, no handler or an unknown
// trace the tap has no effect.
void KVURoutesSearchMapViewController::handleSingleTap() {
    auto trace = selectedAnnotation_ ? selectedAnnotation_->content() : nullptr;
    if (!trace || !routeSelectionHandler_) return;
    if (auto route = routeForTrace(*trace)) routeSelectionHandler_(route);
}

// ---- pins and dots

void KVURoutesSearchMapViewController::willMoveToParentViewController(ui::ViewController* parent) {
    ui::ViewController::willMoveToParentViewController(parent);
    // A null parent means the controller is being removed; only then is the selection tidied up.
    if (parent || !selectedAnnotation_ || !mapView_) return;
    auto trace = selectedAnnotation_->content();
    auto route = trace ? routeForTrace(*trace) : nullptr;
    // Compared by id, since the selected route may come from an earlier search and be another
    // object than the one in the list.
    const bool listed = route && std::any_of(routes_.begin(), routes_.end(), [&](const RouteRef& r) {
                            return r && r->globalRouteId() == route->globalRouteId();
                        });
    if (listed) {
        // A listed route stays on the map and merely loses its selection.
        mapView_->deselectAnnotation(selectedAnnotation_);
        return;
    }
    // A route kept across a map move that the new results lack leaves with its selection.
    if (trace) {
        // The trace knows its own annotations, so they are taken off through it before the trace
        // itself is removed.
        for (const auto& a : trace->annotations()) mapView_->removeAnnotation(a);
        mapView_->removeTrace(trace);
    }
    selectedAnnotation_.reset();
    showRouteAnnotationView(false);
}

// Gives up only what the map has drawn and cached; routes_ and routesForTraces_ stay.
void KVURoutesSearchMapViewController::didReceiveMemoryWarning() {
    if (!mapView_) return;
    mapView_->cleanupStrategyCache();
    mapView_->resetMap();
}

ui::View::Ptr KVURoutesSearchMapViewController::mapViewViewForAnnotation(KVUMapView&,
                                                                        const std::shared_ptr<KVUMapAnnotation>& annotation) {
    if (!annotation) return nullptr;
    auto view = std::make_shared<ui::MapAnnotationView>();
    view->setBackgroundColor(std::nullopt);
    view->setClipsToBounds(false);
    // The view must be attached before the content is updated, because updateContentOfAnnotation()
    // fetches it from the annotation.
    annotation->setAnnotationView(view);
    if (auto trace = annotation->content()) updateContentOfAnnotation(annotation, trace);
    // Read after the update, since the image chosen there gives the view its size. The anchor that
    // follows is the middle of the lower edge, the pin's foot.
    annotation->setBounds(view->bounds());
    annotation->setAnchorPoint({0.5f, 1.0f});
    return view;
}

// Goes over the trace's whole list, so its pin and dots change their look together.
void KVURoutesSearchMapViewController::updateLooksOfTrace(const std::shared_ptr<KVUMapTraceModel>& trace) {
    for (const auto& a : trace->annotations()) updateContentOfAnnotation(a, trace);
}

void KVURoutesSearchMapViewController::updateContentOfAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation,
                                                                 const std::shared_ptr<KVUMapTraceModel>& trace) {
    auto view = std::dynamic_pointer_cast<ui::MapAnnotationView>(annotation ? annotation->annotationView() : nullptr);
    // An annotation that has no view yet is left alone; it gets its look when
    // mapViewViewForAnnotation() creates one.
    if (!view || !trace) return;
    const bool on = trace->highlighted();
    auto setImage = [&](const char* name, float z) {
        const ui::Image image = ui::Image::named(name);
        // Runs over a copy, because removing a subview changes the list being walked. The pin's
        // old letter goes as well, so it has to be added again after each image change.
        for (const auto& sub : std::vector<ui::View::Ptr>(view->subviews())) sub->removeFromSuperview();
        auto imageView = std::make_shared<ui::ImageView>(image);
        imageView->setBackgroundColor(std::nullopt);
        // Setting the frame below moves the view to 0, 0, so its centre is saved first and put
        // back for the new size.
        const ui::Point center = view->center();
        view->setFrame(ui::Rect(ui::Point{0, 0}, imageView->frame().size));
        view->setCenter(center);
        view->addSubview(imageView);
        view->setZPosition(z);
    };
    switch (annotation->type()) {
    case KVUMapAnnotation::kTypeRouteStart: {
        setImage(on ? "pin_active.png" : "pin_inactive.png", kPinZPosition);
        // The pin's foot stands on the point.
        const float offset = std::round(view->bounds().size.height / 2);
        view->setCenterOffset({0, -offset});
        RouteRef route = routeForTrace(*trace);
        // Stays -1 when the route is unknown or not among the current results, as a pin kept from
        // an earlier search can be; the title is then empty.
        long index = -1;
        for (std::size_t i = 0; route && i < routes_.size(); ++i)
            if (routes_[i] && routes_[i]->globalRouteId() == route->globalRouteId()) {
                index = static_cast<long>(i);
                break;
            }
        annotation->setTitle(indicatorForRouteAtIndex_ && index >= 0 ? indicatorForRouteAtIndex_(static_cast<std::size_t>(index))
                                                                     : std::string());
        // Comes last, as it needs the title just set and the size the image gave the view.
        addCharacterIndicatorToAnnotation(annotation, trace);
        break;
    }
    // The dots of a highlighted trace get z 1 and the grey ones 0, so the selected route's ends
    // lie on top where dots overlap.
    case KVUMapAnnotation::kTypeStart: setImage(on ? "dot_green.png" : "dot_grey.png", on ? 1 : 0); break;
    case KVUMapAnnotation::kTypeEnd: setImage(on ? "dot_red.png" : "dot_grey.png", on ? 1 : 0); break;
    default: break;
    }
}

// Puts the annotation's title on the pin as a new label. Earlier labels are not removed here, so
// setImage must have emptied the view first.
void KVURoutesSearchMapViewController::addCharacterIndicatorToAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation,
                                                                         const std::shared_ptr<KVUMapTraceModel>&) {
    auto view = annotation ? annotation->annotationView() : nullptr;
    if (!view) return;
    const ui::Size pin = view->bounds().size;
    // The label covers the pin's width and half its height, 3 points from the top: on a pin of 30
    // by 40 it is 30 by 20.
    auto letter = std::make_shared<ui::Label>(ui::Rect{0, 3, pin.width, std::round(pin.height / 2)});
    letter->setFont(ui::Font::system(kPinLetterFontSize));
    letter->setTextColor(ui::Color::white(1, 1));
    letter->setTextAlignment(ui::TextAlignment::Center);
    letter->setBackgroundColor(ui::Color(0, 0, 0, 0));
    letter->setTextShadowColor(ui::Color::white(0.5f, 1));
    letter->setTextShadowOffset({0.7f, 0.7f});
    letter->setText(annotation->title());
    view->addSubview(letter);
}
