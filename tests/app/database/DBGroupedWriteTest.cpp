// Grouped writes: a running ride's points, samples and saves are handed over without waiting
// for the disk and share one commit per turn of the queue; nothing handed over is lost by a
// failing neighbour, a close, the destruction of the object or the end of the process.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "DBTestSupport.h"
#include "framework/records/KVHeartrate.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"

namespace {

std::shared_ptr<KVLocation> pointAt(int i) {
    auto p = std::make_shared<KVLocation>();
    p->setLatitude(48.0f + 0.0001f * static_cast<float>(i));
    p->setLongitude(14.0f);
    p->setSessionDurationInMilliseconds(i * 1000);
    return p;
}

std::shared_ptr<KVHeartrate> heartrate(int sessionId, int bpm) {
    auto h = std::make_shared<KVHeartrate>();
    h->setSessionId(sessionId);
    h->setHeartrate(bpm);
    return h;
}

// Counts the commits of the object's own connection.
struct CommitCounter {
    explicit CommitCounter(sqlite3* db) : db_(db) {
        sqlite3_commit_hook(db_, [](void* n) { return ++*static_cast<std::atomic<int>*>(n), 0; }, &commits);
    }
    ~CommitCounter() { sqlite3_commit_hook(db_, nullptr, nullptr); }
    std::atomic<int> commits{0};
    sqlite3* db_;
};

// Holds the database's queue busy until released.
struct BusyQueue {
    explicit BusyQueue(ThreadsafeDBModule& db) {
        std::shared_future<void> gate = open.get_future().share();
        db.globalDbQueue()->async([gate] { gate.wait(); });
    }
    ~BusyQueue() { release(); }
    void release() {
        if (!released.exchange(true)) open.set_value();
    }
    std::promise<void> open;
    std::atomic<bool> released{false};
};

class DBGroupedWriteTest : public DBFixture {
protected:
    int newActiveRide() {
        ride = std::make_shared<KVSession>();
        db->saveNewSessionForUserID(ride, 1);
        ride->setActive(true);
        return ride->lokalSessionID();
    }
    std::shared_ptr<KVSession> ride;
};

}  // namespace

TEST_F(DBGroupedWriteTest, WritesHandedOverWhileTheQueueIsBusyShareOneCommitAndAreAllReadableInOrder) {
    const int id = newActiveRide();
    CommitCounter counter(db->lokalDBCon());
    BusyQueue busy(*db);
    // Nothing here waits for the queue: every call returns while it is held.
    auto handedOver = std::async(std::launch::async, [&] {
        for (int i = 1; i <= 300; ++i) {
            db->storeGPSPosition(pointAt(i), id);
            EXPECT_TRUE(db->insertHeartrate(heartrate(id, 100 + i % 50)));
            if (i % 5 == 0) {
                ride->setDistanceInMeter(static_cast<float>(i));
                db->updateSession(ride);  // the running ride's save
            }
        }
    });
    ASSERT_EQ(handedOver.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    handedOver.get();
    EXPECT_EQ(counter.commits.load(), 0);
    busy.release();

    // A read waits behind the pending writes and sees all of them, in the order handed over.
    auto points = db->getFullSessionData(id);
    ASSERT_EQ(points.size(), 300u);
    for (int i = 0; i < 300; ++i) EXPECT_EQ(points[i]->sessionDurationInMilliseconds(), (i + 1) * 1000);
    EXPECT_EQ(db->loadHeartrateDataForSession(id).size(), 300u);
    EXPECT_EQ(db->getSessionInfo(id)->distanceInMeter(), 300.0f);
    EXPECT_EQ(counter.commits.load(), 1);
    EXPECT_TRUE(events->events().empty());
}

TEST_F(DBGroupedWriteTest, EachRideRowEndsWithItsLastSaveOfTheGroup) {
    // Saves of two rides interleaved in one group, with texts, so a save replaced by a later
    // one of its own ride must not take the other ride's save or a text along.
    const int first = newActiveRide();
    auto a = ride;
    const int second = newActiveRide();
    auto b = ride;
    {
        BusyQueue busy(*db);
        for (int i = 1; i <= 3; ++i) {
            for (auto& [r, name] : {std::pair{a, "a"}, std::pair{b, "b"}}) {
                r->setDistanceInMeter(static_cast<float>(i * (r == a ? 10 : 100)));
                r->setNote(name + std::to_string(i));
                db->updateSession(r);
            }
            db->storeGPSPosition(pointAt(i), first);
        }
    }
    db->flushPendingWrites();
    EXPECT_EQ(db->getSessionInfo(first)->distanceInMeter(), 30.0f);
    EXPECT_EQ(db->getSessionInfo(first)->note(), "a3");
    EXPECT_EQ(db->getSessionInfo(second)->distanceInMeter(), 300.0f);
    EXPECT_EQ(db->getSessionInfo(second)->note(), "b3");
    EXPECT_EQ(db->getFullSessionData(first).size(), 3u);
}

TEST_F(DBGroupedWriteTest, AFailingWriteInAGroupIsLeftOutAndTheOthersAreKept) {
    // A failing point is reported; a failing sample is not (its failure is only answered).
    const int id = newActiveRide();
    {
        RawDB raw(dbFile());
        ASSERT_TRUE(raw.exec("CREATE TRIGGER bad BEFORE INSERT ON heartrate WHEN NEW.heartrate = 13 "
                             "BEGIN SELECT RAISE(ABORT, 'no'); END"));
        ASSERT_TRUE(raw.exec("CREATE TRIGGER badPoint BEFORE INSERT ON gps_data WHEN NEW.session_timestamp = 5000 "
                             "BEGIN SELECT RAISE(ABORT, 'no'); END"));
    }
    events->clear();
    CommitCounter counter(db->lokalDBCon());
    {
        BusyQueue busy(*db);
        for (int i = 1; i <= 3; ++i) db->storeGPSPosition(pointAt(i), id);
        db->insertHeartrate(heartrate(id, 13));
        db->insertHeartrate(heartrate(id, 120));
        for (int i = 4; i <= 6; ++i) db->storeGPSPosition(pointAt(i), id);
    }
    db->flushPendingWrites();
    EXPECT_EQ(counter.commits.load(), 1);
    RawDB raw(dbFile());
    EXPECT_EQ(raw.column("SELECT session_timestamp / 1000 FROM gps_data WHERE session_id = " + std::to_string(id) +
                         " ORDER BY rowid"),
              (std::vector<std::string>{"1", "2", "3", "4", "6"}));
    EXPECT_EQ(raw.value("SELECT group_concat(heartrate) FROM heartrate"), "120");
    auto ev = events->events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].name, "Error.Database.General");
    EXPECT_EQ(ev[0].parameters,
              (DBUsageEventSink::Parameters{{"method", "storeGPSPositions::"}, {"resultCode", "19"}}));
}

TEST_F(DBGroupedWriteTest, AFailingRowAmongManyOfItsKindIsTheOnlyOneLeftOut) {
    // Rows of one kind are inserted many to a statement; wherever the failing row falls in
    // such a chunk, the rows around it are kept in their order and only it is left out (a
    // sample's failure is not reported).
    {
        RawDB raw(dbFile());
        ASSERT_TRUE(raw.exec("CREATE TRIGGER bad BEFORE INSERT ON heartrate WHEN NEW.heartrate = 13 "
                             "BEGIN SELECT RAISE(ABORT, 'no'); END"));
    }
    const int id = newActiveRide();
    for (int failing : {0, 17, 31, 39}) {
        SCOPED_TRACE(failing);
        events->clear();
        {
            BusyQueue busy(*db);
            for (int i = 0; i < 40; ++i) {
                db->insertHeartrate(heartrate(id, i == failing ? 13 : 100 + i));
                db->storeGPSPosition(pointAt(i), id);
            }
        }
        db->flushPendingWrites();
        std::string expected;
        for (int i = 0; i < 40; ++i)
            if (i != failing) expected += (expected.empty() ? "" : ",") + std::to_string(100 + i);
        RawDB raw(dbFile());
        EXPECT_EQ(raw.value("SELECT group_concat(heartrate) FROM (SELECT heartrate FROM heartrate ORDER BY rowid)"),
                  expected);
        EXPECT_EQ(raw.count("gps_data", "session_id = " + std::to_string(id)), 40);
        EXPECT_TRUE(events->events().empty());
        ASSERT_TRUE(raw.exec("DELETE FROM heartrate; DELETE FROM gps_data"));
    }
}

TEST_F(DBGroupedWriteTest, ARowThatRollsBackTheWholeGroupIsLeftOutAndTheGroupIsCommittedAgainInOrder) {
    // The failing row takes the group's transaction with it, first as part of a many-row
    // statement, then on its own: the group begins again each time without it.
    {
        RawDB raw(dbFile());
        ASSERT_TRUE(raw.exec("CREATE TRIGGER bad BEFORE INSERT ON heartrate WHEN NEW.heartrate = 13 "
                             "BEGIN SELECT RAISE(ROLLBACK, 'no'); END"));
    }
    const int id = newActiveRide();
    events->clear();
    {
        BusyQueue busy(*db);
        for (int i = 0; i < 40; ++i) {
            db->storeGPSPosition(pointAt(i), id);
            db->insertHeartrate(heartrate(id, i == 21 ? 13 : 100 + i));
        }
    }
    db->flushPendingWrites();
    std::vector<std::string> beats, times;
    for (int i = 0; i < 40; ++i) {
        if (i != 21) beats.push_back(std::to_string(100 + i));
        times.push_back(std::to_string(i * 1000));
    }
    RawDB raw(dbFile());
    EXPECT_EQ(raw.column("SELECT heartrate FROM heartrate ORDER BY rowid"), beats);
    EXPECT_EQ(raw.column("SELECT session_timestamp FROM gps_data WHERE session_id = " + std::to_string(id) +
                         " ORDER BY rowid"),
              times);
    EXPECT_TRUE(events->events().empty());  // a sample's failure is answered, not reported
    // Later groups begin and commit as usual.
    db->insertHeartrate(heartrate(id, 99));
    db->flushPendingWrites();
    EXPECT_EQ(raw.value("SELECT heartrate FROM heartrate ORDER BY rowid DESC LIMIT 1"), "99");
}

TEST_F(DBGroupedWriteTest, ClosingTheRideAndDestroyingTheObjectCommitWhatIsPending) {
    const int id = newActiveRide();
    {
        // The close of the ride returns only once its row and every point before it are on disk.
        BusyQueue busy(*db);
        for (int i = 1; i <= 20; ++i) db->storeGPSPosition(pointAt(i), id);
        std::thread opener([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            busy.release();
        });
        ride->setActive(false);
        db->updateSession(ride);
        RawDB raw(dbFile());
        EXPECT_EQ(raw.count("gps_data", "session_id = " + std::to_string(id)), 20);
        EXPECT_EQ(raw.value("SELECT is_active FROM session_data WHERE session_id = " + std::to_string(id)), "1");
        opener.join();
    }
    {
        BusyQueue busy(*db);
        for (int i = 21; i <= 40; ++i) db->storeGPSPosition(pointAt(i), id);
        std::thread opener([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            busy.release();
        });
        db.reset();
        opener.join();
    }
    RawDB raw(dbFile());
    EXPECT_EQ(raw.count("gps_data", "session_id = " + std::to_string(id)), 40);
}

TEST(DBGroupedWriteExitTest, TheEndOfTheProcessCommitsWhatIsPendingEvenWhenTheObjectLivesOn) {
    TempDir dir;
    EXPECT_EXIT(
        {
            // Never destroyed, as a shared object held to the end may be.
            auto* db = new ThreadsafeDBModule(dir.path(), nullptr, std::make_shared<DBMemoryPasswordStore>());
            auto ride = std::make_shared<KVSession>();
            db->saveNewSessionForUserID(ride, 1);
            db->globalDbQueue()->async([] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
            for (int i = 1; i <= 50; ++i) db->storeGPSPosition(pointAt(i), ride->lokalSessionID());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    RawDB raw(dir.file("database.sqlite3"));
    EXPECT_EQ(raw.count("gps_data"), 50);
}

TEST(DBBoundValuesTest, AValueIsBoundAgainWhenItsKindOrBitsDifferFromWhatTheParameterHolds) {
    sqlite3* mem = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &mem), SQLITE_OK);
    {
        DBStatement st(mem, "SELECT typeof(?1) || ' ' || quote(?1)");
        ASSERT_TRUE(st.prepared());
        DBWriteGroup::BoundValues bound(sqlite3_bind_parameter_count(st.handle()));
        // Integer 0, real 0.0 and NULL share their bits; texts are never taken as held.
        struct Case {
            const char* name;
            void (*bind)(DBWrite&);
            const char* holds;
        };
        const Case cases[] = {
            {"integer", [](DBWrite& w) { w.bindInt64(1, 0); }, "integer 0"},
            {"real of the same bits", [](DBWrite& w) { w.bindDouble(1, 0.0); }, "real 0.0"},
            {"null of the same bits", [](DBWrite& w) { w.bindNull(1); }, "null NULL"},
            {"integer again", [](DBWrite& w) { w.bindInt64(1, 0); }, "integer 0"},
            {"the same integer", [](DBWrite& w) { w.bindInt64(1, 0); }, "integer 0"},
            {"another integer", [](DBWrite& w) { w.bindInt64(1, 1); }, "integer 1"},
            {"a text", [](DBWrite& w) { w.bindText(1, std::optional<std::string>("a")); }, "text 'a'"},
            {"another text", [](DBWrite& w) { w.bindText(1, std::optional<std::string>("b")); }, "text 'b'"},
            {"a real", [](DBWrite& w) { w.bindDouble(1, 2.5); }, "real 2.5"},
        };
        auto stepWith = [&](const Case& c) {
            DBWrite w("unused", "test");
            c.bind(w);
            DBWriteGroup group(std::move(w));
            group[0].bindTo(st, 1, &bound);
            std::string held = st.step() == SQLITE_ROW ? st.columnText(0).value_or("?") : "<no row>";
            st.rewind();
            return held;
        };
        for (const auto& c : cases) EXPECT_EQ(stepWith(c), c.holds) << c.name;
        // Cleared bindings are forgotten too: the same real is bound again.
        st.reset();
        bound.forget();
        EXPECT_EQ(stepWith(cases[8]), "real 2.5");
    }
    sqlite3_close(mem);
}

TEST_F(DBGroupedWriteTest, ValuesRepeatedFromGroupToGroupAreStoredAsHandedOver) {
    // The statements are kept from group to group with what their parameters hold; the ride's
    // id and the signal repeat, change between rides and groups, and the groups' sizes fill
    // the many-row statements in different ways.
    const int a = newActiveRide();
    const int b = newActiveRide();
    struct Group {
        int ride;
        int rows;
        float signal;
    };
    const Group groups[] = {{a, 37, 1}, {a, 37, 1}, {b, 37, 1}, {a, 5, 0.5f}, {b, 1, 0.5f}, {a, 1, 0.5f}, {a, 33, 0}};
    std::vector<std::string> expected;
    int n = 0;
    for (const auto& g : groups) {
        {
            BusyQueue busy(*db);
            for (int i = 0; i < g.rows; ++i, ++n) {
                auto h = heartrate(g.ride, 100 + n % 7);
                h->setSignalStrength(g.signal);
                db->insertHeartrate(h);
                expected.push_back(std::to_string(g.ride) + ":" + std::to_string(100 + n % 7) + ":" +
                                   std::to_string(static_cast<int>(g.signal * 2)));
            }
        }
        db->flushPendingWrites();
    }
    RawDB raw(dbFile());
    EXPECT_EQ(raw.column("SELECT session_id || ':' || heartrate || ':' || CAST(signal_strength * 2 AS INTEGER) "
                         "FROM heartrate ORDER BY rowid"),
              expected);
    EXPECT_TRUE(events->events().empty());
}
