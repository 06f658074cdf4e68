// The platform-map engine: what one live position costs the main thread while the map follows
// the rider on traces of 1 000, 10 000 and 50 000 points (kilometre markers shown, the overlay
// pictures redrawn by the drawing threads meanwhile), and redrawing a coloured 50 000-point
// trace offscreen, on the drawing threads and on one thread. Painted through Qt offscreen;
// no tiles (the map's loading grid only).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "app/map/KVUMapColoredTraceCalculator.h"
#include "app/map/KVUMapTraceModel.h"
#include "app/map/KVUMapView.h"
#include "app/map/mapkit/KVUMapKitMapViewStrategy.h"
#include "framework/records/KVLocation.h"
#include "platform/MainLoop.h"
#include "platform/location/LocationManager.h"
#include "support/map/MapTestWorld.h"
#include "support/map/RideTraceFixture.h"
#include "ui/OffscreenImage.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"

namespace {

using Clock = std::chrono::steady_clock;

// Live positions timed per case.
constexpr int kLivePositions = 1000;

const testsupport::RideTrace& benchRide(int points) {
    static std::map<int, testsupport::RideTrace> rides;
    auto it = rides.find(points);
    if (it != rides.end()) return it->second;
    return rides.emplace(points, testsupport::rideTraceFromTrack(testsupport::wavyRideTrack(points))).first->second;
}

struct BenchMap {
    std::shared_ptr<testsupport::PlatformMapOwner> owner = std::make_shared<testsupport::PlatformMapOwner>();
    std::shared_ptr<KVUMapView> view;
    std::shared_ptr<KVUMapKitMapViewStrategy> engine;
    std::shared_ptr<KVUMapTraceModel> trace;

    explicit BenchMap(ui::Rect frame) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ui::qt::ensureApplication();
        auto& loop = platform::MainLoop::main();
        loop.reset();
        loop.adoptCurrentThreadAsMain();
        view = std::make_shared<KVUMapView>(frame);
        view->setDelegate(owner);
        view->setUseMetricUnits(true);
        view->changeMapSourceType(0);
        engine = std::dynamic_pointer_cast<KVUMapKitMapViewStrategy>(view->currentMapViewStrategy());
        engine->mapKitMapView()->setTileSource(ui::MapType::Standard, {});  // no tile server
    }
    // Paints and waits until the drawing threads have drawn every picture, then paints again.
    void paintSettled() {
        ui::qt::renderToImage(*view, 2);
        auto map = engine->mapKitMapView();
        platform::MainLoop::main().runUntil([&] {
            map->prepareContent();
            return map->pendingWorkCount() == 0;
        }, 60);
        ui::qt::renderToImage(*view, 2);
    }
};

void reportPercentiles(benchmark::State& state, std::vector<double> micros) {
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) { return micros[std::min(micros.size() - 1, static_cast<std::size_t>(q * micros.size()))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = micros.back();
}

// One live position on the followed live map: the trace extended (its stretch marked for the
// drawing threads), markers made, the map asked to recentre. Between positions a second of
// the main loop runs (the recentring animation and the region change) and the map is painted,
// which sets the drawing threads to work on the overlay while the next position comes.
void BM_LivePosition(benchmark::State& state) {
    const int start = static_cast<int>(state.range(0));
    const bool painting = state.range(1) != 0;
    const auto& ride = benchRide(start + kLivePositions + 10);
    const auto& all = ride.session->locationArray();
    BenchMap bench(ui::Rect(0, 0, 320, 480));
    auto positions = std::make_shared<KVULocationList>(all.begin(), all.begin() + start);
    bench.trace = std::make_shared<KVUMapTraceModel>();
    bench.trace->setShowDistanceMarkers(true);
    bench.trace->setLocationArray(positions);
    bench.view->setUpdateTraceWithNewLocations(true);
    bench.view->setMapZoomState(KVUMapView::kZoomStateFollow);
    bench.view->setSessionTrace(bench.trace);
    auto& loop = platform::MainLoop::main();
    auto known = std::make_shared<platform::Location>();
    auto setKnown = [&](const KVLocation& l) {
        auto p = std::make_shared<platform::Location>();
        p->latitude = l.latitude();
        p->longitude = l.longitude();
        platform::LocationManager::setLastKnownLocation(p);
    };
    setKnown(*positions->back());
    bench.view->zoomToFitLastPosition();
    loop.advance(1);
    bench.paintSettled();

    std::vector<double> micros;
    std::size_t next = static_cast<std::size_t>(start);
    for (auto _ : state) {
        const auto location = all[next++];
        positions->push_back(location);
        setKnown(*location);
        const auto t0 = Clock::now();
        bench.view->locationUpdated(location);
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(seconds);
        micros.push_back(seconds * 1e6);
        loop.advance(1);
        if (painting) ui::qt::renderToImage(*bench.view, 2);
    }
    reportPercentiles(state, std::move(micros));
    state.counters["markers"] = static_cast<double>(bench.trace->annotations().size());
    state.counters["points_after"] = static_cast<double>(bench.engine->traceForModelId(bench.trace->modelId())->pointCount());
    platform::LocationManager::setLastKnownLocation(nullptr);
}
BENCHMARK(BM_LivePosition)
    ->ArgsProduct({{1000, 10000, 50000}, {1, 0}})
    ->ArgNames({"points", "painting"})
    ->Iterations(kLivePositions)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The whole ride of 50 000 points coloured by speed, fitted to the map, drawn anew: every
// overlay picture redrawn by the drawing threads and the map painted (wall time).
void BM_ColoredRedraw50k(benchmark::State& state) {
    const auto& ride = benchRide(50000);
    BenchMap bench(ui::Rect(0, 0, 320, 480));
    bench.trace = testsupport::colorableTraceOf(ride);
    bench.view->setSessionTrace(bench.trace);
    bench.view->setColoredTraceType(KVUMapColoredTraceCalculator::kSpeed);
    bench.view->zoomToFitAnimated(false);
    bench.paintSettled();
    auto overlayView = bench.engine->traceViewForModelId(bench.trace->modelId());
    auto map = bench.engine->mapKitMapView();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        overlayView->setNeedsDisplay();
        bench.paintSettled();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    state.counters["zoom_level"] = ui::zoomLevelForZoomScale(map->zoomScale());
}
BENCHMARK(BM_ColoredRedraw50k)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// One drawing of the whole 50 000-point ride into one picture on one thread, at the zoom level
// whose one tile holds it: coloured by speed (gradients over the band) and plain.
void BM_TraceDrawing50k(benchmark::State& state) {
    const bool colored = state.range(0) != 0;
    const auto& ride = benchRide(50000);
    BenchMap bench(ui::Rect(0, 0, 320, 480));
    auto model = testsupport::colorableTraceOf(ride);
    model->updateColoredTraceForColoredTraceType(KVUMapColoredTraceCalculator::kSpeed);
    const auto& all = ride.session->locationArray();
    const ui::LocationCoordinate2D first{all[0]->latitude(), all[0]->longitude()};
    std::shared_ptr<MapKitTrace> trace;
    std::shared_ptr<MapKitTraceView> view;
    if (colored) {
        auto c = std::make_shared<MapKitColoredTrace>(first, "bench");
        c->setColors(model->coloredTraceColorArray());
        trace = c;
        view = std::make_shared<MapKitColoredTraceView>(c);
    } else {
        trace = std::make_shared<MapKitTrace>(first, "bench");
        view = std::make_shared<MapKitTraceView>(trace);
    }
    for (const auto& l : all) trace->addCoordinate({l->latitude(), l->longitude()});
    ui::MapRect box = ui::mapRectNull();
    {
        MapKitTrace::ReadLock lock(*trace);
        for (std::uint32_t i = 0; i < trace->pointCount(); ++i) box = ui::mapRectUnion(box, {trace->points()[i], {}});
    }
    int level = 20;
    while (level > 0 && ui::kMapWorldSize / std::exp2(level) < std::max(box.size.width, box.size.height)) --level;
    const double side = ui::kMapWorldSize / std::exp2(level);
    const ui::MapRect tile(std::floor(box.minX() / side) * side, std::floor(box.minY() / side) * side, side, side);
    const double zoomScale = ui::zoomScaleForZoomLevel(level);
    for (auto _ : state) {
        ui::Image picture = ui::OffscreenImage::draw({256, 256}, 2, [&](ui::GraphicsContext& ctx) {
            ctx.scale(static_cast<float>(zoomScale), static_cast<float>(zoomScale));
            const ui::MapOverlayView::DrawingOrigin origin(tile.origin);
            view->drawMapRectZoomScaleInContext(tile, zoomScale, ctx);
        });
        benchmark::DoNotOptimize(picture);
    }
    state.counters["zoom_level"] = level;
    state.counters["points"] = trace->pointCount();
}
BENCHMARK(BM_TraceDrawing50k)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
