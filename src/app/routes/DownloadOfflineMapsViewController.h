#pragma once
// The "Offline Map" tab: the user moves and zooms a cycle map to frame an area; the screen shows
// the estimated size of the area's tiles from zoom 12 to 15, refuses areas above 50 MiB ("Too
// Big"), downloads the tiles into the offline tile database with a progress bar and a cancel
// button, and reports the end ("Downloading done", with the failures when tiles could not be
// had, or "Downloading canceled"; tiles the disk would not take are told in an alert with the
// system's reason). The downloaded tiles serve the offline map source (5)
// everywhere. A hint panel slides in once and away at the first move of the map.
//
// Made through make() (or std::make_shared); main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "app/map/KVUMapView.h"
#include "app/map/offline/KVMapDownloader.h"
#include "app/map/offline/KVOfflineMapDownload.h"
#include "ui/BarButtonItem.h"
#include "ui/Label.h"
#include "ui/ProgressView.h"
#include "ui/Button.h"
#include "ui/Toolbar.h"
#include "ui/ViewController.h"

class DownloadOfflineMapsViewController : public ui::ViewController,
                                          public KVUMapViewDelegate,
                                          public KVMapDownloaderDelegate {
public:
    static constexpr std::int32_t kZoomMin = KVOfflineMapDownload::kZoomMin;
    static constexpr std::int32_t kZoomMax = KVOfflineMapDownload::kZoomMax;
    static constexpr std::int64_t kMaxDownloadBytes = KVOfflineMapDownload::kMaxDownloadBytes;
    static constexpr int kMapSource = KVUMapView::kMapSourceCycleMap;
    static constexpr double kInfoDelay = 0.5;     // s before the hint slides in
    static constexpr double kInfoSlide = 0.5;     // s of its slide
    static constexpr double kEndProgressDelay = KVOfflineMapDownload::kEndProgressDelay;
    static ui::Color tintColor() { return ui::Color(65 / 255.0f, 46 / 255.0f, 34 / 255.0f, 1.0f); }

    static std::shared_ptr<DownloadOfflineMapsViewController> make();
    DownloadOfflineMapsViewController();
    ~DownloadOfflineMapsViewController() override;
    std::string className() const override { return "DownloadOfflineMapsViewController"; }

    // The size class of the usage event: "1MB", "5MB", ... "500MB", ">500MB".
    static std::string sizeClassForBytes(std::int64_t bytes);
    // Where downloads go and what they fetch (tests give the stand-in server's).
    void setDownloadOptions(KVMapDownloader::Options options) { download_.setOptions(std::move(options)); }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void localizeUI();

    // ---- the map's owner ----
    std::vector<int> supportedMapSources() override { return {kMapSource}; }
    bool supportsActiveSessionLocationUpdate() override { return false; }
    void resetMap() override;
    void mapViewRegionDidChange(KVUMapView& mapView, const KVUMapRegion& region) override;

    // The zoom buttons: the area's span divided by `factor` about its middle.
    void zoomBy(double factor);
    const std::shared_ptr<ui::Button>& zoomInButton() const { return zoomInButton_; }
    const std::shared_ptr<ui::Button>& zoomOutButton() const { return zoomOutButton_; }

    // ---- the download ----
    void downloadClicked();
    void downloadCancelClicked();
    void startDownloadProgress();
    void endDownloadProgress();
    void mapDownloaderFinishedProcessingOfTotal(KVMapDownloader& downloader, int processed, int total) override;
    void mapDownloaderFinishedDownloadingAllTiles(KVMapDownloader& downloader) override;
    void mapDownloaderWasCancelled(KVMapDownloader& downloader) override;

    // ---- the hint panel ----
    void showInfoView();
    void hideInfoView();
    bool infoViewIsVisible() const { return infoViewIsVisible_; }
    bool infoViewAlreadyShown() const { return infoViewAlreadyShown_; }

    // ---- what it shows ----
    const std::shared_ptr<KVUMapView>& mapView() const { return mapView_; }
    const std::shared_ptr<KVMapDownloader>& mapDownloader() const { return download_.downloader(); }
    const std::shared_ptr<ui::BarButtonItem>& downloadButton() const { return downloadButton_; }
    const std::shared_ptr<ui::BarButtonItem>& cancelButton() const { return cancelButton_; }
    const std::shared_ptr<ui::Toolbar>& toolbar() const { return toolbar_; }
    const std::shared_ptr<ui::Toolbar>& downloadToolbar() const { return downloadToolbar_; }
    const std::shared_ptr<ui::ProgressView>& downloadProgress() const { return downloadProgress_; }
    const std::shared_ptr<ui::Label>& sizeLabel() const { return sizeLabel_; }
    const std::shared_ptr<ui::Label>& sizeCaptionLabel() const { return sizeCaptionLabel_; }
    const ui::View::Ptr& sizeView() const { return sizeView_; }
    const ui::View::Ptr& infoView() const { return infoView_; }
    const std::shared_ptr<ui::Label>& infoLabel() const { return infoLabel_; }
    ui::Rect infoViewOriginalFrame() const { return infoViewOriginalFrame_; }
    // The estimate shown for the area, in bytes.
    std::int64_t currentSelectionBytes() const { return currentBytes_; }

private:
    void updateSize(const KVUMapRegion& region);
    std::shared_ptr<DownloadOfflineMapsViewController> self();

    std::shared_ptr<KVUMapView> mapView_;
    KVOfflineMapDownload download_;
    std::shared_ptr<ui::BarButtonItem> downloadButton_;
    std::shared_ptr<ui::BarButtonItem> cancelButton_;
    std::shared_ptr<ui::Toolbar> toolbar_;
    std::shared_ptr<ui::Toolbar> downloadToolbar_;
    std::shared_ptr<ui::ProgressView> downloadProgress_;
    ui::View::Ptr sizeView_;
    std::shared_ptr<ui::Button> zoomInButton_, zoomOutButton_;
    std::shared_ptr<ui::Label> sizeLabel_;
    std::shared_ptr<ui::Label> sizeCaptionLabel_;
    ui::View::Ptr infoView_;
    std::shared_ptr<ui::Label> infoLabel_;
    ui::Rect infoViewOriginalFrame_;
    bool infoViewIsVisible_ = false;
    bool infoViewAlreadyShown_ = false;
    bool infoViewSliding_ = false;
    std::int64_t currentBytes_ = 0;
};
