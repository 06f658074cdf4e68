// The position recorder's own file: tables, recordings, readings kept as given.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>

#include "framework/gps/simulator/DBHandlerRecorderForGPSSimulator.h"
#include "framework/gps/simulator/KVSimulatedCLLocation.h"
#include "support/TempFolder.h"

namespace {

// A folder of its own for each test. Members are initialised in the order they are declared, so
// the folder has to stand before the path that is read from it.
struct Dir {
    testsupport::TempFolder folder{"fwrec"};
    std::string path = folder.path().string();
};

// Reads the file through a separate connection, so a test sees what was really written and not
// what the recorder remembers. The first column of each row is joined with ";", so an expected
// result fits in one string. SQL that cannot be prepared gives an empty string.
std::string query(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW) {
            if (!out.empty()) out += ";";
            auto* t = sqlite3_column_text(st, 0);
            out += t ? reinterpret_cast<const char*>(t) : "NULL";
        }
    // Finalizing a null statement does nothing in SQLite, so this line also serves when the
    // preparation failed.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

}  // namespace

TEST(PositionRecorder, RecordingsKeepTheirReadingsApartInOneFile) {
    Dir dir;
    {
        // The recorder lives in an inner block, so it is destroyed before the file is queried and
        // opened again below.
        DBHandlerRecorderForGPSSimulator rec(dir.path);
        ASSERT_TRUE(rec.lokalDBCon());
        int first = rec.getNewSessionID();
        int second = rec.getNewSessionID();
        EXPECT_EQ(first, 1);
        EXPECT_EQ(second, 2);
        KVSimulatedCLLocation where;
        where.latitude = 48.1;
        where.longitude = 14.2;
        where.altitude = 300;
        where.timestamp = 1'600'000'000.5;
        where.horizontalAccuracy = 5;
        // Unknown course and speed keep the platform's negative marker.
        EXPECT_TRUE(rec.storeCLLocationData(where, first, 12.5));
        where.setCourse(90);
        where.setSpeed(7.5);
        // The same reading is stored again with a known course and speed and under the other
        // session, so the two rows show both the unknown values and the separation by session.
        EXPECT_TRUE(rec.storeCLLocationData(where, second, 13.5));
        platform::Heading h;
        h.magneticHeading = 10;
        h.trueHeading = 12;
        h.headingAccuracy = 3;
        EXPECT_TRUE(rec.storeCLHeadingData(h, second, 14.0));
    }
    std::string file = dir.path + "/GPS_Simulator_recording.sqlite3";
    // Ordering by rowid lists the tables as they were created. The name filter leaves out the
    // tables SQLite keeps for itself.
    EXPECT_EQ(query(file, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid"),
              "Location_Data;Heading_Data;Session_Data");
    // In SQL, joining anything with NULL gives NULL, so a column that was not filled would turn
    // the whole row into "NULL" here.
    EXPECT_EQ(query(file, "SELECT session_id || ',' || course || ',' || speed || ',' || session_timestamp FROM "
                          "Location_Data ORDER BY pk_location_data_id"),
              "1,-1,-1,12.5;2,90,7.5,13.5");
    EXPECT_EQ(query(file, "SELECT magnetic_heading || ',' || true_heading || ',' || session_id FROM Heading_Data"),
              "10,12,2");
    // Reopening keeps the rows.
    DBHandlerRecorderForGPSSimulator again(dir.path);
    // The two sessions already in the file count on, so the next id is 3. Starting again at 1
    // would mix new readings with old ones.
    EXPECT_EQ(again.getNewSessionID(), 3);
    EXPECT_EQ(query(file, "SELECT count(*) FROM Location_Data"), "2");
}

TEST(PositionRecorder, AFileThatCannotBeOpenedMakesEveryOperationFail) {
    Dir dir;
    // A folder that bears the name of the database file makes opening fail, since SQLite cannot
    // open a folder as a database.
    std::filesystem::create_directory(dir.path + "/GPS_Simulator_recording.sqlite3");
    DBHandlerRecorderForGPSSimulator rec(dir.path);
    EXPECT_EQ(rec.lokalDBCon(), nullptr);
    // Session ids begin at 1, which leaves 0 free to report the failure.
    EXPECT_EQ(rec.getNewSessionID(), 0);
    EXPECT_FALSE(rec.storeCLLocationData(platform::Location{}, 1, 0));
    EXPECT_FALSE(rec.storeCLHeadingData(platform::Heading{}, 1, 0));
}
