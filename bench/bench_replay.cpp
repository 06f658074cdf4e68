// The whole recording pipeline on a synthetic 10-hour ride at 1 Hz (36 000 positions): gates,
// speed filters, distance, elevation, thinning, the 1 s tick and the 5 s save, with the memory
// storage and with the ride database. Reports the whole replay, the main-thread time of each
// position (p50, p99) and the peak resident memory. Both storages run three replays per
// repetition; the cost of storing is the difference of their medians over many repetitions
// (--benchmark_repetitions=30), as this machine's cores are shared and single runs scatter.
//
//   bench_replay [benchmark flags]             run the benchmarks
//   bench_replay --write-gpx FILE              write the synthetic ride as GPX 1.1 (for timing
//                                              `fennowlark --headless --replay FILE` as a process)
//   bench_replay --write-gpx-sensors FILE      the same with heart rate and cadence at 1 Hz
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <numbers>
#include <string>
#include <unistd.h>
#include <thread>
#include <vector>

#include "app/database/ThreadsafeDBModule.h"
#include "framework/core/KVDefaultFrameworkSettings.h"
#include "framework/core/KVFramework.h"
#include "framework/elevation/KVElevationModule.h"
#include "framework/gps/GPSModule.h"
#include "framework/records/KVSession.h"
#include "framework/session/KVHeadlessReplay.h"
#include "framework/session/SessionModule.h"
#include "framework/storage/KVHeadlessFrameworkDelegate.h"
#include "framework/storage/KVMemoryStorage.h"
#include "platform/MainLoop.h"
#include "platform/location/ReplayLocationSource.h"
#include "support/TempFolder.h"

namespace {

constexpr int kSeconds = 36'000;
constexpr double kStart = 1'700'000'000.0;

// A 10-hour ride: speed swinging between about 4 and 12 m/s, a winding course, rolling hills,
// a 2-minute stop every 45 minutes, some receiver noise. Deterministic.
platform::Track syntheticRide(int seconds = kSeconds) {
    platform::Track t;
    t.name = "synthetic-10h";
    double lat = 47.0, lon = 8.0, heading = 0.3;
    std::uint32_t noise = 12345;
    auto rnd = [&] {
        noise = noise * 1664525u + 1013904223u;
        return (noise >> 8) / static_cast<double>(1u << 24) - 0.5;
    };
    for (int s = 0; s < seconds; ++s) {
        const bool stopped = s % 2700 >= 2580;
        const double v = stopped ? 0.0 : 8.0 + 4.0 * std::sin(s / 300.0) + 0.3 * rnd();
        heading += 0.02 * std::sin(s / 97.0) + 0.01 * rnd();
        const double k = 180.0 / (std::numbers::pi * 6371000.0);
        lat += v * std::cos(heading) * k + 1e-6 * rnd() * (stopped ? 0.3 : 1.0);
        lon += v * std::sin(heading) * k / std::cos(lat * std::numbers::pi / 180.0);
        platform::TrackPoint p;
        p.latitude = lat;
        p.longitude = lon;
        p.time = kStart + s;
        p.elevation = 500.0 + 80.0 * std::sin(s / 1200.0) + 15.0 * std::sin(s / 170.0) + 0.5 * rnd();
        t.points.push_back(p);
    }
    return t;
}

const platform::Track& ride() {
    static const platform::Track t = syntheticRide();
    return t;
}

// The same ride with a heart rate and a cadence at every point (1 Hz): 100-160 bpm, 75-95 rpm
// while moving, 0 rpm at the stops.
const platform::Track& rideWithSensors() {
    static const platform::Track t = [] {
        platform::Track s = ride();
        s.name = "synthetic-10h-hr-cadence";
        for (std::size_t i = 0; i < s.points.size(); ++i) {
            const double x = static_cast<double>(i);
            const bool stopped = static_cast<int>(i) % 2700 >= 2580;
            s.points[i].heartRate = static_cast<int>(130.0 + 30.0 * std::sin(x / 900.0) + 3.0 * std::sin(x / 7.0));
            s.points[i].cadence = stopped ? 0 : static_cast<int>(85.0 + 10.0 * std::sin(x / 240.0));
        }
        return s;
    }();
    return t;
}

bool writeGpx(const platform::Track& t, const char* path) {
    FILE* f = std::fopen(path, "w");
    if (!f) return false;
    std::fprintf(f, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"bench_replay\" "
                    "xmlns=\"http://www.topografix.com/GPX/1/1\" "
                    "xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\">\n"
                    "<trk><name>%s</name><trkseg>\n", t.name.c_str());
    for (const auto& p : t.points) {
        const std::time_t secs = static_cast<std::time_t>(p.time);
        std::tm tm{};
        gmtime_r(&secs, &tm);
        char when[32];
        std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &tm);
        std::fprintf(f, "<trkpt lat=\"%.8f\" lon=\"%.8f\"><ele>%.2f</ele><time>%s</time>", p.latitude, p.longitude,
                     *p.elevation, when);
        if (p.heartRate || p.cadence) {
            std::fprintf(f, "<extensions><gpxtpx:TrackPointExtension>");
            if (p.heartRate) std::fprintf(f, "<gpxtpx:hr>%d</gpxtpx:hr>", *p.heartRate);
            if (p.cadence) std::fprintf(f, "<gpxtpx:cad>%d</gpxtpx:cad>", *p.cadence);
            std::fprintf(f, "</gpxtpx:TrackPointExtension></extensions>");
        }
        std::fprintf(f, "</trkpt>\n");
    }
    std::fprintf(f, "</trkseg></trk>\n</gpx>\n");
    return std::fclose(f) == 0;
}

double peakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

struct TempDir {
    testsupport::TempFolder folder{"bench-replay"};
    std::filesystem::path path = folder.path();
};

// Drives the pipeline position by position so each one's main-thread time can be taken: the
// virtual clock moves to the fix's time (running the ticks and saves due), then the fix goes
// into the GPS module's location manager and is timed until the call returns.
void replayTimed(benchmark::State& state, bool database) {
    std::vector<double> perPosition;
    perPosition.reserve(ride().points.size());
    double distance = 0;
    std::size_t stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TempDir> dir;
        std::shared_ptr<KVStorageDelegate> storage;
        if (database) {
            dir = std::make_unique<TempDir>();
            storage = std::make_shared<ThreadsafeDBModule>(dir->path.string());
        } else {
            storage = std::make_shared<KVMemoryStorage>();
        }
        auto& loop = platform::MainLoop::main();
        KVFramework::resetForTesting();
        loop.reset(static_cast<std::int64_t>(kStart * 1000));
        loop.adoptCurrentThreadAsMain();
        platform::LocationManager::setFactory({});
        auto settings = std::make_shared<KVDefaultFrameworkSettings>();
        settings->setLastSportType(3);
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            std::make_shared<KVHeadlessFrameworkDelegate>(), settings, storage, KVHeadlessReplay::applicationModuleList());
        if (auto e = KVElevationModule::sharedKVElevationModule()) e->tileManager()->setReachability([] { return false; });
        perPosition.clear();
        state.ResumeTiming();

        auto sessions = SessionModule::sharedSessionModule();
        sessions->startSession();
        auto gps = GPSModule::sharedGPSModule();
        const auto& points = ride().points;
        for (std::size_t i = 0; i < points.size(); ++i) {
            loop.advance(points[i].time - loop.now());
            auto fix = std::make_shared<platform::Location>(platform::ReplayLocationSource::locationFor(ride(), i, points[i].time));
            const auto t0 = std::chrono::steady_clock::now();
            gps->locationManager()->deliverLocation(fix);
            perPosition.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        }
        auto r = sessions->curSession();
        sessions->stopSession();

        state.PauseTiming();
        distance = r->distanceInMeter();
        stored = storage->getFullSessionData(r->lokalSessionID()).size();
        KVFramework::resetForTesting();
        storage.reset();
        state.ResumeTiming();
    }
    std::sort(perPosition.begin(), perPosition.end());
    auto pct = [&](double q) { return perPosition[static_cast<std::size_t>(q * (perPosition.size() - 1))]; };
    state.counters["p50_us"] = pct(0.50);
    state.counters["p99_us"] = pct(0.99);
    state.counters["max_us"] = perPosition.back();
    state.counters["positions"] = static_cast<double>(perPosition.size());
    state.counters["stored"] = static_cast<double>(stored);
    state.counters["distance_km"] = distance / 1000.0;
    state.counters["peak_rss_MB"] = peakRssMb();
}

void BM_Replay10hMemoryStorage(benchmark::State& state) { replayTimed(state, false); }
void BM_Replay10hDatabase(benchmark::State& state) { replayTimed(state, true); }

// The replay as the program runs it: the track played by the replay source on the virtual clock.
void headlessDatabase(benchmark::State& state, const platform::Track& track) {
    for (auto _ : state) {
        state.PauseTiming();
        auto dir = std::make_unique<TempDir>();
        KVFramework::resetForTesting();
        platform::MainLoop::main().reset();
        KVHeadlessReplay::Options options;
        options.storage = std::make_shared<ThreadsafeDBModule>(dir->path.string());
        state.ResumeTiming();
        auto r = KVHeadlessReplay::run(track, options);
        benchmark::DoNotOptimize(r.ride->distanceInMeter());
        state.PauseTiming();
        KVFramework::resetForTesting();
        r = {};
        options = {};
        state.ResumeTiming();
    }
    state.counters["peak_rss_MB"] = peakRssMb();
}
void BM_HeadlessReplay10hDatabase(benchmark::State& state) { headlessDatabase(state, ride()); }
void BM_HeadlessReplay10hDatabaseSensors(benchmark::State& state) { headlessDatabase(state, rideWithSensors()); }

// The replay as the program runs it, with memory storage, of the ride without and with heart
// rate and cadence: the difference is the sensor path (replay library, listener, heart-rate
// and cadence modules, their samples). Three replays per repetition.
void headlessMemory(benchmark::State& state, const platform::Track& track) {
    int avgHeartRate = -1, avgCadence = -1;
    std::size_t samples = 0;
    for (auto _ : state) {
        state.PauseTiming();
        KVFramework::resetForTesting();
        platform::MainLoop::main().reset();
        state.ResumeTiming();
        auto r = KVHeadlessReplay::run(track, {});
        state.PauseTiming();
        avgHeartRate = r.ride->avgHeartRate();
        avgCadence = r.ride->avgCadence();
        // The stop lets go of the ride's samples once stored: counted where they are kept.
        const int id = r.ride->lokalSessionID();
        samples = r.storage->loadHeartrateDataForSession(id).size() + r.storage->loadCadenceDataForSession(id).size();
        KVFramework::resetForTesting();
        r = {};
        state.ResumeTiming();
    }
    state.counters["avg_hr"] = avgHeartRate;
    state.counters["avg_cad"] = avgCadence;
    state.counters["hr_cad_samples"] = static_cast<double>(samples);
}
void BM_HeadlessReplay10hNoSensors(benchmark::State& state) { headlessMemory(state, ride()); }
void BM_HeadlessReplay10hSensors(benchmark::State& state) { headlessMemory(state, rideWithSensors()); }

BENCHMARK(BM_Replay10hMemoryStorage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HeadlessReplay10hNoSensors)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HeadlessReplay10hSensors)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Replay10hDatabase)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HeadlessReplay10hDatabase)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_HeadlessReplay10hDatabaseSensors)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && (std::strcmp(argv[1], "--write-gpx") == 0 || std::strcmp(argv[1], "--write-gpx-sensors") == 0)) {
        if (!writeGpx(std::strcmp(argv[1], "--write-gpx") == 0 ? ride() : rideWithSensors(), argv[2])) {
            std::fprintf(stderr, "bench_replay: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    // The application always has other threads (the database's, the settings writer, downloads);
    // in a process that never started one, the C library skips the atomic operations of every
    // lock and reference count, and the memory-storage figure would be a pipeline that never runs.
    std::thread([] {}).join();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
