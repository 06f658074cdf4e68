#include "app/database/DBModule.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/database/DBSchema.h"
#include "app/database/DBWalVfs.h"
#include "app/database/ThreadsafeDBModule.h"
#include "app/stats/AnalyticsEventSink.h"
#include "framework/core/KVNotifications.h"
#include "platform/Files.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"

namespace {

std::mutex gDefaultsMutex;
std::string gDefaultDirectory;  // empty: the documents folder
std::shared_ptr<DBUsageEventSink> gDefaultSink;

// WAL: fewer syncs per commit than the rollback journal, and readers never wait for a writer
// (bench/RESULTS.md has the figures).
std::string gJournalMode = "WAL";

std::mutex gSharedMutex;
std::shared_ptr<DBModule> gShared;  // the global one

// The data folder's lock holds the ride database by the name the database gives its file.
constexpr std::string_view kLockedDatabase = platform::Paths::kRideDatabase;
static_assert(kLockedDatabase.substr(kLockedDatabase.rfind('/') + 1) == DBModule::kFileName);

// A disk with no room (or no inodes) left: room may come back while the program runs.
bool lacksRoom(int error) { return error == ENOSPC || error == EDQUOT; }

// What keeps rides from being written to the database file `path`, in the file system's words;
// empty when nothing does. The journal and the log are made beside the file, so its folder must
// take new files too. A folder or file that cannot be made for lack of room is no such cause:
// `noRoom` gets the system's error instead.
std::string unwritableCause(const std::string& path, int& noRoom) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return "\"" + path + "\" is a folder, not the ride database file";
    if (std::error_code ec; !std::filesystem::is_directory(folder, ec)) {
        std::filesystem::create_directories(folder, ec);  // again, for the reason it fails
        if (ec && (ec.category() == std::generic_category() || ec.category() == std::system_category()) &&
            lacksRoom(ec.value())) {
            noRoom = ec.value();
            return {};
        }
        if (ec) return "the folder \"" + folder + "\" cannot be made: " + ec.message();
    }
    // The kernel's own answer: the mode for this user, a read-only mount, an immutable file.
    if (::access(folder.c_str(), W_OK) != 0)
        return "the folder \"" + folder + "\" cannot be written: " + std::strerror(errno);
    if (::access(path.c_str(), W_OK) != 0) {
        if (errno != ENOENT) return "the ride database \"" + path + "\" cannot be written: " + std::strerror(errno);
        // A file to be made: a disk out of inodes has no room for it.
        if (const int why = platform::files::creationError(path); lacksRoom(why)) noRoom = why;
    }
    return {};
}

bool folderWritable(const std::string& path) {
    return ::access(std::filesystem::path(path).parent_path().c_str(), W_OK) == 0;
}

// A connection that reads the file as it stands, for reading only: no lock, no log (SQLite's
// "immutable" file). Null when it cannot be opened.
sqlite3* openUnchangeable(const std::string& path) {
    std::string uri = "file:";
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            uri += escaped;
        } else {
            uri += c;
        }
    }
    uri += "?immutable=1";
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// A connection that reads the file and its log as they stand, for reading only, where the log's
// shared index can be neither made nor opened (a folder that cannot be written, a copy that left
// the index behind): the index is built in the connection's own memory from the log (SQLite's
// exclusive locking mode), and no lock is taken, as nothing can change the files there (as for
// openUnchangeable). Null when there is no log; null with the system's reason in `why` when the
// log cannot be read.
sqlite3* openWithOwnIndex(const std::string& path, std::string& why) {
    struct stat st {};
    if (::stat((path + "-wal").c_str(), &st) != 0) {
        if (errno == ENOENT) return nullptr;
    } else if (!S_ISREG(st.st_mode)) {
        // Never opened: a FIFO reads as an empty log, or holds an open for reading until
        // something writes to it.
        why = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "it is not a regular file";
        return nullptr;
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, "unix-none");
    // Closed, it writes nothing back, whatever the log's file lets it do.
    if (rc == SQLITE_OK) rc = sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        DBStatement probe(db, "SELECT count(*) FROM sqlite_master");
        rc = probe.prepared() ? probe.step() : probe.prepareCode();
        if (rc == SQLITE_ROW) rc = SQLITE_OK;
    }
    if (rc == SQLITE_OK) return db;
    const int err = db ? sqlite3_system_errno(db) : 0;
    why = err != 0 ? std::strerror(err) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return nullptr;
}

// Sets the journal mode connections open with; answers the statement's result.
int applyJournalMode(sqlite3* db) {
    std::string pragma;
    {
        std::lock_guard lock(gDefaultsMutex);
        pragma = "PRAGMA journal_mode = " + gJournalMode;
    }
    DBStatement mode(db, pragma);
    return mode.prepared() ? mode.step() : mode.prepareCode();
}

}  // namespace

std::shared_ptr<DBModule> DBModule::globalDBModule() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::string dir;
        std::shared_ptr<DBUsageEventSink> sink;
        {
            std::lock_guard lock(gDefaultsMutex);
            dir = gDefaultDirectory;
            sink = gDefaultSink;
        }
        if (dir.empty()) dir = platform::Paths::documents();
        if (!sink) sink = std::make_shared<AnalyticsEventSink>();
        auto made = std::make_shared<ThreadsafeDBModule>(dir, sink);
        std::lock_guard lock(gSharedMutex);
        if (!gShared) gShared = std::move(made);
    });
    std::lock_guard lock(gSharedMutex);
    return gShared;
}

std::shared_ptr<DBModule> DBModule::replaceGlobalForTesting(std::shared_ptr<DBModule> db) {
    auto previous = globalDBModule();
    std::lock_guard lock(gSharedMutex);
    gShared = std::move(db);
    return previous;
}

void DBModule::setDefaultDirectory(const std::string& directory) {
    std::lock_guard lock(gDefaultsMutex);
    gDefaultDirectory = directory;
}

void DBModule::setJournalMode(const std::string& mode) {
    std::lock_guard lock(gDefaultsMutex);
    gJournalMode = (mode == "DELETE" || mode == "TRUNCATE" || mode == "PERSIST") ? mode : "WAL";
}

void DBModule::setDefaultUsageEventSink(std::shared_ptr<DBUsageEventSink> sink) {
    std::lock_guard lock(gDefaultsMutex);
    gDefaultSink = std::move(sink);
}

DBModule::DBModule(const std::string& directory, std::shared_ptr<DBUsageEventSink> sink,
                   std::shared_ptr<DBPasswordStore> passwords)
    : path_((std::filesystem::path(directory.empty() ? "." : directory) / kFileName).string()),
      sink_(std::move(sink)),
      passwordStore_(std::move(passwords)) {
    platform::files::createDirectories(std::filesystem::path(path_).parent_path().string(), 0700);
    makeFilesOwnerOnly();
    setLokalDBCon(getNewDBConnection());
    makeFilesOwnerOnly();
    initDB();
    // A new file's log and its index are made by its first write: held from now on too.
    platform::Paths::holdRideDatabase(path_);
    int noRoom = 0;
    cannotWrite_ = unwritableCause(path_, noRoom);
    if (cannotWrite_.empty() && !db_ && !noRoom) cannotWrite_ = "the ride database \"" + path_ + "\" cannot be opened";
    if (noRoom && !db_) {
        // A full disk had no room for the folder or the file: nothing to give up on. Both are made
        // before the next operation once there is room (makeMissingSchema); until then a ride
        // refused names the disk's cause. No file was there, so none of its accounts are.
        {
            std::lock_guard lock(failuresMutex_);
            schemaFailure_ = std::strerror(noRoom);
        }
        schemaMissing_ = true;
        forgetSecretsOfGoneUsers(true);
        return;
    }
    if (cannotWrite_.empty() && sqlite3_db_readonly(db_, "main") == 1)
        cannotWrite_ = "the ride database \"" + path_ + "\" is open for reading only";
    if (!logUnread_.empty()) cannotWrite_ += (cannotWrite_.empty() ? "" : "; ") + logUnread_;
    if (cannotWrite_.empty()) keepReserve();
}

void DBModule::makeFilesOwnerOnly() {
    // The rides are a location history: a file an earlier build or a copy left readable by
    // others is made the owner's alone before it is opened, and so is a new one (SQLite gives
    // its journals the file's mode). Never through a link.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) platform::files::makeOwnerOnly(path_ + suffix);
}

DBModule::~DBModule() {
    dropGroupStatements();
    DBStatement::stopWatching(db_);
    sqlite3_close_v2(db_);
}

void DBModule::perform(const std::function<void()>& task) {
    {
        std::lock_guard lock(baseMutex_);
        makeMissingSchema();
        writeUnwrittenEnds();
        task();
        writeBackLog();
        tellDamageMet();
    }
    tellTablesMadeLate();
}

void DBModule::tellTablesMadeLate() {
    if (!tablesMadeLate_.load(std::memory_order_relaxed) || !tablesMadeLate_.exchange(false)) return;
    // On the main thread at once when the operation came from there: the caller (the start of a
    // ride) goes on with what was read again (the rider).
    auto& loop = platform::MainLoop::main();
    if (loop.isMainThread())
        postNotificationNameObjectUserObject(kNotifyStorageTablesMade, nullptr, {});
    else
        loop.post([] { postNotificationNameObjectUserObject(kNotifyStorageTablesMade, nullptr, {}); });
}

int DBModule::logCommitted(void* self, sqlite3* db, const char*, int pages) {
    auto* m = static_cast<DBModule*>(self);
    m->logPages_ = pages;
    // What SQLite itself would do: a log never grows far whatever the writers do.
    if (pages >= kLogPagesAtMost) m->writeBackLog(db);
    return SQLITE_OK;
}

void DBModule::writeBackLog(sqlite3* db) {
    if (!db) db = db_;
    if (!logToWriteBack() || !db || sqlite3_get_autocommit(db) == 0) return;
    int left = 0, copied = 0;
    // Passive: it waits for nobody. Only a log copied whole counts as written back.
    if (sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, &left, &copied) == SQLITE_OK && left == copied)
        logPages_ = 0;
}

void DBModule::tellDamageMet() {
    const int code = DBStatement::takeDamageMet(db_);
    int none = 0;
    if (code == 0 || !damageMet_.compare_exchange_strong(none, code)) return;
    platform::Value info(platform::Dictionary{{"file", path_}});
    platform::MainLoop::main().post([info = std::move(info)] {
        postNotificationNameObjectUserObject(kNotifyDatabaseDamaged, nullptr, info);
    });
}

// ---- reporting ------------------------------------------------------------------------

void DBModule::report(const std::string& event, const DBUsageEventSink::Parameters& parameters) {
    if (sink_) sink_->logEvent(event, parameters);
}

void DBModule::reportResult(int code, const char* method) {
    if (code == SQLITE_ROW || code == SQLITE_DONE || code == SQLITE_OK) return;
    {
        // Here, on the queue and right after the failure, the system's reason is still known.
        std::string why = writeFailureText(code);
        std::lock_guard lock(failuresMutex_);
        lastFailure_ = std::move(why);
    }
    if (!method) return;
    // Only the general error counts as corruption; every other code is reported by its number.
    if (code == SQLITE_ERROR)
        report("Error.Database.Corrupt", {{"method", method}});
    else
        report("Error.Database.General", {{"method", method}, {"resultCode", std::to_string(code)}});
}

int DBModule::sqlite3Step(DBStatement& statement, const char* method) {
    int rc = statement.step();
    reportResult(rc, method);
    return rc;
}

bool DBModule::booleanSqlite3Step(DBStatement& statement, const char* method) {
    int rc = sqlite3Step(statement, method);
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

DBStatement DBModule::prepare(std::string_view sql, const char* method) {
    DBStatement st(db_, sql);
    if (!st.prepared() && db_) reportResult(st.prepareCode(), method);
    return st;
}

bool DBModule::stepDone(DBStatement& statement, const char* method) {
    if (!statement.prepared()) return false;
    return booleanSqlite3Step(statement, method);
}

bool DBModule::exec(std::string_view sql, const char* method) {
    DBStatement st = prepare(sql, method);
    return stepDone(st, method);
}

void DBModule::executeStatement(std::string_view sql, const char* method) {
    serial([&] { exec(sql, method); });
}

// ---- opening --------------------------------------------------------------------------

sqlite3* DBModule::getNewDBConnection() {
    return openConnection(true);
}

sqlite3* DBModule::openConnection(bool reportFailure) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        sqlite3* db = nullptr;
        // No mutex of its own: every use of the connection runs on the object's queue (or under
        // its lock), one at a time, so SQLite's lock around each call - every column read of
        // every row - only costs time. What must hold is a library built thread-safe (the
        // connection moves between threads); a library without that is reported.
        // Through the layer that gathers each commit's log writes (DBWalVfs.h).
        if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            dbvfs::walGatheringVfs()) != SQLITE_OK) {
            sqlite3_close(db);
            if (reportFailure) report("Error.Database.OpenFailed");
            return nullptr;
        }
        if (sqlite3_threadsafe() == 0) report("Error.Database.Serialized", {{"where", "MutexIsNULL"}});
        sqlite3_busy_timeout(db, 5000);

        // The journal mode is the first statement that reads the file: a file that is no
        // database shows here.
        int rc = applyJournalMode(db);
        // A full disk without room for the log's shared index (DBWalVfs.h) leaves nothing
        // readable: the room kept for the ends of rides goes to it (made again at the next start
        // that has room), so the rides stored can be shown.
        if ((rc & 0xff) == SQLITE_FULL && releaseReserve()) rc = applyJournalMode(db);
        // A file in WAL mode in a folder that cannot be written: SQLite cannot make its log's
        // files beside it and reads nothing. Nothing can change the files there, so they are
        // read as they stand, the log with them, and the rides stored are shown; a log that
        // cannot be read is said (logUnread_), and the file is read without it.
        if ((rc & 0xff) == SQLITE_CANTOPEN && !folderWritable(path_)) {
            std::string unread;
            sqlite3* standing = openWithOwnIndex(path_, unread);
            if (!standing) standing = openUnchangeable(path_);
            if (standing) {
                sqlite3_close(db);
                db = standing;
                DBStatement probe(db, "SELECT count(*) FROM sqlite_master");
                rc = probe.prepared() ? probe.step() : probe.prepareCode();
            }
            // Unless the file cannot be read either: then that is what is wrong.
            logUnread_.clear();
            if (!unread.empty() && rc == SQLITE_ROW)
                logUnread_ = "the rides are shown without what the database's log \"" + path_ +
                             "-wal\" holds, which cannot be read: " + unread;
        }
        if ((rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT) {
            reportResult(rc & 0xff, "getNewDBConnection");
            sqlite3_close(db);
            if (attempt > 0) return nullptr;
            // Keep the damaged file (the rider's earlier rides are in it) and start a new one, so
            // that riding goes on; the start-up tells the rider where it lies.
            std::error_code ec;
            std::string kept = path_ + ".corrupt";
            for (int n = 1; std::filesystem::exists(kept, ec); ++n) kept = path_ + ".corrupt-" + std::to_string(n);
            for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
                std::filesystem::path from = path_ + suffix;
                if (std::filesystem::exists(from, ec)) std::filesystem::rename(from, kept + suffix, ec);
            }
            if (!std::filesystem::exists(path_, ec) && std::filesystem::exists(kept, ec)) {
                keptAs_ = kept;
                report("Error.Database.OpenFailed");
            }
            continue;
        }
        // Deleted rides and positions are overwritten, not left readable in free pages,
        // whatever the SQLite build's default.
        sqlite3_exec(db, "PRAGMA secure_delete = ON", nullptr, nullptr, nullptr);
        // Every commit reaches the storage device before the call returns (the phone used
        // fullfsync, which does nothing here).
        {
            DBStatement sync(db, "PRAGMA synchronous = FULL");
            if (!sync.prepared() || sync.step() != SQLITE_DONE) report("Error.Database.FullSync.Failed");
        }
        // A recording only appends and the lists read a ride at a time: 512 KiB of page cache
        // serve both (SQLite's default is 2 MiB).
        sqlite3_exec(db, "PRAGMA cache_size = -512", nullptr, nullptr, nullptr);
        // A ride at its real pace commits each second alone, some nine log pages a commit: at
        // SQLite's 1000 pages the log alone would take 4 MB before it is first written back, and
        // a small disk would hold minutes of the ride where its room holds hours. The log is
        // written back once it holds kLogPagesQuiet pages and no write waits (writeBackLog), at
        // the latest at SQLite's 1000, and cut back to 512 KiB after a large commit (a download,
        // a delete) has grown it. A write-back that finds no room is never taken as done
        // (DBWalVfs.h); the log is kept and written back at the next quiet moment.
        sqlite3_wal_hook(db, &DBModule::logCommitted, this);
        sqlite3_exec(db, "PRAGMA journal_size_limit = 524288", nullptr, nullptr, nullptr);
        // Opened as a database: damage met from now on is told, never a reason to set it aside.
        DBStatement::watchForDamage(db);
        // A file made now (a new data folder, or in place of one set aside) is held as the data
        // folder is, from here on.
        platform::Paths::holdRideDatabase(path_);
        return db;
    }
    return nullptr;
}

void DBModule::initDB() {
    if (!db_) setLokalDBCon(getNewDBConnection());
    bool fresh = false;
    {
        DBStatement st = prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'USER_DATA'", "initDB");
        fresh = st.prepared() && st.step() == SQLITE_ROW && st.columnInt(0) == 0;
    }
    makeSchema("initDB");
    if (db_) forgetSecretsOfGoneUsers(fresh);
    movePasswordsOutOfTable();
}

void DBModule::makeSchema(const char* method) {
    if (!db_) return;
    int failure = SQLITE_OK;
    // One transaction for the whole schema and its seeds: one sync at first start, not dozens.
    const bool committed = runInTransaction(
        [&] {
            createTables();
            return true;
        },
        method, &failure);
    bool missing = !committed;
    if (missing) {
        // A file that has its tables lacks at most some seeds or columns, which are made later.
        DBStatement st(db_, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'SESSION_DATA'");
        missing = !(st.prepared() && st.step() == SQLITE_ROW && st.columnInt(0) == 1);
    }
    {
        std::lock_guard lock(failuresMutex_);
        schemaFailure_ = missing ? writeFailureText(failure) : std::string();
    }
    schemaMissing_ = missing;
}

void DBModule::makeMissingSchema() {
    if (!schemaMissing_.load(std::memory_order_relaxed) || makingSchema_) return;
    makingSchema_ = true;
    // A failure again was reported at the start already.
    if (!db_) {
        // No room for the folder or the file at the start.
        platform::files::createDirectories(std::filesystem::path(path_).parent_path().string(), 0700);
        makeFilesOwnerOnly();
        setLokalDBCon(openConnection(false));
        makeFilesOwnerOnly();
    }
    // A file with no room at all took no journal mode either (it lives in the file's header).
    if (db_) {
        applyJournalMode(db_);
        makeSchema(nullptr);
    }
    makingSchema_ = false;
    if (schemaMissing_) return;
    // Made at last: the room for the ends of rides is kept as at any start, and what the start
    // read of the missing tables is read again.
    if (cannotWrite_.empty()) keepReserve();
    tablesMadeLate_ = true;
}

void DBModule::createTables() {
    createGPSDataTable();
    createSessionDataTable();
    createTrackDataTable();
    createUserDataTable();
    createElevationDataTable();
    createWorkoutIntervalTable();
    createWorkoutTable();
    createCompetitionTable();
    createGeoimagedataTable();
    createHeartrateTable();
    createVoiceTable();
    createCadenceTable();
    createSpeedTable();
    createRouteTables();
    ensureCurrentColumns();
}

bool DBModule::createGPSDataTable() {
    return exec(dbschema::kCreateGPSData, "createGPSDataTable") &&
           exec(dbschema::kCreateGPSDataIndex, "createGPSDataTable");
}
bool DBModule::createSessionDataTable() {
    return exec(dbschema::kCreateSessionData, "createSessionDataTable") &&
           exec(dbschema::kCreateSessionDataIndex, "createSessionDataTable");
}
bool DBModule::createTrackDataTable() { return exec(dbschema::kCreateTrackData, "createTrackDataTable"); }
bool DBModule::createUserDataTable() { return exec(dbschema::kCreateUserData, "createUserDataTable"); }
bool DBModule::createElevationDataTable() {
    return exec(dbschema::kCreateElevationData, "createElevationDataTable");
}
bool DBModule::createWorkoutIntervalTable() {
    return exec(dbschema::kCreateWorkoutInterval, "createWorkoutIntervalTable");
}
bool DBModule::createCompetitionTable() { return exec(dbschema::kCreateCompetition, "createCompetitionTable"); }
bool DBModule::createGeoimagedataTable() {
    return exec(dbschema::kCreateGeoimagedata, "createGeoimagedataTable");
}
bool DBModule::createHeartrateTable() {
    return exec(dbschema::kCreateHeartrate, "createHeartrateTable") &&
           exec(dbschema::kCreateHeartrateIndex, "createHeartrateTable");
}
bool DBModule::createCadenceTable() {
    return exec(dbschema::kCreateCadence, "createCadenceTable") &&
           exec(dbschema::kCreateCadenceIndex, "createCadenceTable");
}
bool DBModule::createSpeedTable() {
    return exec(dbschema::kCreateSpeed, "createSpeedTable") && exec(dbschema::kCreateSpeedIndex, "createSpeedTable");
}
bool DBModule::createRouteTables() {
    return exec(dbschema::kCreateRoutes, "createRouteTables") &&
           exec(dbschema::kCreateRouteHasTags, "createRouteTables") &&
           exec(dbschema::kCreateRoutesIndex, "createRouteTables") &&
           exec(dbschema::kCreateRouteHasTagsIndex, "createRouteTables");
}

bool DBModule::createWorkoutTable() {
    // Seeded once in the life of a file: an existing table, even emptied, stays as it is.
    if (!db_) return false;
    {
        DBStatement probe(db_, "SELECT count(*) FROM workout");
        if (probe.prepared() && probe.step() == SQLITE_ROW) return true;
    }
    // One transaction for the table and its 27 rows: one sync instead of one per row.
    return runInTransaction([&] {
        if (!exec(dbschema::kCreateWorkout, "createWorkoutTable")) return false;
        insertDefaultWorkouts();
        return true;
    });
}

bool DBModule::createVoiceTable() {
    if (!exec(dbschema::kCreateVoice, "createVoiceTable")) return false;
    {
        DBStatement count = prepare("SELECT count(*) FROM VOICE ORDER BY systemName", "createVoiceTable");
        if (!count.prepared()) return false;
        if (count.step() == SQLITE_ROW && count.columnInt(0) != 0) return true;
    }
    return runInTransaction([&] {
        insertDefaultVoices();
        return true;
    });
}

// ---- columns and upgrades ---------------------------------------------------------------

bool DBModule::hasColumn(std::string_view table, std::string_view column) {
    std::string sql = "PRAGMA table_info(" + std::string(table) + ")";  // table names are our own constants
    DBStatement st = prepare(sql, "hasColumn");
    if (!st.prepared()) return false;
    while (st.step() == SQLITE_ROW) {
        auto name = st.columnText(1);
        if (name && sqlite3_stricmp(name->c_str(), std::string(column).c_str()) == 0) return true;
    }
    return false;
}

bool DBModule::ensureColumn(std::string_view table, std::string_view column, std::string_view definition) {
    if (!db_) return false;
    if (hasColumn(table, column)) return true;
    std::string sql = "ALTER TABLE " + std::string(table) + " ADD COLUMN " + std::string(column) + " " +
                      std::string(definition);
    return exec(sql, "ensureColumn") && hasColumn(table, column);
}

bool DBModule::addMissingColumnsSince(int version, int upToVersion) {
    if (!db_) return false;
    // Each table's columns are read once (every start checks them all), not once per column.
    std::map<std::string_view, std::vector<std::string>> columns;
    auto present = [&](std::string_view table, std::string_view column) {
        auto it = columns.find(table);
        if (it == columns.end()) {
            it = columns.emplace(table, std::vector<std::string>{}).first;
            DBStatement st = prepare("PRAGMA table_info(" + std::string(table) + ")", "hasColumn");
            while (st.prepared() && st.step() == SQLITE_ROW)
                if (auto name = st.columnText(1)) it->second.push_back(std::move(*name));
        }
        const std::string wanted(column);
        for (const auto& name : it->second)
            if (sqlite3_stricmp(name.c_str(), wanted.c_str()) == 0) return true;
        return false;
    };
    bool ok = true;
    for (const auto& c : dbschema::kAddedColumns)
        if (c.sinceVersion >= version && c.sinceVersion <= upToVersion && !present(c.table, c.name))
            ok = ensureColumn(c.table, c.name, c.definition) && ok;
    return ok;
}

bool DBModule::ensureCurrentColumns() {
    return serial([&] { return addMissingColumnsSince(0, dbschema::kCurrentVersion); });
}

bool DBModule::updateFromV1ToV2() {
    return serial([&] { return addMissingColumnsSince(2, 2); });
}
bool DBModule::updateFromV2ToV3() {
    return serial([&] {
        return ensureVoiceRow(400) && ensureVoiceRow(500);
    });
}
bool DBModule::updateFromV3ToV4() {
    return serial([&] { return addMissingColumnsSince(4, 4); });
}
bool DBModule::updateFromV5ToV6() {
    return serial([&] { return addMissingColumnsSince(6, 6); });
}
bool DBModule::updateFromV6ToV7() {
    return serial([&] { return addMissingColumnsSince(7, 7); });
}
bool DBModule::updateFromV7ToV8() {
    return serial([&] { return addMissingColumnsSince(8, 8); });
}
bool DBModule::updateFromV9ToV10() {
    return serial([&] { return ensureVoiceRow(350) && ensureVoiceRow(600); });
}

bool DBModule::upgradeDatabaseFromVersion(int storedVersion) {
    if (storedVersion < 1) storedVersion = 1;
    bool ok = true;
    // Every step runs even after one failed, so that as much as possible is brought up to date.
    if (storedVersion <= 1) ok = updateFromV1ToV2() && ok;
    if (storedVersion <= 2) ok = updateFromV2ToV3() && ok;
    if (storedVersion <= 3) ok = updateFromV3ToV4() && ok;
    if (storedVersion <= 5) ok = updateFromV5ToV6() && ok;
    if (storedVersion <= 6) ok = updateFromV6ToV7() && ok;
    if (storedVersion <= 7) ok = updateFromV7ToV8() && ok;
    if (storedVersion <= 9) ok = updateFromV9ToV10() && ok;
    return ok;
}

// ---- transactions ---------------------------------------------------------------------

namespace {

// Transaction control, stepped as statements prepared once (a group commits many times a minute).
constexpr const char* kBegin = "BEGIN";
constexpr const char* kBeginImmediate = "BEGIN IMMEDIATE";
constexpr const char* kCommit = "COMMIT";
constexpr const char* kRollback = "ROLLBACK";
// One name serves every nesting level: RELEASE and ROLLBACK TO act on the innermost savepoint
// of that name, which is the block's own.
constexpr const char* kSavepoint = "SAVEPOINT block";
constexpr const char* kRelease = "RELEASE block";
constexpr const char* kRollbackToSavepoint = "ROLLBACK TO block";

}  // namespace

int DBModule::execKept(const char* sql) {
    if (!db_) return SQLITE_MISUSE;
    GroupStatement* kept = groupStatement(sql, 1, "execKept");
    if (!kept) {
        if (const int lost = DBStatement::blockLost(db_)) return lost;
        return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    }
    const int rc = kept->st.step();
    kept->st.rewind();
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

int DBModule::endBlock(bool commit, bool nested) {
    int rc = SQLITE_OK;
    if (commit) {
        rc = execKept(nested ? kRelease : kCommit);
        // A commit that failed took the transaction along, or left it to be rolled back here.
        if (rc != SQLITE_OK) commit = false;
    }
    if (!commit && !DBStatement::blockLost(db_)) {
        if (nested) {
            execKept(kRollbackToSavepoint);
            execKept(kRelease);
        } else if (sqlite3_get_autocommit(db_) == 0) {
            execKept(kRollback);
        }
    }
    const int lost = DBStatement::closeBlock(db_);
    // What rolled the transaction back is the block's failure, whatever its statements answered
    // after it: the reason a rider is told.
    if (lost) {
        reportResult(lost, nullptr);
        return lost;
    }
    return rc;
}

bool DBModule::beginTransaction() {
    return serial([&] {
        if (!db_ || execKept(kBegin) != SQLITE_OK) return false;
        DBStatement::openBlock(db_);
        return true;
    });
}
bool DBModule::commitTransaction() {
    return serial([&] {
        if (!db_) return false;
        if (DBStatement::openBlocks(db_) == 0) return execKept(kCommit) == SQLITE_OK;
        // A commit that fails with the transaction still open (a reader holding the file) can be
        // asked again, or rolled back.
        const int rc = execKept(kCommit);
        if (rc == SQLITE_OK || sqlite3_get_autocommit(db_) != 0 || DBStatement::blockLost(db_)) {
            const int lost = DBStatement::closeBlock(db_);
            if (lost) reportResult(lost, nullptr);
        }
        return rc == SQLITE_OK;
    });
}
bool DBModule::rollbackTransaction() {
    return serial([&] {
        if (!db_) return false;
        const int rc = execKept(kRollback);
        if (DBStatement::openBlocks(db_) > 0 && (rc == SQLITE_OK || DBStatement::blockLost(db_))) DBStatement::closeBlock(db_);
        return rc == SQLITE_OK;
    });
}

bool DBModule::runInTransaction(const std::function<bool()>& body, const char* method, int* failure) {
    return serial([&] {
        if (!db_) return false;
        // Inside an open block (or a transaction begun otherwise): a savepoint, so that only this
        // block rolls back. A block whose transaction is gone begins nothing (its statements are
        // refused, this one's too).
        const bool nested = DBStatement::openBlocks(db_) > 0 || sqlite3_get_autocommit(db_) == 0;
        int rc = execKept(nested ? kSavepoint : kBeginImmediate);
        if (rc != SQLITE_OK) {
            reportResult(rc, method);
            if (failure) *failure = rc;
            return false;
        }
        DBStatement::openBlock(db_);
        const bool done = body();
        rc = endBlock(done, nested);
        if (done && rc == SQLITE_OK) return true;
        // A body that answered failure reported its own; a transaction taken from it is its
        // failure too.
        if (rc != SQLITE_OK) {
            if (done) reportResult(rc, method);
            if (failure) *failure = rc;
        }
        return false;
    });
}

// ---- grouped writes -------------------------------------------------------------------

bool DBModule::submitWrite(DBWrite&& write) {
    DBWriteGroup group(std::move(write));
    return serial([&] { return commitWrites(group); });
}

namespace {

// `INSERT ... VALUES (row)` repeated for `rows` rows; empty when the text has no such form.
std::string multiRowSql(const char* sql, int rows) {
    const std::string_view text(sql);
    const auto values = text.rfind("VALUES");
    if (values == std::string_view::npos) return {};
    const auto open = text.find('(', values);
    const auto close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return {};
    const std::string_view row = text.substr(open, close - open + 1);
    std::string out(text.substr(0, open));
    out.reserve(out.size() + static_cast<std::size_t>(rows) * (row.size() + 2));
    for (int i = 0; i < rows; ++i) {
        if (i) out += ", ";
        out += row;
    }
    return out;
}

// Rows per many-row statement: a run of rows is stepped in chunks of these sizes, so at most
// a handful of statements per kind of row stay prepared.
constexpr int kRowChunks[] = {32, 16, 8, 4, 2};

}  // namespace

bool DBModule::isStorageFailure(int code) {
    switch (code & 0xff) {
        case SQLITE_FULL:
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return true;
        default:
            return false;
    }
}

DBModule::GroupStatement* DBModule::groupStatement(const char* sql, int rows, const char* method) {
    if (groupStatementsDb_ != db_) {
        groupStatements_.clear();
        groupStatementsDb_ = db_;
    }
    auto it = groupStatements_.find({sql, rows});
    if (it != groupStatements_.end()) return it->second.get();
    DBStatement prepared = rows == 1 ? prepare(sql, method) : DBStatement(db_, multiRowSql(sql, rows));
    // A statement that failed to prepare is asked for again (and reported) next time.
    if (!prepared.prepared()) return nullptr;
    const int parameters = sqlite3_bind_parameter_count(prepared.handle());
    auto st = std::make_unique<GroupStatement>(GroupStatement{std::move(prepared), DBWriteGroup::BoundValues(parameters)});
    return groupStatements_.emplace(std::pair{sql, rows}, std::move(st)).first->second.get();
}

DBModule::KeptStatement::~KeptStatement() {
    if (st_) st_->reset();
}

DBModule::KeptStatement DBModule::keptStatement(const char* sql, const char* method) {
    GroupStatement* kept = groupStatement(sql, 1, method);
    if (!kept) return KeptStatement(nullptr);
    // Bound and cleared by the caller.
    kept->bound.forget();
    return KeptStatement(&kept->st);
}

void DBModule::dropGroupStatements() {
    groupStatements_.clear();
    groupStatementsDb_ = nullptr;
}

bool DBModule::commitWrites(const DBWriteGroup& writes) {
    if (!db_) return false;
    if (writes.empty()) return true;
    dbvfs::forgetWriteError();  // a reason left from an earlier failure is not this group's
    // A running ride whose write storage failed stores nothing more: what is stored of it stays
    // the ride up to that moment. A row that fails by itself (a constraint) is left out alone.
    auto leftOut = [&](const DBWriteGroup::Entry& w) { return w.runningRide() && runningRideFailed(w.session()); };
    auto failed = [&](const DBWriteGroup::Entry& w, int code) {
        if (w.runningRide() && isStorageFailure(code)) noteRunningRideFailure(w.session(), code);
    };
    auto stepOne = [&](const DBWriteGroup::Entry& w) {
        GroupStatement* kept = groupStatement(w.sql(), 1, w.method());
        bool ok = false;
        if (kept) {
            w.bindTo(kept->st, 1, &kept->bound);
            ok = stepDone(kept->st, w.method());
            kept->st.rewind();
        }
        if (!ok) failed(w, sqlite3_extended_errcode(db_));
        return ok;
    };
    // Several rows in one statement; a failure is not reported here (the rows are then
    // stepped one by one, and the failing one is).
    auto stepRows = [&](const std::vector<std::size_t>& run, std::size_t from, int rows) {
        const DBWriteGroup::Entry first = writes[run[from]];
        GroupStatement* kept = groupStatement(first.sql(), rows, first.method());
        if (!kept) return false;
        int parameter = 1;
        for (int r = 0; r < rows; ++r) {
            const DBWriteGroup::Entry w = writes[run[from + static_cast<std::size_t>(r)]];
            w.bindTo(kept->st, parameter, &kept->bound);
            parameter += w.parameterCount();
        }
        const bool ok = kept->st.step() == SQLITE_DONE;
        kept->st.rewind();
        return ok;
    };
    // The code that rolled back the transaction of the open blocks (0: it is there, or none is open).
    auto lost = [&] { return sqlite3_get_autocommit(db_) != 0 ? DBStatement::blockLost(db_) : 0; };
    // A single write commits by itself; inside an open block (or transaction) the writes join it,
    // and once SQLite has rolled that back none of them is stepped: each would commit on its own.
    if (writes.size() == 1 || DBStatement::openBlocks(db_) > 0 || sqlite3_get_autocommit(db_) == 0) {
        bool all = true;
        for (std::size_t i = 0; i < writes.size(); ++i) {
            if (leftOut(writes[i])) {
                all = false;
            } else if (const int code = lost()) {
                failed(writes[i], code);
                all = false;
            } else {
                all = stepOne(writes[i]) && all;
            }
        }
        return all;
    }
    // Writes a later one of the group replaces are not stepped (a fast replay saves its ride
    // row many times per commit).
    const std::size_t n = writes.size();
    std::vector<char> skip(n, 0);  // replaced, left out, or failed
    {
        std::vector<std::pair<const char*, std::int64_t>> last;
        for (std::size_t i = n; i-- > 0;) {
            const DBWriteGroup::Entry w = writes[i];
            if (!w.replaceable()) continue;
            const std::pair key{w.sql(), w.replaceKey()};
            if (std::find(last.begin(), last.end(), key) != last.end()) skip[i] = 1;
            else last.push_back(key);
        }
    }
    bool all = true;
    // Asked again at every turn: a ride can fail part-way through the group.
    auto excluded = [&](std::size_t i) {
        if (skip[i]) return true;
        if (!leftOut(writes[i])) return false;
        skip[i] = 1;
        all = false;
        return true;
    };
    // The group as a whole failed: none of its writes is stored.
    auto groupFailed = [&](int code) {
        for (std::size_t i = 0; i < n; ++i)
            if (!excluded(i)) failed(writes[i], code);
    };
    // A failure of the group as a whole is reported under the first write that reports its own.
    const char* groupMethod = nullptr;
    for (std::size_t i = 0; i < n && !groupMethod; ++i) groupMethod = writes[i].method();
    bool manyRows = true;
    std::vector<char> done(n);
    std::vector<std::size_t> run;
    for (;;) {
        int rc = execKept(kBeginImmediate);
        if (rc != SQLITE_OK) {
            reportResult(rc, groupMethod);
            groupFailed(rc);
            return false;
        }
        DBStatement::openBlock(db_);
        std::fill(done.begin(), done.end(), 0);
        bool restart = false;
        // A failure that rolled the transaction back begins it again. The disk that failed it (no
        // room, an I/O error) would fail the others again, some of them at random: of the writes
        // that are no running ride's, none is stored (a running ride's are left out from its
        // failure on anyway).
        auto rolledBack = [&](int code) {
            restart = true;
            if (!isStorageFailure(code)) return;
            for (std::size_t j = 0; j < n; ++j)
                if (!writes[j].runningRide() && !skip[j]) {
                    skip[j] = 1;
                    all = false;
                }
        };
        // Steps one write; one whose failure rolled the transaction back is left out of the next.
        auto single = [&](std::size_t i) {
            done[i] = 1;
            if (stepOne(writes[i])) return;
            skip[i] = 1;
            all = false;
            if (const int code = lost()) rolledBack(code);
        };
        for (std::size_t i = 0; i < n && !restart; ++i) {
            if (done[i] || excluded(i)) continue;
            const DBWriteGroup::Entry w = writes[i];
            if (!manyRows || !w.multiRow()) {
                single(i);
                continue;
            }
            // Every row of this statement in the group, in order: the tables rows go to are
            // written by nothing else in a group, so they can go ahead of the writes between.
            run.clear();
            for (std::size_t j = i; j < n; ++j)
                if (!done[j] && writes[j].multiRow() && writes[j].sql() == w.sql() && !excluded(j)) run.push_back(j);
            std::size_t at = 0;
            for (int rows : kRowChunks) {
                while (!restart && run.size() - at >= static_cast<std::size_t>(rows)) {
                    if (stepRows(run, at, rows)) {
                        for (int r = 0; r < rows; ++r) done[run[at + static_cast<std::size_t>(r)]] = 1;
                    } else if (const int code = lost()) {
                        // Rolled back whole: again, one row at a time, so the failing row is found.
                        manyRows = false;
                        rolledBack(code);
                    } else {
                        for (int r = 0; r < rows && !restart; ++r) single(run[at + static_cast<std::size_t>(r)]);
                    }
                    at += static_cast<std::size_t>(rows);
                }
            }
            for (; at < run.size() && !restart; ++at) single(run[at]);
        }
        if (restart) {
            DBStatement::closeBlock(db_);
            continue;
        }
        rc = endBlock(true, false);
        if (rc == SQLITE_OK) return all;
        reportResult(rc, groupMethod);
        groupFailed(rc);
        return false;
    }
}

// ---- failed writes of rides -------------------------------------------------------------

bool DBModule::runningRideFailed(std::int32_t sessionId) const {
    return std::find(failedRunningRides_.begin(), failedRunningRides_.end(), sessionId) != failedRunningRides_.end();
}

std::string DBModule::lastWriteFailureReason() {
    std::lock_guard lock(failuresMutex_);
    // Without its tables a write fails for the cause that kept them from being made.
    if (schemaMissing_ && !schemaFailure_.empty()) return schemaFailure_;
    if (!lastFailure_.empty()) return lastFailure_;
    return cannotWrite_;
}

std::string DBModule::writeFailureText(int code) const {
    const int primary = code & 0xff;
    // A full disk is a code of its own; an I/O error takes the system's reason along.
    if (primary == SQLITE_FULL) return std::strerror(ENOSPC);
    // A file or folder that cannot be written was found so at the start, in the system's words;
    // SQLite's own are about the database.
    if ((primary == SQLITE_READONLY || primary == SQLITE_PERM || primary == SQLITE_CANTOPEN) && !cannotWrite_.empty())
        return cannotWrite_;
    int system = dbvfs::lastWriteError();
    if (system == 0 && db_) system = sqlite3_system_errno(db_);
    if (primary == SQLITE_IOERR && system != 0) return std::strerror(system);
    return sqlite3_errstr(code);
}

std::string DBModule::failureReason(int code) const {
    {
        std::lock_guard lock(failuresMutex_);
        if ((!db_ || schemaMissing_) && !schemaFailure_.empty()) return schemaFailure_;
    }
    if (!cannotWrite_.empty()) return cannotWrite_;
    if (!db_) return "the ride database \"" + path_ + "\" cannot be opened";
    return writeFailureText(code);
}

void DBModule::noteRunningRideFailure(std::int32_t sessionId, int code) {
    if (runningRideFailed(sessionId)) return;
    failedRunningRides_.push_back(sessionId);
    {
        std::lock_guard lock(failuresMutex_);
        auto& failure = failures_[sessionId];
        if (failure.reason.empty()) failure.reason = writeFailureText(code);
    }
    tellWriteFailure(sessionId);
}

void DBModule::noteUnwrittenEnd(std::int32_t sessionId, int code) {
    {
        std::lock_guard lock(failuresMutex_);
        auto& failure = failures_[sessionId];
        if (failure.reason.empty()) failure.reason = writeFailureText(code);
        failure.endNotStored = true;
    }
    endsUnwritten_ = true;
    tellWriteFailure(sessionId);
}

void DBModule::endWritten(std::int32_t sessionId) {
    std::lock_guard lock(failuresMutex_);
    if (runningRideFailed(sessionId)) failures_[sessionId].endNotStored = false;
    else failures_.erase(sessionId);
}

void DBModule::tellWriteFailure(std::int32_t sessionId) {
    KVStorageWriteFailure failure;
    {
        std::lock_guard lock(failuresMutex_);
        failure = failures_[sessionId];
    }
    platform::Value info(platform::Dictionary{{"sessionId", sessionId},
                                              {"reason", failure.reason},
                                              {"endNotStored", failure.endNotStored}});
    platform::MainLoop::main().post([info = std::move(info)] {
        postNotificationNameObjectUserObject(kNotifyStorageFailedForSession, nullptr, info);
    });
}

void DBModule::writeUnwrittenEnds() {
    // Never inside an open block or transaction: a rollback of it would take the end along.
    if (!endsUnwritten_.load(std::memory_order_relaxed) || !db_ || sqlite3_get_autocommit(db_) == 0 ||
        DBStatement::openBlocks(db_) > 0)
        return;
    for (auto it = unwrittenEnds_.begin(); it != unwrittenEnds_.end();) {
        if (!commitWrites(it->second)) {
            ++it;
            continue;
        }
        endWritten(it->first);
        it = unwrittenEnds_.erase(it);
    }
    endsUnwritten_ = !unwrittenEnds_.empty();
}

std::optional<KVStorageWriteFailure> DBModule::writeFailureOfSession(std::int32_t sessionId) {
    // Every write handed over for it has had its turn on the queue, and an end kept back one
    // more try.
    serial([] {});
    std::lock_guard lock(failuresMutex_);
    const auto it = failures_.find(sessionId);
    if (it == failures_.end()) return std::nullopt;
    return it->second;
}

void DBModule::keepReserve() {
    const std::string file = reservePath();
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= kReserveBytes) return;
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    // Blocks of the disk, not a file with holes.
    const bool kept = ::posix_fallocate(fd, 0, kReserveBytes) == 0;
    ::close(fd);
    // A disk too full for it keeps the little it has for the rides.
    if (!kept) ::unlink(file.c_str());
}

bool DBModule::releaseReserve() { return ::unlink(reservePath().c_str()) == 0; }
