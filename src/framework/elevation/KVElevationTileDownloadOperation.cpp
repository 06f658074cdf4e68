#include "framework/elevation/KVElevationTileDownloadOperation.h"

#include "framework/elevation/KVElevationTileManager.h"

KVElevationTileDownloadOperation::KVElevationTileDownloadOperation(KVElevationTile tile,
                                                                   std::weak_ptr<KVElevationTileManager> manager)
    : tile_(std::move(tile)), manager_(std::move(manager)) {}

void KVElevationTileDownloadOperation::main() {
    auto manager = manager_.lock();
    if (!manager) return;
    manager->downloadTile(*this);
}

void KVElevationTileDownloadOperation::cancelDownload() {
    cancel();
    cancellation_->cancel();
}
