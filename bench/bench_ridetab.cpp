// The main thread during a running ride with the ride tab on screen: one second of a 10-hour
// replay (the position of that second through the GPS module, the duration tick, every module's
// notifications, the grid's cells, the live map following the rider on the real engine the
// rider chose: the platform map (source 0) or the tile map (source 4), without tiles, their
// traces drawn by their drawing threads through Qt offscreen) and a repaint of the whole window
// into a recording context. Reported as the median, 99th percentile and maximum of the main
// thread's CPU time over the 36 000 seconds, and the 99th percentiles of the first and of the tenth hour: a ride's tenth hour
// must cost the main thread about what its first did.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include <time.h>
#include <unistd.h>

#include "app/framework/FrameworkManager.h"
#include "app/map/KVUMapView.h"
#include "app/map/mapkit/KVUMapKitMapViewStrategy.h"
#include "app/map/tilemap/KVUTileMapViewStrategy.h"
#include "app/ride/MainViewController.h"
#include "app/ride/SwitchViewController.h"
#include "app/settings/FennowlarkSettings.h"
#include "framework/analysis/KVFGradeModule.h"
#include "framework/core/KVFramework.h"
#include "framework/distance/KVDistanceModule.h"
#include "framework/elevation/KVElevationModule.h"
#include "framework/gps/GPSModule.h"
#include "framework/sensors/KVCadenceModule.h"
#include "framework/sensors/KVHeartrateModule.h"
#include "framework/session/SessionModule.h"
#include "framework/speed/KVSpeedModule.h"
#include "framework/storage/KVHeadlessFrameworkDelegate.h"
#include "framework/storage/KVMemoryStorage.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/location/ReplayLocationSource.h"
#include "ui/RecordingContext.h"
#include "ui/Screen.h"
#include "ui/TextMeasurer.h"
#include "ui/Window.h"
#include "ui/qt/QtApplication.h"
#include "support/TempFolder.h"

namespace {

constexpr int kSeconds = 10 * 3600;

// Ten hours at 1 Hz, about 25 km/h, winding and climbing gently.
platform::Track tenHours() {
    platform::Track track;
    double lat = 48.2, lon = 16.37;
    for (int i = 0; i <= kSeconds; ++i) {
        platform::TrackPoint p;
        p.time = 1'600'000'000.0 + i;
        lat += std::cos(i / 900.0) * 0.00005;
        lon += std::sin(i / 900.0) * 0.00007;
        p.latitude = lat;
        p.longitude = lon;
        p.elevation = 300 + 80 * std::sin(i / 1200.0);
        track.points.push_back(p);
    }
    return track;
}

// The live map on the engine of a map source, without tiles (nothing leaves the machine).
void showLiveMap(KVUMapView& map, int sourceType) {
    map.changeMapSourceType(sourceType);
    const auto& engine = map.currentMapViewStrategy();
    if (auto platformMap = std::dynamic_pointer_cast<KVUMapKitMapViewStrategy>(engine)) {
        for (auto type : {ui::MapType::Standard, ui::MapType::Satellite, ui::MapType::Hybrid})
            platformMap->mapKitMapView()->setTileSource(type, {});
    } else if (auto tileMap = std::dynamic_pointer_cast<KVUTileMapViewStrategy>(engine)) {
        tileMap->tileMapView()->tileLayer().setSource({});
    }
}

// The main thread's CPU time: on a machine shared with other work, wall time would mostly
// measure the waits for a core.
double threadCpuMicros() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

// Views in the window's tree: what a repaint walks.
std::size_t viewCount(const ui::View& v) {
    std::size_t n = 1;
    for (const auto& s : v.subviews()) n += viewCount(*s);
    return n;
}

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(q * double(v.size())))];
}

void BM_RideTabOneSecond(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("FENNOWLARK_CONFIG", FENNOWLARK_OFFLINE_CONFIG, 1);
    ui::qt::ensureApplication();
    const testsupport::TempFolder folder("bench-ridetab");
    const auto dataDir = folder / "data";  // made by the program
    platform::Paths::setDataDir(dataDir.string());
    auto& loop = platform::MainLoop::main();
    loop.reset(1'600'000'000'000 - 5000);
    loop.adoptCurrentThreadAsMain();
    ui::TextMeasurer::install(nullptr);
    KVFramework::resetForTesting();

    auto source = platform::ReplayLocationSource::make(tenHours(), 1.0);
    source->setReleasesPlayedPoints(true);
    source->installAsFactory();
    auto settings = std::make_shared<FennowlarkSettings>();
    settings->setLastSportType(3);
    settings->setLiveTrackingMode(0);
    settings->setCountdownOnStartEnabled(false);
    FrameworkManager::setSettingsSource({[settings] { return std::static_pointer_cast<KVFrameworkSettings>(settings); },
                                         [](KVFrameworkSettings&) {}});
    KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
        std::make_shared<KVHeadlessFrameworkDelegate>(), settings, std::make_shared<KVMemoryStorage>(),
        {GPSModule::moduleClass(), KVDistanceModule::moduleClass(), KVSpeedModule::moduleClass(),
         KVElevationModule::moduleClass(), SessionModule::moduleClass(), KVHeartrateModule::moduleClass(),
         KVCadenceModule::moduleClass(), KVFGradeModule::moduleClass()});
    if (auto elevation = KVElevationModule::sharedKVElevationModule())
        elevation->tileManager()->setReachability([] { return false; });

    auto window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
    window->makeKeyAndVisible();
    auto root = std::make_shared<SwitchViewController>();
    window->setRootViewController(root);
    loop.runUntilIdle();
    auto tab = root->mainViewController();
    showLiveMap(*tab->mapView(), static_cast<int>(state.range(0)));
    const auto& engine = tab->mapView()->currentMapViewStrategy();
    state.SetLabel(std::dynamic_pointer_cast<KVUMapKitMapViewStrategy>(engine) ? "platform map"
                   : std::dynamic_pointer_cast<KVUTileMapViewStrategy>(engine) ? "tile map"
                                                                               : "no engine");

    loop.advance(5.0);
    source->start();
    tab->setIsGPSAvailable(true);
    tab->startButton().simulateTap();
    loop.runUntilIdle();

    constexpr int kHour = 3600;
    std::vector<double> us;
    us.reserve(kSeconds);
    std::size_t ops = 0, opsFirstHour = 0, viewsFirstHour = 0;
    // One recording kept for the run: a new one each second would time the system's handing
    // out and taking back of its buffer (above the allocator's threshold for mapping memory).
    ui::RecordingContext ctx;
    for (auto _ : state) {
        for (int s = 0; s < kSeconds; ++s) {
            const double t0 = threadCpuMicros();
            loop.advance(1.0);
            ctx.ops.clear();
            window->render(ctx);
            const double t1 = threadCpuMicros();
            ops = ctx.ops.size();
            us.push_back(t1 - t0);
            if (s == kHour - 1) opsFirstHour = ops, viewsFirstHour = viewCount(*window);
        }
    }
    const double firstHour = percentile({us.begin(), us.begin() + kHour}, 0.99);
    state.counters["draw_ops_h1"] = double(opsFirstHour);
    state.counters["views_h1"] = double(viewsFirstHour);
    state.counters["views"] = double(viewCount(*window));
    const double tenthHour = percentile({us.end() - kHour, us.end()}, 0.99);
    state.counters["p50_us"] = percentile(us, 0.50);
    state.counters["p99_us"] = percentile(us, 0.99);
    state.counters["max_us"] = percentile(us, 1.0);
    state.counters["p99_h1_us"] = firstHour;
    state.counters["p99_h10_us"] = tenthHour;
    state.counters["h10_per_h1"] = firstHour > 0 ? tenthHour / firstHour : 0;
    // Medians of the two hours: what grows with the ride, whatever the machine's other work
    // did to a few seconds.
    state.counters["p50_h1_us"] = percentile({us.begin(), us.begin() + kHour}, 0.50);
    state.counters["p50_h10_us"] = percentile({us.end() - kHour, us.end()}, 0.50);
    state.counters["seconds"] = double(us.size());
    state.counters["points"] = double(SessionModule::activeSession() ? SessionModule::activeSession()->locationArray().size() : 0);
    state.counters["draw_ops"] = double(ops);

    window->setRootViewController(nullptr);
    root.reset();
    tab.reset();
    KVFramework::resetForTesting();
    FrameworkManager::resetForTesting();
    FrameworkManager::setSettingsSource({});
    platform::LocationManager::setFactory({});
    loop.reset();
    platform::Paths::setDataDir("");
}
BENCHMARK(BM_RideTabOneSecond)->Arg(KVUMapView::kMapSourceStandard)->Arg(KVUMapView::kMapSourceStreetMap)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
