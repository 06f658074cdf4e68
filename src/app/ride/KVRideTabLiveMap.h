#pragma once
// The ride tab's live map and the grid above it: the ride's trace and the route's, the follow
// mode with its zoom button, the map's two sizes (small under the open grid; enlarged with the
// grid collapsed to its last row and the tab bar hidden) and the route in use. The ride tab
// owns one and hands it its map view, buttons and grid; the frames are the ride tab's.
// Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include "app/map/KVUMapTraceModel.h"
#include "app/map/KVUMapView.h"
#include "app/map/KVUMapViewDelegate.h"
#include "platform/NotificationCenter.h"
#include "ui/Button.h"

class KVDataGridContainer;
class KVFRouteProtocol;
class KVLocation;
class KVSession;

// The ride tab's frames of the map, the grid and its button (a 480-point-tall screen).
struct KVRideTabFrames {
    ui::Rect mapViewFrameLarge{0, 88, 320, 372};
    ui::Rect mapViewFrameSmall{0, 215, 320, 196};
    ui::Rect dataGridContainerFrameVisible{0, 21, 320, 240};
    ui::Rect dataGridContainerFrameHidden{0, -105, 320, 72};
    ui::Rect toggleDataGridButtonFrameVisible{138, 190, 44, 44};
    ui::Rect toggleDataGridButtonFrameHidden{120, 50, 80, 80};
};

class KVRideTabLiveMap : public KVUMapViewDelegate {
public:
    static constexpr double kResizeSeconds = 0.4;
    static constexpr double kHandleDelaySeconds = 0.1;
    static constexpr double kSmallBackgroundSeconds = 0.5;
    static constexpr float kRouteLineWidthModifier = 1.4f;
    // The legal mark on the enlarged map, from its right edge and below the grid's last row.
    static constexpr int kLegalHintXMargin = 5;
    static constexpr int kLegalHintYMargin = 12;
    static inline const ui::Color kRideTraceColor{0, 0.486f, 0.827f, 1.0f};
    static inline const ui::Color kRouteTraceColor{0.059f, 0.075f, 0.082f, 0.6f};

    using Frames = KVRideTabFrames;
    // The route's points, or the error; both answered on the main queue. Default: the route module.
    using RouteLoader = std::function<void(const std::shared_ptr<KVFRouteProtocol>&,
                                           std::function<void(const std::vector<std::shared_ptr<KVLocation>>&)>,
                                           std::function<void()>)>;

    KVRideTabLiveMap(std::shared_ptr<KVUMapView> mapView, Frames frames = {});
    ~KVRideTabLiveMap() override;

    // The buttons the ride tab made; the zoom and options buttons live in the map view.
    void setButtons(std::shared_ptr<ui::Button> zoomToFitButton, std::shared_ptr<ui::Button> showOptionsButton,
                    std::shared_ptr<ui::Button> enlargeMapButton);
    void setGrid(std::shared_ptr<KVDataGridContainer> container, std::shared_ptr<ui::Button> toggleDataGridButton);
    void setRouteLoader(RouteLoader loader) { routeLoader_ = std::move(loader); }

    // Traces.
    void createTrace(const std::shared_ptr<KVSession>& ride);
    void showRouteTrace(const std::vector<std::shared_ptr<KVLocation>>& points);
    void hideRouteTrace();
    // Loads and draws the route's points. Until they have come the route has no trace, and a
    // load that fails leaves it without one.
    void useRoute(const std::shared_ptr<KVFRouteProtocol>& route);
    void mapOptionsChanged();

    // Follow mode: 0 free, 1 follow, 2 follow with the compass heading.
    void zoomToFitButtonTouched();
    int followMode() const { return mapView_->mapZoomState(); }

    // Grid and map sizes.
    bool isGridOpen() const;
    void hideGridViewAnimated(bool animated);
    void showGridViewAnimated(bool animated);
    void enlargeMapAnimated(bool animated);
    void enlargeMapAnimationDone();
    void shrinkMapAnimated(bool animated);
    void shrinkMapAnimationDone();
    bool isMapEnlarged() const { return isMapEnlarged_; }

    // KVUMapViewDelegate
    std::vector<int> supportedMapSources() override { return {0, 1, 2, 3, 4, 5}; }
    bool supportsActiveSessionLocationUpdate() override { return true; }
    void resetMap() override;
    void mapViewRegionWillChange(KVUMapView& mapView) override;

    const std::shared_ptr<KVUMapView>& mapView() const { return mapView_; }
    const std::shared_ptr<KVUMapTraceModel>& sessionTrace() const { return sessionTrace_; }
    const std::shared_ptr<KVUMapTraceModel>& routeTraceModel() const { return routeTraceModel_; }
    const Frames& frames() const { return frames_; }

private:
    void updateZoomButtonImage();
    // How far the collapsed grid's last row reaches down over the enlarged map.
    float gridRowOverLargeMap() const;
    static bool showDistanceMarkersSetting();

    std::shared_ptr<KVUMapView> mapView_;
    Frames frames_;
    std::shared_ptr<ui::Button> zoomToFitButton_, showOptionsButton_, enlargeMapButton_, toggleDataGridButton_;
    std::shared_ptr<KVDataGridContainer> container_;
    std::shared_ptr<KVUMapTraceModel> sessionTrace_;
    std::shared_ptr<KVUMapTraceModel> routeTraceModel_;
    std::shared_ptr<KVFRouteProtocol> loadingRoute_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    RouteLoader routeLoader_;
    bool isMapEnlarged_ = false;
};
