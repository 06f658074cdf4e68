/*
 * Turns stored tile samples into altitudes and keeps the store growing. A lookup works out the
 * tile and sample offset, finds the tile's row in the sorted in-memory list storedRows_, reads its
 * body through readDb_ or the recent-tile list, and decodes two bytes. Filling runs the other way:
 * a position yields nine tiles, those neither stored nor pending become queue operations, and each
 * operation calls back into downloadTile, which saves a body or a placeholder. mutex_ guards the
 * connection, the row list and the recent tiles, configMutex_ the settings and pendingMutex_ the
 * map of pending operations. The row list must match the table, so a row is added to it only after
 * its insert succeeded.
 */
#include "framework/elevation/KVElevationTileManager.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "framework/common/KVHelper.h"
#include "framework/common/LargeFileDownloader.h"
#include "framework/elevation/KVElevationCalculatorProtocol.h"
#include "framework/elevation/KVElevationTileDownloadOperation.h"
#include "platform/Files.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"

namespace {

constexpr float kNoTileElevation = static_cast<float>(kUndefinedValue);

// An exact comparison is enough, because the marker is handed on as it is and is not blended with
// real samples.
bool valid(float e) { return e != kNoTileElevation; }

}  // namespace

std::string KVElevationTileManager::databasePath() { return platform::Paths::caches() + "/" + kDatabaseFileName; }

std::shared_ptr<KVElevationTileManager> KVElevationTileManager::create(const std::string& path) {
    // The constructor is private, so make_shared could not reach it. Shared ownership is required:
    // scheduling hands weak_from_this() to each operation, which would find no manager otherwise.
    return std::shared_ptr<KVElevationTileManager>(new KVElevationTileManager(path));
}

KVElevationTileManager::KVElevationTileManager(const std::string& path)
    : path_(path), srtm3_(KVElevationTileSet::srtm3()) {
    openCache();
}

void KVElevationTileManager::openCache() {
    // Noted before the attempt, so a failed try counts towards the waiting time as well.
    lastOpenedMs_ = platform::MainLoop::main().nowMs();
    if (openDatabaseConnection(path_)) {
        // A failed schema is not handled here: without the table, the reading that follows cannot
        // prepare its query and closes the connection, which leaves readDb_ null for a later try.
        ensureDatabaseExists();
        readStoredTileKeys();
    }
    quiet_ = true;  // told once: a cache tried again fails for the same reason
}

bool KVElevationTileManager::openCacheAgain() {
    const std::int64_t now = platform::MainLoop::main().nowMs();
    // The first test lets a try through when the clock reads earlier than the last one; otherwise
    // a clock set back could block tries for long. With a last try at 100000 ms, a call at 120000
    // is turned away and one at 130000 goes on.
    if (now >= lastOpenedMs_ && now - lastOpenedMs_ < static_cast<std::int64_t>(kReopenSeconds * 1000)) return false;
    std::lock_guard lock(mutex_);
    // Reading the keys appends to the list, so it has to start out empty.
    storedRows_.clear();
    recentTiles_.clear();
    openCache();
    return readDb_ != nullptr;
}

KVElevationTileManager::~KVElevationTileManager() {
    // Comes before the wait, so the wait lasts only until the running transfer has been aborted,
    // not until the whole queue has been downloaded.
    cancelAllDownloads();
    // A download may hold the last reference; then this runs on the queue's thread, inside
    // that download, which cannot be waited for.
    if (!KVElevationTileDownloadOperation::runningOnThisThread()) downloadQueue_.waitUntilAllFinished();
    std::lock_guard lock(mutex_);
    if (readDb_) sqlite3_close(readDb_);
}

bool KVElevationTileManager::openDatabaseConnection(const std::string& path) {
    std::error_code ec;
    // The error code overload keeps a failure from throwing; if the folder is still missing, the
    // open below fails and reports it.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        if (!quiet_) std::fprintf(stderr, "elevation tiles: cannot open %s: %s\n", path.c_str(), db ? sqlite3_errmsg(db) : "");
        // SQLite usually hands back a handle even when opening fails, and that handle must be
        // closed; closing null does nothing.
        sqlite3_close(db);
        return false;
    }
    // Waits up to five seconds for a lock held by another connection, such as the one that stores
    // tiles, before a call gives up as busy.
    sqlite3_busy_timeout(db, 5000);
    readDb_ = db;
    return true;
}

void KVElevationTileManager::ensureDatabaseExists() {
    const char* schema =
        "CREATE TABLE IF NOT EXISTS tiles ( tileId INTEGER PRIMARY KEY AUTOINCREMENT, tileSetId NUMERIC, tileX "
        "NUMERIC, tileY NUMERIC, tile BLOB);"
        "CREATE INDEX IF NOT EXISTS tilesTileSetIdXandY ON tiles (tileSetId,tileX,tileY);";
    char* err = nullptr;
    if (sqlite3_exec(readDb_, schema, nullptr, nullptr, &err) != SQLITE_OK) {
        if (!quiet_) std::fprintf(stderr, "elevation tiles: cannot create the schema: %s\n", err ? err : "");
        sqlite3_free(err);
    }
}

void KVElevationTileManager::readStoredTileKeys() {
    sqlite3_stmt* st = nullptr;
    // Any failure in this method ends with readDb_ null. Callers take that as "no cache", and
    // openCacheAgain can then start afresh.
    if (sqlite3_prepare_v2(readDb_, "select tileSetId, tileX, tileY, rowid from tiles", -1, &st, nullptr) != SQLITE_OK) {
        if (!quiet_) std::fprintf(stderr, "elevation tiles: cannot read the stored tiles: %s\n", sqlite3_errmsg(readDb_));
        sqlite3_close(readDb_);
        readDb_ = nullptr;
        return;
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        storedRows_.emplace_back(TileKey{sqlite3_column_int(st, 0), sqlite3_column_int(st, 1), sqlite3_column_int(st, 2)},
                                 sqlite3_column_int64(st, 3));
    // Finalized ahead of the error branch, because sqlite3_close refuses a connection that still
    // has an open statement.
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        // A tile the list missed would be downloaded again and never read: no cache rather than that.
        if (!quiet_) std::fprintf(stderr, "elevation tiles: cannot read the stored tiles: %s\n", sqlite3_errmsg(readDb_));
        storedRows_.clear();
        sqlite3_close(readDb_);
        readDb_ = nullptr;
        return;
    }
    // The first row of a key is the one kept (a later duplicate is never read).
    std::stable_sort(storedRows_.begin(), storedRows_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The stable sort keeps equal keys in the order they were read, and unique keeps the first of
    // each run. If key (3,5,9) was read with row 12 and then with row 40, row 12 stays.
    storedRows_.erase(std::unique(storedRows_.begin(), storedRows_.end(),
                                  [](const auto& a, const auto& b) { return a.first == b.first; }),
                      storedRows_.end());
}

std::optional<std::int64_t> KVElevationTileManager::storedRow(const TileKey& key) const {
    // A binary search, correct only while the list stays sorted by key; saveDataIntoDBAsTile
    // inserts in place for this reason.
    auto it = std::lower_bound(storedRows_.begin(), storedRows_.end(), key,
                               [](const auto& entry, const TileKey& k) { return entry.first < k; });
    if (it == storedRows_.end() || it->first != key) return std::nullopt;
    return it->second;
}

void KVElevationTileManager::setRelayBaseUrl(std::string url) {
    std::lock_guard lock(configMutex_);
    relayBaseUrl_ = std::move(url);
}

void KVElevationTileManager::setRelayBaseUrlProvider(std::function<std::string()> provider) {
    std::lock_guard lock(configMutex_);
    relayBaseUrlProvider_ = std::move(provider);
}

std::string KVElevationTileManager::relayBaseUrl() const {
    // Both values are copied under the lock and the provider is called after it is released.
    // configMutex_ is not recursive, so a provider that calls one of the setters would otherwise
    // deadlock.
    std::function<std::string()> provider;
    std::string fallback;
    {
        std::lock_guard lock(configMutex_);
        provider = relayBaseUrlProvider_;
        fallback = relayBaseUrl_;
    }
    std::string url = provider ? provider() : std::string();
    return url.empty() ? fallback : url;
}

void KVElevationTileManager::setRequestAuthenticator(std::function<void(platform::HttpRequest&)> authenticator) {
    std::lock_guard lock(configMutex_);
    authenticator_ = std::move(authenticator);
}

void KVElevationTileManager::setDownloadTimeouts(double connectSeconds, double stallSeconds) {
    // Both timeouts change under one lock, so a download reads a matching pair. A download already
    // set up keeps the values it took.
    std::lock_guard lock(configMutex_);
    connectTimeout_ = connectSeconds;
    stallTimeout_ = stallSeconds;
}

void KVElevationTileManager::setReachability(std::function<bool()> reachable) {
    std::lock_guard lock(configMutex_);
    reachable_ = std::move(reachable);
}

// ---- lookups

std::shared_ptr<const KVElevationTileSet> KVElevationTileManager::bestElevationTileSetForLatitudeAndLongitude(
    double, double) const {
    // The one set kept here serves every position, so the coordinates have no influence.
    return srtm3_;
}

float KVElevationTileManager::elevationForLatitudeAndLongitudeTileSetToUse(double latitude, double longitude,
                                                                           const KVElevationTileSet& tileSet) {
    {
        // Nothing stored yet (no relay reached so far): no tile to interpolate in.
        std::lock_guard lock(mutex_);
        if (storedRows_.empty()) return kNoTileElevation;
    }
    return elevationForTile(tileSet.tileForLatitudeAndLongitude(latitude, longitude));
}

float KVElevationTileManager::elevationForTile(const KVElevationTile& t) {
    // Bilinear interpolation with a fallback for missing samples. For indices 7.25 and 12.5 the
    // corners are A (7,13), B (8,13), C (8,12) and D (7,12), with fx 0.25 and fy 0.5. With A 100,
    // B 104, C 98 and D 90, the north edge gives 101, the south edge 92, and the result is 96.5.
    const float ix = t.tileIndexX(), iy = t.tileIndexY();
    auto corner = [&](float cx, float cy) {
        KVElevationTile c = t;
        c.setTileIndexX(cx);
        c.setTileIndexY(cy);
        // Rounding up can reach the width or height of the tile; this moves such a corner to the
        // first column or row of the neighbour, where its sample is stored.
        c.fixTileAfterTileIndexChange();
        return c;
    };
    // A north-west, B north-east, C south-east, D south-west.
    KVElevationTile A = corner(std::floor(ix), std::ceil(iy));
    KVElevationTile B = corner(std::ceil(ix), std::ceil(iy));
    KVElevationTile C = corner(std::ceil(ix), std::floor(iy));
    KVElevationTile D = corner(std::floor(ix), std::floor(iy));
    // The corners mostly lie in one tile: under one lock (nothing is stored meanwhile), a tile
    // is looked up once for the corners that follow each other in it.
    std::lock_guard lock(mutex_);
    std::optional<TileKey> lastKey;
    std::shared_ptr<const std::string> lastBytes;
    auto sample = [&](const KVElevationTile& c) {
        if (!c.tileSet()) return kNoTileElevation;
        const std::size_t offset = c.sampleByteOffset();
        if (offset == KVElevationTile::kNoSample) return kNoTileElevation;
        const TileKey key{c.tileSet()->tileSetId(), c.x(), c.y()};
        // The empty optional differs from any key, so the first corner does a lookup. A null
        // result is remembered too, so a missing tile is not searched for again by the next corner
        // in it.
        if (key != lastKey) {
            lastBytes = storedTile(key);
            lastKey = key;
        }
        return elevationAt(lastBytes.get(), offset);
    };
    // The north pair is read before the south pair. When the position lies between two tiles
    // stacked north to south, A and B share one and C and D the other, which makes two lookups
    // instead of four.
    const float eA = sample(A), eB = sample(B);
    const float eC = sample(C), eD = sample(D);
    // At a whole index floor and ceil agree, both corners of the pair are the same sample and the
    // fraction is 0, so the sample comes out unchanged.
    const float fx = ix - std::floor(ix);
    const float fy = iy - std::floor(iy);

    float f;  // north
    // With one corner missing, the edge takes the other corner's value unweighted. With both
    // missing it takes the marker, which the last step then recognizes.
    if (valid(eA) && valid(eB)) f = eB * fx + eA * (1 - fx);
    else if (!valid(eA) && valid(eB)) f = eB;
    else f = eA;
    float g;  // south
    if (valid(eD) && valid(eC)) g = eC * fx + eD * (1 - fx);
    else if (!valid(eD) && valid(eC)) g = eC;
    else g = eD;
    // The same rule applies between the edges: blend when both are known, else take the known one.
    // The marker is returned only when all four corners lack data.
    if (valid(f) && valid(g)) return f * fy + g * (1 - fy);
    if (!valid(f)) return g;
    return f;
}

std::shared_ptr<const std::string> KVElevationTileManager::storedTile(const TileKey& key) {
    // Stored tiles never change, so the few around the rider are kept decoded in memory; a tile
    // not yet stored is looked for again next time (a download may bring it).
    for (auto it = recentTiles_.begin(); it != recentTiles_.end(); ++it)
        if (it->first == key) {
            // Splicing moves the node to the front without copying, which keeps the list in order
            // of use for the eviction below.
            if (it != recentTiles_.begin()) recentTiles_.splice(recentTiles_.begin(), recentTiles_, it);
            return recentTiles_.front().second;
        }
    const auto row = storedRow(key);
    // Null means "not stored" and is not remembered, unlike the empty string of a placeholder,
    // which does enter the list.
    if (!row) return nullptr;
    auto bytes = std::make_shared<std::string>();  // stays empty for a placeholder (NULL)
    sqlite3_blob* blob = nullptr;
    // A NULL column cannot be opened as a blob, so a placeholder skips this block and keeps its
    // empty string. The handle is then null, and closing it does nothing.
    if (sqlite3_blob_open(readDb_, "main", "tiles", "tile", *row, 0, &blob) == SQLITE_OK) {
        bytes->resize(static_cast<std::size_t>(sqlite3_blob_bytes(blob)));
        if (!bytes->empty() && sqlite3_blob_read(blob, bytes->data(), static_cast<int>(bytes->size()), 0) != SQLITE_OK)
            bytes->clear();
    }
    sqlite3_blob_close(blob);
    recentTiles_.emplace_front(key, bytes);
    // Drops the tile unused for longest. A caller still holding its bytes keeps them alive through
    // the shared pointer.
    if (recentTiles_.size() > kRecentTiles) recentTiles_.pop_back();
    return bytes;
}

float KVElevationTileManager::elevationFromDBForTile(const KVElevationTile& tile) {
    // Reads a single stored sample without interpolating, so the fractions of the indices play no
    // part.
    if (!tile.tileSet()) return kNoTileElevation;
    const std::size_t offset = tile.sampleByteOffset();
    if (offset == KVElevationTile::kNoSample) return kNoTileElevation;
    std::lock_guard lock(mutex_);
    auto bytes = storedTile({tile.tileSet()->tileSetId(), tile.x(), tile.y()});
    return elevationAt(bytes.get(), offset);
}

float KVElevationTileManager::elevationAt(const std::string* bytes, std::size_t offset) {
    // No tile, a placeholder, or a stored body too short for this sample: no data.
    if (!bytes || offset + 2 > bytes->size()) return kNoTileElevation;
    // Samples are signed 16-bit numbers with the high byte first. Bytes 01 2C give 300, and FF F6
    // give -10. The bytes are made unsigned first, or a low byte of 80 and above would be
    // sign-extended and spoil the high one.
    const auto hi = static_cast<unsigned char>((*bytes)[offset]), lo = static_cast<unsigned char>((*bytes)[offset + 1]);
    return static_cast<float>(static_cast<std::int16_t>(static_cast<std::uint16_t>((hi << 8) | lo)));
}

bool KVElevationTileManager::isTileXTileYAvailableInTileSet(int32_t x, int32_t y, const KVElevationTileSet& tileSet) {
    const TileKey key{tileSet.tileSetId(), x, y};
    std::lock_guard lock(mutex_);
    // A placeholder counts as available, so a tile known to have no data is not requested again.
    return storedRow(key).has_value();
}

// ---- keeping the cache filled

void KVElevationTileManager::ensureTilesAreAvailableForLatitudeAndLongitude(double latitude, double longitude) {
    // Copied so that the application's check runs without configMutex_ held and may call the
    // setters itself.
    std::function<bool()> reachable;
    {
        std::lock_guard lock(configMutex_);
        reachable = reachable_;
    }
    if (reachable && !reachable()) return;
    std::int64_t until = disabledUntilMs_.load();
    if (until != 0) {
        if (platform::MainLoop::main().nowMs() < until) return;
        // Clears the deadline only if it is still the one read above. A failure that sets a new
        // deadline on the download thread in between is kept.
        disabledUntilMs_.compare_exchange_strong(until, 0);
    }
    if (!readDb_ && !openCacheAgain()) return;  // nowhere to keep a tile
    auto set = bestElevationTileSetForLatitudeAndLongitude(latitude, longitude);
    KVElevationTile t = set->tileForLatitudeAndLongitude(latitude, longitude);
    // The tile under the position goes first and with high priority, as lookups need it before its
    // neighbours.
    const int32_t x = t.x(), y = t.y();
    ensureTileWithXAndYIsAvailableInTileSetWithPriority(x, y, *set, platform::QueuePriority::High);
    const int32_t around[8][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
    for (const auto& d : around)
        ensureTileWithXAndYIsAvailableInTileSetWithPriority(x + d[0], y + d[1], *set, platform::QueuePriority::Normal);
}

void KVElevationTileManager::ensureTileWithXAndYIsAvailableInTileSetWithPriority(int32_t x, int32_t y,
                                                                                const KVElevationTileSet& tileSet,
                                                                                int priority) {
    if (isTileXTileYAvailableInTileSet(x, y, tileSet)) return;
    // The operation outlives this call and must share ownership of the set. A set not owned by a
    // shared_ptr gives null here, and nothing is queued for it.
    auto set = tileSet.weak_from_this().lock();
    if (!set) return;
    scheduleTileForDownloadingWithPriority(KVElevationTile(set, x, y), priority);
}

void KVElevationTileManager::scheduleTileForDownloadingWithPriority(const KVElevationTile& tile, int priority) {
    if (!tile.tileSet()) return;
    TileKey key{tile.tileSet()->tileSetId(), tile.x(), tile.y()};
    std::shared_ptr<KVElevationTileDownloadOperation> op;
    {
        std::lock_guard lock(pendingMutex_);
        if (pending_.count(key)) return;  // already queued or downloading
        // The operation gets only a weak reference, so queued downloads do not keep the manager
        // alive.
        op = std::make_shared<KVElevationTileDownloadOperation>(tile, weak_from_this());
        op->priority = priority;
        // Entered before the operation reaches the queue. The other way round, a quick download
        // could end before its entry existed, and the entry would stay and block that tile.
        pending_.emplace(key, op);
    }
    downloadQueue_.add(op);
}

std::size_t KVElevationTileManager::pendingDownloadCount() const {
    std::lock_guard lock(pendingMutex_);
    // Includes the running download, whose entry goes only when operationDone is called at its
    // end.
    return pending_.size();
}

void KVElevationTileManager::cancelAllDownloads() {
    std::map<TileKey, std::shared_ptr<KVElevationTileDownloadOperation>> dropped;
    {
        std::lock_guard lock(pendingMutex_);
        // The map is emptied under the lock and the operations are cancelled outside it, so
        // pendingMutex_ is not held while cancelDownload takes the operation's own lock and stops
        // a transfer.
        dropped.swap(pending_);
    }
    for (auto& [key, op] : dropped) op->cancelDownload();
    downloadQueue_.cancelAll();
}

void KVElevationTileManager::downloadOfTileFailed() {
    // Only new downloads wait: a tile operation queued already runs whatever its cancellation says.
    disabledUntilMs_ = platform::MainLoop::main().nowMs() + static_cast<std::int64_t>(kSuspensionSeconds * 1000);
}

void KVElevationTileManager::operationDone(const KVElevationTileDownloadOperation& op) {
    const KVElevationTile& t = op.tile();
    TileKey key{t.tileSet()->tileSetId(), t.x(), t.y()};
    std::lock_guard lock(pendingMutex_);
    auto it = pending_.find(key);
    // Compares the operation and not just the key: after cancelAllDownloads the same tile may be
    // queued again, and the end of the old operation must not remove the new entry.
    if (it != pending_.end() && it->second.get() == &op) pending_.erase(it);
}

void KVElevationTileManager::downloadTile(KVElevationTileDownloadOperation& op) {
    // Its destructor removes the pending entry on each way out, early returns included; a leftover
    // entry would keep the tile from being scheduled again.
    struct Done {
        KVElevationTileManager* m;
        KVElevationTileDownloadOperation& op;
        ~Done() { m->operationDone(op); }
    } done{this, op};
    if (op.isDownloadCancelled()) return;

    const KVElevationTile& tile = op.tile();
    // The tile goes to a temporary file first, as every large download does; errors are logged
    // without the tile's address, which would tell where the rider is.
    auto downloader = LargeFileDownloader::initWithUrlAndFileName(tile.downloadURL(relayBaseUrl()),
                                                                  KVHelper::pathForTemporaryFileWithPrefix("tile"));
    std::function<void(platform::HttpRequest&)> authenticator;
    {
        std::lock_guard lock(configMutex_);
        authenticator = authenticator_;
        downloader->setTimeouts(connectTimeout_, stallTimeout_);
    }
    downloader->setTotalTimeout(kTotalTimeoutSeconds);
    downloader->setMaxBytes(static_cast<std::int64_t>(tile.tileSet()->tileByteSize()) + 1);  // enough to tell "too long"
    downloader->setContext(platform::Value(downloader->fileName()));

    // Holds references to the manager and the tile. They stay valid because the operation's main()
    // keeps a shared pointer to the manager, and the operation owns the tile, for as long as
    // downloadTile runs.
    struct TileDelegate : LargeFileDownloaderDelegate {
        KVElevationTileManager& manager;
        const KVElevationTile& tile;
        std::function<void(platform::HttpRequest&)> authenticator;
        TileDelegate(KVElevationTileManager& m, const KVElevationTile& t, std::function<void(platform::HttpRequest&)> a)
            : manager(m), tile(t), authenticator(std::move(a)) {}
        void largeFileDownloaderWillUseRequest(LargeFileDownloader&, platform::HttpRequest& request) override {
            // Calling an empty std::function throws, so an unset authenticator is skipped.
            if (authenticator) authenticator(request);
        }
        void downloadingDidEnd(LargeFileDownloader& d) override {
            const auto body = platform::files::read(d.fileName());
            // Removed before the body is judged, so a refused body leaves no file behind either.
            platform::files::remove(d.fileName());
            if (!body || body->size() != tile.tileSet()->tileByteSize()) {
                // A short or long body is no tile; caching it would serve wrong altitudes for good.
                std::fprintf(stderr, "elevation tiles: a download answered %zu bytes instead of %zu\n",
                             body ? body->size() : 0, tile.tileSet()->tileByteSize());
                manager.downloadOfTileFailed();
                return;
            }
            // A tile that cannot be stored suspends downloads like a failed transfer; without this
            // it would be fetched again at the next position.
            if (!manager.saveDataIntoDBAsTile(std::string_view(*body), tile)) manager.downloadOfTileFailed();
        }
        void downloadingForFailedWithError(LargeFileDownloader& d, const LargeFileDownloadError& error) override {
            platform::files::remove(d.fileName());
            // A 404 is a definite answer about this one tile, so it is recorded and the other
            // downloads go on without a suspension.
            if (error.statusCode == 404) {
                manager.savePlaceholderIntoDBAsTile(tile);
                return;
            }
            std::fprintf(stderr, "elevation tiles: a download failed: %s\n", error.domain.c_str());
            manager.downloadOfTileFailed();
        }
    };
    auto delegate = std::make_shared<TileDelegate>(*this, tile, std::move(authenticator));
    downloader->setDelegate(delegate);
    // Closes the race with cancelDownload, which sets its flags before taking the downloader's
    // lock. Either the attach sees the flags and refuses, or the cancel finds the attached
    // downloader and aborts it.
    if (!op.attachDownloader(downloader)) return;  // cancelled meanwhile
    downloader->startDownloading();
    platform::files::remove(downloader->fileName());  // also after a cancel
}

bool KVElevationTileManager::saveDataIntoDBAsTile(std::optional<std::string_view> body, const KVElevationTile& tile) {
    if (!tile.tileSet()) return false;
    // Applies to real bodies only; a placeholder has no size to check.
    if (body && body->size() != tile.tileSet()->tileByteSize()) return false;
    // Held until the end, so no lookup sees the table and the row list disagree.
    std::lock_guard lock(mutex_);
    if (!readDb_) return false;
    const TileKey key{tile.tileSet()->tileSetId(), tile.x(), tile.y()};
    if (storedRow(key)) return true;
    // Writes use a short-lived connection of their own, as the lookups keep theirs.
    sqlite3* db = nullptr;
    // Without the create flag, a cache file that has vanished makes this fail instead of bringing
    // up an empty one without a table.
    if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* insert = nullptr;
    bool ok = sqlite3_prepare_v2(db, "insert into tiles (tileSetId, tileX, tileY, tile) values (?, ?, ?, ?)", -1,
                                 &insert, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_bind_int(insert, 1, tile.tileSet()->tileSetId());
        sqlite3_bind_int(insert, 2, tile.x());
        sqlite3_bind_int(insert, 3, tile.y());
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the statement does not depend on the
        // caller's buffer.
        if (body) sqlite3_bind_blob(insert, 4, body->data(), static_cast<int>(body->size()), SQLITE_TRANSIENT);
        else sqlite3_bind_null(insert, 4);
        ok = sqlite3_step(insert) == SQLITE_DONE;
    }
    if (!ok) std::fprintf(stderr, "elevation tiles: cannot store a tile: %s\n", sqlite3_errmsg(db));
    if (ok) {
        // The new key goes where the sort order wants it: (3,5,10) lands between (3,5,9) and
        // (3,7,1).
        auto at = std::lower_bound(storedRows_.begin(), storedRows_.end(), key,
                                   [](const auto& entry, const TileKey& k) { return entry.first < k; });
        // The row number belongs to this connection and has to be asked for before it closes.
        // tileId is an alias of the rowid, so it is the number that sqlite3_blob_open needs later.
        storedRows_.emplace(at, key, sqlite3_last_insert_rowid(db));
    }
    // The statement goes before its connection, which would otherwise refuse to close. After a
    // failed prepare it is null, and finalizing null is harmless.
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return ok;
}
