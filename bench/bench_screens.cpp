// Opening the screens of a stored ride, as a rider taps through History: the ride detail of a
// 10-hour ride (its positions, heart rate, cadence and speed read from the ride database on a
// file by the screen's loader thread, the splits and statistics worked out, the header's
// platform map with the trace), its split table and its ride graph, and the History list of
// 1 000 stored rides. Each sample makes the screen, lays it out, waits for what it loads and
// paints the window once into a recording context. Wall time (the detail waits for its
// loader thread) and the CPU time of every thread of the process.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/database/DBPasswordStore.h"
#include "app/database/ThreadsafeDBModule.h"
#include "app/detail/ElevationDetailViewController.h"
#include "app/detail/PaceTableViewController.h"
#include "app/detail/SessionDetailHeaderView.h"
#include "app/detail/SessionDetailViewController.h"
#include "app/history/HistoryViewSessionController.h"
#include "app/map/KVUMapView.h"
#include "app/map/mapkit/KVUMapKitMapViewStrategy.h"
#include "app/stylesheet/FennowlarkStylesheet.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "framework/core/KVFramework.h"
#include "framework/records/KVCadence.h"
#include "framework/records/KVHeartrate.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVSpeed.h"
#include "platform/Bundle.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "support/TempFolder.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "ui/Animation.h"
#include "ui/NavigationController.h"
#include "ui/RecordingContext.h"
#include "ui/Screen.h"
#include "ui/TextMeasurer.h"
#include "ui/Window.h"
#include "ui/qt/QtApplication.h"

namespace {

constexpr int kTenHours = 10 * 3600;

// A data folder with a ride database, the framework on it, and a window; gone at the end.
class World {
public:
    World() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("FENNOWLARK_CONFIG", FENNOWLARK_OFFLINE_CONFIG, 1);
        ui::qt::ensureApplication();
        dir_ = folder_.path().string();
        platform::Paths::setDataDir(dir_);
        auto& loop = platform::MainLoop::main();
        loop.reset();
        loop.adoptCurrentThreadAsMain();
        ui::Animation::resetAll();
        KVFramework::resetForTesting();
        KVStyleSheet::setGlobalStyleSheet(std::make_shared<FennowlarkStylesheet>(
            platform::Bundle::main().pathForResource("FennowlarkStylesheet", "yaml")));
        db = std::make_shared<ThreadsafeDBModule>(dir_, nullptr, std::make_shared<DBMemoryPasswordStore>());
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            std::make_shared<testsupport::FakeFrameworkDelegate>(), std::make_shared<testsupport::FakeFrameworkSettings>(), db, {});
        window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
        window->makeKeyAndVisible();
    }
    ~World() {
        window->setRootViewController(nullptr);
        platform::MainLoop::main().runUntil([] { return false; }, 0.2);  // the map's drawing threads finish
        window.reset();
        ui::Animation::resetAll();
        KVFramework::resetForTesting();
        KVStyleSheet::setGlobalStyleSheet(nullptr);
        db.reset();
        platform::UserDefaults::standard().synchronize();
        platform::Paths::setDataDir("");
        platform::MainLoop::main().reset();
    }

    // Shows the screen and lets layout, animations and loads run; paints once.
    std::size_t show(const std::shared_ptr<ui::ViewController>& screen, const std::function<bool()>& loaded = {}) {
        window->setRootViewController(screen);
        auto& loop = platform::MainLoop::main();
        if (loaded) loop.runUntil(loaded, 60);
        loop.advance(0.5);
        layoutAll(*window);
        ui::RecordingContext ctx;
        window->render(ctx);
        return ctx.ops.size();
    }

    // A ride stored the way the recording engine stores it: a position every 2 s, heart
    // rate, cadence and speed every second.
    int storeRide(int seconds, std::int64_t start) {
        auto ride = std::make_shared<KVSession>();
        ride->setSportType(3);
        db->saveNewSessionForUserID(ride, 1);
        const int id = ride->lokalSessionID();
        ride->setStartUnixTimeStampInMilliseconds(start);
        db->runInTransaction([&] {
            for (int t = 1; t <= seconds; ++t) {
                const float dist = 7.0f * t;
                if (t % 2 == 0) {
                    auto p = std::make_shared<KVLocation>();
                    p->setLatitude(48.0f + 0.00006f * float(t % 7200) - 0.00003f * float(t / 7200));
                    p->setLongitude(14.0f + 0.00003f * float(t));
                    p->setAltitude(300.0f + float(t % 600) * 0.1f);
                    p->setDistanceInMeter(dist);
                    p->setSessionDurationInMilliseconds(t * 1000);
                    p->setUnixTimeStampInMilliseconds(start + t * 1000LL);
                    p->setGpsUnixTimeStampInMilliseconds(start + t * 1000LL);
                    db->storeGPSPosition(p, id);
                }
                auto hr = std::make_shared<KVHeartrate>();
                hr->setSessionId(id);
                hr->setHeartrate(120 + t % 40);
                hr->setTimestamp(platform::Date{double(start + t * 1000LL) / 1000.0});
                hr->setDuration(t * 1000);
                hr->setDistance(dist);
                db->insertHeartrate(hr);
                auto cad = std::make_shared<KVCadence>();
                cad->setSessionId(id);
                cad->setCadence(85);
                cad->setTimestamp(hr->timestamp());
                cad->setDuration(t * 1000);
                cad->setDistance(dist);
                db->insertCadence(cad);
                auto sp = std::make_shared<KVSpeed>();
                sp->setSessionId(id);
                sp->setSpeed(7.0f);
                sp->setSourceType(2);
                sp->setTimestamp(hr->timestamp());
                db->insertSpeed(sp);
            }
            return true;
        });
        ride->setActive(false);
        ride->setDurationInMilliseconds(seconds * 1000);
        ride->setDistanceInMeter(7.0f * float(seconds));
        ride->setEndUnixTimeStampInMilliseconds(start + seconds * 1000LL);
        db->updateSession(ride);
        return id;
    }
    void storeShortRides(int count) {
        db->runInTransaction([&] {
            for (int i = 0; i < count; ++i) {
                auto r = std::make_shared<KVSession>();
                db->saveNewSessionForUserID(r, 1);
                r->setStartUnixTimeStampInMilliseconds(1'500'000'000'000 + i * 86'400'000LL);
                r->setDistanceInMeter(20000.0f + float(i));
                r->setDurationInMilliseconds(3'600'000);
                r->setActive(false);
                db->updateSession(r);
            }
            return true;
        });
    }
    // The ride's detail screen once its loader is done; no tiles (nothing leaves the machine).
    std::shared_ptr<SessionDetailViewController> openDetail(int id, std::size_t* ops = nullptr) {
        auto detail = std::make_shared<SessionDetailViewController>(db->getSessionInfo(id));
        auto nav = std::make_shared<ui::NavigationController>(detail);
        detail->view();
        if (auto map = detail->headerView() ? detail->headerView()->map() : nullptr)
            if (auto engine = std::dynamic_pointer_cast<KVUMapKitMapViewStrategy>(map->currentMapViewStrategy()))
                engine->mapKitMapView()->setTileSource(ui::MapType::Standard, {});
        const std::size_t n = show(nav, [&] { return detail->backgroundLoadFinished(); });
        if (ops) *ops = n;
        return detail;
    }

    std::shared_ptr<ThreadsafeDBModule> db;
    std::shared_ptr<ui::Window> window;

private:
    static void layoutAll(ui::View& v) {
        v.layoutIfNeeded();
        for (const auto& sub : v.subviews()) layoutAll(*sub);
    }
    testsupport::TempFolder folder_{"fwbench-screens"};
    std::string dir_;
};

void BM_OpenRideDetailOfTenHours(benchmark::State& state) {
    World world;
    const int id = world.storeRide(kTenHours, 1'600'000'000'000);
    std::size_t ops = 0, points = 0;
    for (auto _ : state) {
        auto detail = world.openDetail(id, &ops);
        points = detail->session()->locationArray().size();
        state.PauseTiming();
        world.window->setRootViewController(nullptr);
        detail.reset();
        state.ResumeTiming();
    }
    state.counters["points"] = double(points);
    state.counters["draw_ops"] = double(ops);
}
BENCHMARK(BM_OpenRideDetailOfTenHours)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(2);

// The split table and the ride graph open from the detail, with the ride it loaded.
void BM_OpenFromRideDetail(benchmark::State& state) {
    World world;
    const int id = world.storeRide(kTenHours, 1'600'000'000'000);
    auto ride = world.openDetail(id)->session();
    world.window->setRootViewController(nullptr);
    const bool splits = state.range(0) == 0;
    state.SetLabel(splits ? "split table" : "ride graph");
    std::size_t ops = 0;
    for (auto _ : state) {
        std::shared_ptr<ui::ViewController> screen;
        if (splits) {
            auto table = std::make_shared<PaceTableViewController>();
            table->setSession(ride);
            table->setShowInHistory(true);
            screen = table;
        } else {
            screen = std::make_shared<ElevationDetailViewController>(ride);
        }
        ops = world.show(std::make_shared<ui::NavigationController>(screen));
        state.PauseTiming();
        world.window->setRootViewController(nullptr);
        screen.reset();
        state.ResumeTiming();
    }
    state.counters["points"] = double(ride->locationArray().size());
    state.counters["draw_ops"] = double(ops);
}
BENCHMARK(BM_OpenFromRideDetail)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(2);

void BM_OpenHistoryOfThousandRides(benchmark::State& state) {
    World world;
    world.storeShortRides(1000);
    std::size_t ops = 0, months = 0;
    for (auto _ : state) {
        auto list = std::make_shared<HistoryViewSessionController>(world.db);
        list->registerNotifications();
        ops = world.show(std::make_shared<ui::NavigationController>(list));
        months = list->sessionArray().size();
        state.PauseTiming();
        world.window->setRootViewController(nullptr);
        list.reset();
        state.ResumeTiming();
    }
    state.counters["months"] = double(months);
    state.counters["draw_ops"] = double(ops);
}
BENCHMARK(BM_OpenHistoryOfThousandRides)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
