#pragma once
// Downloads the map tiles of an area over a zoom range into the offline tile database, so that
// the tile map can show the area without a network (map source 5).
//
//   auto d = KVMapDownloader::initWithBoundingBoxZoomMinZoomMaxAndTileSource(box, 12, 15, source);
//   d->setDelegate(screen);
//   d->downloadTiles();          // progress, then the end or the cancellation, on the main thread
//
// Only the tiles the database does not hold yet are fetched, one at a time on the downloader's
// queue, each from its address (the cycle-map bulk host, path "/cycle/z/x/y.png"). A tile is
// stored only when the server answered 200 with a PNG or JPEG; any other answer, a hung server
// and a failed insert count the tile as processed and failed, so the download always ends, "done
// with N failures" (failedTileCount). A server that gives no answer to several tiles in a row is
// out of reach: the tiles left then fail at once. Stored tiles are committed in groups as they
// come, so an ended process keeps what was stored before it; a group whose commit fails counts
// as failed. Once the database refuses a tile (a full disk, a read-only folder) nothing more can
// be stored: the tiles left fail at once, and storageFailure() names the system's reason. A
// downloader serves one download.
// One download runs at a time in the process (isDownloadRunning), and the offline maps cannot be
// deleted meanwhile.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/database/DBUsageEventSink.h"
#include "app/map/KVUMapRegion.h"
#include "app/map/offline/KVMapTile.h"
#include "platform/SerialQueue.h"
#include "platform/net/HttpClient.h"
#include "platform/net/TileLoader.h"

class KVMapDownloader;
class KVOfflineTileDatabase;

// Told on the main thread, in this order: progress after each tile, then the end or the
// cancellation.
class KVMapDownloaderDelegate {
public:
    virtual ~KVMapDownloaderDelegate() = default;
    virtual void mapDownloaderFinishedProcessingOfTotal(KVMapDownloader& downloader, int processed, int total) = 0;
    // Every tile is processed (failedTileCount() of them without success).
    virtual void mapDownloaderFinishedDownloadingAllTiles(KVMapDownloader& downloader) = 0;
    virtual void mapDownloaderWasCancelled(KVMapDownloader& downloader) = 0;
};

// What a tile download hands back, on the downloader's queue.
class KVTileDownloadDelegate {
public:
    virtual ~KVTileDownloadDelegate() = default;
    virtual void receivedImageDataForMapTile(const std::string& data, const std::shared_ptr<KVMapTile>& tile) = 0;
    virtual void errorForMapTile(const std::shared_ptr<KVMapTile>& tile) = 0;
    // The server never answered (no network, no such host, nothing within the time-out).
    virtual void noAnswerForMapTile(const std::shared_ptr<KVMapTile>& tile) { errorForMapTile(tile); }
};

// Fetches one tile; a cancelled operation delivers nothing.
class KVTileDownloadOperation : public platform::Operation {
public:
    KVTileDownloadOperation(std::shared_ptr<KVMapTile> tile, KVTileDownloadDelegate* delegate, double timeoutSeconds)
        : mapTile_(std::move(tile)), delegate_(delegate), timeoutSeconds_(timeoutSeconds) {}
    void main() override;
    // Cancels and aborts the request on its way.
    void cancelDownload();

    const std::shared_ptr<KVMapTile>& mapTile() const { return mapTile_; }
    // Only a 200 whose body starts as a PNG or a JPEG is a tile.
    static bool isTileAnswer(long status, const std::string& body);

private:
    std::shared_ptr<KVMapTile> mapTile_;
    KVTileDownloadDelegate* delegate_;  // the downloader, which waits for its operations before it goes
    double timeoutSeconds_;
    std::shared_ptr<platform::HttpCancellation> http_ = std::make_shared<platform::HttpCancellation>();
};

struct KVMapDownloaderOptions {
    std::string databasePath;                    // empty: KVMapDownloader::databaseFile()
    std::shared_ptr<DBUsageEventSink> sink;      // null: the analytics sink
    double tileTimeoutSeconds = 20;              // a server that sends nothing this long fails the tile
};

class KVMapDownloader : public KVTileDownloadDelegate, public std::enable_shared_from_this<KVMapDownloader> {
public:
    // Estimated bytes of one tile.
    static constexpr std::int64_t kBytesPerTile = 22363;
    // Stored tiles committed together.
    static constexpr int kTilesPerCommit = 64;
    // Tiles in a row without any answer after which the server counts as out of reach: the
    // tiles left fail at once instead of each waiting for its own time-out.
    static constexpr int kUnansweredLimit = 3;

    using Options = KVMapDownloaderOptions;

    // ---- the area ----
    // Tiles over the box at each zoom level, times 22363 bytes; stored tiles count too.
    static std::int64_t bytesNeededForBoundingBoxZoomMinZoomMax(const KVUMapRegion& box, std::int32_t zoomMin, std::int32_t zoomMax);
    // The tile source of the cycle map's bulk host (zoom 1 to 15), from the configuration.
    static platform::TileSource bulkDownloadTileSource();

    // ---- the database ----
    static std::string databaseFile();
    // False while a download runs or when there is no file; otherwise removes the file and its
    // log and answers whether they were removed. A removal the system refused answers false with
    // its reason in `why` (empty otherwise); the file then stays whole, its log with it.
    static bool deleteAllOfflineMaps(std::string* why = nullptr);
    static bool isDownloadRunning();

    static std::shared_ptr<KVMapDownloader> initWithBoundingBoxZoomMinZoomMaxAndTileSource(
        const KVUMapRegion& box, std::int32_t zoomMin, std::int32_t zoomMax, platform::TileSource source, Options options = {});
    KVMapDownloader(const KVUMapRegion& box, std::int32_t zoomMin, std::int32_t zoomMax, platform::TileSource source, Options options);
    ~KVMapDownloader() override;  // cancels and waits for the tile on its way
    KVMapDownloader(const KVMapDownloader&) = delete;
    KVMapDownloader& operator=(const KVMapDownloader&) = delete;

    std::shared_ptr<KVMapDownloaderDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KVMapDownloaderDelegate> delegate) { delegate_ = std::move(delegate); }

    // The tiles of the area the database does not hold, by zoom, then column, then row.
    std::vector<std::shared_ptr<KVMapTile>> generateTileUrlsFromLongitudeMinToMaxAndLatitudeMinToMax(double longitudeMin,
                                                                                                    double longitudeMax,
                                                                                                    double latitudeMin,
                                                                                                    double latitudeMax);
    // Starts the download (once).
    void downloadTiles();
    // Stops the queue, waits for the tile being stored, commits what was stored.
    void cancel();

    const std::vector<std::shared_ptr<KVMapTile>>& tiles() const { return tiles_; }
    void setTiles(std::vector<std::shared_ptr<KVMapTile>> tiles) { tiles_ = std::move(tiles); }
    int numberOfTilesToDownload() const { return static_cast<int>(tiles_.size()); }
    std::int64_t bytesToDownload() const { return bytesNeededForBoundingBoxZoomMinZoomMax(box_, zoomMin_, zoomMax_); }
    int failedTileCount() const { return failed_.load(); }
    int storedTileCount() const { return stored_.load(); }
    // Why tiles could not be stored, in the system's words; empty when the database took them all.
    std::string storageFailure();
    const KVUMapRegion& boundingBox() const { return box_; }

    // ---- tiles coming back (the downloader's queue) ----
    void receivedImageDataForMapTile(const std::string& data, const std::shared_ptr<KVMapTile>& tile) override;
    void errorForMapTile(const std::shared_ptr<KVMapTile>& tile) override;
    void noAnswerForMapTile(const std::shared_ptr<KVMapTile>& tile) override;

private:
    // The end of a tile (locked): progress, and the end of the download after the last one.
    void tileProcessed();
    void notifyDelegateOfReceivedImageData(int processed, int total);
    // Commits and closes (locked), then tells the delegate.
    void downloadingTilesDone();
    void commitStored();
    // The database refused a tile: what it took before is committed if it still can be, and the
    // tiles left fail now.
    void storingFailed(const std::string& why);
    void failTheTilesLeft();
    void release(bool cancelled);

    KVUMapRegion box_;
    std::int32_t zoomMin_, zoomMax_;
    platform::TileSource source_;
    Options options_;
    std::weak_ptr<KVMapDownloaderDelegate> delegate_;
    std::vector<std::shared_ptr<KVMapTile>> tiles_;
    std::vector<std::shared_ptr<KVTileDownloadOperation>> operations_;
    platform::OperationQueue queue_{1};

    std::mutex mutex_;  // the database, the counts below and the end
    std::unique_ptr<KVOfflineTileDatabase> database_;
    int tilesLeft_ = 0;
    int uncommitted_ = 0;
    std::atomic<int> failed_{0};
    std::atomic<int> stored_{0};
    int unansweredInARow_ = 0;
    std::string storageFailure_;
    bool started_ = false;
    bool ended_ = false;
};
