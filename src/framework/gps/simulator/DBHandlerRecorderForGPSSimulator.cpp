/*
 * Writes position and heading readings as rows into a SQLite file, through one connection that the
 * constructor opens and the destructor closes. The constructor also creates the three tables where
 * they are absent. A recording starts with getNewSessionID, and the caller passes the id it
 * returns with every reading, which ties the rows together. All SQL runs through Stmt, so when
 * there is no connection the statement stays empty and the calls report failure without stepping
 * anything.
 */
#include "framework/gps/simulator/DBHandlerRecorderForGPSSimulator.h"

#include "platform/MainLoop.h"

namespace {

// Holds one prepared statement for the length of a scope, so every early return still finalizes
// it. A null s means that there was no connection or that the SQL did not compile; callers test s
// before binding or stepping.
struct Stmt {
    sqlite3_stmt* s = nullptr;
    Stmt(sqlite3* db, const char* sql) {
        if (db && sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
            sqlite3_finalize(s);
            s = nullptr;
        }
    }
    // Finalizing null is a harmless no-op in SQLite, so an empty Stmt needs no check here.
    ~Stmt() { sqlite3_finalize(s); }
};

}  // namespace

DBHandlerRecorderForGPSSimulator::DBHandlerRecorderForGPSSimulator(const std::string& directory)
    : path_(directory.empty() ? std::string(kFileName) : directory + "/" + kFileName) {
    db_ = getNewDBConnection();
    // createDB works through db_, so the connection has to be assigned before this call. Clearing
    // db_ after the close keeps the destructor from closing the same handle twice.
    if (db_ && !createDB()) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

// Statements live only inside single methods, so none of this class's own is open here to make
// sqlite3_close refuse with SQLITE_BUSY. Closing null does nothing.
DBHandlerRecorderForGPSSimulator::~DBHandlerRecorderForGPSSimulator() { sqlite3_close(db_); }

sqlite3* DBHandlerRecorderForGPSSimulator::getNewDBConnection() {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it must be closed to
        // free it.
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// Suits only a single statement that yields no rows: a row would give SQLITE_ROW, which counts as
// failure here.
bool DBHandlerRecorderForGPSSimulator::exec(const char* sql) {
    Stmt st(db_, sql);
    return st.s && sqlite3_step(st.s) == SQLITE_DONE;
}

bool DBHandlerRecorderForGPSSimulator::createDB() {
    // Stops at the first table that fails. IF NOT EXISTS lets this run again on a file that
    // already has the tables and keeps its rows.
    return createLocationDataTable() && createHeadingDataTable() && createSessionDataTable();
}

bool DBHandlerRecorderForGPSSimulator::createLocationDataTable() {
    return exec(
        "CREATE TABLE IF NOT EXISTS Location_Data (pk_location_data_id integer  NOT NULL  PRIMARY KEY "
        "AUTOINCREMENT DEFAULT 0, altitude NUMERIC NOT NULL DEFAULT -1, latitude NUMERIC NOT NULL DEFAULT -1, "
        "longitude NUMERIC NOT NULL DEFAULT -1, course NUMERIC NOT NULL DEFAULT -1, vertical_accuracy NUMERIC "
        "NOT NULL DEFAULT -1, horizontal_Accuracy NUMERIC NOT NULL DEFAULT -1, speed NUMERIC NOT NULL DEFAULT "
        "-1, timestamp NUMERIC NOT NULL DEFAULT -1, session_timestamp NUMERIC NOT NULL DEFAULT -1, session_id "
        "NUMERIC NOT NULL DEFAULT -1)");
}

bool DBHandlerRecorderForGPSSimulator::createHeadingDataTable() {
    return exec(
        "CREATE TABLE IF NOT EXISTS Heading_Data (pk_heading_data_id integer  NOT NULL  PRIMARY KEY "
        "AUTOINCREMENT DEFAULT 0, heading_accuracy NUMERIC NOT NULL DEFAULT -1, magnetic_heading NUMERIC NOT "
        "NULL DEFAULT -1, true_heading NUMERIC NOT NULL DEFAULT -1, timestamp NUMERIC NOT NULL DEFAULT -1, x "
        "NUMERIC NOT NULL DEFAULT -1, y NUMERIC NOT NULL DEFAULT -1, z NUMERIC NOT NULL DEFAULT -1, "
        "session_timestamp NUMERIC NOT NULL DEFAULT -1, session_id NUMERIC NOT NULL DEFAULT -1)");
}

bool DBHandlerRecorderForGPSSimulator::createSessionDataTable() {
    return exec(
        "CREATE TABLE IF NOT EXISTS Session_Data (pk_session_data_id integer  NOT NULL  PRIMARY KEY "
        "AUTOINCREMENT DEFAULT 0, timestamp TIMESTAMP NOT NULL DEFAULT SYSTIME)");
}

std::int32_t DBHandlerRecorderForGPSSimulator::getNewSessionID() {
    Stmt st(db_, "INSERT INTO Session_Data (timestamp) VALUES (?)");
    if (!st.s) return 0;
    sqlite3_bind_double(st.s, 1, platform::MainLoop::main().now());
    if (sqlite3_step(st.s) != SQLITE_DONE) return -1;
    // The integer primary key is an alias for the rowid, so this is the new row's
    // pk_session_data_id. The value belongs to this connection, so it must be read before another
    // insert on it.
    return static_cast<std::int32_t>(sqlite3_last_insert_rowid(db_));
}

bool DBHandlerRecorderForGPSSimulator::storeCLLocationData(const platform::Location& l, std::int32_t sessionId,
                                                           double sessionTimestamp) {
    // The table spells this column horizontal_Accuracy; SQLite compares column names without
    // regard to case, so both match.
    Stmt st(db_,
            "INSERT INTO Location_Data (longitude, latitude, altitude, course, vertical_accuracy, "
            "horizontal_accuracy, speed, timestamp, session_timestamp, session_id) VALUES (?, ?, ?, ?, ?, ?, "
            "?, ?, ?, ?)");
    if (!st.s) return false;
    const double values[] = {l.longitude, l.latitude, l.altitude, l.course, l.verticalAccuracy,
                             l.horizontalAccuracy, l.speed, l.timestamp, sessionTimestamp};
    // The array follows the column list of the INSERT, and SQLite numbers parameters from 1:
    // longitude at index 0 goes to parameter 1, sessionTimestamp at index 8 to parameter 9. A new
    // column must be added in both places.
    for (int i = 0; i < 9; ++i) sqlite3_bind_double(st.s, i + 1, values[i]);
    sqlite3_bind_int(st.s, 10, sessionId);
    return sqlite3_step(st.s) == SQLITE_DONE;
}

bool DBHandlerRecorderForGPSSimulator::storeCLHeadingData(const platform::Heading& h, std::int32_t sessionId,
                                                          double sessionTimestamp) {
    Stmt st(db_,
            "INSERT INTO Heading_Data (heading_accuracy, magnetic_heading, true_heading, timestamp, x, y, z, "
            "session_timestamp, session_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    if (!st.s) return false;
    // The platform's heading carries no raw magnetic field yet; 0 stands for it.
    const double values[] = {h.headingAccuracy, h.magneticHeading, h.trueHeading, h.timestamp, 0, 0, 0,
                             sessionTimestamp};
    // Eight doubles fill parameters 1 to 8, the three zeros landing on x, y and z at 5 to 7; the
    // integer id follows at 9.
    for (int i = 0; i < 8; ++i) sqlite3_bind_double(st.s, i + 1, values[i]);
    sqlite3_bind_int(st.s, 9, sessionId);
    return sqlite3_step(st.s) == SQLITE_DONE;
}
