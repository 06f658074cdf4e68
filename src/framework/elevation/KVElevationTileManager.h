#pragma once
// Terrain altitudes from elevation tiles: maps a position to a tile, interpolates between the
// four samples around it, and keeps the tile cache (an SQLite file of its own) filled by
// downloading the tile under each looked-up position and its eight neighbours, one at a time,
// from the tile relay. A tile the relay does not have (404) is stored as an empty placeholder;
// any other failure, a body that is not exactly one tile included, queues no download for 180 s
// (the tiles queued already still go). Lookups run on the main thread; downloads and writes on
// the download queue's thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "framework/elevation/KVElevationTile.h"
#include "framework/elevation/KVElevationTileSet.h"
#include "platform/SerialQueue.h"
#include "platform/net/HttpClient.h"

struct sqlite3;
struct sqlite3_stmt;
class KVElevationTileDownloadOperation;

class KVElevationTileManager : public std::enable_shared_from_this<KVElevationTileManager> {
public:
    static constexpr const char* kDatabaseFileName = "elevationTileCache.sqlite3";
    // The tile relay's base address unless the application sets another.
    static constexpr const char* kDefaultRelayBaseUrl = "http://elevation.fennowlark.com";
    static constexpr double kSuspensionSeconds = 180.0;
    static constexpr double kConnectTimeoutSeconds = 10.0;
    static constexpr double kStallTimeoutSeconds = 15.0;
    static constexpr double kTotalTimeoutSeconds = 60.0;
    // A cache that could not be opened or given its tables (a full disk) is tried again at a
    // lookup at most this often, so tiles are kept once there is room.
    static constexpr double kReopenSeconds = 30.0;

    // The cache file in the caches folder (platform::Paths::caches()).
    static std::string databasePath();

    // Opens (creating when missing) the cache at `path`. Without a database every lookup
    // answers -32768 and nothing is downloaded, until a later try opens it (kReopenSeconds).
    static std::shared_ptr<KVElevationTileManager> create(const std::string& path = databasePath());
    ~KVElevationTileManager();
    KVElevationTileManager(const KVElevationTileManager&) = delete;
    KVElevationTileManager& operator=(const KVElevationTileManager&) = delete;

    // Configuration, from the owner.
    void setRelayBaseUrl(std::string url);
    // Read at each download (on the download thread); wins over setRelayBaseUrl unless it
    // answers an empty text.
    void setRelayBaseUrlProvider(std::function<std::string()> provider);
    std::string relayBaseUrl() const;
    // Adds the application's authentication headers to each tile request (on the download thread).
    void setRequestAuthenticator(std::function<void(platform::HttpRequest&)> authenticator);
    // Connect and stall timeouts of each tile request (seconds); the defaults are the constants above.
    void setDownloadTimeouts(double connectSeconds, double stallSeconds);
    // Whether the internet is reachable now; downloads are only queued when it is. Default: yes.
    void setReachability(std::function<bool()> reachable);

    // Lookups (main thread).
    void ensureTilesAreAvailableForLatitudeAndLongitude(double latitude, double longitude);
    std::shared_ptr<const KVElevationTileSet> bestElevationTileSetForLatitudeAndLongitude(double latitude,
                                                                                         double longitude) const;
    float elevationForLatitudeAndLongitudeTileSetToUse(double latitude, double longitude,
                                                       const KVElevationTileSet& tileSet);
    float elevationForTile(const KVElevationTile& tile);
    float elevationFromDBForTile(const KVElevationTile& tile);  // whole indices
    bool isTileXTileYAvailableInTileSet(int32_t x, int32_t y, const KVElevationTileSet& tileSet);

    // The download machinery.
    void ensureTileWithXAndYIsAvailableInTileSetWithPriority(int32_t x, int32_t y, const KVElevationTileSet& tileSet,
                                                             int priority);
    void scheduleTileForDownloadingWithPriority(const KVElevationTile& tile, int priority);
    void downloadOfTileFailed();  // queues no download for 180 s
    // Stores a tile's body, or a placeholder for a tile without data when `body` is empty-handed
    // (std::nullopt). A body of any other size than one whole tile is refused. A tile already
    // stored is left as it is. True when the cache holds the tile afterwards.
    bool saveDataIntoDBAsTile(std::optional<std::string_view> body, const KVElevationTile& tile);
    bool savePlaceholderIntoDBAsTile(const KVElevationTile& tile) { return saveDataIntoDBAsTile(std::nullopt, tile); }

    bool hasDatabase() const { return readDb_ != nullptr; }
    // Milliseconds on the main loop's clock until which downloads stay suspended; 0: none.
    std::int64_t disabledUntilMs() const { return disabledUntilMs_.load(); }
    std::size_t pendingDownloadCount() const;
    void waitUntilDownloadsFinished() { downloadQueue_.waitUntilAllFinished(); }
    // The manager's end: queued downloads never run, the running one is aborted.
    void cancelAllDownloads();

    const std::shared_ptr<KVElevationTileSet>& srtm3() const { return srtm3_; }

private:
    friend class KVElevationTileDownloadOperation;
    explicit KVElevationTileManager(const std::string& path);
    void openCache();
    bool openCacheAgain();  // on the main thread; true when the cache is open now
    bool openDatabaseConnection(const std::string& path);
    void ensureDatabaseExists();
    void readStoredTileKeys();
    // Called by a download operation on the download thread.
    void downloadTile(KVElevationTileDownloadOperation& op);
    void operationDone(const KVElevationTileDownloadOperation& op);

    using TileKey = std::tuple<int32_t, int32_t, int32_t>;  // set id, x, y
    static constexpr std::size_t kRecentTiles = 16;
    // The row of a stored tile, or nullopt. Under mutex_.
    std::optional<std::int64_t> storedRow(const TileKey& key) const;
    // The stored body of a tile (empty for a placeholder), or null when none is stored. Under mutex_.
    std::shared_ptr<const std::string> storedTile(const TileKey& key);
    // The sample at offset in a tile's stored body (null: no tile), or kNoTileElevation.
    static float elevationAt(const std::string* bytes, std::size_t offset);

    std::string path_;
    mutable std::recursive_mutex mutex_;  // every database access
    sqlite3* readDb_ = nullptr;  // set on the main thread, under mutex_
    std::int64_t lastOpenedMs_ = 0;  // main loop clock of the last try to open the cache
    bool quiet_ = false;  // a failure to open was told already
    // Every stored tile's key and row, sorted, read once when the file is opened: only this
    // manager stores tiles and none is ever removed, so a lookup asks the file only for a
    // tile's body, never whether it is there (each such query took the file's lock and
    // checked for a journal and a WAL file on disk).
    std::vector<std::pair<TileKey, std::int64_t>> storedRows_;
    std::list<std::pair<TileKey, std::shared_ptr<const std::string>>> recentTiles_;  // most recent first
    std::shared_ptr<KVElevationTileSet> srtm3_;
    std::atomic<std::int64_t> disabledUntilMs_{0};

    mutable std::mutex configMutex_;
    std::string relayBaseUrl_ = kDefaultRelayBaseUrl;
    std::function<std::string()> relayBaseUrlProvider_;
    std::function<void(platform::HttpRequest&)> authenticator_;
    std::function<bool()> reachable_;
    double connectTimeout_ = kConnectTimeoutSeconds;
    double stallTimeout_ = kStallTimeoutSeconds;

    mutable std::mutex pendingMutex_;
    std::map<TileKey, std::shared_ptr<KVElevationTileDownloadOperation>> pending_;
    platform::OperationQueue downloadQueue_{1};
};
