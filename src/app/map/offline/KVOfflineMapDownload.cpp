/*
 * Decides whether an area may be downloaded, starts and cancels its downloader, and turns the
 * downloader's calls into progress, overlay messages, alerts and a usage event. start() repeats
 * the estimate, replaces the previous downloader and hands the new one its delegate; that delegate
 * then passes the calls to processed(), finished() or cancelled(). The bar's delayed end is a
 * main-loop call tied to this object, so a new start, a cancellation and the destructor each drop
 * it.
 */
#include "app/map/offline/KVOfflineMapDownload.h"

#include "app/elements/StorageAlerts.h"
#include "app/map/KVUMapTileSources.h"
#include "framework/common/KVHelper.h"
#include "framework/formatter/KVLocalizedText.h"
#include "platform/MainLoop.h"
#include "platform/analytics/Analytics.h"
#include "ui/ActivityOverlayView.h"
#include "ui/AlertView.h"

namespace {

// Upper ends (in KiB) of the size classes the usage statistics count.
struct offlineDownload_SizeClass {
    std::int64_t upToKiB;
    const char* name;
};
constexpr offlineDownload_SizeClass offlineDownload_kSizeClasses[] = {{1024, "1MB"},     {5120, "5MB"},     {25600, "25MB"},   {51200, "50MB"},  {102400, "100MB"},
                                      {204800, "200MB"}, {460800, "450MB"}, {512000, "500MB"}};

}  // namespace

KVOfflineMapDownload::KVOfflineMapDownload(Client client) : client_(std::move(client)) {}

KVOfflineMapDownload::~KVOfflineMapDownload() {
    // The delayed end of the bar captures `this` and must not run once the object is gone.
    platform::MainLoop::main().cancelAll(this);
    // The downloader is shared and may outlive this object; without a delegate it has no screen to
    // tell.
    if (downloader_) downloader_->setDelegate({});
}

std::string KVOfflineMapDownload::sizeClassForBytes(std::int64_t bytes) {
    // 1048576 bytes are exactly 1024 KiB and give "1MB"; 1048577 bytes give "5MB". The table must
    // stay in ascending order, since the first class that fits wins.
    const double kib = static_cast<double>(bytes) / 1024.0;  // not rounded: a byte over 1 MiB is the next class
    for (const offlineDownload_SizeClass& c : offlineDownload_kSizeClasses)
        if (kib <= static_cast<double>(c.upToKiB)) return c.name;
    return ">500MB";
}

bool KVOfflineMapDownload::lacksApiKey() { return KVUMapTileSources::lacksApiKey("CycleMap"); }

KVOfflineMapDownload::Estimate KVOfflineMapDownload::estimate(const KVUMapRegion& area) {
    Estimate e;
    e.bytes = KVMapDownloader::bytesNeededForBoundingBoxZoomMinZoomMax(area, kZoomMin, kZoomMax);
    // The missing key goes before the size: `bytes` is filled in, but `allowed` stays false
    // however small the area is.
    if (lacksApiKey()) {
        e.keyMissing = true;
        e.text = KVLocalizedString("API key needed", "The map server wants a key that is not configured. Keep this text very short");
        return e;
    }
    // At 22363 bytes a tile, 2344 tiles (52418872 bytes) are allowed and 2345 (52441235 bytes) are
    // too big.
    e.allowed = e.bytes <= kMaxDownloadBytes;
    e.text = e.allowed ? KVFillFormat("%@", {KVHelper::stringForNumberOfBytes(e.bytes)})
                       : KVLocalizedString("Too Big", "Indication that chosen map to download is too large to download. Keep this text very short");
    return e;
}

bool KVOfflineMapDownload::start(const KVUMapRegion& area, std::weak_ptr<KVMapDownloaderDelegate> delegate) {
    // The button may have been enabled for an area the map has since left.
    if (KVMapDownloader::isDownloadRunning() || !estimate(area).allowed) return false;
    // The downloader being replaced must not report into the progress of the new one.
    if (downloader_) downloader_->setDelegate({});
    downloader_ = KVMapDownloader::initWithBoundingBoxZoomMinZoomMaxAndTileSource(area, kZoomMin, kZoomMax,
                                                                                 KVMapDownloader::bulkDownloadTileSource(), options_);
    downloader_->setDelegate(std::move(delegate));
    // A bar end still pending from the download before would otherwise close the new download's
    // progress within its first second.
    platform::MainLoop::main().cancelAll(this);
    if (client_.startProgress) client_.startProgress();
    downloader_->downloadTiles();
    return true;
}

void KVOfflineMapDownload::cancel() {
    if (downloader_) downloader_->cancel();
}

void KVOfflineMapDownload::processed(KVMapDownloader&, int processed, int total) {
    // A total of 0 has no fraction to show; finished() fills the bar itself.
    if (total > 0 && client_.showProgress) client_.showProgress(static_cast<float>(processed) / static_cast<float>(total));
}

void KVOfflineMapDownload::finished(KVMapDownloader& downloader) {
    if (client_.showProgress) client_.showProgress(1);
    // The bar end is tied to `this`, which is what lets cancelAll(this) find and drop it.
    platform::MainLoop::main().callAfter(kEndProgressDelay, this, [this] {
        if (client_.endProgress) client_.endProgress();
    });
    ui::View* host = client_.overlayHost ? client_.overlayHost() : nullptr;
    // Asked before the host is looked at, so the storage alert comes up even when there is no view
    // for an overlay.
    if (tellNotStored(downloader)) {
        // Told in the alert; a "done" beside it would say the tiles are kept.
    } else if (host) {
        // Tiles that could not be had are told: a plain "done" would report them as stored.
        if (const int failures = downloader.failedTileCount(); failures > 0)
            ui::ActivityOverlayView::showError(*host, KVFillFormat(KVLocalizedString("Downloading done with %d failures",
                                                                                     "Downloading is done, but some map tiles could not be had"),
                                                                   {static_cast<long long>(failures)}));
        else
            ui::ActivityOverlayView::showDone(*host, KVLocalizedString("Downloading done", "Downloading is done info"));
    }
    // Logged whatever the number of failures; the class comes from the area's estimate, not from
    // the bytes that were stored.
    platform::Analytics::shared().logEvent("Map.Offline.Downloaded", {{"MapSize", sizeClassForBytes(downloader.bytesToDownload())}});
}

bool KVOfflineMapDownload::tellNotStored(KVMapDownloader& downloader) {
    const std::string why = downloader.storageFailure();
    // Both are needed: a reason without a failed tile lost nothing, and failures without a reason
    // came from the server, which the overlay tells.
    if (why.empty() || downloader.failedTileCount() == 0) return false;
    makeMapNotStoredAlert(downloader.failedTileCount(), downloader.numberOfTilesToDownload(), why)->show();
    return true;
}

void KVOfflineMapDownload::cancelled(KVMapDownloader& downloader) {
    // A cancelled download closes the bar at once instead of after the delay.
    platform::MainLoop::main().cancelAll(this);
    if (client_.endProgress) client_.endProgress();
    // The tiles stored so far are kept, unless the database refused them.
    if (tellNotStored(downloader)) return;
    if (ui::View* host = client_.overlayHost ? client_.overlayHost() : nullptr)
        ui::ActivityOverlayView::showError(*host, KVLocalizedString("Downloading canceled", "Downloading was canceled info"));
}
