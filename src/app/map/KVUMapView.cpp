/*
 * Shows one ride trace, further traces and annotations through one map engine at a time. The model
 * holds the content, so a newly chosen engine can be filled from it, while changes to traces also
 * go straight to the current engine. An engine first appears when changeMapSourceType succeeds,
 * which needs a delegate; until then content collects in the model and zoom requests do nothing.
 * Region changes started here run with the engine's delegate switched off. The zoom state also
 * decides the map's frame, and the offline hint follows reachability, width, map source and the
 * controls to be kept clear.
 */
#include "app/map/KVUMapView.h"

#include <algorithm>
#include <cmath>

#include "app/map/KVUMapAnnotation.h"
#include "app/map/KVUMapTraceModel.h"
#include "app/map/mapkit/KVUMapKitMapViewStrategy.h"
#include "framework/core/KVNotifications.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/server/KVFInternetReachabilityModule.h"
#include "framework/records/KVLocation.h"
#include "ui/Font.h"
#include "ui/ImageView.h"
#include "ui/TextMeasurer.h"

namespace {

// The built-in offline hint: a translucent strip near the top of the map.
constexpr float kHintTop = 60;
constexpr float kHintHeight = 20;
// Added once to the measured text width, so centred text gets half of it on each side: text 140
// wide gives a label 160 wide. An empty text gives a label of just this width.
constexpr float kHintPadding = 20;
// Below an owner's control in its way, as far as the hint's place lies below the enlarged ride
// map's exit icon.
constexpr float kHintGapBelowControl = 12;
const char* const kHintText = "Internet not reachable";

// The default distance marker: its number in a 16-point box over the marker image.
constexpr float kMarkerLabelInset = 2;
constexpr float kMarkerLabelSide = 16;
// The starting size; a number too wide for the 16-point box may shrink to the minimum below.
constexpr float kMarkerFontSize = 11;
constexpr float kMarkerMinimumFontSize = 9;
// Tags of the marker's image and number inside its view.
constexpr int kMarkerImageTag = 0x6d61726b;
// Both tags must be found in a view for it to count as dressed, so the image and the label each
// need their own.
constexpr int kMarkerLabelTag = 0x6d61726c;

}  // namespace

// The hint is settled first, while there is no engine. The handlers capture this as a bare
// pointer, so they may live no longer than observers_, which the destructor clears first.
KVUMapView::KVUMapView(const ui::Rect& frame) : ui::View(frame) {
    updateInternetNotReachableStatus();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.observe(observers_, kNotifyInternetNotReachable, nullptr,
                   [this](const platform::Notification&) { notifiedInternetReachableChanged(); });
    center.observe(observers_, kNotifyInternetReachable, nullptr,
                   [this](const platform::Notification&) { notifiedInternetReachableChanged(); });
    center.observe(observers_, kNotifyMapSourceTypeChanged, nullptr, [this](const platform::Notification& n) {
        // Only a number names a source.
        const platform::Value& source = n.userObject();
        // The result is not looked at: a source that is already shown, or that the owner does not
        // support, leaves the map as it is.
        if (source.isNumber()) changeMapSourceType(static_cast<int>(source.toInt()));
    });
}

// Callbacks that lead back here go first: the notification handlers, then the heading delegate,
// which is a plain pointer to this view. As current_ is already reset, resetMap then empties the
// model's traces without calling an engine.
KVUMapView::~KVUMapView() {
    observers_.clear();
    if (locationManager_) {
        locationManager_->stopUpdatingHeading();
        locationManager_->setDelegate(nullptr);
    }
    current_.reset();
    classes_.reset();
    strategyCache_.clear();
    resetMap();
}

// Null while no shared_ptr owns the view, which includes the time inside its constructor and
// destructor.
std::shared_ptr<KVUMapView> KVUMapView::sharedMapView() {
    return std::static_pointer_cast<KVUMapView>(weak_from_this().lock());
}

// Runs fn on the current engine with its delegate off, and does not run fn at all without an
// engine. The local copy keeps that engine alive and makes sure the same one is switched on again,
// even if fn leads to a change of current_. No nesting is counted, so an inner call would switch
// reports on for the rest of the outer one.
template <class Fn>
void KVUMapView::withoutRegionReports(Fn&& fn) {
    if (!current_) return;
    const auto engine = current_;
    engine->setMapViewDelegateEnabled(false);
    fn(*engine);
    engine->setMapViewDelegateEnabled(true);
}

// The flag is kept even without an engine, since changeMapSourceType hands it to engines it makes
// later.
void KVUMapView::setShowUserLocation(bool show) {
    if (show == showUserLocation_) return;
    showUserLocation_ = show;
    if (current_) current_->showUserLocation(show);
}

// ---- engines ----

std::vector<KVUMapViewStrategyClass> KVUMapView::availableMapViewStrategies() const {
    return classes_ ? *classes_ : KVUMapViewStrategyClass::availableMapViewStrategies();
}

// The engine on show survives, because current_ holds its own reference. Other engines are made
// anew when next needed.
void KVUMapView::cleanupStrategyCache() { strategyCache_.clear(); }

std::shared_ptr<KVUMapViewStrategy> KVUMapView::cachedStrategy(const std::string& className) const {
    auto it = strategyCache_.find(className);
    return it == strategyCache_.end() ? nullptr : it->second;
}

// Tries the current engine first, then the available classes in their order, and stops at the
// first that takes the source. True means the source changed; false means no owner, a source
// already shown or not supported by the owner, or no engine that accepted it.
bool KVUMapView::changeMapSourceType(int sourceType) {
    const auto owner = delegate();
    if (!owner) return false;
    // The same number still goes on when there is no engine, so the first call can bring one up
    // for the source already stored.
    if (sourceType == mapSourceType_ && current_) return false;
    const auto supported = owner->supportedMapSources();
    if (std::find(supported.begin(), supported.end(), sourceType) == supported.end()) return false;

    if (current_ && currentClass_ && currentClass_->supportsMapSourceType(sourceType)) {
        // A refusal by the current engine ends the attempt here; the other classes are not tried,
        // though they might support the source.
        if (!current_->changeMapSourceType(sourceType)) return false;
        mapSourceType_ = sourceType;
        updateInternetNotReachableStatus();
        return true;
    }

    for (const auto& cls : availableMapViewStrategies()) {
        if (!cls.supportsMapSourceType || !cls.supportsMapSourceType(sourceType)) continue;
        // One engine per class name is kept, so going back to an earlier class reuses its engine
        // instead of building another.
        auto candidate = cachedStrategy(cls.name);
        if (!candidate) {
            if (!cls.initWithMapSourceTypeAndFrame) continue;
            candidate = cls.initWithMapSourceTypeAndFrame(sourceType, ui::Rect({0, 0}, stateFrame(frame()).size));
            if (!candidate) continue;
            candidate->setStrategyOwner(sharedMapView());
            candidate->setMapViewModel(model_);
            candidate->showUserLocation(showUserLocation_);
            // Cached before it has accepted the source: an engine that refuses below is still
            // there for a later attempt.
            strategyCache_[cls.name] = candidate;
        }
        // Reports stay off while the engine is set up and filled. Both ways out, the refusal and
        // the success, must switch them on again.
        candidate->setMapViewDelegateEnabled(false);
        candidate->setLegalMarkKeepClear(legalMarkKeepClear_);
        // The old engine is still current and still has its content at this point; the pointer is
        // null when this is the first engine.
        candidate->willChangeToNewStrategyFromOld(current_.get());
        if (current_) {
            candidate->setMapFrame(stateFrame(current_->mapFrame()));
            current_->resetHeading();
        }
        // The old map's content and view are taken away only after this succeeds, so a refusal
        // leaves the old map on screen while the next class is tried.
        if (!candidate->changeMapSourceType(sourceType)) {
            candidate->setMapViewDelegateEnabled(true);
            continue;
        }
        if (current_) {
            current_->removeMapContent();
            if (auto old = current_->mapView()) old->removeFromSuperview();
        }
        mapSourceType_ = sourceType;
        current_ = candidate;
        currentClass_ = cls;
        // Index 0 puts the map beneath the other subviews, so the offline hint stays visible above
        // it.
        if (auto map = candidate->mapView()) insertSubview(map, 0);
        // Works on current_, so it has to come after the assignment above.
        addModelContentToCurrentStrategy();
        candidate->didChangeToNewStrategy();
        updateInternetNotReachableStatus();
        candidate->setMapViewDelegateEnabled(true);
        return true;
    }
    return false;
}

// Each further trace goes in at index 0, as in addTrace, so a refilled engine gets the same order
// as one that was given the traces one by one: A then B ends with B ahead of A.
void KVUMapView::addModelContentToCurrentStrategy() {
    if (!current_) return;
    if (model_->sessionTrace()) current_->addTracePath(model_->sessionTrace());
    for (const auto& trace : model_->traces()) current_->addTracePathAtIndex(trace, 0);
    for (const auto& annotation : model_->annotations()) current_->addAnnotation(annotation);
}

// ---- traces and annotations ----

void KVUMapView::setSessionTrace(const std::shared_ptr<KVUMapTraceModel>& trace) {
    // Null is ignored rather than clearing the trace; removeTrace and removeAllTraces do that.
    if (!trace || trace == model_->sessionTrace()) return;
    // Must come before the model takes the new trace, as the model is where the old one is looked
    // up.
    if (current_ && model_->sessionTrace()) current_->removeTracePath(model_->sessionTrace());
    // Coloured before the engine gets the trace, so that its first drawing can already use the
    // colours.
    if (trace->showColoredTrace()) {
        trace->updateColoredTraceForColoredTraceType(coloredTraceType_);
        const auto& colors = trace->coloredTraceColorArray();
        nrOfCurrentlyShownSplits_ = colors ? colors->size() : 0;
    }
    trace->setUseMetricUnits(useMetricUnits_);
    model_->setSessionTrace(trace);
    if (current_) current_->addTracePath(trace);
}

void KVUMapView::addTrace(const std::shared_ptr<KVUMapTraceModel>& trace) {
    if (!trace) return;
    trace->setUseMetricUnits(useMetricUnits_);
    model_->addTrace(trace);
    if (current_) current_->addTracePathAtIndex(trace, 0);
}

void KVUMapView::removeTrace(const std::shared_ptr<KVUMapTraceModel>& trace) {
    if (!trace) return;
    if (trace == model_->sessionTrace()) {
        model_->setSessionTrace(nullptr);
    } else {
        auto& traces = model_->traces();
        traces.erase(std::remove(traces.begin(), traces.end(), trace), traces.end());
    }
    // The engine is told even when the model did not hold the trace.
    if (current_) current_->removeTracePath(trace);
}

void KVUMapView::removeAllTraces() {
    if (auto session = model_->sessionTrace()) {
        if (current_) current_->removeTracePath(session);
        model_->setSessionTrace(nullptr);
    }
    // Moved into a local list so that the model is already empty when the engine is asked to drop
    // each trace.
    auto traces = std::move(model_->traces());
    model_->traces().clear();
    if (current_)
        for (const auto& trace : traces) current_->removeTracePath(trace);
}

void KVUMapView::addAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation) {
    if (annotation) model_->addAnnotation(annotation);
}

void KVUMapView::selectAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation) {
    if (current_ && annotation) current_->selectAnnotation(annotation);
}

void KVUMapView::deselectAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation) {
    if (current_ && annotation) current_->deselectAnnotation(annotation);
}

void KVUMapView::removeAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation) {
    if (!annotation) return;
    auto& annotations = model_->annotations();
    // Compares pointers and removes every entry for this annotation, should it have been added
    // more than once.
    annotations.erase(std::remove(annotations.begin(), annotations.end(), annotation), annotations.end());
    if (current_) current_->removeAnnotation(annotation);
}

void KVUMapView::removeAllAnnotations() {
    model_->annotations().clear();
    if (current_) current_->removeAllAnnotations();
}

// Empties the model's traces but not its annotations; removeAllAnnotations is separate.
void KVUMapView::resetMap() {
    if (current_) current_->cleanup();
    removeAllTraces();
}

// ---- colours and markers ----

void KVUMapView::setShowDistanceMarkers(bool show) {
    // Reaches the traces held now; one added later keeps its own flag. Setting the flag tells its
    // observers, hence the check for a real change.
    if (auto session = model_->sessionTrace())
        if (session->showDistanceMarkers() != show) session->setShowDistanceMarkers(show);
    for (const auto& trace : model_->traces())
        if (trace->showDistanceMarkers() != show) trace->setShowDistanceMarkers(show);
}

// Concerns the ride trace alone. It asks for no redraw, so setColoredTraceType calls renewTrace
// afterwards.
void KVUMapView::setShowColoredTraces(bool show) {
    const auto session = model_->sessionTrace();
    if (!session || session->showColoredTrace() == show) return;
    session->setShowColoredTrace(show);
    if (show) session->updateColoredTraceForColoredTraceType(coloredTraceType_);
}

void KVUMapView::setColoredTraceType(std::int32_t type) {
    if (type == coloredTraceType_) return;
    // Stored before anything else, because setShowColoredTraces reads it to recolour, and kept
    // without a ride trace for setSessionTrace to use later.
    coloredTraceType_ = type;
    const auto session = model_->sessionTrace();
    if (!session) return;
    if (type != 0) {
        if (!session->showColoredTrace()) {
            setShowColoredTraces(true);
            session->setHighlighted(true);
        }
        session->updateColoredTraceForColoredTraceType(type);
    } else {
        // Type 0 on a trace already drawn in one colour changes nothing, so no redraw is asked
        // for.
        if (!session->showColoredTrace()) return;
        setShowColoredTraces(false);
        session->setHighlighted(false);
    }
    renewTrace(session);
}

void KVUMapView::renewTrace(const std::shared_ptr<KVUMapTraceModel>& trace) {
    if (current_ && trace) current_->updateTracePathForModel(trace);
}

void KVUMapView::updateTracesAndAnnotations() {
    if (current_) {
        const float metersPerPoint = current_->metersPerPixel();
        if (const auto session = model_->sessionTrace()) {
            // This merges the splits for the scale, so it has to run before they are counted.
            session->updateWithMetersPerPixel(metersPerPoint);
            const std::size_t shown = session->coloredTraceSplitItems().size();
            // Recolour and redraw only when the merging changed with the scale.
            if (shown != nrOfCurrentlyShownSplits_) {
                // The count stands in for the grouping: 24 splits merged in twos give 12 items,
                // which differs from 24 and redraws. A small zoom that keeps groups of two gives
                // 12 again and costs no redraw.
                nrOfCurrentlyShownSplits_ = shown;
                session->updateColoredTraceForColoredTraceType(coloredTraceType_);
                renewTrace(session);
            }
        }
        for (const auto& trace : model_->traces()) trace->updateWithMetersPerPixel(metersPerPoint);
    }
    updateInternetNotReachableStatus();
}

// Builds the marker in the annotation's own view, making that view if it has none, so later calls
// find and reuse it. A view without both tagged parts gets the image and label added and takes the
// image's frame.
ui::View::Ptr KVUMapView::createDefaultDistanceMarkerForAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation) {
    if (!annotation) return nullptr;
    auto view = annotation->annotationView();
    if (!view) {
        view = std::make_shared<ui::View>();
        annotation->setAnnotationView(view);
    }
    // The middle of the marker, not its top left corner, sits on the position.
    annotation->setAnchorPoint({0.5f, 0.5f});
    view->setAnchorPoint({0.5f, 0.5f});
    // Engines ask again whenever they show the marker anew: dress it once, not once per asking.
    if (auto* dressed = view->viewWithTagAs<ui::Label>(kMarkerLabelTag); dressed && view->viewWithTag(kMarkerImageTag)) {
        // The title is the one thing refreshed on a view that is already dressed.
        dressed->setText(annotation->title());
        return view;
    }
    auto image = std::make_shared<ui::ImageView>(ui::Image::named("map_marker.png"));
    image->setTag(kMarkerImageTag);
    view->addSubview(image);
    view->setFrame(image->frame());
    auto label = std::make_shared<ui::Label>(ui::Rect(kMarkerLabelInset, kMarkerLabelInset, kMarkerLabelSide, kMarkerLabelSide));
    label->setTag(kMarkerLabelTag);
    label->setText(annotation->title());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setTextColor(ui::Color::white());
    label->setBackgroundColor(ui::Color::clear());
    label->setFont(ui::Font::bold(kMarkerFontSize));
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(kMarkerMinimumFontSize);
    view->addSubview(label);
    return view;
}

// ---- position and heading ----

void KVUMapView::locationUpdated(const std::shared_ptr<KVLocation>& location) {
    if (updateTraceWithNewLocations_ && current_ && model_->sessionTrace() && location)
        current_->updateTracePathForModelWithLocation(model_->sessionTrace(), location);
    // Zooms to the platform's last known position, not to the argument, so following works without
    // a ride trace and even when location is null.
    if (mapZoomState_ != kZoomStateFree) zoomToFitLastPosition();
}

void KVUMapView::setMapZoomState(int state) {
    if (state == mapZoomState_) return;
    // Set before the frames are worked out, because stateFrame reads it.
    mapZoomState_ = state;
    if (state == kZoomStateFollowWithHeading) {
        if (!locationManager_) {
            locationManager_ = platform::LocationManager::create();
            locationManager_->setDelegate(this);
        }
        locationManager_->startUpdatingHeading();
    } else {
        if (locationManager_) locationManager_->stopUpdatingHeading();
        if (current_) current_->resetHeading();
    }
    // Entering the heading state enlarges the map to a square, leaving it shrinks the map back to
    // the bounds. The zoom to the last position then follows in each new state, the free one
    // included.
    withoutRegionReports([this](KVUMapViewStrategy& engine) {
        if (auto map = engine.mapView()) map->setFrame(stateFrame(bounds()));
    });
    if (current_) current_->updateOverlayViews();
    zoomToFitLastPosition();
}

void KVUMapView::locationManagerDidUpdateHeading(platform::LocationManager&, const platform::HeadingRef& heading) {
    // A negative accuracy marks the heading as invalid, so the map keeps its last direction.
    if (!heading || heading->headingAccuracy < 0) return;
    if (current_) current_->updateHeading(static_cast<float>(heading->magneticHeading));
}

// ---- zooming ----

void KVUMapView::zoomToFitLastPosition() {
    const auto last = platform::LocationManager::lastKnownLocation();
    if (!last) return;
    withoutRegionReports([&](KVUMapViewStrategy& engine) { engine.zoomToLocation(last); });
}

void KVUMapView::zoomToFitTraceAnimated(const std::shared_ptr<KVUMapTraceModel>& trace, bool animated) {
    // A single position spans no area to fit, so at least two are needed.
    if (!trace || trace->locationCount() <= 1) return;
    withoutRegionReports([&](KVUMapViewStrategy& engine) { engine.zoomToFitTraceAnimated(trace, animated); });
}

void KVUMapView::zoomToRegion(const KVUMapRegion& region) {
    withoutRegionReports([&](KVUMapViewStrategy& engine) { engine.zoomToRegion(region); });
}

// While new positions are being recorded the whole trace is not fitted: the map follows the last
// position, or stays put in the free state. Otherwise the ride trace comes first, then the first
// further trace, then the last position.
void KVUMapView::zoomToFitAnimated(bool animated) {
    if (updateTraceWithNewLocations_) {
        if (mapZoomState_ != kZoomStateFree) zoomToFitLastPosition();
        return;
    }
    if (model_->sessionTrace())
        zoomToFitTraceAnimated(model_->sessionTrace(), animated);
    else if (!model_->traces().empty())
        zoomToFitTraceAnimated(model_->traces().front(), true);
    else
        zoomToFitLastPosition();
}

// Zero stands for no engine, so check for it before dividing by the result.
float KVUMapView::metersPerPixel() const { return current_ ? current_->metersPerPixel() : 0.0f; }

KVUMapRegion KVUMapView::visibleRegion() const { return current_ ? current_->visibleRegion() : KVUMapRegion{}; }

void KVUMapView::positionLegalHintAt(int corner) { positionLegalHintAtXMarginYMargin(corner, 0, 0); }

void KVUMapView::positionLegalHintAtXMarginYMargin(int corner, int xMargin, int yMargin) {
    if (current_) current_->positionLegalHintAtXMarginYMargin(corner, xMargin, yMargin);
}

// Empty without an engine, without a mark, or when the mark is hidden or outside this view. The
// mark may sit deeper in the view tree, so its bounds are converted to this view's coordinates.
std::optional<ui::Rect> KVUMapView::legalMarkFrame() const {
    const ui::View* mark = current_ ? current_->legalMark() : nullptr;
    if (!mark || mark->isHidden() || !mark->isDescendantOf(this)) return std::nullopt;
    return mark->convertRectTo(mark->bounds(), this);
}

void KVUMapView::setLegalMarkKeepClear(std::vector<ui::Rect> rects) {
    if (rects == legalMarkKeepClear_) return;
    legalMarkKeepClear_ = std::move(rects);
    if (mapOfflineLabel_) {
        // Moved even while it is not on show, as the label is kept and used again with this frame.
        mapOfflineLabel_->setFrame(offlineHintFrame(mapOfflineLabel_->frame().width()));
        keepNoteClearOfHint();
    }
    if (!current_) return;
    current_->setLegalMarkKeepClear(legalMarkKeepClear_);
    // Asks for the corner and margins already in use, so the engine places its mark again now that
    // it has the new rectangles.
    current_->positionLegalHintAtXMarginYMargin(current_->legalHintPosition(), current_->legalHintXMargin(),
                                                current_->legalHintYMargin());
}

// ---- frames ----

ui::Rect KVUMapView::stateFrame(const ui::Rect& rect) const {
    // Following the heading turns the map, so it becomes a square with the diagonal as its side,
    // centred on rect, and no corner is bared at any angle. A 300 by 400 rect at 0,0 has a
    // diagonal of 500 and becomes -100,-50 with sides of 500.
    if (mapZoomState_ != kZoomStateFollowWithHeading) return rect;
    const float w = rect.size.width;
    const float h = rect.size.height;
    const float side = std::ceil(std::sqrt(w * w + h * h));
    return {rect.origin.x - std::floor((side - w) / 2), rect.origin.y - std::floor((side - h) / 2), side, side};
}

void KVUMapView::setFrame(const ui::Rect& f) {
    if (!current_) {
        ui::View::setFrame(f);
        updateInternetNotReachableStatus();
        return;
    }
    withoutRegionReports([&](KVUMapViewStrategy& engine) {
        // The view's own frame goes first, since the next line takes the new size from bounds().
        ui::View::setFrame(f);
        engine.setMapFrame(ui::Rect({0, 0}, stateFrame(bounds()).size));
    });
    current_->updateOverlayViews();
    // The new width may cross the hint's minimum, and the note's strip depends on the map's frame.
    updateInternetNotReachableStatus();
}

// ---- the offline hint ----

void KVUMapView::notifiedInternetReachableChanged() { updateInternetNotReachableStatus(); }

bool KVUMapView::readInternetReachable() const {
    // Without the module nothing is known, and nothing is claimed.
    const auto reachability = KVFInternetReachabilityModule::sharedKVFInternetReachabilityModule();
    return reachability ? reachability->isInternetReachable() : true;
}

// The order matters: the second call looks at whether the hint is attached and where it lies,
// which the first may just have changed.
void KVUMapView::updateInternetNotReachableStatus() {
    updateInternetNotReachableHint();
    keepNoteClearOfHint();
}

// Applies to the MapKit engine alone; with another engine, or none, the cast gives null and
// nothing is done.
void KVUMapView::keepNoteClearOfHint() {
    auto engine = std::dynamic_pointer_cast<KVUMapKitMapViewStrategy>(current_);
    const auto& map = engine ? engine->mapKitMapView() : nullptr;
    if (!map) return;
    const auto& hint = internetNotReachableView_;
    // A hint counts only while it is attached to this view, because its rectangle is converted
    // through the view tree.
    const bool hintShown = hint && hint->superview() == this;
    if ((hintShown || noteKeepClearStrip_) && map->superview() == this) {
        const NoteClearSource source{hintShown ? hint.get() : nullptr, hintShown ? hint->frame() : ui::Rect(), map.get(), map->frame(),
                                     noteKeepClearStrip_};
        // Same hint, map, frames and owner's strip as last time: the strip already given still
        // holds, so the conversions are skipped.
        if (noteClearSource_ == source) return;
        noteClearSource_ = source;
        // One strip from the top of the upper to the bottom of the lower: the note goes past both.
        std::optional<ui::Rect> strip;
        if (hintShown) strip = hint->convertRectTo(hint->bounds(), map.get());
        if (noteKeepClearStrip_) {
            const ui::Rect owner = convertRectTo(*noteKeepClearStrip_, map.get());
            // With the map at the view's origin, a hint from 60 to 80 and an owner's strip from
            // 100 to 130 become one strip from 60 to 130.
            strip = strip ? strip->united(owner) : owner;
        }
        map->setMissingSourceNoteKeepClear(strip);
    } else {
        // Forgotten so that the same hint coming back at the same place is not taken for
        // unchanged, which would leave the note without its strip.
        noteClearSource_.reset();
        map->setMissingSourceNoteKeepClear(std::nullopt);
    }
}

void KVUMapView::setNoteKeepClearStrip(std::optional<ui::Rect> strip) {
    if (strip == noteKeepClearStrip_) return;
    // Kept in this view's coordinates; keepNoteClearOfHint converts it to the map's.
    noteKeepClearStrip_ = strip;
    keepNoteClearOfHint();
}

void KVUMapView::updateInternetNotReachableHint() {
    // Returns before reachability is read, so internetReachable_ keeps its older value while the
    // map is narrow or shows the offline source.
    if (frame().size.width < kHintMinimumWidth || mapSourceType_ == kMapSourceOffline) {
        removeInternetNotReachableHint();
        return;
    }
    // The hint went while the map was narrow or offline; it comes back with the state.
    if (!internetReachable_ && !internetNotReachableView_) showInternetNotReachableHint();
    // Read after the old state is restored. If the connection came back while the map was narrow,
    // the hint put back above is removed again in this same call.
    const bool reachable = readInternetReachable();
    if (reachable == internetReachable_) return;
    internetReachable_ = reachable;
    if (reachable)
        removeInternetNotReachableHint();
    else
        showInternetNotReachableHint();
}

void KVUMapView::showInternetNotReachableHint() {
    // One hint at a time: while one is held the owner is not asked for another.
    if (internetNotReachableView_) return;
    ui::View::Ptr hint;
    // The owner's view has precedence; the built-in label is made only when there is no owner or
    // it gives none.
    if (auto owner = delegate()) hint = owner->viewForInternetNotReachableForMapFrame(frame());
    if (!hint) {
        // Made, worded and measured once, then kept for the next time the hint is needed.
        if (!mapOfflineLabel_) {
            mapOfflineLabel_ = std::make_shared<ui::Label>();
            const std::string text = KVLocalizedString(kHintText, kHintText);
            mapOfflineLabel_->setText(text);
            mapOfflineLabel_->setTextAlignment(ui::TextAlignment::Center);
            mapOfflineLabel_->setTextColor(ui::Color::white());
            mapOfflineLabel_->setBackgroundColor(ui::Color::white(0.2f, 0.5f));
            const float width =
                text.empty() ? kHintPadding : ui::TextMeasurer::current().width(text, mapOfflineLabel_->font()) + kHintPadding;
            mapOfflineLabel_->setFrame(offlineHintFrame(width));
        }
        hint = mapOfflineLabel_;
    }
    internetNotReachableView_ = hint;
    addSubview(hint);
}

ui::Rect KVUMapView::offlineHintFrame(float width) const {
    // Starts at 60 and moves down past each control it meets. With controls from 50 to 90 and from
    // 110 to 140 across its width, 60 to 80 meets the first and moves to 102, then 102 to 122
    // meets the second and moves to 152. Each move leaves one control behind for good, so the
    // bounded loop is long enough to pass them all.
    ui::Rect frame(0, kHintTop, width, kHintHeight);
    // Each step moves it further down, past one more control: it ends below all it met.
    for (std::size_t step = 0; step <= legalMarkKeepClear_.size(); ++step) {
        const auto in = std::find_if(legalMarkKeepClear_.begin(), legalMarkKeepClear_.end(),
                                     [&](const ui::Rect& control) { return frame.intersects(control); });
        if (in == legalMarkKeepClear_.end()) break;
        frame.origin.y = in->maxY() + kHintGapBelowControl;
    }
    return frame;
}

// The label object stays for reuse, but the held hint is dropped, so the next showing asks the
// owner afresh.
void KVUMapView::removeInternetNotReachableHint() {
    if (internetNotReachableView_) internetNotReachableView_->removeFromSuperview();
    if (mapOfflineLabel_) mapOfflineLabel_->removeFromSuperview();
    internetNotReachableView_.reset();
}
