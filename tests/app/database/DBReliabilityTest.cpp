// Failures become usage events and failure answers, never a crash; callers on several threads
// never see their statements interleave inside another caller's transaction.
#include <atomic>
#include <fstream>
#include <thread>

#include <sys/stat.h>

#include "DBTestSupport.h"
#include "framework/records/KVHeartrate.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVSpeed.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "support/CannotRunHere.h"
#include "support/ReadOnlyPlace.h"
#include "support/SmallDisk.h"

namespace {

std::shared_ptr<KVLocation> reliabilityPoint(int i) {
    auto p = std::make_shared<KVLocation>();
    p->setLatitude(47.0f);
    p->setLongitude(13.0f);
    p->setSessionDurationInMilliseconds(i);
    return p;
}

std::int64_t pointCount(DBModule& db, int session) {
    return static_cast<std::int64_t>(db.getFullSessionData(session).size());
}

}  // namespace

TEST_F(DBFixture, StepFailuresBecomeUsageEventsNamingTheOperation) {
    auto s = std::make_shared<KVSession>();
    db->saveNewSessionForUserID(s, 1);
    ASSERT_EQ(s->lokalSessionID(), 1);
    {
        RawDB raw(dbFile());
        // abs() of the smallest integer overflows: a plain SQL error (code 1) at step time.
        ASSERT_TRUE(raw.exec("CREATE TRIGGER t BEFORE UPDATE ON session_data BEGIN SELECT abs(-9223372036854775808); END"));
    }
    events->clear();
    db->updateSession(s);
    auto ev = events->events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].name, "Error.Database.Corrupt");
    EXPECT_EQ(ev[0].parameters, (DBUsageEventSink::Parameters{{"method", "updateSession:"}}));
    {
        RawDB raw(dbFile());
        ASSERT_TRUE(raw.exec("DROP TRIGGER t"));
        ASSERT_TRUE(raw.exec("CREATE TRIGGER t BEFORE UPDATE ON session_data BEGIN SELECT RAISE(ABORT, 'x'); END"));
    }
    events->clear();
    EXPECT_FALSE(db->updateSessionChecked(s));
    ev = events->events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].name, "Error.Database.General");
    EXPECT_EQ(ev[0].parameters, (DBUsageEventSink::Parameters{{"method", "updateSession:"}, {"resultCode", "19"}}));
}

TEST_F(DBFixture, BusyFileIsAGeneralEventAndTheRideIsKeptInMemory) {
    auto s = std::make_shared<KVSession>();
    db->saveNewSessionForUserID(s, 1);
    RawDB other(dbFile());
    sqlite3_busy_timeout(other.handle(), 0);
    ASSERT_TRUE(other.exec("BEGIN EXCLUSIVE"));
    ASSERT_TRUE(other.exec("UPDATE session_data SET distance = 1"));
    events->clear();
    // The database waits for a writer a while, then gives up with "busy" (5).
    auto started = std::chrono::steady_clock::now();
    db->storeGPSPosition(reliabilityPoint(1), s->lokalSessionID());
    db->flushPendingWrites();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    ASSERT_FALSE(events->events().empty());
    EXPECT_EQ(events->events()[0].name, "Error.Database.General");
    EXPECT_EQ(events->events()[0].parameters.at("resultCode"), "5");
    ASSERT_TRUE(other.exec("ROLLBACK"));
    db->storeGPSPosition(reliabilityPoint(2), s->lokalSessionID());
    EXPECT_EQ(pointCount(*db, s->lokalSessionID()), 1);
}

TEST(DBOpenTest, AFileThatIsNoDatabaseIsReportedKeptAsideAndANewOneServes) {
    TempDir dir;
    {
        std::ofstream f(dir.file("database.sqlite3"), std::ios::binary);
        f << std::string(4096, 'x');
    }
    auto events = std::make_shared<DBRecordingEventSink>();
    auto db = openTestDB(dir.path(), events);
    auto ev = events->events();
    ASSERT_FALSE(ev.empty());
    // "Not a database" (26) is a general failure by its code; only code 1 is reported as corrupt.
    // The file could not be opened as a database: set aside, and said where.
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].name, "Error.Database.General");
    EXPECT_EQ(ev[0].parameters,
              (DBUsageEventSink::Parameters{{"method", "getNewDBConnection"}, {"resultCode", "26"}}));
    EXPECT_EQ(ev[1].name, "Error.Database.OpenFailed");
    EXPECT_TRUE(ev[1].parameters.empty());
    EXPECT_EQ(db->damagedFileKeptAs(), dir.file("database.sqlite3.corrupt"));
    EXPECT_TRUE(db->cannotWriteReason().empty());
    EXPECT_EQ(std::filesystem::file_size(dir.file("database.sqlite3.corrupt")), 4096u);
    auto s = std::make_shared<KVSession>();
    db->saveNewSessionForUserID(s, 1);
    EXPECT_EQ(s->lokalSessionID(), 1);
    EXPECT_EQ(db->allVoices().size(), 9u);
    // A second damaged file is kept beside the first, not over it.
    db.reset();
    {
        std::ofstream f(dir.file("database.sqlite3"), std::ios::binary | std::ios::trunc);
        f << std::string(2048, 'y');
    }
    db = openTestDB(dir.path(), events);
    EXPECT_EQ(std::filesystem::file_size(dir.file("database.sqlite3.corrupt")), 4096u);
    EXPECT_EQ(std::filesystem::file_size(dir.file("database.sqlite3.corrupt-1")), 2048u);
    EXPECT_EQ(db->damagedFileKeptAs(), dir.file("database.sqlite3.corrupt-1"));
    // A sound file is set aside no more.
    db.reset();
    db = openTestDB(dir.path(), events);
    EXPECT_TRUE(db->damagedFileKeptAs().empty());
}

TEST(DBOpenTest, ADamagedPageIsAGeneralEventByItsCode) {
    TempDir dir;
    auto events = std::make_shared<DBRecordingEventSink>();
    auto db = openTestDB(dir.path(), events);
    auto s = std::make_shared<KVSession>();
    db->saveNewSessionForUserID(s, 1);
    ASSERT_EQ(s->lokalSessionID(), 1);
    db.reset();
    long long page = 0;
    {
        RawDB raw(dir.file("database.sqlite3"));
        page = std::stoll(raw.value("SELECT rootpage FROM sqlite_master WHERE name = 'SESSION_DATA'"));
    }
    ASSERT_GT(page, 1);
    {
        std::fstream f(dir.file("database.sqlite3"), std::ios::binary | std::ios::in | std::ios::out);
        f.seekp((page - 1) * 4096);
        f << std::string(4096, 'x');
    }
    db = openTestDB(dir.path(), events);
    events->clear();
    EXPECT_TRUE(db->getSessionInfosFromUser(std::nullopt).empty());
    auto ev = events->events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].name, "Error.Database.General");
    EXPECT_EQ(ev[0].parameters,
              (DBUsageEventSink::Parameters{{"method", "getSessionInfosFromUser:"}, {"resultCode", "11"}}));
}

namespace {

// A database whose first ride's positions or speed samples lie on a page that was written over
// after it was stored, as the start finds it; the first damage met is told on the main loop.
class DBDamageTest : public DBFixture {
protected:
    void SetUp() override {
        platform::MainLoop::main().reset();
        platform::MainLoop::main().adoptCurrentThreadAsMain();
        DBFixture::SetUp();
        observer = platform::NotificationCenter::defaultCenter().addObserver(
            DBModule::kNotifyDatabaseDamaged, nullptr, [this](const platform::Notification& n) {
                told.push_back(n.userObject().asDictionary()->at("file").toString());
            });
    }
    void TearDown() override { platform::MainLoop::main().reset(); }

    // Two finished rides, the first of 600 seconds (positions and samples over several pages
    // of their tables), then the page `nth` of `table` written over in the closed file.
    void storeRidesAndDamage(const char* table, int nth) {
        for (int seconds : {600, 5}) {
            auto ride = std::make_shared<KVSession>();
            db->saveNewSessionForUserID(ride, 1);
            const int id = ride->lokalSessionID();
            rides.push_back(id);
            std::vector<std::shared_ptr<KVLocation>> points;
            std::vector<std::shared_ptr<KVHeartrate>> hr;
            std::vector<std::shared_ptr<KVSpeed>> speed;
            for (int s = 1; s <= seconds; ++s) {
                points.push_back(reliabilityPoint(s * 1000));
                hr.push_back(std::make_shared<KVHeartrate>());
                hr.back()->setHeartrate(120);
                speed.push_back(std::make_shared<KVSpeed>());
                speed.back()->setSpeed(8.5f);
            }
            ASSERT_TRUE(db->storeGPSPositionsChecked(points, id));
            ASSERT_TRUE(db->saveHeartrateLocalSessionId(hr, id));
            ASSERT_TRUE(db->saveSpeedLocalSessionId(speed, id));
            ride->setActive(false);
            ASSERT_TRUE(db->updateSessionChecked(ride));
        }
        db.reset();
        damageLeafPage(dbFile(), table, nth);
        db = std::make_shared<ThreadsafeDBModule>(dir.path(), events, secrets);
    }
    // Rows of a ride, counted through the ride id's index (the damaged pages are not read).
    long long rows(const char* table, int ride) {
        return RawDB(dbFile()).count(table, "session_id = " + std::to_string(ride));
    }

    std::vector<int> rides;
    std::vector<std::string> told;
    platform::ObserverToken observer;
};

}  // namespace

// The damage met is told once, whichever statement meets it and whatever its operation makes of
// the failure; the file the open accepted stays where it is, and the rest of it serves.
TEST_F(DBDamageTest, DamageAStatementMeetsAfterTheOpenIsToldOnceAndNothingIsSetAside) {
    storeRidesAndDamage("SPEED", 1);
    platform::MainLoop::main().runUntilIdle();
    EXPECT_EQ(db->damageMet(), 0);  // not met yet: the open reads no sample
    EXPECT_TRUE(db->damagedFileKeptAs().empty());
    EXPECT_TRUE(told.empty());

    // A new ride records as before: its rows go to pages of their own.
    auto ride = std::make_shared<KVSession>();
    db->saveNewSessionForUserID(ride, 1);
    ASSERT_TRUE(db->storeGPSPositionsChecked({reliabilityPoint(1)}, ride->lokalSessionID()));
    EXPECT_EQ(db->getFullSessionData(ride->lokalSessionID()).size(), 1u);
    EXPECT_EQ(db->damageMet(), 0);

    // A read whose failure is no usage event meets it; meeting it again tells nothing more.
    events->clear();
    db->loadSpeedDataForSession(rides[0]);
    EXPECT_TRUE(events->events().empty());
    EXPECT_EQ(db->damageMet(), SQLITE_CORRUPT);
    db->loadSpeedDataForSession(rides[0]);
    db->sessionHasData(db->getSessionInfo(rides[0]));
    platform::MainLoop::main().runUntilIdle();
    EXPECT_EQ(told, std::vector<std::string>{dbFile()});

    db.reset();
    EXPECT_TRUE(std::filesystem::exists(dbFile()));
    EXPECT_FALSE(std::filesystem::exists(dbFile() + ".corrupt"));
    EXPECT_EQ(RawDB(dbFile()).count("session_data"), 3);
}

// A delete is all or nothing: one that meets a damaged page of the ride's positions part-way
// leaves the ride's row and every position where they were.
TEST_F(DBDamageTest, ADeleteThatMeetsADamagedPageOfItsPositionsRollsBackWhole) {
    storeRidesAndDamage("GPS_DATA", 1);
    const long long points = rows("gps_data", rides[0]);
    ASSERT_EQ(points, 600);
    EXPECT_FALSE(db->deleteSession(rides[0]));
    EXPECT_EQ(rows("session_data", rides[0]), 1);
    EXPECT_EQ(rows("gps_data", rides[0]), points);
    EXPECT_EQ(db->getSessionInfo(rides[0])->lokalSessionID(), rides[0]);
    platform::MainLoop::main().runUntilIdle();
    EXPECT_EQ(told.size(), 1u);

    // A ride on sound pages is deleted as ever (its samples stay, as for every ride).
    EXPECT_TRUE(db->deleteSession(rides[1]));
    EXPECT_EQ(rows("session_data", rides[1]), 0);
    EXPECT_EQ(rows("gps_data", rides[1]), 0);
    EXPECT_EQ(rows("heartrate", rides[1]), 5);
}

TEST(DBOpenTest, AFileThatCannotBeOpenedIsReportedAndEveryOperationFailsQuietly) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("database.sqlite3"));  // a folder where the file should be
    auto events = std::make_shared<DBRecordingEventSink>();
    auto db = openTestDB(dir.path(), events);
    int openFailed = 0;
    for (const auto& e : events->events()) openFailed += e.name == "Error.Database.OpenFailed";
    EXPECT_EQ(openFailed, 2);  // the first open and the retry before the tables
    EXPECT_EQ(db->lokalDBCon(), nullptr);
    EXPECT_EQ(db->cannotWriteReason(), "\"" + dir.file("database.sqlite3") + "\" is a folder, not the ride database file");
    EXPECT_TRUE(db->damagedFileKeptAs().empty());
    auto s = std::make_shared<KVSession>();
    db->saveNewSessionForUserID(s, 1);
    EXPECT_EQ(s->lokalSessionID(), -1);
    EXPECT_EQ(db->getActiveSessionId(), -1);
    EXPECT_EQ(db->getSessionInfo(1), nullptr);
    EXPECT_TRUE(db->allVoices().empty());
    EXPECT_FALSE(db->runInTransaction([] { return true; }));
}

// One value of a database file as the file alone holds it, without its log.
static std::string valueWithoutLog(const std::string& file, const std::string& sql) {
    sqlite3* h = nullptr;
    std::string value = "<cannot open>";
    const std::string uri = "file:" + file + "?immutable=1";
    if (sqlite3_open_v2(uri.c_str(), &h, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        value = "<no row>";
        if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return value;
}

// A database in WAL mode in a folder that cannot be written: a read-only file system or a folder
// made immutable (the database closed, all of it in the file), and a copy taken while the
// program ran without the log's index, as a backup that skips it leaves it, on a read-only mount:
// the ride's last point and its end lie only in the log. Nothing can be recorded, and that is
// said; what it holds is read whole, the log included, or where the log cannot be read (a folder
// or a FIFO in its place, the FIFO never opened) the rider is told so, and gets the file as it
// stands.
TEST(DBOpenTest, AFolderThatCannotBeWrittenShowsWhatItHolds) {
    enum class Place {
        ReadOnlyMount,
        ImmutableFolder,
        CopyWithoutIndex,
        CopyWithAFolderForItsLog,
        CopyWithAFifoForItsLog,
    };
    const struct {
        const char* what;
        Place place;
        const char* unread;  // why the log cannot be read, or null
    } cases[] = {
        {"a read-only mount", Place::ReadOnlyMount, nullptr},
        {"an immutable folder", Place::ImmutableFolder, nullptr},
        {"a copy without the log's index", Place::CopyWithoutIndex, nullptr},
        {"a copy with a folder for its log", Place::CopyWithAFolderForItsLog, "Is a directory"},
        {"a copy with a FIFO for its log", Place::CopyWithAFifoForItsLog, "it is not a regular file"},
    };
    constexpr std::int64_t kEnd = 1'700'000'100'000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool mount = c.place != Place::ImmutableFolder;
        const bool copy = c.place != Place::ReadOnlyMount && c.place != Place::ImmutableFolder;
        testsupport::SmallDisk disk("size=8m");
        TempDir temp;
        if (mount && !disk.mounted()) {
            testsupport::caseCannotRunHere("no small file system can be mounted here: " + disk.why());
            continue;
        }
        const std::string folder = (mount ? disk.path() : temp.path()) + "/Documents";
        const std::string copied = disk.path() + "/copy/Documents";
        std::int32_t rider = -1, ride = -1;
        {
            auto db = openTestDB(folder);
            rider = db->createLocalUser();
            db->setStdUser(rider);
            auto r = std::make_shared<KVSession>();
            db->saveNewSessionForUserID(r, rider);
            ride = r->lokalSessionID();
            std::vector<std::shared_ptr<KVLocation>> points;
            for (int second = 1; second <= 29; ++second) points.push_back(reliabilityPoint(second));
            ASSERT_TRUE(db->storeGPSPositionsChecked(points, ride));
            // Written back into the file: what follows lies in the log only.
            if (copy) ASSERT_EQ(RawDB(folder + "/database.sqlite3").value("PRAGMA wal_checkpoint"), "0");
            ASSERT_TRUE(db->storeGPSPositionsChecked({reliabilityPoint(30)}, ride));
            r->setActive(false);
            r->setEndUnixTimeStampInMilliseconds(kEnd);
            ASSERT_TRUE(db->updateSessionChecked(r));
            if (copy) {
                std::filesystem::create_directories(copied);
                std::filesystem::copy_file(folder + "/database.sqlite3", copied + "/database.sqlite3");
                const std::string log = copied + "/database.sqlite3-wal";
                if (c.place == Place::CopyWithoutIndex)
                    std::filesystem::copy_file(folder + "/database.sqlite3-wal", log);
                else if (c.place == Place::CopyWithAFolderForItsLog) std::filesystem::create_directory(log);
                else ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
                ASSERT_FALSE(std::filesystem::exists(copied + "/database.sqlite3-shm"));
                // The file alone holds the ride open, its last point missing.
                ASSERT_EQ(valueWithoutLog(copied + "/database.sqlite3",
                                          "SELECT count(*) FROM gps_data WHERE session_id = " + std::to_string(ride)),
                          "29");
            }
        }
        std::unique_ptr<testsupport::ReadOnlyView> view;
        std::unique_ptr<testsupport::ReadOnlyPlace> place;
        std::string readFrom = folder;
        if (mount) {
            view = std::make_unique<testsupport::ReadOnlyView>(disk.path());
            if (!view->made()) {
                testsupport::caseCannotRunHere("no read-only mount can be made here: " + view->why());
                continue;
            }
            readFrom = view->path() + (copy ? "/copy/Documents" : "/Documents");
        } else {
            place = std::make_unique<testsupport::ReadOnlyPlace>(folder);
            if (!place->made()) {
                testsupport::caseCannotRunHere(place->why());
                continue;
            }
        }
        auto db = openTestDB(readFrom);
        const std::string why = db->cannotWriteReason();
        EXPECT_NE(why.find("cannot be written: "), std::string::npos) << why;
        EXPECT_EQ(db->getStdUserId(), rider);
        const auto stored = db->getSessionInfo(ride);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->lokalSessionID(), ride);
        if (c.unread) {
            EXPECT_NE(why.find("; the rides are shown without what the database's log \"" + readFrom +
                               "/database.sqlite3-wal\" holds, which cannot be read: " + c.unread),
                      std::string::npos)
                << why;
            EXPECT_TRUE(stored->active());
            EXPECT_EQ(db->getFullSessionData(ride).size(), 29u);
        } else {
            EXPECT_EQ(why.find("cannot be read"), std::string::npos) << why;
            EXPECT_FALSE(stored->active());
            if (copy) EXPECT_EQ(stored->endUnixTimeStampInMilliseconds(), kEnd);
            EXPECT_EQ(db->getFullSessionData(ride).size(), 30u);
        }
        EXPECT_FALSE(db->allVoices().empty());
        auto refused = std::make_shared<KVSession>();
        db->saveNewSessionForUserID(refused, rider);
        EXPECT_EQ(refused->lokalSessionID(), -1);
    }
}

TEST_F(DBFixture, SecondBeginAndCommitWithoutTransactionAnswerNo) {
    EXPECT_FALSE(db->commitTransaction());
    EXPECT_TRUE(db->beginTransaction());
    EXPECT_FALSE(db->beginTransaction());
    EXPECT_TRUE(db->commitTransaction());
}

TEST_F(DBFixture, ATransactionBlockIsNeverJoinedByOtherThreads) {
    auto s = std::make_shared<KVSession>();
    db->saveNewSessionForUserID(s, 1);
    const int id = s->lokalSessionID();
    std::atomic<bool> stop{false};
    std::atomic<int> foreign{0};
    // Other callers store points and read as fast as they can.
    std::vector<std::thread> others;
    for (int t = 0; t < 3; ++t)
        others.emplace_back([&] {
            while (!stop) {
                db->storeGPSPosition(reliabilityPoint(0), id);
                ++foreign;
                auto h = std::make_shared<KVHeartrate>();
                h->setSessionId(id);
                h->setHeartrate(100);
                db->insertHeartrate(h);
            }
        });
    for (int round = 0; round < 20; ++round) {
        bool rollBack = round % 2 == 1;
        bool clean = true;
        db->runInTransaction([&] {
            std::int64_t before = pointCount(*db, id);
            for (int i = 1; i <= 5; ++i) {
                db->storeGPSPosition(reliabilityPoint(1000 + i), id);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                // Nothing but this block's own points may appear meanwhile.
                clean = clean && pointCount(*db, id) == before + i;
            }
            return !rollBack;
        });
        EXPECT_TRUE(clean) << "round " << round;
    }
    stop = true;
    for (auto& t : others) t.join();
    db->flushPendingWrites();
    RawDB raw(dbFile());
    // The ten committed blocks are whole, the ten rolled back left nothing, and every point
    // of the other callers is there.
    EXPECT_EQ(raw.count("gps_data", "session_timestamp > 1000"), 50);
    EXPECT_EQ(raw.count("gps_data", "session_timestamp = 0"), foreign.load());
    EXPECT_GT(foreign.load(), 0);
}

TEST_F(DBFixture, ABlockInsideABlockRollsBackOnlyItsOwnRowsAndTheRestKeepTheirOrder) {
    auto s = std::make_shared<KVSession>();
    db->saveNewSessionForUserID(s, 1);
    const int id = s->lokalSessionID();
    auto store = [&](int i) { db->storeGPSPosition(reliabilityPoint(i), id); };
    EXPECT_TRUE(db->runInTransaction([&] {
        store(1);
        store(2);
        EXPECT_FALSE(db->runInTransaction([&] {
            store(3);
            return false;
        }));
        EXPECT_TRUE(db->runInTransaction([&] {
            store(4);
            EXPECT_FALSE(db->runInTransaction([&] {
                store(5);
                return false;
            }));
            store(6);
            return true;
        }));
        store(7);
        return true;
    }));
    // A committed inner block goes with its outer block when that one rolls back.
    EXPECT_FALSE(db->runInTransaction([&] {
        EXPECT_TRUE(db->runInTransaction([&] {
            store(8);
            return true;
        }));
        return false;
    }));
    // The connection is left outside any transaction: what follows commits on its own.
    store(9);
    db->flushPendingWrites();
    RawDB raw(dbFile());
    EXPECT_EQ(raw.column("SELECT session_timestamp FROM gps_data WHERE session_id = " + std::to_string(id) +
                         " ORDER BY gps_data_id"),
              (std::vector<std::string>{"1", "2", "4", "6", "7", "9"}));
}

TEST_F(DBFixture, StoreAndDeleteFromTwoThreadsRunOneAfterTheOther) {
    auto s = std::make_shared<KVSession>();
    db->saveNewSessionForUserID(s, 1);
    const int id = s->lokalSessionID();
    std::thread writer([&] {
        std::vector<std::shared_ptr<KVLocation>> batch;
        for (int i = 0; i < 500; ++i) batch.push_back(reliabilityPoint(i));
        db->storeGPSPositions(batch, id);
    });
    std::thread deleter([&] { db->deleteSession(id); });
    writer.join();
    deleter.join();
    // Either the whole batch landed after the delete, or the delete took all of it.
    auto n = pointCount(*db, id);
    EXPECT_TRUE(n == 0 || n == 500) << n;
}

TEST_F(DBFixture, NestedOperationsRunInPlaceOnTheQueue) {
    // The ride read calls the workout read from the queue: it must not wait for itself.
    auto s = std::make_shared<KVSession>();
    db->saveNewSessionForUserID(s, 1);
    db->updateSessionWithWorkoutAndSportType(s->lokalSessionID(), 11, 1);
    std::shared_ptr<KVSession> back;
    std::thread t([&] { back = db->getSessionInfo(s->lokalSessionID()); });
    t.join();
    ASSERT_TRUE(back && back->workout());
    EXPECT_EQ(back->workout()->intervalList().size(), 5u);
    bool onQueue = false;
    db->runInTransaction([&] {
        onQueue = db->globalDbQueue()->isCurrent();
        return true;
    });
    EXPECT_TRUE(onQueue);
}

TEST(DBOpenTest, TheFileIsTheOwnersAloneAndDeletedRowsAreOverwritten) {
    TempDir dir;
    // A file a copy or an earlier build left readable by everyone, with a ride in it.
    {
        RawDB raw(dir.file("database.sqlite3"));
        raw.exec("CREATE TABLE t (x)");
    }
    std::filesystem::permissions(dir.file("database.sqlite3"), std::filesystem::perms(0644));
    const mode_t old = ::umask(022);  // as a process that never narrowed it
    auto db = openTestDB(dir.path() + "/new");
    auto kept = openTestDB(dir.path());
    ::umask(old);
    auto mode = [](const std::string& f) {
        return static_cast<unsigned>(std::filesystem::status(f).permissions()) & 0777;
    };
    EXPECT_EQ(mode(dir.path() + "/new/database.sqlite3"), 0600u);
    EXPECT_EQ(mode(dir.path() + "/new"), 0700u);
    EXPECT_EQ(mode(dir.file("database.sqlite3")), 0600u);
    auto s = std::make_shared<KVSession>();
    kept->saveNewSessionForUserID(s, 1);
    EXPECT_EQ(mode(dir.file("database.sqlite3-wal")), 0600u);

    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db->lokalDBCon(), "PRAGMA secure_delete", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 1);
    sqlite3_finalize(st);
}
