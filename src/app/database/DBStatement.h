#pragma once
// One prepared SQLite statement, finalized when it goes out of scope, so that every return
// path of a storage operation releases it.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class DBStatement {
public:
    DBStatement(sqlite3* db, std::string_view sql);
    ~DBStatement();
    DBStatement(const DBStatement&) = delete;
    DBStatement& operator=(const DBStatement&) = delete;
    DBStatement(DBStatement&& other) noexcept : stmt_(other.stmt_), prepareCode_(other.prepareCode_) {
        other.stmt_ = nullptr;
    }
    DBStatement& operator=(DBStatement&&) = delete;

    bool prepared() const { return stmt_ != nullptr; }
    int prepareCode() const { return prepareCode_; }
    sqlite3_stmt* handle() const { return stmt_; }

    // 1-based parameter index, as SQLite counts.
    void bindInt(int index, std::int32_t v);
    void bindInt64(int index, std::int64_t v);
    void bindDouble(int index, double v);
    void bindText(int index, const std::optional<std::string>& v);  // nullopt binds NULL
    void bindText(int index, std::string_view v);
    void bindText(int index, const std::string& v) { bindText(index, std::string_view(v)); }
    void bindText(int index, const char* v) { bindText(index, std::string_view(v)); }
    void bindTextOrNull(int index, const std::string& v) {  // empty binds NULL
        if (v.empty()) bindNull(index); else bindText(index, std::string_view(v));
    }
    void bindBlob(int index, const std::vector<std::uint8_t>& v);  // empty binds NULL
    void bindNull(int index);

    int step();
    void reset();  // also clears the bindings
    void rewind();  // keeps the bindings (for a statement whose every parameter is bound each time)

    bool isNull(int col) const;
    std::int32_t columnInt(int col) const;
    std::int64_t columnInt64(int col) const;
    double columnDouble(int col) const;
    std::optional<std::string> columnText(int col) const;  // nullopt for NULL
    std::vector<std::uint8_t> columnBlob(int col) const;

    // Damage in the file (SQLITE_CORRUPT, SQLITE_NOTADB) that any statement of a watched
    // connection meets - in its prepare or a step - is kept for the connection's owner to take,
    // whatever the statement's caller makes of its failure.
    static void watchForDamage(sqlite3* db);
    static void stopWatching(sqlite3* db);
    // The first damage code met since the last call (0: none).
    static int takeDamageMet(sqlite3* db);

    // Blocks of writes on a connection: a transaction, with savepoints inside it for the blocks
    // nested in the first. Opened once the transaction or savepoint has begun, closed once it has
    // ended. Once SQLite has rolled their transaction back by itself (a full disk or an I/O error
    // met while a statement ran, a failed commit), no statement is stepped on the connection until
    // the outermost block is closed: each answers the code that rolled it back without running, so
    // that nothing of the blocks is stored one statement at a time.
    static void openBlock(sqlite3* db);
    // Closes the innermost block; answers the code that rolled the blocks' transaction back (0:
    // it is still there, or was ended on purpose).
    static int closeBlock(sqlite3* db);
    static int openBlocks(sqlite3* db);
    // The code that rolled back the transaction of the open blocks; 0 while it is there.
    static int blockLost(sqlite3* db);

private:
    sqlite3_stmt* stmt_ = nullptr;
    int prepareCode_ = SQLITE_MISUSE;
};
