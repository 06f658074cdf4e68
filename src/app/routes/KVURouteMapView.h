#pragma once
// The map panel of the route detail screen: one route's trace with start and finish markers on
// the map view, grown to full screen by a tap (the detail screen animates its own layout around
// it through the delegate), the route's profile under the enlarged map when the settings ask for
// it, the map options, and a download mode in which the rider frames an area of cycle map and
// downloads its tiles from zoom 12 to 15 for riding without a network. Everything is built the
// first time a trace is shown. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/map/KVUMapView.h"
#include "app/map/offline/KVMapDownloader.h"
#include "app/map/offline/KVOfflineMapDownload.h"
#include "app/routes/KVUDownloadMapBarView.h"
#include "app/routes/KVUMapOptionsViewController.h"
#include "app/routes/KVURouteElevationView.h"
#include "app/routes/KVURoutesSettingsProtocol.h"
#include "ui/Button.h"
#include "ui/ProgressView.h"

class KVURouteMapView;
class KVUMapTraceModel;

class KVURouteMapViewDelegate {
public:
    virtual ~KVURouteMapViewDelegate() = default;
    // The delegate runs `animation` inside an animation of its own with the full-screen frame of
    // the map, and calls `completion` when that animation has ended.
    virtual void routeMapViewDidRequireFullScreenWithAnimationToFrameCompletion(KVURouteMapView& view,
                                                                               std::function<void(ui::Rect)> animation,
                                                                               std::function<void(bool)> completion) = 0;
    virtual void routeMapViewDidDismissFullScreenWithAnimationCompletion(KVURouteMapView& view, std::function<void()> animation,
                                                                        std::function<void(bool)> completion) = 0;
    // The screen that presents the map options.
    virtual ui::ViewController* presentingViewControllerForRouteMapView() { return nullptr; }
};

class KVURouteMapView : public ui::View,
                        public KVMapDownloaderDelegate,
                        public KVUMapViewDelegate,
                        public KVUMapOptionsDelegate {
public:
    static constexpr std::int32_t kZoomMin = KVOfflineMapDownload::kZoomMin;
    static constexpr std::int32_t kZoomMax = KVOfflineMapDownload::kZoomMax;
    static constexpr std::int64_t kMaxDownloadBytes = KVOfflineMapDownload::kMaxDownloadBytes;
    static constexpr float kBarHeight = 46;
    static constexpr float kProfileHeight = KVURouteElevationView::kEnlargedHeight;
    static constexpr float kProfileOverlap = 6;  // the map reaches this far under the profile
    static constexpr int kLegalHintMargin = 4;   // the legal mark from the map's left edge and what covers its bottom
    // Room around the route on the download map (a distance marker reaches this far past its
    // point), and the least it spans there (map points, some 600 m): a route of one spot is not
    // zoomed into the ground.
    static constexpr float kRouteRoom = 14;
    static constexpr double kRouteMinimumSpan = 4096;
    static ui::Rect mapViewSmallRect() { return {0, 0, 320, 176}; }
    static ui::Color traceColor() { return {0, 0.486f, 0.827f, 1}; }

    explicit KVURouteMapView(const ui::Rect& frame = mapViewSmallRect());
    ~KVURouteMapView() override;
    std::string className() const override { return "KVURouteMapView"; }

    void setDelegate(std::weak_ptr<KVURouteMapViewDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<KVURoutesSettingsProtocol> routesSettings() const { return routesSettings_.lock(); }
    void setRoutesSettings(std::weak_ptr<KVURoutesSettingsProtocol> s);
    void showRouteForGpsTrace(std::vector<std::shared_ptr<KVLocation>> trace);
    // Where downloads go and what they fetch (tests give the stand-in server's).
    void setDownloadOptions(KVMapDownloader::Options options) { download_.setOptions(std::move(options)); }

    // ---- actions ----
    void enlargeMapButtonClicked();
    void startDownloadModeButtonClicked();
    void showMapOptions();
    void downloadClicked();
    void downloadCancelClicked();
    void downloadModeCancelClicked();
    void hideDownloadMode(bool animated);

    // ---- the map's owner ----
    std::vector<int> supportedMapSources() override { return {0, 1, 2, 3, 4, 5}; }
    bool supportsActiveSessionLocationUpdate() override { return false; }
    void resetMap() override;
    ui::View::Ptr mapViewViewForAnnotation(KVUMapView& mapView, const std::shared_ptr<KVUMapAnnotation>& annotation) override;
    void mapViewRegionDidChange(KVUMapView& mapView, const KVUMapRegion& region) override;

    // ---- the options' owner ----
    std::optional<bool> changeMapSourceType(std::int32_t sourceType) override;
    std::optional<std::int32_t> shownMapSourceType() const override;
    void mapOptionsChanged() override;

    // ---- the download ----
    void mapDownloaderFinishedProcessingOfTotal(KVMapDownloader& downloader, int processed, int total) override;
    void mapDownloaderFinishedDownloadingAllTiles(KVMapDownloader& downloader) override;
    void mapDownloaderWasCancelled(KVMapDownloader& downloader) override;
    // The size class of the usage event: "1MB", "5MB", ... "500MB", ">500MB".
    static std::string sizeClassForBytes(std::int64_t bytes);

    // ---- what it shows ----
    const ui::View::Ptr& mapContainer() const { return mapContainer_; }
    const std::shared_ptr<KVUMapView>& mapView() const { return mapView_; }
    const std::shared_ptr<KVURouteElevationView>& elevationGraphView() const { return elevationGraphView_; }
    const std::shared_ptr<KVUDownloadMapCurrentSizeView>& downloadMapCurrentSizeView() const { return downloadMapCurrentSizeView_; }
    const std::shared_ptr<KVUDownloadMapInfoView>& downloadMapInfoView() const { return downloadMapInfoView_; }
    const std::shared_ptr<KVUDownloadMapBarView>& downloadMapBarView() const { return downloadMapBarView_; }
    const std::shared_ptr<ui::ProgressView>& downloadProgressView() const { return downloadProgressView_; }
    const std::shared_ptr<ui::Button>& mapEnlargeButton() const { return mapEnlargeButton_; }
    const std::shared_ptr<ui::Button>& showOptionsButton() const { return showOptionsButton_; }
    const std::shared_ptr<ui::Button>& startDownloadModeButton() const { return startDownloadModeButton_; }
    const std::shared_ptr<KVMapDownloader>& mapDownloader() const { return download_.downloader(); }
    const std::shared_ptr<KVUMapTraceModel>& traceModel() const { return traceModel_; }
    const std::vector<std::shared_ptr<KVLocation>>& gpsTrace() const { return gpsTrace_; }
    bool isMapEnlarged() const { return isMapEnlarged_; }
    bool isElevationGraphShown() const { return isElevationGraphShown_; }
    bool isInDownloadMode() const { return isInDownloadMode_; }
    bool infoViewAlreadyShown() const { return infoViewAlreadyShown_; }
    bool infoViewIsVisible() const { return infoViewIsVisible_; }
    bool blockEnlargeButtonBecauseOfDownloadModeAnimation() const { return blockEnlargeButtonBecauseOfDownloadModeAnimation_; }
    ui::Rect infoViewOriginalFrame() const { return infoViewOriginalFrame_; }
    ui::Rect mapViewEnlargedFrame() const { return mapViewEnlargedFrame_; }
    std::int64_t currentSelectionBytes() const { return currentBytes_; }

private:
    void build();
    std::shared_ptr<KVURouteMapView> self();
    std::shared_ptr<KVURouteElevationView> makeProfile(float y, float width);
    void openDownloadMode();
    void showRouteClearOfControls();
    void placeLegalHint();
    void showInfoView();
    void hideInfoView(bool animated);
    void updateSize(const KVUMapRegion& region);
    void startDownloadProgress();
    void endDownloadProgress();
    bool showsElevationGraph() const;
    bool showsDistanceMarkers() const;
    bool isMetric() const;
    ui::View* overlayHost();

    ui::View::Ptr mapContainer_;
    std::shared_ptr<KVUMapView> mapView_;
    std::shared_ptr<KVURouteElevationView> elevationGraphView_;
    std::shared_ptr<KVUDownloadMapCurrentSizeView> downloadMapCurrentSizeView_;
    std::shared_ptr<KVUDownloadMapInfoView> downloadMapInfoView_;
    std::shared_ptr<KVUDownloadMapBarView> downloadMapBarView_;
    std::shared_ptr<ui::ProgressView> downloadProgressView_;
    bool isMapEnlarged_ = false;
    bool isElevationGraphShown_ = false;
    std::shared_ptr<ui::Button> mapEnlargeButton_, showOptionsButton_, startDownloadModeButton_;
    std::weak_ptr<KVURouteMapViewDelegate> delegate_;
    bool infoViewAlreadyShown_ = false;
    bool shouldOpenDownloadMode_ = false;
    ui::Rect infoViewOriginalFrame_;
    std::weak_ptr<KVURoutesSettingsProtocol> routesSettings_;
    bool infoViewIsVisible_ = false;
    std::vector<std::shared_ptr<KVLocation>> gpsTrace_;
    ui::Rect mapViewEnlargedFrame_;
    bool isInDownloadMode_ = false;
    bool blockEnlargeButtonBecauseOfDownloadModeAnimation_ = false;
    std::shared_ptr<KVUMapTraceModel> traceModel_;
    KVOfflineMapDownload download_;
    std::int64_t currentBytes_ = 0;
};
