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

}  // namespace

void DBStatement::watchForDamage(sqlite3* db) {
    std::lock_guard lock(damageMutex());
    watched().emplace_back(db, 0);
}

void DBStatement::stopWatching(sqlite3* db) {
    std::lock_guard lock(damageMutex());
    std::erase_if(watched(), [db](const auto& w) { return w.first == db; });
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
    const int rc = sqlite3_step(stmt_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) noteDamage(sqlite3_db_handle(stmt_), rc);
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
