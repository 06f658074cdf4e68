/*
 * Shows a ridden trace on a small map that can grow to full screen, with an optional altitude
 * profile below it, and from there switch to a mode for downloading the visible map region. The
 * views are built when the first trace arrives, so the steps for enlarging and download mode need
 * a trace shown before. Growing and shrinking are animated by the delegate, which gets one closure
 * that sets the frames and one that finishes the state. Later steps depend on three flags, for
 * enlarged, profile shown and download mode, and these change partly in completions. Region
 * changes feed the size estimate, while the download itself runs in a helper that reports back
 * through closures.
 */
#include "app/routes/KVURouteMapView.h"

#include <cmath>

#include "app/map/KVUMapAnnotation.h"
#include "app/map/KVUMapProjection.h"
#include "app/map/KVUMapTraceModel.h"
#include "app/map/KVUMapViewStrategy.h"
#include "framework/common/KVHelper.h"
#include "framework/formatter/KVLocalizedText.h"
#include "platform/MainLoop.h"
#include "platform/analytics/Analytics.h"
#include "ui/ActivityOverlayView.h"
#include "ui/Animation.h"
#include "ui/ImageView.h"
#include "ui/ViewController.h"

namespace {

constexpr double routeMap_kPageCurlSlide = 0.15;   // s
constexpr double routeMap_kModeFade = 0.5;         // s: opening download mode
constexpr double routeMap_kModeShort = 0.3;        // s: the page curl and the map while the profile moves
constexpr double routeMap_kLeaveFade = 0.2;        // s
constexpr double routeMap_kHintSlide = 0.5;        // s
// The insets run from the map's right edge to the button's left edge, so they include the button's
// width: 40 - 30 and 48 - 38 both leave a gap of 10, the same as the top margin. Change a size and
// its inset together.
constexpr float routeMap_kToggleSmall = 30, routeMap_kToggleLarge = 38;
constexpr float routeMap_kToggleInsetSmall = 40, routeMap_kToggleInsetLarge = 48;
constexpr float routeMap_kToggleTop = 10;
constexpr float routeMap_kHintHeight = 59;

ui::Rect routeMap_withY(ui::Rect r, float y) {
    r.origin.y = y;
    return r;
}

ui::Rect routeMap_withHeight(ui::Rect r, float h) {
    r.size.height = h;
    return r;
}

}  // namespace

// The client closures hold a plain this, which suits a helper that is a member of this view. The
// start and end closures use the progress view and the bar unchecked, so a download must not start
// before build() has run.
KVURouteMapView::KVURouteMapView(const ui::Rect& frame)
    : ui::View(frame),
      download_(KVOfflineMapDownload::Client{
          [this] { startDownloadProgress(); },
          [this](float f) {
              if (downloadProgressView_) downloadProgressView_->setProgress(f);
          },
          [this] { endDownloadProgress(); },
          [this]() -> ui::View* { return overlayHost(); },
      }) {}

KVURouteMapView::~KVURouteMapView() { platform::MainLoop::main().cancelAll(this); }

// Needs the view to be owned by a shared_ptr already, which is not yet so in the constructor. That
// is one reason build() must run later: it calls self() for the map's delegate and the button
// closures.
std::shared_ptr<KVURouteMapView> KVURouteMapView::self() {
    return std::static_pointer_cast<KVURouteMapView>(shared_from_this());
}

std::string KVURouteMapView::sizeClassForBytes(std::int64_t bytes) { return KVOfflineMapDownload::sizeClassForBytes(bytes); }

// The settings are held weakly and may be gone. Then the profile and the distance markers count as
// switched off, while isMetric() falls back to metric.
bool KVURouteMapView::showsElevationGraph() const {
    auto s = routesSettings();
    return s && s->showElevationGraph();
}

bool KVURouteMapView::showsDistanceMarkers() const {
    auto s = routesSettings();
    return s && s->showDistanceMarkers();
}

bool KVURouteMapView::isMetric() const {
    auto s = routesSettings();
    return !s || s->isMetric();
}

// Before build() the pointer is just stored, since build() reads units and source itself.
// Afterwards both are passed to the existing map at once; an expired pointer leaves the map as it
// is.
void KVURouteMapView::setRoutesSettings(std::weak_ptr<KVURoutesSettingsProtocol> s) {
    routesSettings_ = std::move(s);
    auto settings = routesSettings();
    if (!mapView_ || !settings) return;
    mapView_->setUseMetricUnits(settings->isMetric());
    mapView_->changeMapSourceType(settings->mapSourceType());
}

// ---- building ----

void KVURouteMapView::build() {
    const ui::Rect small = mapViewSmallRect();
    mapContainer_ = std::make_shared<ui::View>(small);
    mapContainer_->setClipsToBounds(true);

    auto settings = routesSettings();
    mapView_ = std::make_shared<KVUMapView>(small);
    mapView_->setDelegate(std::static_pointer_cast<KVUMapViewDelegate>(self()));
    mapView_->setUseMetricUnits(isMetric());
    mapView_->setUpdateTraceWithNewLocations(false);
    // The cycle map is kept for download mode; the small map shows the hybrid one instead.
    int source = settings ? settings->mapSourceType() : KVUMapView::kMapSourceStandard;
    if (source == KVUMapView::kMapSourceCycleMap) source = KVUMapView::kMapSourceHybrid;
    mapView_->changeMapSourceType(source);
    mapView_->setMapZoomState(KVUMapView::kZoomStateFree);
    mapView_->setShowUserLocation(false);
    mapView_->setClipsToBounds(true);

    // The closures hold the view weakly. The view owns the buttons and the buttons own the
    // closures, so a strong pointer here would form a cycle and the view would never be freed.
    std::weak_ptr<KVURouteMapView> weak = self();
    auto on = [weak](void (KVURouteMapView::*action)()) {
        return [weak, action](ui::Control&) {
            if (auto s = weak.lock()) ((*s).*action)();
        };
    };
    // The button has no image and covers the whole small map, so a tap on the map enlarges it.
    // Controls that must stay tappable have to lie above it.
    mapEnlargeButton_ = ui::Button::make(ui::Button::Type::Custom, mapView_->frame());
    mapEnlargeButton_->addTarget(on(&KVURouteMapView::enlargeMapButtonClicked), ui::TouchUpInside);

    startDownloadModeButton_ = ui::Button::make(ui::Button::Type::Custom);
    startDownloadModeButton_->setBackgroundColor(ui::Color(0.078f, 0.076f, 0.07f, 0.9f));
    startDownloadModeButton_->setCornerRadius(4);
    startDownloadModeButton_->setImage(ui::Image::named("map_download"));
    startDownloadModeButton_->setFrame({mapView_->frame().width() - routeMap_kToggleInsetSmall, routeMap_kToggleTop, routeMap_kToggleSmall,
                                        routeMap_kToggleSmall});
    startDownloadModeButton_->addTarget(on(&KVURouteMapView::startDownloadModeButtonClicked), ui::TouchUpInside);

    downloadProgressView_ = std::make_shared<ui::ProgressView>();
    downloadProgressView_->setFrame({10, 341, 202, 9});
    downloadProgressView_->setProgress(0.5f);
    downloadProgressView_->setHidden(true);
    downloadProgressView_->setOpaque(false);
    downloadProgressView_->setAutoresizingMask(ui::FlexibleRightMargin | ui::FlexibleTopMargin);

    downloadMapBarView_ = std::make_shared<KVUDownloadMapBarView>(ui::Rect(0, bounds().height() - kBarHeight, 320, kBarHeight));
    auto call = [weak](void (KVURouteMapView::*action)()) {
        return [weak, action] {
            if (auto s = weak.lock()) ((*s).*action)();
        };
    };
    downloadMapBarView_->setDownloadTargetAction(call(&KVURouteMapView::downloadClicked));
    downloadMapBarView_->setCancelDownloadTargetAction(call(&KVURouteMapView::downloadCancelClicked));
    downloadMapBarView_->setCancelDownloadModeTargetAction(call(&KVURouteMapView::downloadModeCancelClicked));
    downloadMapBarView_->setHidden(true);

    downloadMapInfoView_ = std::make_shared<KVUDownloadMapInfoView>(ui::Rect(0, 0, 320, routeMap_kHintHeight));
    infoViewOriginalFrame_ = downloadMapInfoView_->frame();
    infoViewIsVisible_ = false;
    // The hint waits just above the container, at y = -59 with its height of 59, where the
    // container's clipping hides it. infoViewOriginalFrame_ keeps the place it slides down to.
    downloadMapInfoView_->setFrame(routeMap_withY(infoViewOriginalFrame_, -routeMap_kHintHeight));

    for (const ui::View::Ptr& v : std::initializer_list<ui::View::Ptr>{mapView_, mapEnlargeButton_, startDownloadModeButton_,
                                                                      downloadProgressView_, downloadMapBarView_})
        mapContainer_->addSubview(v);
    // Subviews added later lie on top, so the bar goes behind the map here. Download mode uncovers
    // it by shortening the map, without moving the bar. The hint is added last, to slide in over
    // the map and its buttons.
    mapContainer_->sendSubviewToBack(downloadMapBarView_.get());
    mapContainer_->addSubview(downloadMapInfoView_);
    addSubview(mapContainer_);

    const ui::Image curl = ui::Image::named("pagecurl.png");
    showOptionsButton_ = ui::Button::make(ui::Button::Type::Custom, ui::Rect(0, 0, curl.size().width, curl.size().height));
    showOptionsButton_->setImage(curl);
    showOptionsButton_->addTarget(on(&KVURouteMapView::showMapOptions), ui::TouchUpInside);
    // The page curl is not yet a subview: it joins the container when the enlarging has finished,
    // and slides in from the right edge then.
    showOptionsButton_->setAlpha(0);
}

// May be called again for another trace: the views are built once, but the trace model is made
// anew. gpsTrace_ is stored as well because makeProfile() reads it when a profile is created
// later.
void KVURouteMapView::showRouteForGpsTrace(std::vector<std::shared_ptr<KVLocation>> trace) {
    if (!mapContainer_) build();
    gpsTrace_ = std::move(trace);
    if (elevationGraphView_) elevationGraphView_->setGpsTrace(gpsTrace_);
    traceModel_ = std::make_shared<KVUMapTraceModel>();
    traceModel_->setShowStartMarker(true);
    traceModel_->setSimpleTraceColor(traceColor());
    traceModel_->setShowEndMarker(true);
    // The small map shows none; the enlarged one keeps the setting's, also for a trace drawn
    // again while it stays enlarged (the screen comes back from the map options it covered).
    traceModel_->setShowDistanceMarkers(isMapEnlarged_ && showsDistanceMarkers());
    traceModel_->setUseMetricUnits(isMetric());
    // The model is given its options and points before the map receives it, so the map gets a
    // finished trace and the zoom that follows has points to fit.
    traceModel_->setLocationArray(std::make_shared<const KVULocationList>(gpsTrace_));
    mapView_->setSessionTrace(traceModel_);
    mapView_->zoomToFitAnimated(true);
}

// The map's legal mark stays clear of what lies over the map's bottom: the profile's top edge,
// or in download mode the size box.
void KVURouteMapView::placeLegalHint() {
    if (!mapView_) return;
    // Download mode is tested first because isElevationGraphShown_ stays true there, although the
    // profile has slid out below. Testing the profile first would place the mark for a profile
    // that is out of sight.
    if (isInDownloadMode_ && downloadMapCurrentSizeView_) {
        // Both frames are in the container's coordinates, so the difference is how far the box
        // reaches up from the map's bottom. With the map ending at 430 and the box starting at 375
        // it is 55. Rounding up keeps a fraction of a point from letting mark and box overlap.
        const float covered = mapView_->frame().maxY() - downloadMapCurrentSizeView_->frame().y();
        mapView_->positionLegalHintAtXMarginYMargin(KVUMapViewStrategy::kLegalHintBottomLeft, kLegalHintMargin,
                                                    static_cast<int>(std::ceil(covered)) + kLegalHintMargin);
    } else if (isElevationGraphShown_) {
        mapView_->positionLegalHintAtXMarginYMargin(KVUMapViewStrategy::kLegalHintBottomLeft, kLegalHintMargin,
                                                    static_cast<int>(kProfileOverlap) + kLegalHintMargin);
    } else {
        mapView_->positionLegalHintAt(KVUMapViewStrategy::kLegalHintStandard);
    }
}

void KVURouteMapView::resetMap() {
    if (mapView_) mapView_->resetMap();
}

ui::View::Ptr KVURouteMapView::mapViewViewForAnnotation(KVUMapView& map, const std::shared_ptr<KVUMapAnnotation>& annotation) {
    if (!annotation) return nullptr;
    ui::View::Ptr view;
    switch (annotation->type()) {
    case KVUMapAnnotation::kTypeStart: view = std::make_shared<ui::ImageView>(ui::Image::named("map_start.png")); break;
    case KVUMapAnnotation::kTypeEnd: view = std::make_shared<ui::ImageView>(ui::Image::named("map_finish.png")); break;
    case KVUMapAnnotation::kTypeDistance: view = map.createDefaultDistanceMarkerForAnnotation(annotation); break;
    // Other types get an empty view, so nothing is drawn for them but the annotation still has a
    // view and bounds. Null is returned just for a null annotation or when the map makes no
    // distance marker.
    default: view = std::make_shared<ui::View>(); break;
    }
    if (!view) return nullptr;
    view->setBackgroundColor(std::nullopt);
    annotation->setAnnotationView(view);
    annotation->setAnchorPoint({0, 0});
    annotation->setBounds(view->bounds());
    return view;
}

std::shared_ptr<KVURouteElevationView> KVURouteMapView::makeProfile(float y, float width) {
    auto profile = std::make_shared<KVURouteElevationView>(ui::Rect(0, y, width, kProfileHeight));
    profile->setRoutesSettings(routesSettings_);
    profile->setIsEnlargedView(true);
    profile->setGpsTrace(gpsTrace_);
    // Below the enlarge button means above the map but under the toggle, the progress bar and the
    // hint. The caller must keep the result and set isElevationGraphShown_, as this method changes
    // neither.
    mapContainer_->insertSubviewBelow(profile, mapEnlargeButton_.get());
    return profile;
}

// ---- full screen ----

void KVURouteMapView::enlargeMapButtonClicked() {
    // Works as a toggle: an enlarged map shrinks, a small one grows. Both ways go through the
    // delegate, and without one neither animation starts.
    if (!mapContainer_) return;
    if (isMapEnlarged_) {
        if (isInDownloadMode_) {
            if (blockEnlargeButtonBecauseOfDownloadModeAnimation_) return;
            // Download mode is left without animation so that the map and the profile are back at
            // their enlarged frames before the delegate starts to shrink them. Running animations
            // would otherwise set the same frames again.
            hideDownloadMode(false);
        }
        auto delegate = delegate_.lock();
        if (!delegate) return;
        std::weak_ptr<KVURouteMapView> weak = self();
        delegate->routeMapViewDidDismissFullScreenWithAnimationCompletion(
            *this,
            [weak] {
                // Sets the end state of the shrinking. The page curl is placed at the container's
                // right edge, and so outside it, and the profile keeps its overlap with the bottom
                // of the small map.
                auto s = weak.lock();
                if (!s) return;
                const ui::Rect small = mapViewSmallRect();
                s->mapContainer_->setFrame(small);
                s->mapView_->setFrame(small);
                s->mapEnlargeButton_->setFrame(small);
                s->showOptionsButton_->setAlpha(0);
                ui::Rect curl = s->showOptionsButton_->frame();
                s->showOptionsButton_->setFrame({s->mapContainer_->frame().width(), small.maxY(), curl.width(), curl.height()});
                if (s->elevationGraphView_) s->elevationGraphView_->setFrame(routeMap_withY(s->elevationGraphView_->frame(), small.maxY() - kProfileOverlap));
                s->startDownloadModeButton_->setFrame({s->mapView_->frame().width() - routeMap_kToggleInsetSmall, routeMap_kToggleTop,
                                                       routeMap_kToggleSmall, routeMap_kToggleSmall});
            },
            [weak](bool) {
                auto s = weak.lock();
                if (!s) return;
                // The flags are cleared before placeLegalHint(), which picks the mark's place by
                // them. The profile is dropped rather than hidden, and the next enlarging makes a
                // new one from the settings of that time.
                s->isMapEnlarged_ = false;
                s->isElevationGraphShown_ = false;
                if (s->elevationGraphView_) {
                    s->elevationGraphView_->removeFromSuperview();
                    s->elevationGraphView_.reset();
                }
                s->mapEnlargeButton_->setEnabled(true);
                s->placeLegalHint();
                s->mapView_->setShowDistanceMarkers(false);
                s->mapView_->zoomToFitAnimated(true);
            });
        return;
    }

    platform::Analytics::shared().logEvent("Route.Detail.MapEnlarged");
    // The button covers the map, so it stays disabled until the shrinking has completed. Left
    // enabled, a tap during the animation would ask the delegate for full screen again.
    mapEnlargeButton_->setEnabled(false);
    auto delegate = delegate_.lock();
    if (!delegate) return;
    std::weak_ptr<KVURouteMapView> weak = self();
    delegate->routeMapViewDidRequireFullScreenWithAnimationToFrameCompletion(
        *this,
        [weak](ui::Rect f) {
            auto s = weak.lock();
            if (!s) return;
            float h = f.height();
            if (s->showsElevationGraph()) {
                s->isElevationGraphShown_ = true;
                // This closure sets frames for the delegate's animation. Creating the profile
                // without animation gives it a real starting place at the map's lower edge, and
                // the setFrame after it is then the movement that is seen.
                ui::Animation::performWithoutAnimation([&] {
                    if (s->elevationGraphView_) s->elevationGraphView_->removeFromSuperview();
                    s->elevationGraphView_ = s->makeProfile(s->mapView_->frame().maxY() - kProfileOverlap, s->mapContainer_->frame().width());
                });
                s->elevationGraphView_->setFrame(routeMap_withY(s->elevationGraphView_->frame(), f.height() - kProfileHeight));
                // The map runs on under the profile by the overlap. With a frame of 480, a profile
                // of 100 and an overlap of 20, the profile starts at 380 and the map is 480 - 80 =
                // 400 high, so 20 of it lie beneath.
                h = f.height() - (kProfileHeight - kProfileOverlap);
            }
            s->startDownloadModeButton_->setAlpha(1);
            s->mapContainer_->setFrame(f);
            s->mapView_->setFrame({f.x(), f.y(), f.width(), h});
            s->startDownloadModeButton_->setFrame({s->mapView_->frame().width() - routeMap_kToggleInsetLarge, routeMap_kToggleTop,
                                                   routeMap_kToggleLarge, routeMap_kToggleLarge});
            // The bar's place follows this view's own height and not that of f, so the delegate
            // must have given the view its full-screen size before it runs this closure.
            s->downloadMapBarView_->setFrame(routeMap_withY(s->downloadMapBarView_->frame(), s->bounds().height() - kBarHeight));
        },
        [weak](bool) {
            auto s = weak.lock();
            if (!s) return;
            // Set at the end of the animation and before placeLegalHint(). The flag also decides
            // whether showRouteForGpsTrace() draws distance markers and whether
            // mapOptionsChanged() touches the profile.
            s->isMapEnlarged_ = true;
            s->placeLegalHint();
            const ui::Rect c = s->mapContainer_->frame();
            const ui::Rect curl = s->showOptionsButton_->frame();
            // The page curl starts just outside the right edge and slides in by its own width: in
            // a container 320 wide, a curl of 40 moves from x = 320 to 280.
            s->showOptionsButton_->setFrame({c.width(), c.height() - curl.height(), curl.width(), curl.height()});
            s->mapContainer_->addSubview(s->showOptionsButton_);
            s->showOptionsButton_->setAlpha(1);
            ui::AnimationOptions options;
            ui::Animation::animate(
                routeMap_kPageCurlSlide, 0, options,
                [weak] {
                    auto s = weak.lock();
                    if (!s) return;
                    const ui::Rect c = s->mapContainer_->frame();
                    ui::Rect curl = s->showOptionsButton_->frame();
                    curl.origin.x = c.width() - curl.width();
                    s->showOptionsButton_->setFrame(curl);
                },
                [weak](bool) {
                    auto s = weak.lock();
                    if (!s || !s->shouldOpenDownloadMode_) return;
                    // Continues a tap on the download button of the small map, which had to wait
                    // for the enlarging. The flag is cleared first, so that a later plain
                    // enlarging does not open download mode too.
                    s->shouldOpenDownloadMode_ = false;
                    s->openDownloadMode();
                });
            s->mapView_->setShowDistanceMarkers(s->showsDistanceMarkers());
            s->mapView_->zoomToFitAnimated(true);
        });
}

// ---- map options ----

void KVURouteMapView::showMapOptions() {
    // This view is the options' delegate, so choices come back through changeMapSourceType() and
    // mapOptionsChanged(). Without a delegate or a presenter the options are not shown.
    platform::Analytics::shared().logEvent("Route.Detail.Map.ShowOptions");
    std::vector<std::int32_t> sources;
    for (int s : supportedMapSources()) sources.push_back(s);
    auto options = std::make_shared<KVUMapOptionsViewController>(sources, true, true);
    options->setDelegate(std::static_pointer_cast<KVUMapOptionsDelegate>(self()));
    options->setRoutesSettings(routesSettings_);
    auto delegate = delegate_.lock();
    if (ui::ViewController* presenter = delegate ? delegate->presentingViewControllerForRouteMapView() : nullptr)
        presenter->presentViewController(options, true);
}

// Answers false, not an empty value, when there is no map yet. The route is fitted again just
// after a real switch, so choosing the source already shown keeps the rider's zoom.
std::optional<bool> KVURouteMapView::changeMapSourceType(std::int32_t sourceType) {
    if (!mapView_) return false;
    const bool switched = mapView_->changeMapSourceType(sourceType);
    if (switched) mapView_->zoomToFitAnimated(true);
    return switched;
}

std::optional<std::int32_t> KVURouteMapView::shownMapSourceType() const {
    if (!mapView_ || !mapView_->currentMapViewStrategy()) return std::nullopt;
    return mapView_->mapSourceType();
}

// Adds or removes the profile of the enlarged map when its setting differs from what is shown. The
// map's height changes by the profile's height less the overlap, the same amount as in enlarging.
void KVURouteMapView::mapOptionsChanged() {
    if (!mapView_) return;
    if (isMapEnlarged_) {
        if (isElevationGraphShown_ && !showsElevationGraph()) {
            mapView_->setFrame(routeMap_withHeight(mapView_->frame(), mapView_->frame().height() + kProfileHeight - kProfileOverlap));
            if (elevationGraphView_) elevationGraphView_->removeFromSuperview();
            elevationGraphView_.reset();
            isElevationGraphShown_ = false;
        } else if (!isElevationGraphShown_ && showsElevationGraph()) {
            // The profile's place must be worked out before the next line shortens the map: until
            // then the map's height reaches down to the bottom edge, on which the profile has to
            // stand.
            elevationGraphView_ = makeProfile(mapView_->frame().height() - kProfileHeight, mapContainer_->frame().width());
            mapView_->setFrame(routeMap_withHeight(mapView_->frame(), mapView_->frame().height() - (kProfileHeight - kProfileOverlap)));
            isElevationGraphShown_ = true;
        }
    }
    placeLegalHint();
    mapView_->setShowDistanceMarkers(showsDistanceMarkers());
}

// ---- download mode ----

void KVURouteMapView::startDownloadModeButtonClicked() {
    if (!mapContainer_) return;
    // Blocks leaving download mode while it opens; showInfoView() lifts the block. From the small
    // map this method just leaves a request in shouldOpenDownloadMode_, which the enlarging's
    // completion carries out.
    blockEnlargeButtonBecauseOfDownloadModeAnimation_ = true;
    if (!isMapEnlarged_) {
        shouldOpenDownloadMode_ = true;
        enlargeMapButtonClicked();
    } else if (isInDownloadMode_) {
        hideDownloadMode(true);
    } else {
        openDownloadMode();
    }
}

void KVURouteMapView::openDownloadMode() {
    // Kept for hideDownloadMode(), which gives the map this frame back. It must be read before the
    // animations below change the map's height.
    mapViewEnlargedFrame_ = mapView_->frame();
    if (downloadMapCurrentSizeView_) downloadMapCurrentSizeView_->removeFromSuperview();
    downloadMapCurrentSizeView_ = std::make_shared<KVUDownloadMapCurrentSizeView>(ui::Rect(10, bounds().height() - 105, 147, 50));
    downloadMapCurrentSizeView_->setAlpha(0);
    mapContainer_->addSubview(downloadMapCurrentSizeView_);
    downloadMapBarView_->setHidden(false);

    std::weak_ptr<KVURouteMapView> weak = self();
    const float mapHeight = bounds().height() - kBarHeight;
    auto opened = [weak](bool) {
        auto s = weak.lock();
        if (!s) return;
        // The hint starts sliding in before updateSize() runs, which itself hides a visible hint.
        // It survives because infoViewIsVisible_ stays false until the slide ends, so
        // hideInfoView() returns early.
        s->showInfoView();
        s->downloadProgressView_->setFrame(routeMap_withY(s->downloadProgressView_->frame(), s->downloadMapBarView_->frame().y() + 17));
        s->updateSize(s->mapView_->visibleRegion());
        s->isInDownloadMode_ = true;
        s->mapView_->changeMapSourceType(KVUMapView::kMapSourceCycleMap);
        // The order matters: the flag and the size box select the mark's place, and
        // showRouteClearOfControls() then reads where the mark lies to find the space left for the
        // route.
        s->placeLegalHint();
        s->showRouteClearOfControls();
        auto sizeView = s->downloadMapCurrentSizeView_;
        ui::Animation::animate(routeMap_kModeFade, [sizeView] {
            if (sizeView) sizeView->setAlpha(1);
        });
    };
    if (isElevationGraphShown_ && elevationGraphView_) {
        ui::Animation::animate(routeMap_kModeShort, [weak, mapHeight] {
            if (auto s = weak.lock()) {
                s->showOptionsButton_->setAlpha(0);
                s->mapView_->setFrame(routeMap_withHeight(s->mapView_->frame(), mapHeight));
            }
        });
        ui::Animation::animate(routeMap_kModeFade, [weak] {
            auto s = weak.lock();
            if (!s || !s->elevationGraphView_) return;
            const ui::Rect p = s->elevationGraphView_->frame();
            // The profile moves down by its own height, from standing on the bottom edge to just
            // below it, and stays a subview. hideDownloadMode() moves it up by the same amount, so
            // the two moves must stay matched.
            s->elevationGraphView_->setFrame(routeMap_withY(p, p.y() + p.height()));
            s->startDownloadModeButton_->setAlpha(0);
        }, opened);
    } else {
        ui::Animation::animate(routeMap_kModeFade, [weak, mapHeight] {
            auto s = weak.lock();
            if (!s) return;
            s->showOptionsButton_->setAlpha(0);
            s->mapView_->setFrame(routeMap_withHeight(s->mapView_->frame(), mapHeight));
            s->startDownloadModeButton_->setAlpha(0);
        }, opened);
    }
}

// The download map shows the route whole where nothing lies over it: below the hint (while it
// is still to be read) and above the legal mark and the size box, with room for the markers
// at its edges. The estimate follows what is shown.
void KVURouteMapView::showRouteClearOfControls() {
    if (!traceModel_ || traceModel_->locationCount() < 2) return;
    const ui::Rect map = mapView_->bounds();
    float top = 0, bottom = map.height();
    // Takes the hint's final frame, not its current one, because the hint is still sliding in. The
    // frames of hint and box are converted to the map's coordinates, in which the free area is
    // measured.
    if (!infoViewAlreadyShown_) top = std::max(top, mapContainer_->convertRectTo(infoViewOriginalFrame_, mapView_.get()).maxY());
    if (downloadMapCurrentSizeView_)
        bottom = std::min(bottom, downloadMapCurrentSizeView_->convertRectTo(downloadMapCurrentSizeView_->bounds(), mapView_.get()).y());
    if (const auto mark = mapView_->legalMarkFrame()) bottom = std::min(bottom, mark->y());
    // With a map 320 wide, the hint ending at 59, the mark starting at 350 and a room of 20, the
    // free area starts at (20, 79) and is 280 wide and 350 - 59 - 40 = 251 high. If nothing is
    // left, the map stays as it is.
    const ui::Rect free(kRouteRoom, top + kRouteRoom, map.width() - 2 * kRouteRoom, bottom - top - 2 * kRouteRoom);
    if (free.width() <= 0 || free.height() <= 0) return;
    const KVUMapRegion trace{{traceModel_->maxLat(), traceModel_->maxLon()}, {traceModel_->minLat(), traceModel_->minLon()}};
    mapView_->zoomToRegion(KVUMapProjection::regionShowingBoxWithin(trace, map.size, free, kRouteMinimumSpan));
    updateSize(mapView_->visibleRegion());
}

// Both ways end by lifting the block on leaving download mode: at once if the hint has been read
// before, otherwise when it has arrived. A further way out of this method must do so too.
void KVURouteMapView::showInfoView() {
    if (infoViewAlreadyShown_) {
        blockEnlargeButtonBecauseOfDownloadModeAnimation_ = false;
        return;
    }
    std::weak_ptr<KVURouteMapView> weak = self();
    ui::Animation::animate(
        routeMap_kHintSlide,
        [weak] {
            if (auto s = weak.lock()) s->downloadMapInfoView_->setFrame(s->infoViewOriginalFrame_);
        },
        [weak](bool) {
            auto s = weak.lock();
            if (!s) return;
            s->infoViewIsVisible_ = true;
            s->blockEnlargeButtonBecauseOfDownloadModeAnimation_ = false;
        });
}

// Does nothing unless the hint has fully arrived, so the frequent calls from updateSize() cost
// little. The hint counts as read once it is hidden, not when it appears, and is then not shown
// again by this view.
void KVURouteMapView::hideInfoView(bool animated) {
    if (!infoViewIsVisible_) return;
    const ui::Rect away = routeMap_withY(infoViewOriginalFrame_, infoViewOriginalFrame_.y() - infoViewOriginalFrame_.height());
    auto hint = downloadMapInfoView_;
    if (animated) ui::Animation::animate(routeMap_kHintSlide, [hint, away] { hint->setFrame(away); });
    else hint->setFrame(away);
    infoViewAlreadyShown_ = true;
    infoViewIsVisible_ = false;
}

void KVURouteMapView::hideDownloadMode(bool animated) {
    // Cleared first, because placeLegalHint() and removeSizeView read it. If the mode is on again
    // when removeSizeView runs, the bar and the box belong to the new session and are left alone.
    isInDownloadMode_ = false;
    hideInfoView(animated);
    std::weak_ptr<KVURouteMapView> weak = self();
    // At the end the map or the profile lies over the bar again: the bar is hidden, so that
    // nothing of it stays behind them.
    auto removeSizeView = [weak](bool) {
        auto s = weak.lock();
        if (!s || s->isInDownloadMode_) return;
        s->downloadMapBarView_->setHidden(true);
        if (!s->downloadMapCurrentSizeView_) return;
        s->downloadMapCurrentSizeView_->removeFromSuperview();
        s->downloadMapCurrentSizeView_.reset();
    };
    auto fadeControls = [weak] {
        auto s = weak.lock();
        if (!s) return;
        if (s->downloadMapCurrentSizeView_) s->downloadMapCurrentSizeView_->setAlpha(0);
        s->startDownloadModeButton_->setAlpha(1);
    };
    // Used when the map shrinks right after. The steps are the same but take effect at once; the
    // page curl is not brought back, since the shrinking sets its alpha to 0 anyway.
    if (!animated) {
        fadeControls();
        if (isElevationGraphShown_ && elevationGraphView_) {
            const ui::Rect p = elevationGraphView_->frame();
            elevationGraphView_->setFrame(routeMap_withY(p, p.y() - p.height()));
        }
        mapView_->setFrame(mapViewEnlargedFrame_);
        removeSizeView(true);
    } else if (isElevationGraphShown_ && elevationGraphView_) {
        // The steps follow each other: controls fade for 0.2 s, the profile rises for 0.5 s, then
        // the map takes its old frame in 0.2 s, and the bar is hidden last. Hidden sooner, the bar
        // would leave a gap where the map does not reach yet.
        ui::Animation::animate(routeMap_kLeaveFade, fadeControls, [weak, removeSizeView](bool) {
            auto s = weak.lock();
            if (!s) return;
            ui::AnimationOptions options;
            // 0.3 s after a delay of 0.2 s ends together with the profile's rise of 0.5 s, which
            // starts at the same moment.
            ui::Animation::animate(0.3, 0.2, options, [weak] {
                if (auto s = weak.lock()) s->showOptionsButton_->setAlpha(1);
            });
            ui::Animation::animate(routeMap_kModeFade, [weak] {
                auto s = weak.lock();
                if (!s || !s->elevationGraphView_) return;
                const ui::Rect p = s->elevationGraphView_->frame();
                s->elevationGraphView_->setFrame(routeMap_withY(p, p.y() - p.height()));
            }, [weak, removeSizeView](bool) {
                ui::Animation::animate(routeMap_kLeaveFade, [weak] {
                    if (auto s = weak.lock()) s->mapView_->setFrame(s->mapViewEnlargedFrame_);
                }, removeSizeView);
            });
        });
    } else {
        ui::Animation::animate(routeMap_kLeaveFade, fadeControls, [weak, removeSizeView](bool) {
            ui::Animation::animate(routeMap_kModeFade, [weak] {
                auto s = weak.lock();
                if (!s) return;
                s->showOptionsButton_->setAlpha(1);
                s->mapView_->setFrame(s->mapViewEnlargedFrame_);
            }, removeSizeView);
        });
    }
    // Back to the source as stored: the cycle map of download mode is not the rider's choice.
    auto settings = routesSettings();
    mapView_->changeMapSourceType(settings ? settings->mapSourceType() : KVUMapView::kMapSourceStandard);
    placeLegalHint();
    startDownloadModeButton_->setImage(ui::Image::named("map_download"));
}

void KVURouteMapView::downloadModeCancelClicked() {
    if (blockEnlargeButtonBecauseOfDownloadModeAnimation_) return;
    hideDownloadMode(true);
}

// ---- the size estimate ----

void KVURouteMapView::mapViewRegionDidChange(KVUMapView&, const KVUMapRegion& region) {
    updateSize(region);
}

void KVURouteMapView::updateSize(const KVUMapRegion& region) {
    // The map gets its delegate early in build(), before the bar exists, so a region change
    // reported in between must be ignored here. Outside download mode the box is missing as well,
    // and just the bytes and the button's state are updated.
    if (!downloadMapBarView_) return;
    const KVOfflineMapDownload::Estimate estimate = KVOfflineMapDownload::estimate(region);
    currentBytes_ = estimate.bytes;
    downloadMapBarView_->setDownloadButtonEnabled(estimate.allowed);
    if (downloadMapCurrentSizeView_) {
        // Without a key the estimate's text is a notice and not a size, so it goes to the box by a
        // different setter.
        if (estimate.keyMissing) downloadMapCurrentSizeView_->setNoticeText(estimate.text);
        else downloadMapCurrentSizeView_->setSizeText(estimate.text);
    }
    hideInfoView(true);
}

// ---- downloading ----

void KVURouteMapView::downloadClicked() {
    if (!mapView_) return;
    // The region is taken at the moment of the tap; moving the map later changes the estimate
    // shown but not the region handed over here. The downloader's callbacks come back to this view
    // as its delegate.
    download_.start(mapView_->visibleRegion(), std::static_pointer_cast<KVMapDownloaderDelegate>(self()));
}

void KVURouteMapView::downloadCancelClicked() { download_.cancel(); }

// Called by the download helper through its client closure. It resets the progress to 0, as the
// bar still shows the value of the last download, or the 0.5 from build().
void KVURouteMapView::startDownloadProgress() {
    downloadProgressView_->setHidden(false);
    downloadProgressView_->setProgress(0);
    downloadMapBarView_->setDownloadInProgress(true);
}

void KVURouteMapView::endDownloadProgress() {
    downloadProgressView_->setHidden(true);
    downloadMapBarView_->setDownloadInProgress(false);
}

// Climbs to the topmost view, so that an overlay placed there can cover the whole screen and not
// just the map. A view without a superview is its own host.
ui::View* KVURouteMapView::overlayHost() {
    ui::View* host = this;
    while (host->superview()) host = host->superview();
    return host;
}

// The downloader reports to this view, but the state of the download is kept in download_. This
// callback and the two below pass the report on, and changes to the progress views return through
// the client closures.
void KVURouteMapView::mapDownloaderFinishedProcessingOfTotal(KVMapDownloader& downloader, int processed, int total) {
    download_.processed(downloader, processed, total);
}

void KVURouteMapView::mapDownloaderFinishedDownloadingAllTiles(KVMapDownloader& downloader) { download_.finished(downloader); }

void KVURouteMapView::mapDownloaderWasCancelled(KVMapDownloader& downloader) { download_.cancelled(downloader); }
