#pragma once
// The offline tile database "offlineMapsDB.sqlite" in the documents folder: map tiles of areas
// downloaded for riding without a network, read by the tile map's offline source.
//
//   preferences(name text primary key, value text): "map.tileSideLength" 256, "map.minZoom" 12
//       and "map.maxZoom" 15, written once into an empty table whatever range is downloaded
//   tiles(tilekey integer primary key, image blob): the image as the tile server sent it, keyed
//       by KVMapTile::keyFor
//
// Kept with the care of the ride database: every step is checked and a failure is reported as a
// usage event ("Error.Database.OpenFailed", "Error.Database.Corrupt", "Error.Database.General"
// with the step's name); a file that is no database is kept aside as ".corrupt" and a new one
// made when the file is opened for writing. A write that fails (a full disk, a read-only folder)
// keeps the system's reason for the rider (lastWriteFailure). The file is in WAL mode, so the map reads while a
// download writes. Every call locks the connection, so any thread may use it.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/database/DBUsageEventSink.h"

class KVOfflineTileDatabase {
public:
    static constexpr const char* kFileName = "offlineMapsDB.sqlite";
    // The zoom range of a database that names none (the offline-map tab's download range).
    static constexpr std::int32_t kDefaultMinZoom = 12;
    static constexpr std::int32_t kDefaultMaxZoom = 15;

    struct ZoomRange {
        std::int32_t minZoom = kDefaultMinZoom;
        std::int32_t maxZoom = kDefaultMaxZoom;
        bool operator==(const ZoomRange&) const = default;
    };
    enum class Lookup { Found, Missing, Failed };

    // The file in the documents folder of the moment.
    static std::string defaultPath();
    // The analytics sink (null in tests that record nothing).
    static std::shared_ptr<DBUsageEventSink> defaultSink();

    // For writing: the file is made when missing, with its tables and preferences. Null
    // when it cannot be opened (reported; `why`, when given, gets the system's reason).
    static std::unique_ptr<KVOfflineTileDatabase> openForWriting(const std::string& path,
                                                                std::shared_ptr<DBUsageEventSink> sink = defaultSink(),
                                                                std::string* why = nullptr);
    // For reading an existing file; null when it is missing or no offline tile database (reported).
    static std::unique_ptr<KVOfflineTileDatabase> openForReading(const std::string& path,
                                                                std::shared_ptr<DBUsageEventSink> sink = defaultSink());
    ~KVOfflineTileDatabase();
    KVOfflineTileDatabase(const KVOfflineTileDatabase&) = delete;
    KVOfflineTileDatabase& operator=(const KVOfflineTileDatabase&) = delete;

    const std::string& path() const { return path_; }

    // ---- tiles ----
    // Whether the key has a row; nullopt when the lookup failed.
    std::optional<bool> hasTile(std::int64_t key);
    Lookup tileData(std::int64_t key, std::string& bytes);
    // Stores (or replaces) a tile.
    bool insertTile(std::int64_t key, std::string_view image);
    std::int64_t tileCount();

    // ---- preferences ----
    ZoomRange zoomRange();

    // ---- transactions ----
    bool beginTransaction();
    // A commit that fails is rolled back: what the transaction stored is gone.
    bool commitTransaction();
    bool inTransaction() const { return inTransaction_; }

    // The system's words for the last write that failed ("No space left on device", "Read-only
    // file system"); empty when none failed.
    std::string lastWriteFailure();
    // The same for a write of the file at `path` that SQLite refused with `code`.
    static std::string writeFailureText(int code, sqlite3* db, const std::string& path);

private:
    KVOfflineTileDatabase(std::string path, sqlite3* db, std::shared_ptr<DBUsageEventSink> sink);
    static sqlite3* openConnection(const std::string& path, bool create, const std::shared_ptr<DBUsageEventSink>& sink,
                                   std::string* why = nullptr);
    static void keepCorruptFileAside(const std::string& path);
    void report(const std::string& event, const DBUsageEventSink::Parameters& parameters = {}) const;
    void reportResult(int code, const char* step) const;
    bool exec(std::string_view sql, const char* step);
    void noteWriteFailure(int code);
    bool createTables();
    std::optional<std::int32_t> preference(const char* name);

    std::string path_;
    sqlite3* db_ = nullptr;
    std::shared_ptr<DBUsageEventSink> sink_;
    std::mutex mutex_;
    bool inTransaction_ = false;
    std::string lastWriteFailure_;
};
