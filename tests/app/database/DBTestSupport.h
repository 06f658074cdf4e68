#pragma once
// A fresh folder per test and small helpers to look into the database file directly.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/database/DBModule.h"
#include "app/database/DBPasswordStore.h"
#include "app/database/ThreadsafeDBModule.h"
#include "support/TempFolder.h"

class TempDir {
public:
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    testsupport::TempFolder folder_{"fwdb"};
    std::string path_ = folder_.path().string();
};

// A second, independent connection to a database file, for checks behind the object's back.
class RawDB {
public:
    explicit RawDB(const std::string& file) { sqlite3_open(file.c_str(), &db_); }
    ~RawDB() { sqlite3_close(db_); }
    sqlite3* handle() const { return db_; }
    bool exec(const std::string& sql) {
        return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Every value of the first column, as text ("NULL" for NULL).
    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return {"<prepare failed>"};
        while (sqlite3_step(st) == SQLITE_ROW) {
            auto* t = sqlite3_column_text(st, 0);
            out.push_back(t ? reinterpret_cast<const char*>(t) : "NULL");
        }
        sqlite3_finalize(st);
        return out;
    }
    std::string value(const std::string& sql) {
        auto c = column(sql);
        return c.empty() ? "<no row>" : c.front();
    }
    long long count(const std::string& table, const std::string& where = "") {
        return std::stoll(value("SELECT count(*) FROM " + table + (where.empty() ? "" : " WHERE " + where)));
    }

private:
    sqlite3* db_ = nullptr;
};

// Writes over the `nth` leaf page (0: the first, in the tree's order) of `table` in a closed
// database file, as a failing disk or a stray write would: garbage that SQLite finds damaged
// when a statement reads that page, and only then. Answers the page's number.
inline long long damageLeafPage(const std::string& file, const std::string& table, int nth) {
    long long page = 0, size = 0;
    {
        RawDB raw(file);
        page = std::stoll(raw.value("SELECT pageno FROM dbstat WHERE name = '" + table +
                                    "' AND pagetype = 'leaf' ORDER BY path LIMIT 1 OFFSET " + std::to_string(nth)));
        size = std::stoll(raw.value("PRAGMA page_size"));
    }
    std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp((page - 1) * size);
    f << std::string(static_cast<std::size_t>(size), 'x');
    return page;
}

// A database in `dir` whose passwords stay in memory.
inline std::shared_ptr<ThreadsafeDBModule> openTestDB(const std::string& dir,
                                                      std::shared_ptr<DBUsageEventSink> sink = nullptr) {
    return std::make_shared<ThreadsafeDBModule>(dir, std::move(sink), std::make_shared<DBMemoryPasswordStore>());
}

class DBFixture : public ::testing::Test {
protected:
    void SetUp() override {
        events = std::make_shared<DBRecordingEventSink>();
        db = std::make_shared<ThreadsafeDBModule>(dir.path(), events, secrets);
    }
    std::string dbFile() const { return dir.file("database.sqlite3"); }
    void reopen() {
        db.reset();
        db = std::make_shared<ThreadsafeDBModule>(dir.path(), events, secrets);
    }

    TempDir dir;
    std::shared_ptr<DBRecordingEventSink> events;
    std::shared_ptr<DBMemoryPasswordStore> secrets = std::make_shared<DBMemoryPasswordStore>();
    std::shared_ptr<ThreadsafeDBModule> db;
};
