// Database files of every earlier schema version, made here from the current schema by taking
// away what later versions added, are brought to version 10 with their data intact.
#include "DBTestSupport.h"
#include "app/database/DBPasswordStore.h"
#include "app/database/DBSchema.h"
#include "app/database/DBVersionCheck.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVUser.h"
#include "platform/UserDefaults.h"

namespace {

// The schema as version `v` had it, with one finished ride and one user with a clear password.
void writeVersionFile(const std::string& file, int v) {
    // Opening creates the file when it is missing. The connection closes when the function
    // returns, so the caller can open the database module on a file that nobody else holds.
    RawDB raw(file);
    // These are the current CREATE statements, so the tables start with every column and lose the
    // newer ones further down. A failed ASSERT_TRUE returns from this function only; the calling
    // test goes on.
    for (auto sql : {dbschema::kCreateGPSData, dbschema::kCreateSessionData, dbschema::kCreateTrackData,
                     dbschema::kCreateUserData, dbschema::kCreateElevationData, dbschema::kCreateWorkoutInterval,
                     dbschema::kCreateWorkout, dbschema::kCreateCompetition, dbschema::kCreateGeoimagedata,
                     dbschema::kCreateHeartrate, dbschema::kCreateVoice, dbschema::kCreateCadence,
                     dbschema::kCreateSpeed})
        ASSERT_TRUE(raw.exec(std::string(sql))) << sql;
    // Below version 8 the two route tables are left out, and the upgrade has to create them.
    if (v >= 8) {
        ASSERT_TRUE(raw.exec(std::string(dbschema::kCreateRoutes)));
        ASSERT_TRUE(raw.exec(std::string(dbschema::kCreateRouteHasTags)));
    }
    for (const auto& c : dbschema::kAddedColumns) {
        // A column is kept when it came with version v or earlier. One with sinceVersion 7 is
        // dropped from a version 6 file but stays in a version 7 file.
        if (c.sinceVersion > v) {
            ASSERT_TRUE(raw.exec("ALTER TABLE " + std::string(c.table) + " DROP COLUMN " + std::string(c.name)))
                << c.name;
        }
    }
    // Five voices up to version 2 and seven from version 3 on. Neither set has ja1 or ja2, so the
    // upgrade must insert rows from every starting version.
    std::string voices = "INSERT INTO VOICE VALUES (0,'English 1','en1',1,1,0,0), (1,'German 1','de1',1,1,0,1), "
                         "(100,'Spanish 1','es1',0,0,3,2), (200,'Italian 1','it1',0,0,3,3), (300,'French 1','fr1',0,0,3,4)";
    if (v >= 3) voices += ", (400,'English 2','en2',0,0,3,0), (500,'German 2','de2',0,0,3,1)";
    ASSERT_TRUE(raw.exec(voices));
    // This single row makes the catalogue non-empty, which is why the upgraded file is expected to
    // hold exactly one workout and no seeds.
    ASSERT_TRUE(raw.exec("INSERT INTO WORKOUT (workout_type, distance) VALUES (2, 5000)"));
    ASSERT_TRUE(raw.exec("INSERT INTO USER_DATA (isLocal, name, email, passwd, std_user, global_id) VALUES "
                         "(0, 'NewRunner', 'a@b.c', 'hunter2', 'YES', 99)"));
    // The tables are new, so the user above and this ride both get id 1. The runner reference
    // here, the session_id of the GPS point below and the tests' getSessionInfo(1) rely on that.
    ASSERT_TRUE(raw.exec("INSERT INTO SESSION_DATA (fk_runner_id, fk_sporttype_id, is_active, start_timestamp, "
                         "distance, duration) VALUES (1, 3, 1, 1000, 4321.5, 60000)"));
    ASSERT_TRUE(raw.exec("INSERT INTO GPS_DATA (latitude, longitude, session_id) VALUES (48.5, 14.5, 1)"));
}

std::vector<std::string> columns(RawDB& raw, const std::string& table) {
    return raw.column("SELECT name FROM pragma_table_info('" + table + "')");
}

}  // namespace

class DBUpgrade : public ::testing::TestWithParam<int> {};

// The old file must be written before openTestDB, so that opening meets the old schema.
// checkVersion then takes the remaining steps, and a second connection compares the result with a
// database made from nothing.
TEST_P(DBUpgrade, EveryEarlierVersionReachesTenWithItsDataIntact) {
    const int v = GetParam();
    TempDir dir;
    writeVersionFile(dir.file("database.sqlite3"), v);
    platform::UserDefaults defaults(dir.file("defaults.json"));
    if (v > 1) defaults.setInt("version", v);  // version 1 stored no number
    defaults.setInt("mapSourceType", 3);
    defaults.setInt("appUploadCounter", 7);

    auto events = std::make_shared<DBRecordingEventSink>();
    auto db = openTestDB(dir.path(), events);
    ASSERT_TRUE(DBVersionCheck::checkVersion(defaults, *db));
    EXPECT_EQ(defaults.integerForKey("version"), 10);
    // The step from 8 to 9 turns map source 3 into 2. A file already at version 9 has that step
    // behind it, so the user's 3 must survive.
    EXPECT_EQ(defaults.integerForKey("mapSourceType"), v <= 8 ? 2 : 3);
    // Files up to version 4 get the upload counter, 7, copied into the new key. From version 5 on
    // nothing is copied, and the unset key reads as 0.
    EXPECT_EQ(defaults.integerForKey("validSessionCounter"), v <= 4 ? 7 : 0);

    RawDB raw(dir.file("database.sqlite3"));
    TempDir newDir;
    // The returned pointer is dropped at the end of the statement, which closes the module. The
    // file stays until newDir goes out of scope, and it supplies the column lists to compare with.
    openTestDB(newDir.path());
    RawDB current(newDir.file("database.sqlite3"));
    for (const char* table : {"SESSION_DATA", "USER_DATA", "GPS_DATA", "VOICE", "Routes", "RouteHasTags"}) {
        auto have = columns(raw, table), want = columns(current, table);
        // ALTER TABLE appends new columns at the end, so an upgraded table may hold the same
        // columns in another order than a fresh one. Sorting compares the sets of names only.
        std::sort(have.begin(), have.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(have, want) << table << " from version " << v;
    }
    EXPECT_EQ(raw.column("SELECT systemName FROM voice ORDER BY systemName"),
              (std::vector<std::string>{"de1", "de2", "en1", "en2", "es1", "fr1", "it1", "ja1", "ja2"}));
    EXPECT_EQ(raw.count("WORKOUT"), 1);  // an existing catalogue is left alone

    // The old ride reads back whole; added columns carry their defaults.
    auto ride = db->getSessionInfo(1);
    ASSERT_TRUE(ride);
    EXPECT_EQ(ride->distanceInMeter(), 4321.5f);
    EXPECT_EQ(ride->startUnixTimeStampInMilliseconds(), 1000);
    EXPECT_EQ(ride->wheelCircumference(), -1);
    EXPECT_EQ(ride->pedalDurationInMilliseconds(), -1);
    EXPECT_EQ(db->getFullSessionData(1).size(), 1u);

    // The clear password left the table for the secret store.
    EXPECT_EQ(raw.value("SELECT passwd FROM user_data"), "");
    EXPECT_EQ(db->getUserData(1)->password(), "hunter2");
    // The upgrade must pass without a reported event. Each one recorded becomes a failure of its
    // own that prints its name and first parameter.
    for (const auto& e : events->events()) ADD_FAILURE() << e.name << " " << e.parameters.begin()->second;
}

// The end of Range is exclusive, so this runs versions 1 to 9.
INSTANTIATE_TEST_SUITE_P(FromEveryVersion, DBUpgrade, ::testing::Range(1, 10));

TEST(DBVersionCheckTest, StoredVersionRules) {
    TempDir dir;
    platform::UserDefaults d(dir.file("d.json"));
    // With nothing stored, and with a negative number below, the answer is 1, the version that
    // never wrote a number.
    EXPECT_EQ(DBVersionCheck::storedVersion(d), 1);
    d.setInt("version", -3);
    EXPECT_EQ(DBVersionCheck::storedVersion(d), 1);
    d.setInt("version", 12);
    DBVersionCheck::markCurrent(d);
    EXPECT_EQ(d.integerForKey("version"), 12);  // never lowered
    auto db = openTestDB(dir.path());
    // A stored version above the current 10 is accepted: the check succeeds, takes no step down
    // and leaves the 12 in place.
    EXPECT_TRUE(DBVersionCheck::checkVersion(d, *db));
    EXPECT_EQ(d.integerForKey("version"), 12);
}

TEST(DBVersionCheckTest, AFailedStepKeepsTheVersionBeforeItAndIsRetried) {
    TempDir dir;
    writeVersionFile(dir.file("database.sqlite3"), 8);
    {
        RawDB raw(dir.file("database.sqlite3"));
        // The trigger goes in after writeVersionFile, whose own voice inserts it would otherwise
        // refuse. It blocks the later insert of ja1 and ja2, so the step to 9 succeeds and the
        // step to 10 fails.
        ASSERT_TRUE(raw.exec("CREATE TRIGGER no_voice BEFORE INSERT ON voice BEGIN SELECT RAISE(ABORT, 'no'); END"));
    }
    platform::UserDefaults d(dir.file("d.json"));
    d.setInt("version", 8);
    d.setInt("mapSourceType", 3);
    auto db = openTestDB(dir.path());
    EXPECT_FALSE(DBVersionCheck::checkVersion(d, *db));
    EXPECT_EQ(d.integerForKey("version"), 9);  // the map-source step is done and not repeated
    EXPECT_EQ(d.integerForKey("mapSourceType"), 2);
    {
        RawDB raw(dir.file("database.sqlite3"));
        ASSERT_TRUE(raw.exec("DROP TRIGGER no_voice"));
    }
    // The same open database is used again. The check resumes from the stored 9, and with the
    // trigger gone the voices can be inserted.
    EXPECT_TRUE(DBVersionCheck::checkVersion(d, *db));
    EXPECT_EQ(d.integerForKey("version"), 10);
    EXPECT_EQ(d.integerForKey("mapSourceType"), 2);
    EXPECT_EQ(db->allVoices().size(), 9u);  // ja1 and ja2 added to the seven of version 8
}

TEST(DBVersionCheckTest, MissingColumnsAreAddedAtOpenWhateverTheStoredVersionSays) {
    // A file whose earlier upgrade failed although "version" said 10.
    TempDir dir;
    writeVersionFile(dir.file("database.sqlite3"), 5);
    platform::UserDefaults d(dir.file("d.json"));
    d.setInt("version", 10);
    auto db = openTestDB(dir.path());
    // With 10 already stored there is no upgrade step left to take, so the columns this file lacks
    // must have come from opening it.
    EXPECT_TRUE(DBVersionCheck::checkVersion(d, *db));
    auto s = std::make_shared<KVSession>();
    // Session 1 is the ride from writeVersionFile, so the update has a row to change.
    s->setLokalSessionID(1);
    s->setPedalDurationInMilliseconds(1234);
    s->setGlobalRouteId("r1");
    EXPECT_TRUE(db->updateSessionChecked(s));
    EXPECT_EQ(db->getSessionInfo(1)->pedalDurationInMilliseconds(), 1234);
}
