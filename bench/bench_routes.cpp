// The Routes tab's per-screen work: the altitude profile of a long route (cut to a hundred
// plotted points, ranges and labels) and filling the route list's rows.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/routes/KVUImageCache.h"
#include "app/routes/KVURouteCell.h"
#include "app/routes/KVURouteElevationView.h"
#include "app/routes/KVURoutesListViewController.h"
#include "framework/records/KVFRoute.h"
#include "framework/records/KVLocation.h"
#include "platform/MainLoop.h"

namespace {

std::vector<std::shared_ptr<KVLocation>> trace(int n) {
    std::vector<std::shared_ptr<KVLocation>> t;
    for (int i = 0; i < n; ++i) {
        auto p = std::make_shared<KVLocation>();
        p->setLatitude(45.0f + float(i) * 0.00005f);
        p->setLongitude(5.0f);
        p->setAltitude(i % 97 == 0 ? -32768.0f : 300.0f + float(i % 400));
        p->setDistanceInMeter(float(i) * 5.0f);
        t.push_back(p);
    }
    return t;
}

// A whole rebuild of the profile, as when a route's trace arrives (argument: trace points).
void BM_RouteElevationProfile(benchmark::State& state) {
    platform::MainLoop::main().adoptCurrentThreadAsMain();
    const auto points = trace(int(state.range(0)));
    KVURouteElevationView view(ui::Rect(0, 0, 320, 82));
    view.setIsEnlargedView(true);
    for (auto _ : state) {
        view.setGpsTrace(points);
        benchmark::DoNotOptimize(view.plotYRange());
    }
}
BENCHMARK(BM_RouteElevationProfile)->Arg(1000)->Arg(10000)->Arg(100000);

// Filling one route row: texts, stars, mark, thumbnail from memory (argument: rows).
void BM_RouteListFillRows(benchmark::State& state) {
    platform::MainLoop::main().adoptCurrentThreadAsMain();
    KVUImageCache::shared().setFetcher([](const std::string&) { return std::optional<std::string>(); });
    std::vector<KVURoutesListViewController::RouteRef> routes;
    for (int i = 0; i < state.range(0); ++i) {
        auto r = KVFRoute::createTemporaryEntity();
        r->setName("Route " + std::to_string(i));
        r->setDistance(1000 + i * 37);
        r->setElevationGain(i % 900);
        r->setCommunityRating(float(i % 5));
        r->setShouldReloadStaticMap(false);
        KVUImageCache::shared().storeImage(r->staticMapUrlWithWidthAndHeight(112, 112), ui::Image("map", {56, 56}));
        routes.push_back(r);
    }
    auto list = std::make_shared<KVURoutesListViewController>();
    auto cell = std::make_shared<KVURouteCell>();
    cell->setFrame({0, 0, 320, 75});
    for (auto _ : state)
        for (int i = 0; i < int(routes.size()); ++i) {
            list->fillCell(*cell, routes[std::size_t(i)], i);
            cell->layoutIfNeeded();
        }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RouteListFillRows)->Arg(50);

}  // namespace

BENCHMARK_MAIN();
