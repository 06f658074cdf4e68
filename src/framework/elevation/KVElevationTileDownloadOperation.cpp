#include "framework/elevation/KVElevationTileDownloadOperation.h"

#include "framework/elevation/KVElevationTileManager.h"
#include "framework/common/LargeFileDownloader.h"

KVElevationTileDownloadOperation::KVElevationTileDownloadOperation(KVElevationTile tile,
                                                                   std::weak_ptr<KVElevationTileManager> manager)
    : tile_(std::move(tile)), manager_(std::move(manager)) {}

namespace {
thread_local bool tlsInDownload = false;
}

bool KVElevationTileDownloadOperation::runningOnThisThread() { return tlsInDownload; }

void KVElevationTileDownloadOperation::main() {
    // Declared before the manager, so it is still set if the last owner of the manager lets go
    // here and the manager ends on this thread.
    struct Mark {
        Mark() { tlsInDownload = true; }
        ~Mark() { tlsInDownload = false; }
    } mark;
    auto manager = manager_.lock();
    if (!manager) return;
    manager->downloadTile(*this);
}

void KVElevationTileDownloadOperation::cancelDownload() {
    cancel();
    cancellation_->cancel();
    std::lock_guard lock(downloaderMutex_);
    if (downloader_) downloader_->cancel();
}

bool KVElevationTileDownloadOperation::attachDownloader(std::shared_ptr<LargeFileDownloader> downloader) {
    std::lock_guard lock(downloaderMutex_);
    if (isDownloadCancelled()) return false;
    downloader_ = std::move(downloader);
    return true;
}
