// A disk that fills up under a ride, or fails its writes: a failed write is never taken as
// stored, what was stored stays the ride up to that moment, the failure is told once, and the
// end of a stopped ride is kept until storage takes it, never offered as a ride left open.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "DBTestSupport.h"
#include "app/map/offline/KVOfflineTileDatabase.h"
#include "framework/core/KVNotifications.h"
#include "framework/records/KVCadence.h"
#include "framework/records/KVHeartrate.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVSpeed.h"
#include "platform/MainLoop.h"
#include "support/CannotRunHere.h"
#include "support/Ext4Image.h"
#include "support/FullDiskVfs.h"
#include "support/SmallDisk.h"

namespace {

// Before the program's first database: every file of them goes through the test's disk.
const bool kFullDisk = fulldisk::install();

std::shared_ptr<KVLocation> pointOfSecond(int second) {
    auto p = std::make_shared<KVLocation>();
    p->setLatitude(48.0f + 0.0001f * static_cast<float>(second));
    p->setLongitude(14.0f);
    p->setSessionDurationInMilliseconds(second * 1000);
    p->setDistanceInMeter(static_cast<float>(second * 10));
    p->setUnixTimeStampInMilliseconds(1'600'000'000'000 + second * 1000);
    return p;
}

struct Told {
    std::int64_t sessionId;
    std::string reason;
    bool endNotStored;
};

class DBFullDiskTest : public DBFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(kFullDisk);
        loop().reset();
        loop().adoptCurrentThreadAsMain();
        DBFixture::SetUp();
        observer = platform::NotificationCenter::defaultCenter().addObserver(
            kNotifyStorageFailedForSession, nullptr, [this](const platform::Notification& n) {
                const auto& info = *n.userObject().asDictionary();
                told.push_back({info.at("sessionId").toInt(), info.at("reason").toString(), info.at("endNotStored").toBool()});
            });
    }
    void TearDown() override {
        fulldisk::makeRoom();
        loop().reset();
    }
    static platform::MainLoop& loop() { return platform::MainLoop::main(); }

    std::shared_ptr<KVSession> startRide() {
        auto ride = std::make_shared<KVSession>();
        ride->setStartUnixTimeStampInMilliseconds(1'600'000'000'000);
        db->saveNewSessionForUserID(ride, 1);
        ride->setActive(true);
        return ride;
    }
    // Seconds `from` to `to` of a ride: a point, a heart rate and a save each, as a ride hands them over.
    void rideSeconds(const std::shared_ptr<KVSession>& r, int from, int to) {
        for (int s = from; s <= to; ++s) {
            db->storeGPSPosition(pointOfSecond(s), r->lokalSessionID());
            auto hr = std::make_shared<KVHeartrate>();
            hr->setSessionId(r->lokalSessionID());
            hr->setHeartrate(120);
            db->insertHeartrate(hr);
            r->setDistanceInMeter(static_cast<float>(s * 10));
            db->updateSession(r);
        }
        db->flushPendingWrites();
    }
    std::vector<int> storedSeconds(int id) {
        std::vector<int> seconds;
        for (const auto& p : db->getFullSessionData(id)) seconds.push_back(p->sessionDurationInMilliseconds() / 1000);
        return seconds;
    }

    std::vector<Told> told;
    platform::ObserverToken observer;
};

std::vector<int> secondsFrom(int from, int to) {
    std::vector<int> v;
    for (int s = from; s <= to; ++s) v.push_back(s);
    return v;
}

}  // namespace

TEST_F(DBFullDiskTest, ARideThatRunsOutOfRoomKeepsItsStoredStretchAndStoresNothingMore) {
    auto r = startRide();
    const int id = r->lokalSessionID();
    rideSeconds(r, 1, 20);
    ASSERT_EQ(storedSeconds(id), secondsFrom(1, 20));
    EXPECT_FALSE(db->writeFailureOfSession(id));

    fulldisk::fillUpAfter(0);
    rideSeconds(r, 21, 40);
    EXPECT_GT(fulldisk::refusedWrites(), 0);
    const auto failure = db->writeFailureOfSession(id);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->reason, "No space left on device");
    EXPECT_FALSE(failure->endNotStored);

    // Room again: nothing after the failure is stored, so what is stored is the ride up to it,
    // and its row says no more than its points.
    fulldisk::makeRoom();
    rideSeconds(r, 41, 60);
    EXPECT_EQ(storedSeconds(id), secondsFrom(1, 20));
    EXPECT_EQ(db->getSessionInfo(id)->distanceInMeter(), 200.0f);
    EXPECT_EQ(db->loadHeartrateDataForSession(id).size(), 20u);

    // Told once, on the main thread; another ride stores as before.
    loop().runUntilIdle();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].sessionId, id);
    EXPECT_EQ(told[0].reason, "No space left on device");
    EXPECT_FALSE(told[0].endNotStored);
    auto next = startRide();
    rideSeconds(next, 1, 5);
    EXPECT_EQ(storedSeconds(next->lokalSessionID()), secondsFrom(1, 5));
    EXPECT_FALSE(db->writeFailureOfSession(next->lokalSessionID()));
}

// A disk that takes a new ride's row and refuses its first save (a full disk of small blocks
// does): the row holds the ride's start all the same, so no ride is ever stored without one.
TEST_F(DBFullDiskTest, ARideWhoseFirstSaveIsRefusedKeepsItsStart) {
    auto r = startRide();
    fulldisk::fillUpAfter(0);
    rideSeconds(r, 1, 3);
    ASSERT_TRUE(db->writeFailureOfSession(r->lokalSessionID()));
    fulldisk::makeRoom();
    EXPECT_EQ(db->getSessionInfo(r->lokalSessionID())->startUnixTimeStampInMilliseconds(), 1'600'000'000'000);
}

TEST_F(DBFullDiskTest, EveryKindOfWriteFailureIsAFailureWithItsReason) {
    struct Case {
        const char* name;
        void (*fail)();
        const char* reason;
    } cases[] = {{"full", [] { fulldisk::fillUpAfter(0); }, "No space left on device"},
                 {"broken", fulldisk::failEveryWrite, "Input/output error"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = startRide();
        rideSeconds(r, 1, 3);
        c.fail();
        rideSeconds(r, 4, 6);
        fulldisk::makeRoom();
        const auto failure = db->writeFailureOfSession(r->lokalSessionID());
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->reason, c.reason);
        EXPECT_EQ(storedSeconds(r->lokalSessionID()), secondsFrom(1, 3));
    }
}

TEST_F(DBFullDiskTest, TheEndOfAStoppedRideIsKeptUntilStorageTakesItAndTheRideIsNotLeftOpen) {
    auto r = startRide();
    const int id = r->lokalSessionID();
    rideSeconds(r, 1, 10);
    fulldisk::fillUpAfter(0);
    r->setActive(false);
    r->setEndUnixTimeStampInMilliseconds(1'600'000'011'000);
    db->updateSession(r);  // the stop

    auto failure = db->writeFailureOfSession(id);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->endNotStored);
    EXPECT_EQ(RawDB(dbFile()).value("SELECT is_active FROM session_data WHERE session_id = " + std::to_string(id)), "0");
    // The rider stopped it: it is not a ride left open.
    EXPECT_EQ(db->getActiveSessionId(), -1);
    loop().runUntilIdle();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].endNotStored);

    // With room again, the next operation writes it first.
    fulldisk::makeRoom();
    EXPECT_EQ(db->getSessionIDs().size(), 1u);
    RawDB raw(dbFile());
    EXPECT_EQ(raw.value("SELECT is_active || ' ' || end_timestamp FROM session_data WHERE session_id = " + std::to_string(id)),
              "1 1600000011000");
    EXPECT_FALSE(db->writeFailureOfSession(id));
    EXPECT_EQ(db->getActiveSessionId(), -1);
}

TEST_F(DBFullDiskTest, ALaterUpdateOfTheRideReplacesTheEndKeptBack) {
    auto r = startRide();
    const int id = r->lokalSessionID();
    r->setActive(false);
    r->setNote("first");
    fulldisk::fillUpAfter(0);
    db->updateSession(r);
    ASSERT_TRUE(db->writeFailureOfSession(id));
    fulldisk::makeRoom();
    r->setNote("second");
    db->updateSession(r);
    db->getSessionIDs();  // an operation after it: the older one must not be written over it
    EXPECT_EQ(db->getSessionInfo(id)->note(), "second");
    EXPECT_FALSE(db->writeFailureOfSession(id));
}

TEST_F(DBFullDiskTest, ADatabaseClosedOnAFullDiskKeepsEverythingItCommitted) {
    // Closing copies the log into the file, which must grow: a copy that finds no room is not
    // taken as done, and the log stays for the next start.
    auto r = startRide();
    rideSeconds(r, 1, 20);
    // Room for all of it but its last page: the copy fails at its very end.
    const long long pages = std::stoll(RawDB(dbFile()).value("PRAGMA page_count"));
    fulldisk::fillUpAfter((pages - 2) * 4096);
    db.reset();
    EXPECT_GT(fulldisk::refusedWrites(), 0);
    fulldisk::makeRoom();
    RawDB raw(dbFile());
    EXPECT_EQ(raw.value("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(raw.count("gps_data"), 20);
}

using testsupport::SmallDisk;

// On a real file system that something else fills up under a ride: the room kept beside the
// database is given to the end of the ride, so the stop is stored although nothing else fits.
TEST(DBFullFileSystemTest, TheRoomKeptForItStoresTheEndOfARideOnAFullDisk) {
    SmallDisk disk("size=1m");
    if (!disk.mounted()) CANNOT_RUN_HERE() << "no small file system can be mounted here: " << disk.why();
    platform::MainLoop::main().reset();
    platform::MainLoop::main().adoptCurrentThreadAsMain();
    auto db = openTestDB(disk.path());
    ASSERT_TRUE(std::filesystem::exists(db->reservePath()));
    EXPECT_EQ(std::filesystem::file_size(db->reservePath()), static_cast<std::uintmax_t>(DBModule::kReserveBytes));

    auto r = std::make_shared<KVSession>();
    db->saveNewSessionForUserID(r, 1);
    r->setActive(true);
    for (int second = 1; second <= 20; ++second) db->storeGPSPosition(pointOfSecond(second), r->lokalSessionID());
    db->flushPendingWrites();
    disk.fillWithData();
    // The stop: its end point finds no room, its end the room kept for it.
    db->storeGPSPosition(pointOfSecond(21), r->lokalSessionID());
    r->setActive(false);
    db->updateSession(r);
    const auto failure = db->writeFailureOfSession(r->lokalSessionID());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->reason, "No space left on device");
    EXPECT_FALSE(failure->endNotStored);
    EXPECT_FALSE(std::filesystem::exists(db->reservePath()));
    // What the file holds, read with room again.
    db.reset();
    platform::MainLoop::main().reset();
    disk.makeRoom();
    RawDB raw(disk.file("database.sqlite3"));
    EXPECT_EQ(raw.value("SELECT is_active FROM session_data"), "1");
    EXPECT_EQ(raw.count("gps_data"), 20);
}

namespace {

// A ride at its real pace: each second a point and a heart-rate, cadence and speed sample, the
// ride row saved every fifth second, and one commit a second (the queue finds nothing else to
// gather). Stops at the first second storage failed.
int ridePaced(ThreadsafeDBModule& db, const std::shared_ptr<KVSession>& r, int seconds) {
    const int id = r->lokalSessionID();
    for (int s = 1; s <= seconds; ++s) {
        db.storeGPSPosition(pointOfSecond(s), id);
        auto hr = std::make_shared<KVHeartrate>();
        hr->setSessionId(id);
        hr->setHeartrate(100 + s % 60);
        hr->setDuration(s * 1000);
        db.insertHeartrate(hr);
        auto cad = std::make_shared<KVCadence>();
        cad->setSessionId(id);
        cad->setCadence(80 + s % 20);
        cad->setDuration(s * 1000);
        db.insertCadence(cad);
        auto speed = std::make_shared<KVSpeed>();
        speed->setSessionId(id);
        speed->setSpeed(8.0f + 0.001f * static_cast<float>(s % 1000));
        speed->setSourceType(KVSpeed::kSourceWheelSensor);
        speed->setDuration(s * 1000);
        db.insertSpeed(speed);
        if (s % 5 == 0) {
            r->setDistanceInMeter(static_cast<float>(s * 10));
            r->setDurationInMilliseconds(s * 1000);
            db.updateSession(r);
        }
        db.flushPendingWrites();
        if (db.writeFailureOfSession(id)) return s - 1;
    }
    return seconds;
}

std::uintmax_t sizeOr0(const std::string& file) {
    std::error_code ec;
    const auto n = std::filesystem::file_size(file, ec);
    return ec ? 0 : n;
}

}  // namespace

// The log is written back into the database often enough, and kept small, that a ride at its
// real pace fills the disk with the ride, not with the log: a whole hour fits in 3 MB, and a
// disk too small for it keeps most of what its room holds, stored whole.
TEST(DBFullFileSystemTest, APacedRideKeepsAsMuchAsTheDiskHolds) {
    struct Case {
        const char* size;
        int atLeast;  // seconds of the hour-long ride stored
    } cases[] = {
        {"size=3m", 3600},
        // Some 700 to 1000 s, as the commits of the ride fall against the log's write-backs (a
        // second's writes may commit in one group or two). A log that outgrew its 64 pages by
        // more than some twenty would hold less; one at SQLite's own 1000 pages held 11 s.
        {"size=640k", 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        SmallDisk disk(c.size);
        if (!disk.mounted()) CANNOT_RUN_HERE() << "no small file system can be mounted here: " << disk.why();
        platform::MainLoop::main().reset();
        platform::MainLoop::main().adoptCurrentThreadAsMain();
        auto db = openTestDB(disk.path());
        auto r = std::make_shared<KVSession>();
        db->saveNewSessionForUserID(r, 1);
        r->setActive(true);
        const int stored = ridePaced(*db, r, 3600);
        EXPECT_GE(stored, c.atLeast);
        // The log never outgrew what is written back at once.
        EXPECT_LT(sizeOr0(disk.file("database.sqlite3-wal")), 512u * 1024u);
        r->setActive(false);
        db->updateSession(r);
        const auto failure = db->writeFailureOfSession(r->lokalSessionID());
        EXPECT_EQ(failure.has_value(), stored < 3600);
        if (failure) EXPECT_FALSE(failure->endNotStored);
        db.reset();
        platform::MainLoop::main().reset();
        ASSERT_TRUE(disk.remount("size=4m"));  // room again
        RawDB raw(disk.file("database.sqlite3"));
        EXPECT_EQ(raw.value("PRAGMA integrity_check"), "ok");
        // Every second reported stored is there whole. Of the second that failed, what was
        // written before the failure may be kept (a group stores write by write); nothing
        // after it is.
        const struct {
            const char* table;
            const char* second;  // of the ride, in ms
        } tables[] = {{"gps_data", "session_timestamp"},
                      {"heartrate", "duration"},
                      {"cadence", "duration"},
                      {"speed", "duration"}};
        for (const auto& t : tables) {
            SCOPED_TRACE(t.table);
            const auto upTo = [&](int second) {
                return raw.count(t.table, std::string(t.second) + " <= " + std::to_string(second * 1000));
            };
            EXPECT_EQ(upTo(stored), stored);
            EXPECT_LE(raw.count(t.table), stored + 1);
            EXPECT_EQ(upTo(stored + 1), raw.count(t.table));
        }
        EXPECT_EQ(raw.value("SELECT is_active FROM session_data"), "1");
    }
}

// A data folder never used before, on a disk already full: no room for the file's tables, for the
// file itself or for its folder (a disk out of inodes; on ext4, a new folder needs a block of its
// own). Nothing of it is a reason to give up: a ride refused then names the disk's cause, and once
// there is room the next one is stored in a file made whole, as in a folder used before. What the
// start read of the missing tables is told to read again, once, on the main thread.
TEST(DBFullFileSystemTest, ANeverUsedFolderOnAFullDiskIsMadeOnceThereIsRoom) {
    struct Case {
        const char* what;
        const char* options;
        bool folderMade;  // before the disk filled up
        bool byFiles;     // filled with files (its inodes) instead of data
    } cases[] = {
        // Room enough, once given back, for the ride's points however the queue groups their
        // commits (a busy machine commits them one by one, each adding pages to the log).
        {"no room for the tables", "size=1m", false, false},
        {"no inode for the file", "nr_inodes=64", true, true},
        {"no inode for the folder", "nr_inodes=64", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmallDisk disk(c.options);
        if (!disk.mounted()) CANNOT_RUN_HERE() << "no small file system can be mounted here: " << disk.why();
        const std::string folder = disk.file("Documents");
        if (c.folderMade) std::filesystem::create_directory(folder);
        if (c.byFiles) disk.fillWithFiles();
        else disk.fillWithData();
        platform::MainLoop::main().reset();
        platform::MainLoop::main().adoptCurrentThreadAsMain();
        int toldMade = 0;
        auto observer = platform::NotificationCenter::defaultCenter().addObserver(
            kNotifyStorageTablesMade, nullptr, [&toldMade](const platform::Notification&) {
                EXPECT_TRUE(platform::MainLoop::main().isMainThread());
                ++toldMade;
            });
        auto db = openTestDB(folder);
        EXPECT_EQ(db->cannotWriteReason(), "");  // nothing the rider has to mend
        for (int attempt = 1; attempt <= 2; ++attempt) {
            SCOPED_TRACE(attempt);
            auto refused = std::make_shared<KVSession>();
            db->saveNewSessionForUserID(refused, 1);
            EXPECT_EQ(refused->lokalSessionID(), -1);
            EXPECT_EQ(db->newSessionFailureReason(), "No space left on device");
        }
        EXPECT_TRUE(db->allVoices().empty());

        disk.makeRoom();
        auto r = std::make_shared<KVSession>();
        db->saveNewSessionForUserID(r, 1);
        EXPECT_EQ(r->lokalSessionID(), 1);
        EXPECT_EQ(db->newSessionFailureReason(), "");
        EXPECT_EQ(toldMade, 1);  // at once: the ride's start goes on with what is read again
        EXPECT_FALSE(db->allVoices().empty());
        r->setActive(true);
        for (int second = 1; second <= 20; ++second) db->storeGPSPosition(pointOfSecond(second), r->lokalSessionID());
        db->flushPendingWrites();
        EXPECT_FALSE(db->writeFailureOfSession(r->lokalSessionID()));
        EXPECT_TRUE(std::filesystem::exists(db->reservePath()));
        platform::MainLoop::main().runUntilIdle();
        EXPECT_EQ(toldMade, 1);
        db.reset();
        platform::MainLoop::main().reset();
        if (!c.folderMade)
            EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
                      std::filesystem::perms::owner_all);
        EXPECT_EQ(std::filesystem::status(folder + "/database.sqlite3").permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        RawDB raw(folder + "/database.sqlite3");
        EXPECT_EQ(raw.value("PRAGMA integrity_check"), "ok");
        EXPECT_EQ(raw.value("PRAGMA journal_mode"), "wal");
        EXPECT_EQ(raw.count("gps_data"), 20);
        EXPECT_GT(raw.count("workout"), 0);  // the seeds of a new file
    }
}

// A full disk of 1 KiB blocks (mkfs makes them on any ext4 file system under 512 MiB, and ext2 and
// ext3 have files without extents, which take no fallocate): the shared index of a database's log
// is grown a byte at the end of each memory page and then mapped, so the rest of each page would
// stay holes the full disk cannot fill when the map is written. Every database with a log is told
// the full disk instead of dying of a signal, the ride database reads what it holds, and once
// there is room each writes again. `given` is the room given back after the disk filled: none;
// enough to grow the index a byte a page but not to fill its pages (the signal came there); more.
TEST(DBFullFileSystemTest, EveryDatabaseWithALogOnAFullDiskOfSmallBlocksIsToldNeverASignal) {
    for (const char* type : {"ext4", "ext2", "ext3"}) {
        for (const long long given : {0LL, 10LL << 10, 16LL << 10, 24LL << 10}) {
            SCOPED_TRACE(std::string(type) + ", " + std::to_string(given) + " bytes given back");
            {
                SCOPED_TRACE("the ride database");
                testsupport::Ext4Image disk(type);
                if (!disk.mounted()) CANNOT_RUN_HERE() << "no " << type << " image can be mounted here: " << disk.why();
                platform::MainLoop::main().reset();
                platform::MainLoop::main().adoptCurrentThreadAsMain();
                const std::string folder = disk.file("Documents");
                std::int32_t stored = -1;
                {
                    auto db = openTestDB(folder);
                    auto r = std::make_shared<KVSession>();
                    db->saveNewSessionForUserID(r, 1);
                    stored = r->lokalSessionID();
                    ASSERT_GT(stored, 0);
                    for (int second = 1; second <= 200; ++second) db->storeGPSPosition(pointOfSecond(second), stored);
                    r->setActive(false);
                    ASSERT_TRUE(db->updateSessionChecked(r));
                }
                platform::MainLoop::main().reset();
                disk.fill();
                disk.giveBack(given);

                auto db = openTestDB(folder);
                EXPECT_EQ(db->cannotWriteReason(), "");
                const auto ride = db->getSessionInfo(stored);
                ASSERT_TRUE(ride);
                EXPECT_EQ(ride->lokalSessionID(), stored);
                EXPECT_EQ(db->countOfSessionData(stored), 200u);
                auto refused = std::make_shared<KVSession>();
                db->saveNewSessionForUserID(refused, 1);
                if (refused->lokalSessionID() == -1) EXPECT_EQ(db->newSessionFailureReason(), "No space left on device");

                disk.makeRoom();
                auto next = std::make_shared<KVSession>();
                db->saveNewSessionForUserID(next, 1);
                EXPECT_GT(next->lokalSessionID(), stored);
                for (int second = 1; second <= 200; ++second) db->storeGPSPosition(pointOfSecond(second), next->lokalSessionID());
                db->flushPendingWrites();
                EXPECT_FALSE(db->writeFailureOfSession(next->lokalSessionID()));
                EXPECT_EQ(db->countOfSessionData(next->lokalSessionID()), 200u);
                db.reset();
                platform::MainLoop::main().reset();
            }
            {
                SCOPED_TRACE("the offline map's tiles");
                testsupport::Ext4Image disk(type);
                if (!disk.mounted()) CANNOT_RUN_HERE() << "no " << type << " image can be mounted here: " << disk.why();
                const std::string file = disk.file(KVOfflineTileDatabase::kFileName);
                const std::string tile(3000, 't');
                {
                    auto tiles = KVOfflineTileDatabase::openForWriting(file, nullptr);
                    ASSERT_TRUE(tiles);
                    for (int key = 1; key <= 50; ++key) ASSERT_TRUE(tiles->insertTile(key, tile));
                }
                disk.fill();
                disk.giveBack(given);

                if (auto tiles = KVOfflineTileDatabase::openForWriting(file, nullptr)) {
                    // Read where the disk lets it be; a tile that finds no room is refused, not a crash.
                    const std::int64_t count = tiles->tileCount();
                    EXPECT_TRUE(count == 50 || count < 0) << count;
                    (void)tiles->insertTile(51, tile);
                }
                disk.makeRoom();
                auto tiles = KVOfflineTileDatabase::openForWriting(file, nullptr);
                ASSERT_TRUE(tiles);
                EXPECT_TRUE(tiles->insertTile(52, tile));
                EXPECT_GE(tiles->tileCount(), 51);
            }
        }
    }
}
