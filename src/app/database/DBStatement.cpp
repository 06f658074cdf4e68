#include "app/database/DBStatement.h"

DBStatement::DBStatement(sqlite3* db, std::string_view sql) {
    if (!db) return;
    prepareCode_ = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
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

int DBStatement::step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_MISUSE; }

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
