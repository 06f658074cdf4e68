#pragma once
// Records the location service's raw readings (positions and compass headings), grouped into
// recordings, in a SQLite file of its own, apart from the ride database. Runs on the caller's
// thread with its own connection.
#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "platform/location/Location.h"

class DBHandlerRecorderForGPSSimulator {
public:
    static constexpr const char* kFileName = "GPS_Simulator_recording.sqlite3";

    // Opens (creating when missing) the recording file in the given folder. When the file cannot
    // be opened or a table cannot be made, the connection is closed and every operation fails.
    explicit DBHandlerRecorderForGPSSimulator(const std::string& directory);
    ~DBHandlerRecorderForGPSSimulator();
    DBHandlerRecorderForGPSSimulator(const DBHandlerRecorderForGPSSimulator&) = delete;
    DBHandlerRecorderForGPSSimulator& operator=(const DBHandlerRecorderForGPSSimulator&) = delete;

    std::string getDatabaseFilePath() const { return path_; }
    sqlite3* lokalDBCon() const { return db_; }

    // A new recording: its id, -1 when the insert fails, 0 when it cannot be prepared.
    std::int32_t getNewSessionID();
    bool storeCLLocationData(const platform::Location& location, std::int32_t sessionId, double sessionTimestamp);
    bool storeCLHeadingData(const platform::Heading& heading, std::int32_t sessionId, double sessionTimestamp);

    bool createLocationDataTable();
    bool createHeadingDataTable();
    bool createSessionDataTable();

private:
    sqlite3* getNewDBConnection();
    bool createDB();
    bool exec(const char* sql);

    std::string path_;
    sqlite3* db_ = nullptr;
};
