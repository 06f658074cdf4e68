// The ride database on a real file: a 10-hour ride stored as the recording engine stores it
// (a point every 2 s, heart-rate, cadence and speed samples every second, a save every 5 s),
// as fast as the calls can be made (a replay), in WAL and rollback-journal mode; and the
// history list of 1 000 stored rides; the read of a stored 10-hour ride; the opening of a stored
// database at a start. The ride's close commits everything, within the timing.
//
// fsync counts: run under `strace -f -c -e trace=fsync,fdatasync` (see bench/RESULTS.md).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "app/database/DBPasswordStore.h"
#include "app/database/ThreadsafeDBModule.h"
#include "framework/records/KVCadence.h"
#include "framework/records/KVHeartrate.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVSpeed.h"
#include "support/TempFolder.h"

namespace {

struct Folder {
    testsupport::TempFolder folder{"fwbench"};
    std::string path = folder.path().string();
};

std::shared_ptr<ThreadsafeDBModule> open(const std::string& dir) {
    return std::make_shared<ThreadsafeDBModule>(dir, nullptr, std::make_shared<DBMemoryPasswordStore>());
}

std::uintmax_t filesBytes(const std::string& dir) {
    std::uintmax_t total = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file()) total += e.file_size();
    return total;
}

// Stores `seconds` of a ride the way the recording engine does.
void storeRide(DBModule& db, int seconds) {
    auto ride = std::make_shared<KVSession>();
    ride->setSportType(3);
    db.saveNewSessionForUserID(ride, 1);
    const int id = ride->lokalSessionID();
    const std::int64_t start = 1'600'000'000'000;
    ride->setStartUnixTimeStampInMilliseconds(start);
    ride->setActive(true);
    for (int t = 1; t <= seconds; ++t) {
        const float dist = 7.0f * t;
        if (t % 2 == 0) {
            auto p = std::make_shared<KVLocation>();
            p->setLatitude(48.0f + 0.00006f * t);
            p->setLongitude(14.0f + 0.00003f * t);
            p->setAltitude(300.0f + (t % 600) * 0.1f);
            p->setDistanceInMeter(dist);
            p->setSessionDurationInMilliseconds(t * 1000);
            p->setUnixTimeStampInMilliseconds(start + t * 1000LL);
            p->setGpsUnixTimeStampInMilliseconds(start + t * 1000LL);
            db.storeGPSPosition(p, id);
        }
        auto hr = std::make_shared<KVHeartrate>();
        hr->setSessionId(id);
        hr->setHeartrate(120 + t % 40);
        hr->setTimestamp(platform::Date{(start + t * 1000LL) / 1000.0});
        hr->setDuration(t * 1000);
        hr->setDistance(dist);
        db.insertHeartrate(hr);
        auto cad = std::make_shared<KVCadence>();
        cad->setSessionId(id);
        cad->setCadence(85);
        cad->setTimestamp(hr->timestamp());
        db.insertCadence(cad);
        auto sp = std::make_shared<KVSpeed>();
        sp->setSessionId(id);
        sp->setSpeed(7.0f);
        sp->setSourceType(2);
        sp->setTimestamp(hr->timestamp());
        db.insertSpeed(sp);
        if (t % 5 == 0) {
            ride->setDurationInMilliseconds(t * 1000);
            ride->setDistanceInMeter(dist);
            ride->setLastSessionSavedUnixTimeStampInMilliseconds(start + t * 1000LL);
            db.updateSession(ride);
        }
    }
    ride->setActive(false);
    ride->setEndUnixTimeStampInMilliseconds(start + seconds * 1000LL);
    db.updateSession(ride);
}

void BM_StoreTenHourRide(benchmark::State& state, const char* journalMode) {
    const int seconds = static_cast<int>(state.range(0));
    DBModule::setJournalMode(journalMode);
    for (auto _ : state) {
        state.PauseTiming();
        Folder dir;
        auto db = open(dir.path);
        std::atomic<int> commits{0};
        sqlite3_commit_hook(db->lokalDBCon(), [](void* n) { return ++*static_cast<std::atomic<int>*>(n), 0; },
                            &commits);
        state.ResumeTiming();
        storeRide(*db, seconds);
        state.PauseTiming();
        state.counters["commits"] = commits.load();
        state.counters["file_MB"] = static_cast<double>(filesBytes(dir.path)) / 1e6;
        db.reset();
        state.counters["closed_file_MB"] = static_cast<double>(filesBytes(dir.path)) / 1e6;
        state.ResumeTiming();
    }
    state.counters["points"] = seconds / 2;
    state.counters["samples"] = 3.0 * seconds;
    state.counters["writes_per_s"] =
        benchmark::Counter((seconds / 2 + 3.0 * seconds + seconds / 5 + 2) * state.iterations(), benchmark::Counter::kIsRate);
    DBModule::setJournalMode("WAL");
}

// Argument: the ride's length in seconds (36000 = 10 hours; 3600 for the journal-mode comparison).
BENCHMARK_CAPTURE(BM_StoreTenHourRide, wal, "WAL")->Arg(36000)->Arg(3600)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_StoreTenHourRide, delete_journal, "DELETE")->Arg(3600)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The history list: every ride id, newest first, and each ride's summary row.
void BM_ListThousandRides(benchmark::State& state) {
    Folder dir;
    auto db = open(dir.path);
    db->runInTransaction([&] {
        for (int i = 0; i < 1000; ++i) {
            auto r = std::make_shared<KVSession>();
            db->saveNewSessionForUserID(r, 1);
            r->setStartUnixTimeStampInMilliseconds(1'600'000'000'000 + i * 86'400'000LL);
            r->setDistanceInMeter(20000.0f + i);
            r->setDurationInMilliseconds(3'600'000);
            r->setActive(false);
            db->updateSession(r);
        }
        return true;
    });
    std::size_t rides = 0;
    const bool oneCall = state.range(0) == 1;
    for (auto _ : state) {
        std::vector<KVSessionRef> list;
        if (oneCall) {
            list = db->getSessionInfosFromUser(1);
        } else {
            auto ids = db->getSessionIDsFromUser(1);
            list.reserve(ids.size());
            for (auto id : ids) list.push_back(db->getSessionInfo(id));
        }
        rides = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["rides"] = static_cast<double>(rides);
}
// Argument 0: the ids, then one getSessionInfo call per ride; 1: getSessionInfosFromUser, one
// statement for the list.
BENCHMARK(BM_ListThousandRides)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the ride detail and the end of a replay read of a stored 10-hour ride: its 18 000
// positions and 36 000 each of heart-rate, cadence and speed samples, through the queue.
void BM_ReadTenHourRide(benchmark::State& state) {
    Folder dir;
    auto db = open(dir.path);
    storeRide(*db, 36000);
    const int id = db->getIdForLatestSession();
    std::size_t rows = 0;
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    for (auto _ : state) {
        auto points = db->getFullSessionData(id);
        auto heartrate = db->loadHeartrateDataForSession(id);
        auto cadence = db->loadCadenceDataForSession(id);
        auto speed = db->loadSpeedDataForSession(id);
        rows = points.size() + heartrate.size() + cadence.size() + speed.size();
        benchmark::DoNotOptimize(points);
    }
    getrusage(RUSAGE_SELF, &after);
    state.counters["rows"] = static_cast<double>(rows);
    // Fresh memory costs a page fault per page touched; a read that gives its memory back to
    // the system pays them again next time.
    state.counters["page_faults"] = static_cast<double>(after.ru_minflt - before.ru_minflt) /
                                    static_cast<double>(state.iterations());
}
BENCHMARK(BM_ReadTenHourRide)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// What every start pays to open the ride database of a rider with a stored 1-hour ride: the
// connection, the check of every table and column, the check that rides can be written, the
// queue; and its close.
void BM_OpenStoredDatabase(benchmark::State& state) {
    Folder dir;
    storeRide(*open(dir.path), 3600);
    for (auto _ : state) benchmark::DoNotOptimize(open(dir.path));
}
BENCHMARK(BM_OpenStoredDatabase)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
