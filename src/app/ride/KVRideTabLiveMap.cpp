/*
 * Drives the ride tab's map: it draws the ride's and the route's traces, cycles the follow mode
 * and moves map and grid between their two layouts. The layout methods set frames taken from
 * frames_, and the enlarging and shrinking of the map each have a finishing step that runs when
 * the animation stops. Buttons and grid are optional and are tested for null before use. Answers
 * that may come after this object is gone hold a weak reference to alive_ and test it before
 * touching a member.
 */
#include "app/ride/KVRideTabLiveMap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/grid/KVDataGridContainer.h"
#include "app/grid/KVDataGridView.h"
#include "app/map/KVUMapViewStrategy.h"
#include "app/ride/RideScreenSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/modules/KVFRouteModule.h"
#include "framework/records/KVFRouteProtocol.h"
#include "framework/records/KVSession.h"
#include "platform/MainLoop.h"
#include "ui/Animation.h"

namespace {

ui::Image liveMapZoomImage(int mode) {
    char name[32];
    std::snprintf(name, sizeof name, "map_zoomtofit_%d.png", mode);
    return ui::Image::named(name);
}

}  // namespace

KVRideTabLiveMap::KVRideTabLiveMap(std::shared_ptr<KVUMapView> mapView, Frames frames)
    : mapView_(std::move(mapView)), frames_(frames) {}

KVRideTabLiveMap::~KVRideTabLiveMap() {
    *alive_ = false;
    // The delayed handle animations are scheduled with this object as their owner, so they are
    // withdrawn here.
    platform::MainLoop::main().cancelAll(this);
}

// Any of the three may be null. The zoom button gets its picture at once, so that it matches the
// map's mode before the first touch.
void KVRideTabLiveMap::setButtons(std::shared_ptr<ui::Button> zoomToFitButton, std::shared_ptr<ui::Button> showOptionsButton,
                                  std::shared_ptr<ui::Button> enlargeMapButton) {
    zoomToFitButton_ = std::move(zoomToFitButton);
    showOptionsButton_ = std::move(showOptionsButton);
    enlargeMapButton_ = std::move(enlargeMapButton);
    updateZoomButtonImage();
}

void KVRideTabLiveMap::setGrid(std::shared_ptr<KVDataGridContainer> container, std::shared_ptr<ui::Button> toggleButton) {
    container_ = std::move(container);
    toggleDataGridButton_ = std::move(toggleButton);
}

// Without app settings the markers are shown.
bool KVRideTabLiveMap::showDistanceMarkersSetting() {
    auto app = ridescreen::appSettings();
    return !app || app->showDistanceMarkers();
}

// ---- traces ----

void KVRideTabLiveMap::createTrace(const std::shared_ptr<KVSession>& ride) {
    auto trace = std::make_shared<KVUMapTraceModel>();
    trace->setShowStartMarker(true);
    trace->setSimpleTraceColor(kRideTraceColor);
    trace->setShowEndMarker(false);
    trace->setShowDistanceMarkers(showDistanceMarkersSetting());
    trace->setUseMetricUnits(ridescreen::isMetric());
    trace->setLocationArray(KVUMapTraceModel::sharedLocationsOf(ride));
    // Kept here as well as in the map view, so that enlargeMapAnimationDone can renew the marker
    // setting on it.
    sessionTrace_ = trace;
    mapView_->setSessionTrace(trace);
    mapView_->zoomToFitAnimated(true);
}

void KVRideTabLiveMap::showRouteTrace(const std::vector<std::shared_ptr<KVLocation>>& points) {
    // Takes the earlier route off first, so the map carries at most one route trace from here.
    hideRouteTrace();
    auto trace = std::make_shared<KVUMapTraceModel>();
    trace->setShowStartMarker(false);
    trace->setShowEndMarker(false);
    trace->setShowDistanceMarkers(false);
    trace->setHighlightedTraceColor(kRouteTraceColor);
    trace->setHighlighted(true);
    trace->setLineWidthModifier(kRouteLineWidthModifier);
    trace->setUseMetricUnits(ridescreen::isMetric());
    // The trace gets its own copy of the list, so the caller's vector may go away; the points
    // themselves are shared.
    trace->setLocationArray(std::make_shared<const KVULocationList>(points));
    routeTraceModel_ = trace;
    mapView_->addTrace(trace);
}

void KVRideTabLiveMap::hideRouteTrace() {
    if (!routeTraceModel_) return;
    mapView_->removeTrace(routeTraceModel_);
    routeTraceModel_.reset();
}

// Only the points the trace loader delivers are drawn: the route's encoded outline is too coarse
// to ride by. A route whose points cannot be loaded keeps no trace.
void KVRideTabLiveMap::useRoute(const std::shared_ptr<KVFRouteProtocol>& route) {
    // Remembers the latest request, so that a late answer can be told from the current one. If
    // route A is asked for and then route B, A's points find B here and are dropped. A null route
    // cancels a running load in the same way, and also removes the drawn trace.
    loadingRoute_ = route;
    if (!route) {
        hideRouteTrace();
        return;
    }
    // The callback also holds this as a plain pointer, so it must test alive before it reads
    // loadingRoute_. Routes are compared by pointer, not by content.
    std::weak_ptr<bool> alive = alive_;
    auto done = [this, alive, route](const std::vector<std::shared_ptr<KVLocation>>& points) {
        // A route replaced or cancelled while it loaded is not drawn.
        if (alive.expired() || loadingRoute_ != route) return;
        // An empty answer draws nothing.
        if (!points.empty()) showRouteTrace(points);
    };
    // A loader that was set takes the place of the route module; with neither, nothing is loaded.
    if (routeLoader_) {
        routeLoader_(route, done, [] {});
    } else if (auto module = KVFRouteModule::sharedKVFRouteModule()) {
        module->loadGPSTraceForRouteCompletionBlockErrorBlock(route, done, [](const KVFRouteError&) {});
    }
}

// Renews the markers on the trace the map is showing, taken from the map's model; without a model
// or a trace it does nothing.
void KVRideTabLiveMap::mapOptionsChanged() {
    if (auto trace = mapView_->model() ? mapView_->model()->sessionTrace() : nullptr)
        trace->setShowDistanceMarkers(showDistanceMarkersSetting());
}

// ---- follow mode ----

void KVRideTabLiveMap::updateZoomButtonImage() {
    if (zoomToFitButton_) zoomToFitButton_->setImage(liveMapZoomImage(mapView_->mapZoomState()));
}

void KVRideTabLiveMap::zoomToFitButtonTouched() {
    // Steps 0, 1, 2 and back to 0.
    mapView_->setMapZoomState((mapView_->mapZoomState() + 1) % 3);
    updateZoomButtonImage();
}

// A region change reported by the map ends following, and the button's picture has to change with
// the mode.
void KVRideTabLiveMap::mapViewRegionWillChange(KVUMapView&) {
    mapView_->setMapZoomState(0);
    updateZoomButtonImage();
}

void KVRideTabLiveMap::resetMap() { mapView_->resetMap(); }

// ---- grid and map sizes ----

bool KVRideTabLiveMap::isGridOpen() const {
    // The toggle button's place stands for the grid's state: by default its y is 190 when open and
    // 50 when collapsed, and 50 itself counts as collapsed. Both grid methods move the button at
    // once, so the answer changes before the slide has ended. Frames with other values must keep
    // to this limit. Without a button the grid counts as open.
    return !toggleDataGridButton_ || toggleDataGridButton_->frame().y() > 50;
}

void KVRideTabLiveMap::hideGridViewAnimated(bool animated) {
    if (container_) {
        // The closures below hold their own references to container and grid, so both outlive a
        // setGrid call made while the animation runs.
        auto container = container_;
        auto grid = container->dataGridPtr();
        if (animated) {
            platform::MainLoop::main().callAfter(kHandleDelaySeconds, this, [grid] { grid->enlargeHandleImageAnimated(true); });
            const ui::Rect hidden = frames_.dataGridContainerFrameHidden;
            ui::Animation::animate(kResizeSeconds, [container, grid, hidden] {
                container->setFrame(hidden);
                grid->settingsButton().setHidden(true);
                grid->settingsImageView().setAlpha(0);
                grid->setUpperRowsAlpha(0);
            });
            // The full background would show its upper rows' outlines above the header bar.
            ui::Animation::animate(kSmallBackgroundSeconds, [grid] {
                grid->smallDatagridBackgroundView().setAlpha(1);
                grid->backgroundView().setAlpha(0);
            });
        } else {
            container->setFrame(frames_.dataGridContainerFrameHidden);
            grid->setUpperRowsAlpha(0);
            grid->smallDatagridBackgroundView().setAlpha(1);
            grid->backgroundView().setAlpha(0);
            grid->enlargeHandleImageAnimated(false);
        }
    }
    if (toggleDataGridButton_) toggleDataGridButton_->setFrame(frames_.toggleDataGridButtonFrameHidden);
}

void KVRideTabLiveMap::showGridViewAnimated(bool animated) {
    if (container_) {
        auto container = container_;
        auto grid = container->dataGridPtr();
        if (animated) {
            platform::MainLoop::main().callAfter(kHandleDelaySeconds, this, [grid] { grid->reduceHandleImageAnimated(true); });
            const ui::Rect visible = frames_.dataGridContainerFrameVisible;
            // Two steps in order: the first, of zero length, brings back the full background, the
            // settings and the upper rows; its completion then slides the container down. The rows
            // are thus already visible while the grid moves into view.
            ui::Animation::animate(
                0,
                [grid] {
                    grid->backgroundView().setAlpha(1);
                    grid->smallDatagridBackgroundView().setAlpha(0);
                    grid->settingsButton().setHidden(false);
                    grid->settingsImageView().setAlpha(1);
                    grid->setUpperRowsAlpha(1);
                },
                [container, visible](bool) {
                    ui::Animation::animate(kResizeSeconds, [container, visible] { container->setFrame(visible); });
                });
        } else {
            container->setFrame(frames_.dataGridContainerFrameVisible);
            grid->setUpperRowsAlpha(1);
            grid->backgroundView().setAlpha(1);
            grid->smallDatagridBackgroundView().setAlpha(0);
            grid->reduceHandleImageAnimated(false);
        }
    }
    if (toggleDataGridButton_) toggleDataGridButton_->setFrame(frames_.toggleDataGridButtonFrameVisible);
}

void KVRideTabLiveMap::enlargeMapAnimated(bool animated) {
    const ui::Rect large = frames_.mapViewFrameLarge;
    ui::Rect now = mapView_->frame();
    // Takes the large size at the old origin first, so the animation below only has to move the
    // map. With the default frames it goes from (0, 215, 320, 196) to (0, 215, 320, 372) and then
    // slides to (0, 88, 320, 372).
    mapView_->setFrame(ui::Rect(now.origin, large.size));
    // At the top right, below the collapsed grid's last row, which lies over the map's top.
    mapView_->positionLegalHintAtXMarginYMargin(KVUMapViewStrategy::kLegalHintTopRight, kLegalHintXMargin,
                                                kLegalHintYMargin + static_cast<int>(std::ceil(gridRowOverLargeMap())));
    // Places the buttons in the map view's coordinates: options flush in the lower right corner,
    // zoom 10 points from the left and bottom edges. On the default 320 by 372 map a zoom button
    // of 44 by 44 lands at (10, 318).
    auto placeButtons = [this, large] {
        if (showOptionsButton_) {
            const ui::Size s = showOptionsButton_->frame().size;
            showOptionsButton_->setFrame(ui::Rect(large.width() - s.width, large.height() - s.height, s.width, s.height));
        }
        if (zoomToFitButton_) {
            const ui::Size s = zoomToFitButton_->frame().size;
            zoomToFitButton_->setFrame(ui::Rect(10, large.height() - s.height - 10, s.width, s.height));
        }
    };
    // Placed before they are unhidden, so they don't appear at an old position.
    placeButtons();
    if (showOptionsButton_) showOptionsButton_->setHidden(false);
    if (zoomToFitButton_) zoomToFitButton_->setHidden(false);
    // Frame changes between beginAnimations and commitAnimations are animated. The finishing step
    // is started from here only in this case; it is public, so a caller that enlarges without
    // animation can run it.
    if (animated) {
        ui::Animation::beginAnimations("enlargeMap");
        ui::Animation::setAnimationDuration(kResizeSeconds);
        std::weak_ptr<bool> alive = alive_;
        ui::Animation::setAnimationDidStop([this, alive](const std::string&, bool) {
            if (!alive.expired()) enlargeMapAnimationDone();
        });
    }
    mapView_->setFrame(large);
    if (enlargeMapButton_) enlargeMapButton_->setEnabled(false);
    placeButtons();
    if (animated) ui::Animation::commitAnimations();
    // Set when the move starts, not when it ends, and before the notification, so an observer that
    // asks isMapEnlarged gets the new state.
    isMapEnlarged_ = true;
    postNotificationNameObjectUserObject(kNotifyHideTabBar, this);
}

// Measures from the container's collapsed frame rather than its present one, since the grid may
// still be open or sliding. If the row ended at 210.5 inside the container, that would be 105.5 on
// screen and 17.5 below the map's top at 88; the caller rounds this up to 18 and adds its margin
// of 12, giving 30. A row that ends above the map counts as 0.
float KVRideTabLiveMap::gridRowOverLargeMap() const {
    if (!container_) return 0;
    const ui::View& row = container_->dataGrid().smallDatagridBackgroundView();
    const float bottom = frames_.dataGridContainerFrameHidden.y() + row.convertRectTo(row.bounds(), container_.get()).maxY();
    return std::max(0.0f, bottom - frames_.mapViewFrameLarge.y());
}

// Fits the map again now that it has its full size, after renewing the markers and the button's
// picture.
void KVRideTabLiveMap::enlargeMapAnimationDone() {
    if (sessionTrace_) sessionTrace_->setShowDistanceMarkers(showDistanceMarkersSetting());
    updateZoomButtonImage();
    mapView_->zoomToFitAnimated(true);
}

void KVRideTabLiveMap::shrinkMapAnimated(bool animated) {
    // The small map goes back to following, whatever mode was chosen on the large one.
    mapView_->setMapZoomState(1);
    if (animated) {
        ui::Animation::beginAnimations("shrinkMap");
        ui::Animation::setAnimationDuration(kResizeSeconds);
        std::weak_ptr<bool> alive = alive_;
        ui::Animation::setAnimationDidStop([this, alive](const std::string&, bool) {
            if (!alive.expired()) shrinkMapAnimationDone();
        });
    }
    const ui::Rect now = mapView_->frame();
    // Moves only the origin and keeps the large size during the slide; shrinkMapAnimationDone cuts
    // the height afterwards. This is the reverse of the order used for enlarging.
    mapView_->setFrame(ui::Rect(frames_.mapViewFrameSmall.origin, now.size));
    if (enlargeMapButton_) enlargeMapButton_->setEnabled(true);
    if (animated) ui::Animation::commitAnimations();
    isMapEnlarged_ = false;
    postNotificationNameObjectUserObject(kNotifyShowTabBar, this);
}

// The final frame comes first, so that the fit at the end is worked out for the small map. The two
// buttons stay visible during the slide and are hidden here.
void KVRideTabLiveMap::shrinkMapAnimationDone() {
    mapView_->setFrame(frames_.mapViewFrameSmall);
    mapView_->positionLegalHintAt(0);
    if (zoomToFitButton_) zoomToFitButton_->setHidden(true);
    if (showOptionsButton_) showOptionsButton_->setHidden(true);
    mapView_->zoomToFitAnimated(true);
}
