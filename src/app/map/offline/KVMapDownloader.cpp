/*
 * Fetches the tiles of a map area that the offline database lacks and stores them there. A
 * download lists the missing tiles and queues one operation for each; the operations report from
 * the queue to the downloader, which stores, counts and commits under its mutex. When the count of
 * tiles left reaches zero, the database is closed and the outcome posted to the main loop.
 * Cancelling and destruction first stop the operations and wait for them without the mutex, since
 * a running operation may need it to finish.
 */
#include "app/map/offline/KVMapDownloader.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/map/KVUMapTileSources.h"
#include "app/map/offline/KVOfflineTileDatabase.h"
#include "platform/Config.h"
#include "platform/Files.h"
#include "platform/MainLoop.h"
#include "ui/Application.h"

namespace {

// Shared by all downloaders of the process: set when a download starts, cleared when it ends, and
// read before the offline maps are deleted.
std::atomic<bool> gDownloadRunning{false};

constexpr const char* kDownloadUserAgent = "fennowlark/1.0 (bicycle ride recorder)";
// The bulk host serves the cycle map's tiles under this path (zoom, x, y).
constexpr const char* kBulkPath = "/cycle/{z}/{x}/{y}.png";
constexpr int kBulkMinZoom = 1;
constexpr int kBulkMaxZoom = 15;
constexpr double kConnectTimeoutShare = 0.75;  // of the tile time-out, for the connection
constexpr double kTotalTimeoutFactor = 2;      // a trickling answer ends after this many tile time-outs

bool startsWithBytes(const std::string& body, const char* magic, std::size_t n) {
    return body.size() >= n && body.compare(0, n, magic, n) == 0;
}

// Posted to the main loop because a download can end on one of the queue's threads.
void setNetworkActivity(bool on) {
    platform::MainLoop::main().post([on] { ui::Application::shared().setNetworkActivityIndicatorVisible(on); });
}

}  // namespace

// ---- one tile ----

bool KVTileDownloadOperation::isTileAnswer(long status, const std::string& body) {
    // The status alone is not enough: an HTML page sent with status 200 has neither the PNG nor
    // the JPEG signature and counts as an error.
    return status == 200 && (startsWithBytes(body, "\x89PNG\r\n\x1a\n", 8) || startsWithBytes(body, "\xff\xd8\xff", 3));
}

// Both calls are needed: the first is what main() checks before and after its request, the second
// goes to the request already under way.
void KVTileDownloadOperation::cancelDownload() {
    cancel();
    http_->cancel();
}

// Reports at most once, and not at all when cancelled, so whoever cancels operations has to
// account for their tiles.
void KVTileDownloadOperation::main() {
    if (isCancelled() || !delegate_) return;
    platform::HttpRequest request;
    request.url = mapTile_->tileUrl();
    request.setHeader("User-Agent", kDownloadUserAgent);
    request.setHeader("Accept", "image/png,image/jpeg");
    // With a tile time-out of 20 seconds, connecting may take 15, a stall 20 and the whole request
    // 40.
    request.connectTimeout = timeoutSeconds_ * kConnectTimeoutShare;
    request.stallTimeout = timeoutSeconds_;
    request.totalTimeout = timeoutSeconds_ * kTotalTimeoutFactor;
    request.maxResponseBytes = 4u << 20;
    const platform::HttpResponse response = platform::HttpClient::perform(request, http_);
    // Checked again because a request broken off by cancelling would otherwise be reported as a
    // server that doesn't answer.
    if (isCancelled()) return;
    // No answer and a refused tile are told apart because only the first counts towards giving up
    // the whole download.
    if (!response.ok())
        delegate_->noAnswerForMapTile(mapTile_);
    else if (isTileAnswer(response.status, response.body))
        delegate_->receivedImageDataForMapTile(response.body, mapTile_);
    else
        delegate_->errorForMapTile(mapTile_);
}

// ---- the area ----

std::int64_t KVMapDownloader::bytesNeededForBoundingBoxZoomMinZoomMax(const KVUMapRegion& box, std::int32_t zoomMin,
                                                                     std::int32_t zoomMax) {
    // Tiles already stored are counted too, as the database is not asked. A zoomMin above zoomMax
    // gives 0.
    std::int64_t tiles = 0;
    for (std::int32_t z = zoomMin; z <= zoomMax; ++z) {
        // Both edge tiles belong to the area, hence the + 1: columns 10 to 13 and rows 5 to 7 make
        // 4 * 3 = 12 tiles. The absolute value is needed for rows, whose numbers grow southwards.
        const std::int64_t columns =
            std::llabs(std::int64_t{KVMapTile::columnForLongitude(box.northEast.longitude, z)} - KVMapTile::columnForLongitude(box.southWest.longitude, z)) + 1;
        const std::int64_t rows =
            std::llabs(std::int64_t{KVMapTile::rowForLatitude(box.northEast.latitude, z)} - KVMapTile::rowForLatitude(box.southWest.latitude, z)) + 1;
        tiles += columns * rows;
    }
    return tiles * kBytesPerTile;
}

platform::TileSource KVMapDownloader::bulkDownloadTileSource() {
    const platform::Config& config = platform::Config::shared();
    // Trailing slashes are cut from the host because kBulkPath begins with one.
    std::string host = config.value("mapTileBulkHostCycleMap");
    while (!host.empty() && host.back() == '/') host.pop_back();
    platform::TileSource source;
    source.identifier = "cyclemap-bulk";
    // Without the key the host wants there is no address: nothing is asked that it would refuse.
    source.urlTemplate = KVUMapTileSources::lacksApiKey("CycleMap") ? std::string()
                                                                   : KVUMapTileSources::withApiKey("CycleMap", host + kBulkPath);
    source.minimumZoom = kBulkMinZoom;
    source.maximumZoom = kBulkMaxZoom;
    source.attribution = config.value("mapTileAttributionCycleMap");
    return source;
}

// ---- the database ----

std::string KVMapDownloader::databaseFile() { return KVOfflineTileDatabase::defaultPath(); }

bool KVMapDownloader::isDownloadRunning() { return gDownloadRunning.load(); }

bool KVMapDownloader::deleteAllOfflineMaps(std::string* why) {
    // Cleared first, so that a false result with an empty reason means a download is running or
    // there is no file, and one with a reason means a removal failed.
    if (why) why->clear();
    if (gDownloadRunning.load()) return false;
    const std::string path = databaseFile();
    if (!platform::files::exists(path)) return false;
    // The file first: its log may hold tiles the file does not, so the log goes only once the
    // file is gone, and a log left behind must not be read into a new file later.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        // A name that doesn't exist counts as removed, since the side files need not be there. Any
        // other failure ends the loop, so a database file that stays keeps its logs.
        if (::unlink((path + suffix).c_str()) == 0 || errno == ENOENT) continue;
        if (why) *why = std::strerror(errno);
        return false;
    }
    return true;
}

// ---- the downloader ----

std::shared_ptr<KVMapDownloader> KVMapDownloader::initWithBoundingBoxZoomMinZoomMaxAndTileSource(const KVUMapRegion& box,
                                                                                               std::int32_t zoomMin,
                                                                                               std::int32_t zoomMax,
                                                                                               platform::TileSource source,
                                                                                               Options options) {
    // Shared ownership is required: the notices to the delegate go through weak_from_this(), and
    // without a shared owner they would be dropped.
    return std::make_shared<KVMapDownloader>(box, zoomMin, zoomMax, std::move(source), std::move(options));
}

KVMapDownloader::KVMapDownloader(const KVUMapRegion& box, std::int32_t zoomMin, std::int32_t zoomMax, platform::TileSource source,
                                 Options options)
    : box_(box), zoomMin_(zoomMin), zoomMax_(zoomMax), source_(std::move(source)), options_(std::move(options)) {
    if (options_.databasePath.empty()) options_.databasePath = databaseFile();
    if (!options_.sink) options_.sink = KVOfflineTileDatabase::defaultSink();
}

KVMapDownloader::~KVMapDownloader() {
    // The operations hold a plain pointer to this object, so they must have finished before its
    // members go. The wait comes before the lock because their callbacks take the mutex.
    for (const auto& op : operations_) op->cancelDownload();
    queue_.cancelAll();
    queue_.waitUntilAllFinished();
    std::lock_guard lock(mutex_);
    // An unfinished download still keeps the tiles it stored. No outcome is posted, as no weak
    // pointer to this object can be locked any more.
    if (started_ && !ended_) {
        commitStored();
        database_.reset();
        ended_ = true;
        gDownloadRunning = false;
        setNetworkActivity(false);
    }
}

std::vector<std::shared_ptr<KVMapTile>> KVMapDownloader::generateTileUrlsFromLongitudeMinToMaxAndLatitudeMinToMax(double longitudeMin,
                                                                                                                 double longitudeMax,
                                                                                                                 double latitudeMin,
                                                                                                                 double latitudeMax) {
    // The download's own connection, else the file as it stands (no file: every tile is missing).
    std::unique_ptr<KVOfflineTileDatabase> reader;
    KVOfflineTileDatabase* database = database_.get();
    if (!database) {
        reader = KVOfflineTileDatabase::openForReading(options_.databasePath, options_.sink);
        database = reader.get();
    }
    std::vector<std::shared_ptr<KVMapTile>> missing;
    for (std::int32_t z = zoomMin_; z <= zoomMax_; ++z) {
        const std::int32_t west = KVMapTile::columnForLongitude(longitudeMin, z);
        const std::int32_t east = KVMapTile::columnForLongitude(longitudeMax, z);
        // Rows are numbered from north to south, so the largest latitude gives the first row of
        // the loop.
        const std::int32_t north = KVMapTile::rowForLatitude(latitudeMax, z);
        const std::int32_t south = KVMapTile::rowForLatitude(latitudeMin, z);
        for (std::int32_t x = west; x <= east; ++x) {
            for (std::int32_t y = north; y <= south; ++y) {
                auto tile = KVMapTile::mapTileWithXYAndZoom(x, y, z);
                // A tile that cannot be looked up is fetched: at worst it is stored again.
                if (database && database->hasTile(tile->key()).value_or(false)) continue;
                tile->setTileUrl(source_.urlFor(tile->tileKey()));
                missing.push_back(std::move(tile));
            }
        }
    }
    return missing;
}

void KVMapDownloader::downloadTiles() {
    std::unique_lock lock(mutex_);
    // One object runs one download: started_ is not set back, and a second call does nothing.
    if (started_) return;
    started_ = true;
    gDownloadRunning = true;
    setNetworkActivity(true);
    database_ = KVOfflineTileDatabase::openForWriting(options_.databasePath, options_.sink, &storageFailure_);
    // The look-ups, one for each tile of the area, run without the mutex, so storageFailure() need
    // not wait for them. The list is made even when the database didn't open, because the number
    // of failed tiles is taken from it.
    lock.unlock();
    tiles_ = generateTileUrlsFromLongitudeMinToMaxAndLatitudeMinToMax(box_.southWest.longitude, box_.northEast.longitude,
                                                                      box_.southWest.latitude, box_.northEast.latitude);
    lock.lock();
    if (!database_) {
        // Nothing can be stored: every tile of the area fails, none is fetched.
        failed_ = static_cast<int>(tiles_.size());
        downloadingTilesDone();
        return;
    }
    database_->beginTransaction();
    // With nothing to fetch no operation would ever count down to the end, so the download ends
    // here.
    if (tiles_.empty()) {
        downloadingTilesDone();
        return;
    }
    // Set before the first operation is queued. The mutex is held until all are added, so an early
    // answer waits and finds operations_ complete, which failTheTilesLeft() needs to cancel them
    // all.
    tilesLeft_ = static_cast<int>(tiles_.size());
    operations_.reserve(tiles_.size());
    for (const auto& tile : tiles_) {
        auto op = std::make_shared<KVTileDownloadOperation>(tile, this, options_.tileTimeoutSeconds);
        operations_.push_back(op);
        queue_.add(op);
    }
}

void KVMapDownloader::receivedImageDataForMapTile(const std::string& data, const std::shared_ptr<KVMapTile>& tile) {
    std::lock_guard lock(mutex_);
    // An answer that was waiting for the mutex while the download ended is dropped, as its tile
    // has been accounted for.
    if (ended_ || !database_) return;
    unansweredInARow_ = 0;
    if (!database_->insertTile(tile->key(), data)) {
        // Only this tile is counted here; it never entered uncommitted_, so a failing commit
        // doesn't count it again.
        ++failed_;
        storingFailed(database_->lastWriteFailure());
        return;
    }
    ++stored_;
    if (++uncommitted_ >= kTilesPerCommit) {
        commitStored();
        // After a failed commit this tile is already among those moved to failed_, so only the
        // others remain to be failed.
        if (!storageFailure_.empty()) {
            failTheTilesLeft();
            return;
        }
        database_->beginTransaction();
    }
    tileProcessed();
}

// A refused tile is not asked for again in this download; the others go on.
void KVMapDownloader::errorForMapTile(const std::shared_ptr<KVMapTile>&) {
    std::lock_guard lock(mutex_);
    if (ended_) return;
    unansweredInARow_ = 0;  // a refusal is an answer: the server is there
    ++failed_;
    tileProcessed();
}

void KVMapDownloader::noAnswerForMapTile(const std::shared_ptr<KVMapTile>&) {
    std::lock_guard lock(mutex_);
    if (ended_) return;
    ++failed_;
    // Any answer sets the counter back to 0, so only an unbroken run of silent tiles reaches the
    // limit. At the last tile there is nothing left to give up, and the normal count ends the
    // download.
    if (++unansweredInARow_ < kUnansweredLimit || tilesLeft_ <= 1) {
        tileProcessed();
        return;
    }
    // Out of reach: the tiles still queued fail now, and the download ends with them.
    failTheTilesLeft();
}

// Called with the mutex held and the current tile already counted. With 40 tiles left it adds 39
// to failed_, then lets tileProcessed() handle the current one as the last, which reports the full
// total and ends the download. It must not wait for the queue, because it runs inside one of the
// queue's operations.
void KVMapDownloader::failTheTilesLeft() {
    for (const auto& op : operations_) op->cancelDownload();
    queue_.cancelAll();
    failed_ += tilesLeft_ - 1;
    tilesLeft_ = 1;
    tileProcessed();
}

void KVMapDownloader::storingFailed(const std::string& why) {
    // The first reason is kept; a commit failing afterwards doesn't replace it.
    if (storageFailure_.empty()) storageFailure_ = why;
    // What the transaction holds is kept if the commit still takes it.
    commitStored();
    failTheTilesLeft();
}

std::string KVMapDownloader::storageFailure() {
    std::lock_guard lock(mutex_);
    return storageFailure_;
}

void KVMapDownloader::tileProcessed() {
    const int total = static_cast<int>(tiles_.size());
    // Reported before the count goes down, hence the + 1: of 10 tiles the first gives 10 - 10 + 1
    // = 1 and the last 10 - 1 + 1 = 10. The last progress notice is also posted ahead of the
    // outcome.
    notifyDelegateOfReceivedImageData(total - tilesLeft_ + 1, total);
    if (--tilesLeft_ <= 0) downloadingTilesDone();
}

void KVMapDownloader::notifyDelegateOfReceivedImageData(int processed, int total) {
    // Posted, not waited for: cancel() waits for the queue on the main thread.
    platform::MainLoop::main().post([weak = weak_from_this(), processed, total] {
        // A waiting notice doesn't keep the downloader alive; if it is gone by then, the notice is
        // dropped.
        auto self = weak.lock();
        if (!self) return;
        if (auto d = self->delegate()) d->mapDownloaderFinishedProcessingOfTotal(*self, processed, total);
    });
}

void KVMapDownloader::commitStored() {
    if (!database_) return;
    if (!database_->commitTransaction()) {
        // Rolled back: the tiles counted stored since the last commit are not.
        if (storageFailure_.empty()) storageFailure_ = database_->lastWriteFailure();
        // With 500 tiles stored, 20 of them since the last commit, a failed commit leaves 480
        // stored and adds 20 to failed_.
        failed_ += uncommitted_;
        stored_ -= uncommitted_;
    }
    // Reset after success and failure alike, so that the further commit in release() moves no tile
    // twice.
    uncommitted_ = 0;
}

// Called with the mutex held. The order matters: the commit needs the open database, ended_ turns
// late answers away, and the running flag is cleared only once the database is closed, so that
// deleteAllOfflineMaps() doesn't remove files still in use.
void KVMapDownloader::release(bool cancelled) {
    commitStored();
    database_.reset();
    ended_ = true;
    setNetworkActivity(false);
    gDownloadRunning = false;
    platform::MainLoop::main().post([weak = weak_from_this(), cancelled] {
        auto self = weak.lock();
        if (!self) return;
        auto d = self->delegate();
        if (!d) return;
        if (cancelled)
            d->mapDownloaderWasCancelled(*self);
        else
            d->mapDownloaderFinishedDownloadingAllTiles(*self);
    });
}

void KVMapDownloader::downloadingTilesDone() { release(false); }

void KVMapDownloader::cancel() {
    {
        // Held just for this check: keeping the mutex during the wait below would block an
        // operation that is about to report, and the wait would not end.
        std::lock_guard lock(mutex_);
        if (!started_ || ended_) return;
    }
    for (const auto& op : operations_) op->cancelDownload();
    queue_.cancelAll();
    // The tile being stored is stored before the commit.
    queue_.waitUntilAllFinished();
    std::lock_guard lock(mutex_);
    // The last tile may have been processed during the wait; without this second check the
    // delegate would get two outcomes.
    if (ended_) return;
    // Tiles not fetched by now are not added to failed_.
    release(true);
}
