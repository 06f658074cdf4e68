#pragma once
// The download of one elevation tile on the tile manager's queue. Cancelling it before it runs
// means it never sends its request; cancelling it while it runs aborts the transfer.
#include <memory>
#include <mutex>

#include "framework/elevation/KVElevationTile.h"
#include "platform/SerialQueue.h"
#include "platform/net/HttpClient.h"

class KVElevationTileManager;
class LargeFileDownloader;

class KVElevationTileDownloadOperation : public platform::Operation {
public:
    KVElevationTileDownloadOperation(KVElevationTile tile, std::weak_ptr<KVElevationTileManager> manager);

    const KVElevationTile& tile() const { return tile_; }
    void main() override;
    // Cancels the operation and aborts its transfer if one runs.
    void cancelDownload();
    bool isDownloadCancelled() const { return isCancelled() || cancellation_->isCancelled(); }
    // The transfer this operation runs; false (and nothing kept) when it was cancelled already.
    bool attachDownloader(std::shared_ptr<LargeFileDownloader> downloader);
    // True inside main() of a download operation on the calling thread.
    static bool runningOnThisThread();

private:
    KVElevationTile tile_;
    std::weak_ptr<KVElevationTileManager> manager_;
    std::shared_ptr<platform::HttpCancellation> cancellation_ = std::make_shared<platform::HttpCancellation>();
    std::mutex downloaderMutex_;
    std::shared_ptr<LargeFileDownloader> downloader_;
};
