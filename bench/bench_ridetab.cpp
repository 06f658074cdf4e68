// The main thread during a running ride with the ride tab on screen: one second of a 10-hour
// replay (the position of that second through the GPS module, the duration tick, every module's
// notifications, the grid's cells, the map's trace on a fake engine) and a repaint of the whole
// window into a recording context. Reported as the median, 99th percentile and maximum of the
// 36 000 seconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include <unistd.h>

#include "app/framework/FrameworkManager.h"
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
#include "support/map/FakeMapViewStrategy.h"
#include "ui/RecordingContext.h"
#include "ui/Screen.h"
#include "ui/TextMeasurer.h"
#include "ui/Window.h"

namespace {

using testsupport::FakeMapViewStrategy;

constexpr int kSeconds = 10 * 3600;

// Ten hours at 1 Hz, about 25 km/h, winding and climbing gently.
platform::Track tenHours() {
    platform::Track track;
    track.points.reserve(kSeconds + 1);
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

void BM_RideTabOneSecond(benchmark::State& state) {
    const auto dataDir = std::filesystem::temp_directory_path() / ("bench-ridetab-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dataDir);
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
    std::vector<std::shared_ptr<testsupport::FakeMapViewStrategy>> engines;
    tab->mapView()->setAvailableMapViewStrategies({testsupport::FakeMapViewStrategy::makeClass("Fake", {0, 1, 2, 3, 4, 5}, &engines)});
    tab->mapView()->changeMapSourceType(3);

    loop.advance(5.0);
    source->start();
    tab->setIsGPSAvailable(true);
    tab->startButton().simulateTap();
    loop.runUntilIdle();

    std::vector<double> us;
    us.reserve(kSeconds);
    std::size_t ops = 0;
    for (auto _ : state) {
        for (int s = 0; s < kSeconds; ++s) {
            const auto t0 = std::chrono::steady_clock::now();
            loop.advance(1.0);
            ui::RecordingContext ctx;
            window->render(ctx);
            const auto t1 = std::chrono::steady_clock::now();
            ops = ctx.ops.size();
            us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
    }
    std::sort(us.begin(), us.end());
    auto at = [&us](double q) { return us[std::min(us.size() - 1, std::size_t(q * double(us.size())))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = us.back();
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
    std::filesystem::remove_all(dataDir);
}
BENCHMARK(BM_RideTabOneSecond)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
