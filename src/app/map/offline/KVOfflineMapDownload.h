#pragma once
// What the two places that download offline maps share (the offline-map tab and the route map's
// download mode): the size estimate of a framed area against the 50 MiB limit, starting a
// download of the cycle map's bulk tiles from zoom 12 to 15, and its end: the full bar kept a
// second, "Downloading done" (or the count of tiles that could not be had), "Downloading
// canceled", and the usage event with the size class of the area's estimate. Tiles the database
// could not store (a full disk, a read-only folder) are told in an alert with the system's
// reason, in place of those words.
//
// The screen stays the downloader's delegate and hands each call on; it tells this object how to
// show progress through a Client. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/map/KVUMapRegion.h"
#include "app/map/offline/KVMapDownloader.h"
#include "ui/View.h"

class KVOfflineMapDownload {
public:
    static constexpr std::int32_t kZoomMin = 12;
    static constexpr std::int32_t kZoomMax = 15;
    static constexpr std::int64_t kMaxDownloadBytes = 52428800;  // 50 MiB; the limit itself is allowed
    static constexpr double kEndProgressDelay = 1.0;             // s the full bar stays after the end

    struct Client {
        std::function<void()> startProgress;         // bar at 0, the download's controls
        std::function<void(float)> showProgress;     // 0 to 1
        std::function<void()> endProgress;           // back to the controls before the download
        std::function<ui::View*()> overlayHost;      // where the end is told
    };

    struct Estimate {
        std::int64_t bytes = 0;
        bool allowed = false;     // the download may start
        bool keyMissing = false;  // the text says that the server's key is missing, not a size
        std::string text;         // for the size box: the size, "Too Big", or that a key is missing
    };

    explicit KVOfflineMapDownload(Client client);
    ~KVOfflineMapDownload();
    KVOfflineMapDownload(const KVOfflineMapDownload&) = delete;
    KVOfflineMapDownload& operator=(const KVOfflineMapDownload&) = delete;

    // The size class of the usage event: "1MB", "5MB", ... "500MB", ">500MB".
    static std::string sizeClassForBytes(std::int64_t bytes);
    // The bulk host wants a key that the configuration does not hold: nothing can be fetched.
    static bool lacksApiKey();
    static Estimate estimate(const KVUMapRegion& area);

    // Where downloads go and what they fetch (tests give the stand-in server's).
    void setOptions(KVMapDownloader::Options options) { options_ = std::move(options); }
    // Starts a download of the area, told to `delegate`; false when one runs already, the area
    // is too big or the key is missing (nothing starts then).
    bool start(const KVUMapRegion& area, std::weak_ptr<KVMapDownloaderDelegate> delegate);
    void cancel();
    const std::shared_ptr<KVMapDownloader>& downloader() const { return downloader_; }

    // The downloader's calls, handed on by the screen.
    void processed(KVMapDownloader& downloader, int processed, int total);
    void finished(KVMapDownloader& downloader);
    void cancelled(KVMapDownloader& downloader);

private:
    // The alert for tiles the database did not take; false when it took every tile it was given.
    bool tellNotStored(KVMapDownloader& downloader);

    Client client_;
    KVMapDownloader::Options options_;
    std::shared_ptr<KVMapDownloader> downloader_;
};
