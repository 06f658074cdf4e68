// A block of writes is stored whole or not at all. On a real small disk, a block's pages that the
// page cache spills into the log find no room: SQLite rolls the block's transaction back, and
// nothing of the block runs after that (each of its statements would commit on its own). The
// block answers failure with the disk's reason, no row of it stays, and a ride made later takes
// in no row stored under its id before it was made.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DBTestSupport.h"
#include "framework/records/KVCadence.h"
#include "framework/records/KVFRoute.h"
#include "framework/records/KVGeoImage.h"
#include "framework/records/KVHeartrate.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVLoginUserModel.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVSpeed.h"
#include "framework/records/KVUser.h"
#include "framework/records/Workout.h"
#include "platform/MainLoop.h"
#include "support/CannotRunHere.h"
#include "support/Ext4Image.h"

namespace {

constexpr std::int64_t kJuly2017 = 1'500'000'000'000;  // ms
constexpr const char* kNoRoom = "No space left on device";

std::vector<std::shared_ptr<KVLocation>> trace(int points) {
    std::vector<std::shared_ptr<KVLocation>> t;
    for (int i = 0; i < points; ++i) {
        auto p = std::make_shared<KVLocation>();
        p->setLatitude(48.0f + 0.00001f * static_cast<float>(i));
        p->setLongitude(14.0f);
        p->setSessionDurationInMilliseconds(i * 1000);
        p->setDistanceInMeter(static_cast<float>(i * 8));
        p->setUnixTimeStampInMilliseconds(kJuly2017 + i * 1000);
        t.push_back(p);
    }
    return t;
}

template <class Sample>
std::vector<std::shared_ptr<Sample>> samples(int n) {
    std::vector<std::shared_ptr<Sample>> list;
    for (int i = 0; i < n; ++i) {
        auto s = std::make_shared<Sample>();
        s->setDuration(i * 1000);
        s->setTimestamp(platform::Date{static_cast<double>(kJuly2017 + i * 1000) / 1000.0});
        list.push_back(s);
    }
    return list;
}

std::shared_ptr<KVSession> downloadedRide() {
    auto ride = std::make_shared<KVSession>();
    ride->setGlobalSessionID(902);
    ride->setStartUnixTimeStampInMilliseconds(kJuly2017);
    ride->setEndUnixTimeStampInMilliseconds(kJuly2017 + 30'000'000);
    ride->setDistanceInMeter(240000);
    return ride;
}

// Rows of the tables of rides that no ride has.
long long rowsOfNoRide(RawDB& raw) {
    long long n = 0;
    for (const char* table : {"GPS_DATA", "HEARTRATE", "CADENCE", "SPEED", "GEOIMAGEDATA"})
        n += raw.count(table, "session_id NOT IN (SELECT session_id FROM SESSION_DATA)");
    return n;
}

// What a block needs stored before the disk fills, kept for its run.
struct Seeded {
    std::int32_t ride = -1;
    std::shared_ptr<KVUser> rider;
};

struct Block {
    const char* what;
    // Bytes the disk has left when the block runs: some for a long block, whose first spills
    // land in the log and a later one finds the disk full, as a download met it.
    long long room;
    // A short block spills too where the page cache holds a single page (the program's holds
    // 512 KiB, which only a long block outgrows).
    bool cacheOfOnePage;
    std::function<void(DBModule&, Seeded&)> seed;
    // Answers whether the block was stored.
    std::function<bool(DBModule&, Seeded&)> run;
    std::vector<const char*> tables;  // the block writes rows of these
};

std::vector<Block> blocks() {
    return {
        // A ride downloaded from the service: the ride, its 30 000 positions and its samples,
        // as the download screen stores it.
        {"a downloaded ride", 900 << 10, false, nullptr,
         [](DBModule& db, Seeded&) {
             auto ride = downloadedRide();
             return db.runInTransaction([&] {
                 const std::int32_t id = db.insertNewSessionForUser(ride, 1);
                 return id > 0 && db.insertGPSTracesIntoDBGpsDataArray(ride, trace(30000)) &&
                        db.saveHeartrateLocalSessionId(samples<KVHeartrate>(3000), id);
             });
         },
         {"SESSION_DATA", "GPS_DATA", "HEARTRATE"}},
        // A block that goes on past a write that failed (the demonstration rides of the
        // screenshot mode): what comes after the failure, blocks inside it included, stores
        // nothing, and the block answers failure although its body answered success.
        {"a block that goes on past a failed write", 900 << 10, false, nullptr,
         [](DBModule& db, Seeded&) {
             auto ride = downloadedRide();
             return db.runInTransaction([&] {
                 const std::int32_t id = db.insertNewSessionForUser(ride, 1);
                 db.insertGPSTracesIntoDBGpsDataArray(ride, trace(30000));
                 db.saveCadenceLocalSessionId(samples<KVCadence>(50), id);
                 db.saveSpeedLocalSessionId(samples<KVSpeed>(50), id);
                 db.updateSession(ride);
                 return true;
             });
         },
         {"SESSION_DATA", "GPS_DATA", "CADENCE", "SPEED"}},
        // A route of the route sync, with its tags and its trace.
        {"a synchronised route", 0, true,
         [](DBModule& db, Seeded& s) {
             s.rider = std::make_shared<KVUser>();
             s.rider->setUserId(1);
             db.setCurrentUserSource([rider = s.rider] { return rider; });
         },
         [](DBModule& db, Seeded&) {
             auto route = KVFRoute::createTemporaryEntity();
             route->setGlobalRouteId("5a1b");
             route->setName("Lake loop");
             route->setTagKeys({"asphalt", "fun", "lake"});
             route->setBinaryGPSTraceData(platform::Bytes(20000, 7));
             const auto refusedBefore = db.routeWriteFailureCount();
             db.saveNewRoute(route);
             return db.routeWriteFailureCount() == refusedBefore;
         },
         {"Routes", "RouteHasTags"}},
        // A ride entered by hand, with samples stored for it in the same block.
        {"a ride entered by hand with its samples", 0, true, nullptr,
         [](DBModule& db, Seeded&) {
             auto ride = std::make_shared<KVSession>();
             ride->setStartUnixTimeStampInMilliseconds(kJuly2017);
             ride->setDurationInMilliseconds(3'600'000);
             ride->setDistanceInMeter(30000);
             return db.runInTransaction([&] {
                 const std::int32_t id = db.insertNewManuallyEnteredSessionForUser(ride, 1);
                 return id > 0 && db.saveHeartrateLocalSessionId(samples<KVHeartrate>(200), id);
             });
         },
         {"SESSION_DATA", "HEARTRATE"}},
        // A rider's account made at log-in.
        {"a rider's account", 0, true, nullptr,
         [](DBModule& db, Seeded&) {
             auto model = std::make_shared<KVLoginUserModel>();
             model->setGlobalID(4'000'000'001);
             model->setEmail("rider@example.org");
             model->setPassword("s3cret");
             std::string why;
             const bool stored = db.retrieveOrCreateLocalUserAccountForUserModel(model, &why) > 0;
             if (!stored) EXPECT_EQ(why, kNoRoom);
             return stored;
         },
         {"USER_DATA"}},
        // A workout with its intervals.
        {"a workout", 0, true, nullptr,
         [](DBModule& db, Seeded&) {
             auto w = std::make_shared<Workout>();
             w->setDescription("Hills");
             for (double v : {1000.0, 2000.0, 3000.0}) {
                 auto i = std::make_shared<KVWorkoutIntervalItem>();
                 i->setValue(v);
                 w->intervalList().push_back(i);
             }
             return db.insertWorkout(w);
         },
         {"WORKOUT", "WORKOUT_INTERVAL"}},
        // The running ride's points, samples and saves, committed a group at a time.
        {"the running ride's group commit", 0, true,
         [](DBModule& db, Seeded& s) {
             auto ride = std::make_shared<KVSession>();
             db.saveNewSessionForUserID(ride, 1);
             s.ride = ride->lokalSessionID();
         },
         [](DBModule& db, Seeded& s) {
             auto ride = db.getSessionInfo(s.ride);
             ride->setActive(true);
             for (const auto& p : trace(300)) {
                 db.storeGPSPosition(p, s.ride);
                 auto hr = std::make_shared<KVHeartrate>();
                 hr->setSessionId(s.ride);
                 db.insertHeartrate(hr);
                 db.updateSession(ride);
             }
             db.flushPendingWrites();
             const auto failure = db.writeFailureOfSession(s.ride);
             if (failure) EXPECT_EQ(failure->reason, kNoRoom);
             return !failure;
         },
         {"GPS_DATA", "HEARTRATE"}},
    };
}

}  // namespace

TEST(DBWholeBlockTest, ABlockWhoseSpillFindsTheDiskFullStoresNothingAndSaysWhy) {
    for (const Block& block : blocks()) {
        SCOPED_TRACE(block.what);
        testsupport::Ext4Image disk("ext4", 12 << 20);
        if (!disk.mounted()) CANNOT_RUN_HERE() << "no ext4 image can be mounted here: " << disk.why();
        platform::MainLoop::main().reset();
        platform::MainLoop::main().adoptCurrentThreadAsMain();
        const std::string folder = disk.file("Documents");
        auto db = openTestDB(folder);
        Seeded seeded;
        if (block.seed) block.seed(*db, seeded);
        db->flushPendingWrites();
        std::vector<long long> before;
        {
            RawDB raw(folder + "/database.sqlite3");
            for (const char* table : block.tables) before.push_back(raw.count(table));
        }
        // The log holds nothing and takes no room: the block's spills need the disk's.
        db->executeStatement("PRAGMA wal_checkpoint(TRUNCATE)");
        if (block.cacheOfOnePage) db->executeStatement("PRAGMA cache_size = 1");
        disk.fill();
        disk.giveBack(block.room);

        EXPECT_FALSE(block.run(*db, seeded));
        EXPECT_EQ(db->lastWriteFailureReason(), kNoRoom);

        disk.makeRoom();
        db->executeStatement("PRAGMA cache_size = -512");
        {
            RawDB raw(folder + "/database.sqlite3");
            EXPECT_EQ(raw.value("PRAGMA integrity_check"), "ok");
            for (std::size_t i = 0; i < block.tables.size(); ++i)
                EXPECT_EQ(raw.count(block.tables[i]), before[i]) << block.tables[i];
            EXPECT_EQ(rowsOfNoRide(raw), 0);
        }
        // With room again, a new ride holds its own points and nothing else.
        auto next = std::make_shared<KVSession>();
        db->saveNewSessionForUserID(next, 1);
        ASSERT_GT(next->lokalSessionID(), 0);
        next->setActive(true);
        for (const auto& p : trace(10)) db->storeGPSPosition(p, next->lokalSessionID());
        db->flushPendingWrites();
        EXPECT_EQ(db->countOfSessionData(next->lokalSessionID()), 10u);
        EXPECT_TRUE(db->loadHeartrateDataForSession(next->lokalSessionID()).empty());
        db.reset();
        platform::MainLoop::main().reset();
    }
}

// Rows under an id no ride has (left by an older build that went on with a block after SQLite had
// rolled it back, the ride's row and the count of ride ids with it) are no part of the ride that
// is given the id next, whichever way it is made; rows under other ids stay as they are.
TEST(DBWholeBlockTest, ANewRideTakesInNoRowStoredUnderItsIdBeforeIt) {
    const struct {
        const char* way;
        std::function<std::int32_t(DBModule&)> make;
    } ways[] = {
        {"recorded",
         [](DBModule& db) {
             auto ride = std::make_shared<KVSession>();
             db.saveNewSessionForUserID(ride, 1);
             return ride->lokalSessionID();
         }},
        {"downloaded", [](DBModule& db) { return db.insertNewSessionForUser(downloadedRide(), 1); }},
        {"entered by hand",
         [](DBModule& db) {
             auto ride = std::make_shared<KVSession>();
             ride->setDurationInMilliseconds(60'000);
             return db.insertNewManuallyEnteredSessionForUser(ride, 1);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        TempDir dir;
        openTestDB(dir.path()).reset();
        {
            RawDB raw(dir.file("database.sqlite3"));
            for (const char* sql : {"INSERT INTO GPS_DATA (session_id, unix_timestamp) VALUES (1, 1), (1, 2), (7, 3)",
                                    "INSERT INTO HEARTRATE (session_id, heartrate) VALUES (1, 140)",
                                    "INSERT INTO CADENCE (session_id, cadence) VALUES (1, 80)",
                                    "INSERT INTO SPEED (session_id, speed) VALUES (1, 9)",
                                    "INSERT INTO GEOIMAGEDATA (session_id, filename) VALUES (1, 'a.jpg')"})
                ASSERT_TRUE(raw.exec(sql)) << sql;
        }
        auto db = openTestDB(dir.path());
        const std::int32_t id = way.make(*db);
        ASSERT_EQ(id, 1);
        EXPECT_EQ(db->countOfSessionData(id), 0u);
        EXPECT_TRUE(db->loadHeartrateDataForSession(id).empty());
        EXPECT_TRUE(db->loadCadenceDataForSession(id).empty());
        EXPECT_TRUE(db->loadSpeedDataForSession(id).empty());
        EXPECT_TRUE(db->loadGeoImageDataForSession(id).empty());
        db.reset();
        RawDB raw(dir.file("database.sqlite3"));
        EXPECT_EQ(raw.count("GPS_DATA", "session_id = 7"), 1);
    }
}
