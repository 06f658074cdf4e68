// Main-thread cost of the tile lookups that every trace point pays: the availability checks of
// the nine tiles around the position and the interpolated altitude from four cached samples.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "framework/elevation/KVElevationTileManager.h"
#include "support/TempFolder.h"

namespace {

struct Cache {
    testsupport::TempFolder folder{"bench-elevation"};
    std::filesystem::path dir = folder.path();
    std::shared_ptr<KVElevationTileManager> manager;
    Cache() {
        manager = KVElevationTileManager::create((dir / "elevationTileCache.sqlite3").string());
        manager->setReachability([] { return true; });
        std::string body(3200, '\0');
        for (size_t i = 0; i < body.size(); i += 2) body[i + 1] = static_cast<char>(i % 200);
        auto set = manager->srtm3();
        // A 20 x 20 tile area around 48.2 N 16.37 E, all cached: nothing to download.
        for (int x = 481; x < 501; ++x)
            for (int y = 1436; y < 1456; ++y) manager->saveDataIntoDBAsTile(body, KVElevationTile(set, x, y));
    }
    ~Cache() { manager.reset(); }
};

Cache& cache() {
    static Cache c;
    return c;
}

void BM_EnsureTilesAroundPosition(benchmark::State& state) {
    auto& m = *cache().manager;
    double lat = 48.2, lon = 16.37;
    for (auto _ : state) {
        m.ensureTilesAreAvailableForLatitudeAndLongitude(lat, lon);
        lat += 1e-5;
        if (lat > 48.3) lat = 48.2;
    }
}
BENCHMARK(BM_EnsureTilesAroundPosition)->Unit(benchmark::kMicrosecond);

void BM_InterpolatedElevation(benchmark::State& state) {
    auto& m = *cache().manager;
    auto set = m.srtm3();
    double lat = 48.2, lon = 16.37;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.elevationForLatitudeAndLongitudeTileSetToUse(lat, lon, *set));
        lon += 1e-5;
        if (lon > 16.5) lon = 16.37;
    }
}
BENCHMARK(BM_InterpolatedElevation)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
