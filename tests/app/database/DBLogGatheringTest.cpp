// The ride database's log writes are gathered per commit, and a checkpoint's copies into the
// database file: a commit that returned is in the files for any other connection and after a
// kill, whether or not the commit synced, a commit larger than what is gathered at once is whole
// too, and a checkpoint's pages are in the database file before the log is written over.
#include <signal.h>
#include <sys/stat.h>

#include <csignal>

#include "DBTestSupport.h"
#include "app/database/DBWalVfs.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"

namespace {

std::vector<std::shared_ptr<KVLocation>> points(int first, int count) {
    std::vector<std::shared_ptr<KVLocation>> out;
    for (int i = first; i < first + count; ++i) {
        auto p = std::make_shared<KVLocation>();
        p->setLatitude(48.0f + 0.0001f * static_cast<float>(i));
        p->setLongitude(14.0f - 0.0001f * static_cast<float>(i));
        p->setSessionDurationInMilliseconds(i * 1000);
        p->setUnixTimeStampInMilliseconds(1'700'000'000'000LL + i * 1000LL);
        out.push_back(p);
    }
    return out;
}

struct LogCase {
    const char* journal;  // WAL, or the rollback journal, where nothing is gathered
    const char* synchronous;  // FULL syncs the log at each commit; OFF never does
    int perCommit;  // 3000 points are many times what is gathered before a write
};

class DBLogGatheringTest : public ::testing::TestWithParam<LogCase> {};

}  // namespace

TEST(DBLogGatheringOpenTest, TheRideDatabaseIsOpenedThroughTheGatheringLayer) {
    ASSERT_NE(dbvfs::walGatheringVfs(), nullptr);
    TempDir dir;
    auto db = openTestDB(dir.path());
    sqlite3_vfs* vfs = nullptr;
    ASSERT_EQ(sqlite3_file_control(db->lokalDBCon(), "main", SQLITE_FCNTL_VFS_POINTER, &vfs), SQLITE_OK);
    ASSERT_NE(vfs, nullptr);
    EXPECT_STREQ(vfs->zName, dbvfs::walGatheringVfs());
}

TEST_P(DBLogGatheringTest, CommitsThatReturnedAreReadByAnotherConnectionAndSurviveAKill) {
    const LogCase c = GetParam();
    TempDir dir;
    EXPECT_EXIT(
        {
            DBModule::setJournalMode(c.journal);
            auto db = openTestDB(dir.path());
            db->executeStatement(std::string("PRAGMA synchronous = ") + c.synchronous);
            auto ride = std::make_shared<KVSession>();
            db->saveNewSessionForUserID(ride, 1);
            for (int commit = 0; commit < 3; ++commit) {
                if (!db->storeGPSPositionsChecked(points(commit * c.perCommit, c.perCommit), ride->lokalSessionID()))
                    std::_Exit(3);
                // The whole log copied into the database: the next commit writes the log from its start.
                if (commit == 1) db->executeStatement("PRAGMA wal_checkpoint(PASSIVE)");
            }
            // Read behind the object's back while its connection is open.
            RawDB raw(dir.file("database.sqlite3"));
            if (raw.count("gps_data") != 3 * c.perCommit) std::_Exit(4);
            std::raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    RawDB raw(dir.file("database.sqlite3"));
    EXPECT_EQ(raw.value("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(raw.count("gps_data"), 3 * c.perCommit);
    // The last point of the last commit, value for value.
    const int last = 3 * c.perCommit - 1;
    EXPECT_EQ(raw.value("SELECT session_timestamp FROM gps_data ORDER BY gps_data_id DESC LIMIT 1"),
              std::to_string(last * 1000));
    EXPECT_EQ(raw.value("SELECT unix_timestamp FROM gps_data ORDER BY gps_data_id DESC LIMIT 1"),
              std::to_string(1'700'000'000'000LL + last * 1000LL));
}

INSTANTIATE_TEST_SUITE_P(Commits, DBLogGatheringTest,
                         ::testing::Values(LogCase{"WAL", "FULL", 5}, LogCase{"WAL", "FULL", 3000},
                                           LogCase{"WAL", "OFF", 5}, LogCase{"WAL", "OFF", 3000},
                                           LogCase{"DELETE", "OFF", 3000}),
                         [](const auto& info) {
                             return std::string(info.param.journal) + "_" + info.param.synchronous + "_" +
                                    std::to_string(info.param.perCommit);
                         });
