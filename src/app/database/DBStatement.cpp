#include "app/database/DBStatement.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

namespace {

// Never freed: a connection may be closed by the destructor of a static.
std::mutex& damageMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::vector<std::pair<sqlite3*, int>>& watched() {  // connection, damage met (0: none)
    static auto* v = new std::vector<std::pair<sqlite3*, int>>;
    return *v;
}
std::atomic<bool> gDamageMet{false};  // any watched connection has some to take

bool isDamage(int code) {
    code &= 0xff;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

void noteDamage(sqlite3* db, int code) {
    if (!isDamage(code) || !db) return;
    std::lock_guard lock(damageMutex());
    for (auto& [connection, met] : watched())
        if (connection == db && met == 0) {
            met = code & 0xff;
            gDamageMet = true;
        }
}

// Open blocks of writes, by connection (see openBlock); never freed, like the list above.
struct Blocks {
    sqlite3* db;
    int open;
    int lost;  // the code that rolled their transaction back; 0: it is there
};
std::mutex& blocksMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::vector<Blocks>& blockList() {
    static auto* v = new std::vector<Blocks>;
    return *v;
}
// Blocks open on any connection: while there are none, a step checks nothing more.
std::atomic<int> gBlocksOpen{0};

Blocks* blocksOf(sqlite3* db) {
    for (auto& b : blockList())
        if (b.db == db) return &b;
    return nullptr;
}

bool isFailure(int code) {
    code &= 0xff;
    return code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE;
}

// The code that rolled back the transaction of the connection's open blocks, taken from the
// connection's last failure when it was gone before any statement found it; 0 while it is
// there (or no block is open). Under blocksMutex.
int lostLocked(sqlite3* db, Blocks* b) {
    if (!b || b->open == 0) return 0;
    if (b->lost == 0 && sqlite3_get_autocommit(db) != 0) {
        const int code = sqlite3_extended_errcode(db);
        b->lost = isFailure(code) ? code : SQLITE_ABORT_ROLLBACK;
    }
    return b->lost;
}

int lostTransaction(sqlite3* db) {
    std::lock_guard lock(blocksMutex());
    return lostLocked(db, blocksOf(db));
}

}  // namespace

void DBStatement::openBlock(sqlite3* db) {
    if (!db) return;
    std::lock_guard lock(blocksMutex());
    Blocks* b = blocksOf(db);
    if (!b) b = &blockList().emplace_back(Blocks{db, 0, 0});
    ++b->open;
    gBlocksOpen.fetch_add(1, std::memory_order_relaxed);
}

int DBStatement::closeBlock(sqlite3* db) {
    std::lock_guard lock(blocksMutex());
    Blocks* b = blocksOf(db);
    if (!b || b->open == 0) return 0;
    const int lost = b->lost;
    if (--b->open == 0) b->lost = 0;
    gBlocksOpen.fetch_sub(1, std::memory_order_relaxed);
    return lost;
}

int DBStatement::openBlocks(sqlite3* db) {
    std::lock_guard lock(blocksMutex());
    const Blocks* b = blocksOf(db);
    return b ? b->open : 0;
}

int DBStatement::blockLost(sqlite3* db) {
    if (gBlocksOpen.load(std::memory_order_relaxed) == 0) return 0;
    return lostTransaction(db);
}

void DBStatement::watchForDamage(sqlite3* db) {
    std::lock_guard lock(damageMutex());
    watched().emplace_back(db, 0);
}

void DBStatement::stopWatching(sqlite3* db) {
    {
        std::lock_guard lock(damageMutex());
        std::erase_if(watched(), [db](const auto& w) { return w.first == db; });
    }
    // The connection closes: a later one at the same address has no blocks.
    std::lock_guard lock(blocksMutex());
    if (Blocks* b = blocksOf(db)) {
        gBlocksOpen.fetch_sub(b->open, std::memory_order_relaxed);
        std::erase_if(blockList(), [db](const Blocks& x) { return x.db == db; });
    }
}

int DBStatement::takeDamageMet(sqlite3* db) {
    if (!gDamageMet.load(std::memory_order_acquire)) return 0;
    std::lock_guard lock(damageMutex());
    int taken = 0;
    bool left = false;
    for (auto& [connection, met] : watched()) {
        if (connection == db) taken = std::exchange(met, 0);
        left = left || met != 0;
    }
    gDamageMet = left;
    return taken;
}

DBStatement::DBStatement(sqlite3* db, std::string_view sql) {
    if (!db) return;
    prepareCode_ = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
    noteDamage(db, prepareCode_);
    if (prepareCode_ != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

DBStatement::~DBStatement() { sqlite3_finalize(stmt_); }

void DBStatement::bindInt(int index, std::int32_t v) { sqlite3_bind_int(stmt_, index, v); }
void DBStatement::bindInt64(int index, std::int64_t v) { sqlite3_bind_int64(stmt_, index, v); }
void DBStatement::bindDouble(int index, double v) { sqlite3_bind_double(stmt_, index, v); }
void DBStatement::bindNull(int index) { sqlite3_bind_null(stmt_, index); }

void DBStatement::bindText(int index, const std::optional<std::string>& v) {
    if (v)
        bindText(index, std::string_view(*v));
    else
        sqlite3_bind_null(stmt_, index);
}

void DBStatement::bindText(int index, std::string_view v) {
    sqlite3_bind_text(stmt_, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

void DBStatement::bindBlob(int index, const std::vector<std::uint8_t>& v) {
    if (v.empty())
        sqlite3_bind_null(stmt_, index);
    else
        sqlite3_bind_blob(stmt_, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

int DBStatement::step() {
    if (!stmt_) return SQLITE_MISUSE;
    sqlite3* db = sqlite3_db_handle(stmt_);
    // Outside a transaction while blocks are open: SQLite rolled theirs back, and this statement
    // would run on its own.
    const bool blocks = gBlocksOpen.load(std::memory_order_relaxed) != 0;
    if (blocks && sqlite3_get_autocommit(db) != 0)
        if (const int lost = lostTransaction(db)) return lost;
    const int rc = sqlite3_step(stmt_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        noteDamage(db, rc);
        if (blocks && sqlite3_get_autocommit(db) != 0) lostTransaction(db);
    }
    return rc;
}

void DBStatement::rewind() { sqlite3_reset(stmt_); }

void DBStatement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

bool DBStatement::isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
std::int32_t DBStatement::columnInt(int col) const { return sqlite3_column_int(stmt_, col); }
std::int64_t DBStatement::columnInt64(int col) const { return sqlite3_column_int64(stmt_, col); }
double DBStatement::columnDouble(int col) const { return sqlite3_column_double(stmt_, col); }

std::optional<std::string> DBStatement::columnText(int col) const {
    if (isNull(col)) return std::nullopt;
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    int n = sqlite3_column_bytes(stmt_, col);
    return std::string(p ? p : "", p ? static_cast<std::size_t>(n) : 0);
}

std::vector<std::uint8_t> DBStatement::columnBlob(int col) const {
    auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, col));
    int n = sqlite3_column_bytes(stmt_, col);
    if (!p || n <= 0) return {};
    return std::vector<std::uint8_t>(p, p + n);
}
