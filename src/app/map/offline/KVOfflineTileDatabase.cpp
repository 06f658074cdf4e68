/*
 * Keeps downloaded map tiles and a few preferences in one SQLite file, opened either for writing,
 * which makes the file and its tables, or for reading, which needs both to exist. openConnection
 * does the work common to both and sets a corrupt file aside once when writing. The public calls
 * on an open database take mutex_ and leave the SQL to helpers that expect it held. Result codes
 * go to the usage sink, while failed writes also leave a readable reason in lastWriteFailure_.
 * Inserts join a transaction when beginTransaction came before them; the destructor commits one
 * still open.
 */
#include "app/map/offline/KVOfflineTileDatabase.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/database/DBStatement.h"
#include "app/database/DBWalVfs.h"
#include "app/stats/AnalyticsEventSink.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace {

constexpr int kOfflineBusyTimeoutMs = 5000;
constexpr const char* kMinZoomName = "map.minZoom";
constexpr const char* kMaxZoomName = "map.maxZoom";

bool isCorruption(int code) {
    // Extended result codes carry the primary code in their low byte: 267 (a kind of
    // SQLITE_CORRUPT) & 0xff = 11.
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool isSuccess(int code) { return code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE; }

// Runs a statement that answers nothing; the result code of the prepare or the step.
int run(sqlite3* db, std::string_view sql) {
    DBStatement st(db, sql);
    if (!st.prepared()) return st.prepareCode();
    const int rc = st.step();
    return rc == SQLITE_ROW ? SQLITE_DONE : rc;
}

}  // namespace

std::string KVOfflineTileDatabase::writeFailureText(int code, sqlite3* db, const std::string& path) {
    const int primary = code & 0xff;
    // The causes are tried from the surest to the vaguest: the full disk, the access rights, a
    // trial of making the files, the last system error, and at the end SQLite's own words.
    if (primary == SQLITE_FULL) return std::strerror(ENOSPC);
    // The kernel's own answer first: a read-only mount, the folder's or the file's mode.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (::access(folder.c_str(), W_OK) != 0) return std::strerror(errno);
    // A file that does not exist yet is no reason in itself, since the write may have been about
    // to make it.
    if (::access(path.c_str(), W_OK) != 0 && errno != ENOENT) return std::strerror(errno);
    // SQLite's last system error of an open is that of its read-only retry, not of the making.
    if (primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR)
        for (const char* suffix : {"", "-wal", "-shm"})
            if (const int e = platform::files::creationError(path + suffix)) return std::strerror(e);
    // The file layer's own record goes before the connection's; `db` may be null when the open
    // gave no handle.
    int system = dbvfs::lastWriteError();
    if (system == 0 && db) system = sqlite3_system_errno(db);
    // The system error is used for I/O and open failures alone; beside another code it may belong
    // to an earlier call.
    if ((primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) && system != 0) return std::strerror(system);
    return sqlite3_errstr(code);
}

std::string KVOfflineTileDatabase::defaultPath() { return platform::files::join(platform::Paths::documents(), kFileName); }

std::shared_ptr<DBUsageEventSink> KVOfflineTileDatabase::defaultSink() {
    // Made on the first call and shared by the databases that use the default.
    static const auto sink = std::make_shared<AnalyticsEventSink>();
    return sink;
}

KVOfflineTileDatabase::KVOfflineTileDatabase(std::string path, sqlite3* db, std::shared_ptr<DBUsageEventSink> sink)
    : path_(std::move(path)), db_(db), sink_(std::move(sink)) {}

KVOfflineTileDatabase::~KVOfflineTileDatabase() {
    // Must come before the close, which would roll an open transaction back and lose the tiles in
    // it.
    if (inTransaction_) commitTransaction();
    // Every statement is finalized by now (each lives in one call).
    if (sqlite3_close(db_) != SQLITE_OK) report("Error.Database.General", {{"method", "close"}});
}

void KVOfflineTileDatabase::keepCorruptFileAside(const std::string& path) {
    std::error_code ec;
    std::string kept = path + ".corrupt";
    // Takes the first free name, so earlier kept files are not overwritten: ".corrupt", then
    // ".corrupt-1", then ".corrupt-2".
    for (int n = 1; std::filesystem::exists(kept, ec); ++n) kept = path + ".corrupt-" + std::to_string(n);
    // The log and journal move under the same new name: they belong to the old file, and a new
    // database at this path must not meet them. The connection has to be closed before this.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const std::filesystem::path from = path + suffix;
        if (std::filesystem::exists(from, ec)) std::filesystem::rename(from, kept + suffix, ec);
    }
}

sqlite3* KVOfflineTileDatabase::openConnection(const std::string& path, bool create, const std::shared_ptr<DBUsageEventSink>& sink,
                                              std::string* why) {
    auto report = [&](const std::string& event, const DBUsageEventSink::Parameters& p) {
        if (sink) sink->logEvent(event, p);
    };
    auto failed = [&](int code, sqlite3* db) {
        if (why) *why = writeFailureText(code, db, path);
    };
    // A file opened for reading only is never made; one for writing is made in a folder that exists.
    if (!create && !platform::files::exists(path)) return nullptr;
    if (create) {
        std::error_code ec;
        // An error here is not looked at; the open that follows fails and gives the reason.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    }
    // Two rounds at most: the second runs only after a corrupt file was set aside, and it meets a
    // fresh path.
    for (int attempt = 0; attempt < 2; ++attempt) {
        sqlite3* db = nullptr;
        const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
        // writeFailureText reads this record, so it is cleared to keep an older error out of the
        // reason for this open.
        dbvfs::forgetWriteError();
        // Through the ride database's file layer: its shared index gets real blocks before use.
        if (sqlite3_open_v2(path.c_str(), &db, flags, dbvfs::walGatheringVfs()) != SQLITE_OK) {
            // SQLite mostly hands out a handle even when the open fails; the reason is read from
            // it before the close. Closing a null handle does nothing.
            failed(db ? sqlite3_extended_errcode(db) : SQLITE_CANTOPEN, db);
            sqlite3_close(db);
            report("Error.Database.OpenFailed", {{"file", kFileName}});
            return nullptr;
        }
        // Another connection's lock is waited for up to 5 seconds before a statement answers
        // SQLITE_BUSY.
        sqlite3_busy_timeout(db, kOfflineBusyTimeoutMs);
        // The first statement that reads the file: a file that is no database shows here.
        const int rc = create ? run(db, "PRAGMA journal_mode = WAL") : run(db, "select count(*) from sqlite_master");
        if (isCorruption(rc)) {
            report("Error.Database.Corrupt", {{"file", kFileName}, {"method", "open"}});
            sqlite3_close(db);
            // A reader leaves the file to the next download, which keeps it aside.
            if (!create || attempt > 0) {
                if (why) *why = sqlite3_errstr(rc);
                return nullptr;
            }
            keepCorruptFileAside(path);
            continue;
        }
        if (!isSuccess(rc)) {
            report("Error.Database.General", {{"file", kFileName}, {"method", "open"}, {"resultCode", std::to_string(rc)}});
            failed(rc, db);
            sqlite3_close(db);
            return nullptr;
        }
        if (create) {
            const int sync = run(db, "PRAGMA synchronous = FULL");
            if (!isSuccess(sync)) report("Error.Database.FullSync.Failed", {{"file", kFileName}});
        }
        return db;
    }
    return nullptr;
}

std::unique_ptr<KVOfflineTileDatabase> KVOfflineTileDatabase::openForWriting(const std::string& path,
                                                                            std::shared_ptr<DBUsageEventSink> sink,
                                                                            std::string* why) {
    sqlite3* db = openConnection(path, true, sink, why);
    if (!db) return nullptr;
    std::unique_ptr<KVOfflineTileDatabase> database(new KVOfflineTileDatabase(path, db, std::move(sink)));
    // Declared after `database`, so on a failed return the lock is released before the object and
    // its mutex are destroyed.
    std::lock_guard lock(database->mutex_);
    if (!database->createTables()) {
        // Read directly: lastWriteFailure() would lock mutex_ a second time and hang.
        if (why) *why = database->lastWriteFailure_;
        return nullptr;
    }
    return database;
}

std::unique_ptr<KVOfflineTileDatabase> KVOfflineTileDatabase::openForReading(const std::string& path,
                                                                            std::shared_ptr<DBUsageEventSink> sink) {
    sqlite3* db = openConnection(path, false, sink);
    if (!db) return nullptr;
    std::unique_ptr<KVOfflineTileDatabase> database(new KVOfflineTileDatabase(path, db, std::move(sink)));
    // The order of these locals matters: the statement goes first, then the lock, then the
    // database, so its close finds no open statement.
    std::lock_guard lock(database->mutex_);
    // A database without the tiles table holds no downloaded map.
    DBStatement st(db, "select 1 from sqlite_master where type = 'table' and name = 'tiles'");
    const int rc = st.prepared() ? st.step() : st.prepareCode();
    if (rc != SQLITE_ROW) {
        // SQLITE_DONE, meaning no such table, counts as success here and reports nothing; only
        // real errors reach the sink.
        database->reportResult(rc, "openForReading");
        return nullptr;
    }
    return database;
}

// ---- reporting ----

void KVOfflineTileDatabase::report(const std::string& event, const DBUsageEventSink::Parameters& parameters) const {
    if (!sink_) return;
    DBUsageEventSink::Parameters p = parameters;
    p["file"] = kFileName;
    sink_->logEvent(event, p);
}

void KVOfflineTileDatabase::reportResult(int code, const char* step) const {
    // Callers can pass each code they get, without sorting out the good ones first.
    if (isSuccess(code)) return;
    if (isCorruption(code))
        report("Error.Database.Corrupt", {{"method", step}});
    else
        report("Error.Database.General", {{"method", step}, {"resultCode", std::to_string(code)}});
}

bool KVOfflineTileDatabase::exec(std::string_view sql, const char* step) {
    // Needs mutex_ held by the caller. Clearing the old write error first ties the noted reason to
    // this statement.
    dbvfs::forgetWriteError();
    const int rc = run(db_, sql);
    reportResult(rc, step);
    if (!isSuccess(rc)) noteWriteFailure(rc);
    return isSuccess(rc);
}

// Holds the latest failure; a write that succeeds afterwards does not clear it.
void KVOfflineTileDatabase::noteWriteFailure(int code) { lastWriteFailure_ = writeFailureText(code, db_, path_); }

std::string KVOfflineTileDatabase::lastWriteFailure() {
    std::lock_guard lock(mutex_);
    return lastWriteFailure_;
}

bool KVOfflineTileDatabase::createTables() {
    if (!exec("create table IF NOT EXISTS preferences(name text primary key, value text)", "createTables")) return false;
    if (!exec("create table IF NOT EXISTS tiles(tilekey integer primary key, image blob)", "createTables")) return false;
    // The defaults go in only while the table is empty. A row found means an earlier open wrote
    // them: they stay as they are, and inserting the same names again would break the primary key.
    DBStatement any(db_, "select * from preferences");
    const int rc = any.prepared() ? any.step() : any.prepareCode();
    reportResult(rc, "createTables");
    if (rc != SQLITE_DONE) return rc == SQLITE_ROW;
    // The tile map reads its zoom range here; every download of the application spans 12 to 15.
    return exec("insert into preferences (name, value) values('map.tileSideLength',256)", "createTables") &&
           exec("insert into preferences (name, value) values('map.minZoom',12)", "createTables") &&
           exec("insert into preferences (name, value) values('map.maxZoom',15)", "createTables");
}

// ---- tiles ----

std::optional<bool> KVOfflineTileDatabase::hasTile(std::int64_t key) {
    std::lock_guard lock(mutex_);
    DBStatement st(db_, "select tilekey from tiles where tilekey = ?");
    if (!st.prepared()) {
        reportResult(st.prepareCode(), "hasTile");
        return std::nullopt;
    }
    st.bindInt64(1, key);
    const int rc = st.step();
    reportResult(rc, "hasTile");
    // Three answers: no value when the lookup failed, true for a row, false for none. A caller can
    // thus tell an unreadable database from a tile not stored yet.
    if (!isSuccess(rc)) return std::nullopt;
    return rc == SQLITE_ROW;
}

KVOfflineTileDatabase::Lookup KVOfflineTileDatabase::tileData(std::int64_t key, std::string& bytes) {
    std::lock_guard lock(mutex_);
    DBStatement st(db_, "select image from tiles where tilekey = ?");
    if (!st.prepared()) {
        reportResult(st.prepareCode(), "tileData");
        return Lookup::Failed;
    }
    st.bindInt64(1, key);
    const int rc = st.step();
    reportResult(rc, "tileData");
    if (rc == SQLITE_DONE) return Lookup::Missing;
    if (rc != SQLITE_ROW) return Lookup::Failed;
    const auto* p = static_cast<const char*>(sqlite3_column_blob(st.handle(), 0));
    const int n = sqlite3_column_bytes(st.handle(), 0);
    // A row with a null or empty image counts as missing. `bytes` is changed only when the answer
    // is Found.
    if (!p || n <= 0) return Lookup::Missing;
    // Copied because SQLite's pointer ends with the statement, at the return.
    bytes.assign(p, static_cast<std::size_t>(n));
    return Lookup::Found;
}

bool KVOfflineTileDatabase::insertTile(std::int64_t key, std::string_view image) {
    std::lock_guard lock(mutex_);
    dbvfs::forgetWriteError();
    // A tile stored again under its key replaces the old image instead of failing. Outside a
    // transaction the insert commits by itself.
    DBStatement st(db_, "insert or replace into tiles (tilekey, image) values (?, ?)");
    if (!st.prepared()) {
        reportResult(st.prepareCode(), "insertTile");
        noteWriteFailure(st.prepareCode());
        return false;
    }
    st.bindInt64(1, key);
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the view need not outlive the call.
    sqlite3_bind_blob(st.handle(), 2, image.data(), static_cast<int>(image.size()), SQLITE_TRANSIENT);
    const int rc = st.step();
    reportResult(rc, "insertTile");
    if (rc != SQLITE_DONE) noteWriteFailure(rc);
    return rc == SQLITE_DONE;
}

std::int64_t KVOfflineTileDatabase::tileCount() {
    std::lock_guard lock(mutex_);
    DBStatement st(db_, "select count(*) from tiles");
    const int rc = st.prepared() ? st.step() : st.prepareCode();
    reportResult(rc, "tileCount");
    // -1 marks a failed count, apart from 0 for an empty table.
    return rc == SQLITE_ROW ? st.columnInt64(0) : -1;
}

// ---- preferences ----

std::optional<std::int32_t> KVOfflineTileDatabase::preference(const char* name) {
    // Called with mutex_ held. The value column is text, so the 12 written by createTables is kept
    // as "12" and read back as a number.
    DBStatement st(db_, "select value from preferences where name = ?");
    if (!st.prepared()) {
        reportResult(st.prepareCode(), "preference");
        return std::nullopt;
    }
    st.bindText(1, name);
    const int rc = st.step();
    reportResult(rc, "preference");
    if (rc != SQLITE_ROW || st.isNull(0)) return std::nullopt;
    return st.columnInt(0);
}

KVOfflineTileDatabase::ZoomRange KVOfflineTileDatabase::zoomRange() {
    std::lock_guard lock(mutex_);
    ZoomRange range;
    const auto low = preference(kMinZoomName);
    const auto high = preference(kMaxZoomName);
    // Both ends must be there and in order: 12 and 15 give {12, 15}, while a missing value or 15
    // and 12 leave the default range.
    if (low && high && *low <= *high) range = {*low, *high};
    return range;
}

// ---- transactions ----

bool KVOfflineTileDatabase::beginTransaction() {
    std::lock_guard lock(mutex_);
    // SQLite refuses a BEGIN inside a transaction, so a second call just joins the open one.
    if (inTransaction_) return true;
    inTransaction_ = exec("BEGIN TRANSACTION", "beginTransaction");
    return inTransaction_;
}

bool KVOfflineTileDatabase::commitTransaction() {
    std::lock_guard lock(mutex_);
    if (!inTransaction_) return true;
    // Cleared before the outcome is known: whether the commit works or not, this transaction is
    // over, and the destructor must not try it again.
    inTransaction_ = false;
    // SQLite rolls a transaction back itself after some failures (a full disk): nothing is left
    // to commit, and the failure's reason stands.
    if (sqlite3_get_autocommit(db_) != 0) return false;
    const bool ok = exec("COMMIT TRANSACTION", "commitTransaction");
    if (!ok) {
        // The commit's reason, not the rollback's.
        const std::string why = lastWriteFailure_;
        // A failed commit, such as one on a busy database, can leave the transaction open, and the
        // next BEGIN would then fail. The rollback is skipped if SQLite has already done it.
        if (sqlite3_get_autocommit(db_) == 0) exec("ROLLBACK TRANSACTION", "rollbackTransaction");
        lastWriteFailure_ = why;
    }
    return ok;
}
