// A new file: tables in creation order, indexes, the seeded workouts and voices; reopening.
#include "DBTestSupport.h"
#include "framework/records/Voice.h"
#include "framework/records/Workout.h"

using namespace std::string_literals;

// SetUp has already opened the database through db, so the file exists and is complete before
// RawDB looks at it. The lists are compared whole and in order, so a table that is added, renamed
// or created at another point must be changed here too.
TEST_F(DBFixture, NewFileHasEveryTableInCreationOrderAndTheIndexes) {
    RawDB raw(dbFile());
    // The name filter drops the tables SQLite makes for itself, such as sqlite_sequence. The rowid
    // of sqlite_master follows creation order, which is what makes the order testable.
    EXPECT_EQ(raw.column("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                         "ORDER BY rowid"),
              (std::vector<std::string>{"GPS_DATA", "SESSION_DATA", "TRACK_DATA", "USER_DATA", "ELEVATION_DATA",
                                        "WORKOUT_INTERVAL", "WORKOUT", "COMPETITION", "GEOIMAGEDATA", "HEARTRATE",
                                        "VOICE", "CADENCE", "SPEED", "Routes", "RouteHasTags"}));
    // Indexes that SQLite makes on its own for PRIMARY KEY and UNIQUE have a NULL sql column, so
    // this condition leaves just the ones created by a statement.
    EXPECT_EQ(raw.column("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY rowid"),
              (std::vector<std::string>{"GPS_TRACE_SESSION_ID", "SESSION_DATA_USER_ID", "HEARTRATE_SESSION_ID",
                                        "CADENCE_SESSION_ID", "SPEED_SESSION_ID",
                                        "Index_Routes_on_GlobalRouteId_and_UserId", "Index_RouteHasTags_on_RouteId"}));
    // Durability settings of the connection.
    EXPECT_EQ(raw.value("PRAGMA journal_mode"), "wal");
    // The sink from SetUp records what the module reports, and creating a healthy file must report
    // nothing.
    EXPECT_TRUE(events->events().empty());
}

// In SQL, joining a NULL with || makes the whole text NULL, which RawDB::column would show as
// "NULL". The expected strings therefore also prove that none of the five columns is NULL in any
// seeded row.
TEST_F(DBFixture, SeedsTwentySevenWorkoutsInCatalogueOrder) {
    RawDB raw(dbFile());
    EXPECT_EQ(raw.count("WORKOUT"), 27);
    // (type, distance, time, kCal) of every row in id order.
    EXPECT_EQ(raw.column("SELECT workout_type || ',' || distance || ',' || time || ',' || kCal || ',' || isDefault "
                         "FROM workout ORDER BY workout_id"),
              (std::vector<std::string>{
                  "2,5000,0,0,1",  "2,10548,0,0,1", "1,0,360,0,1",  "1,0,420,0,1",   "3,0,720,0,1",
                  "3,0,1200,0,1",  "0,5000,1980,0,1", "0,7000,3000,0,1", "4,0,0,200,1", "4,0,0,500,1",
                  "5,0,0,0,0",     "5,0,0,0,0",     "5,0,0,0,0",    "2,21097,0,0,1", "2,42195,0,0,1",
                  "1,0,240,0,1",   "1,0,300,0,1",   "1,0,390,0,1",  "1,0,480,0,1",   "3,0,1800,0,1",
                  "3,0,2700,0,1",  "3,0,3600,0,1",  "3,0,5400,0,1", "0,2400,900,0,1", "0,10000,4500,0,1",
                  "4,0,0,800,1",   "4,0,0,1000,1"}));
    // Ids start at 1, so this is the second string above, with distance 10548, a quarter of 42195
    // rounded down.
    EXPECT_EQ(raw.value("SELECT description FROM workout WHERE workout_id = 2"), "Quarter marathon");
    // RawDB::value answers "NULL" for a NULL column and "<no row>" for a missing row, so this
    // shows that row 1 exists and has no description.
    EXPECT_EQ(raw.value("SELECT description FROM workout WHERE workout_id = 1"), "NULL");

    // Row 11 is the first of the three type 5 rows. Distance, time and kCal are all 0 there,
    // because what such a workout asks for is in its intervals.
    auto halfHour = db->getWorkoutById(11);
    ASSERT_TRUE(halfHour);
    EXPECT_EQ(halfHour->workoutType(), 5);
    EXPECT_EQ(halfHour->description(), "Half an Hour Workout");
    EXPECT_TRUE(halfHour->withWarmUp());
    ASSERT_EQ(halfHour->intervalList().size(), 5u);
    std::vector<std::pair<int, double>> got;
    for (auto& i : halfHour->intervalList()) got.emplace_back(i->intensity(), i->value());
    // Each pair is intensity first, then value. The vectors compare element by element, so the
    // intervals must also come back in their seeded order.
    EXPECT_EQ(got, (std::vector<std::pair<int, double>>{{1, 240000}, {0, 300000}, {2, 240000}, {1, 300000}, {2, 240000}}));
    auto oneHour = db->getWorkoutById(13);
    ASSERT_TRUE(oneHour);
    EXPECT_EQ(oneHour->repeatCount(), 3);
    EXPECT_FALSE(oneHour->withWarmUp());
    EXPECT_EQ(db->getWorkoutById(99), nullptr);
}

// The order matters to callers that pick a voice by position: VoiceDownloadAndUpdateMarks takes
// index 4 and expects es1 there.
TEST_F(DBFixture, SeedsNineVoicesOrderedBySystemName) {
    auto voices = db->allVoices();
    std::vector<std::string> names;
    std::vector<std::string> local;
    for (auto& v : voices) {
        names.push_back(v->systemName());
        if (v->isBuiltIn() && v->isAvailableLocally()) local.push_back(v->systemName());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"de1", "de2", "en1", "en2", "es1", "fr1", "it1", "ja1", "ja2"}));
    EXPECT_EQ(local, (std::vector<std::string>{"de1", "en1"}));
    RawDB raw(dbFile());
    EXPECT_EQ(raw.value("SELECT name || ',' || language || ',' || version FROM voice WHERE voiceId = 600"),
              "Japanese 2,5,3");
}

// Seeds are taken away before reopening, so any seeding on the second open shows in the counts: 27
// workouts less 2 must stay 25, and 9 voices less 1 must stay 8.
TEST_F(DBFixture, ReopeningAddsNoSeedsAndDeletedWorkoutsStayDeleted) {
    EXPECT_TRUE(db->deleteWorkoutById(1));
    EXPECT_TRUE(db->deleteWorkoutById(11));
    {
        // The inner scope closes this second connection before the database is opened again.
        RawDB raw(dbFile());
        ASSERT_TRUE(raw.exec("DELETE FROM voice WHERE voiceId = 100"));
    }
    reopen();
    RawDB raw(dbFile());
    EXPECT_EQ(raw.count("WORKOUT"), 25);
    // Deleting workout 11 must take its five intervals along, and opening the file again must not
    // bring them back.
    EXPECT_EQ(raw.count("WORKOUT_INTERVAL", "workout_id = 11"), 0);
    EXPECT_EQ(raw.count("VOICE"), 8);  // a voice table with rows is never seeded again
    EXPECT_TRUE(db->deleteWorkoutById(1234));  // no such row still succeeds
    // A negative id is refused, while an unknown positive one succeeds, so true does not mean that
    // a row was removed.
    EXPECT_FALSE(db->deleteWorkoutById(-1));
}

TEST_F(DBFixture, WorkoutRoundTripAndUpdateReplacesIntervals) {
    auto w = std::make_shared<Workout>();
    w->setWorkoutType(5);
    w->setDescription("Hills");
    w->setRepeatCount(2);
    for (double v : {1000.0, 2000.0}) {
        auto i = std::make_shared<KVWorkoutIntervalItem>();
        i->setValue(v);
        i->setIntensity(2);
        w->intervalList().push_back(i);
    }
    ASSERT_TRUE(db->insertWorkout(w));
    // The 27 seeds hold ids 1 to 27, so the new row gets 28. The insert writes that id into the
    // record, and the update below goes through the same record.
    EXPECT_EQ(w->dbId(), 28);
    // One interval is removed in memory only. An update that merely added or overwrote rows would
    // leave the interval with value 2000 in the table, and the list would read back with two
    // entries instead of one.
    w->intervalList().pop_back();
    w->setKCal(300);
    ASSERT_TRUE(db->updateWorkout(w));
    auto back = db->getWorkoutById(28);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->kCal(), 300u);
    EXPECT_EQ(back->description(), "Hills");
    ASSERT_EQ(back->intervalList().size(), 1u);
    EXPECT_EQ(back->intervalList()[0]->value(), 1000.0);
    auto paces = db->getWorkoutsByType(1);
    ASSERT_TRUE(paces);
    // The seeds hold six rows of type 1, with times 360, 420, 240, 300, 390 and 480. The workout
    // added here has type 5 and must not be counted.
    EXPECT_EQ(paces->size(), 6u);
}
