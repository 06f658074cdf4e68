// The tile map and the offline tiles: how fast a download stores tiles from a stand-in bulk
// host on this machine, how long the tile map's offline source takes to read one tile from the
// database (p50, p99), and one full redraw of a 320 x 480 tile map showing 12 tiles under a
// 50 000-point ride coloured by speed. Painted through Qt offscreen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/map/KVUMapColoredTraceCalculator.h"
#include "app/map/KVUMapTraceModel.h"
#include "app/map/KVUMapView.h"
#include "app/map/offline/KVMapDownloader.h"
#include "app/map/offline/KVMapTile.h"
#include "app/map/offline/KVOfflineTileDatabase.h"
#include "app/map/offline/KVTileDatabaseSource.h"
#include "app/map/tilemap/KVUTileMapViewStrategy.h"
#include "platform/MainLoop.h"
#include "support/map/MapTestWorld.h"
#include "support/map/RideTraceFixture.h"
#include "support/map/StandInTileConfig.h"
#include "support/map/TileServer.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::TileReply;
using testsupport::TileRequest;

// A tile of the size the download estimate takes (a real PNG followed by filler).
std::string benchTileBody() {
    std::string body = testsupport::TileServer::tilePng({"cycle", 12, 2234, 1420});
    std::mt19937 random(7);
    while (body.size() < static_cast<std::size_t>(KVMapDownloader::kBytesPerTile)) body.push_back(static_cast<char>(random()));
    return body;
}

class EndLog : public KVMapDownloaderDelegate {
public:
    bool ended = false;
    void mapDownloaderFinishedProcessingOfTotal(KVMapDownloader&, int, int) override {}
    void mapDownloaderFinishedDownloadingAllTiles(KVMapDownloader&) override { ended = true; }
    void mapDownloaderWasCancelled(KVMapDownloader&) override { ended = true; }
};

// An area of Vienna from zoom 12 to 15 (439 tiles), into an
// empty database each time, every tile from the stand-in bulk host on 127.0.0.1.
void BM_DownloadIntoOfflineDatabase(benchmark::State& state) {
    testsupport::MapTestWorld world("benchdownload");
    testsupport::TileServer server;
    const std::string body = benchTileBody();
    server.setResponder([&body](const TileRequest&) {
        TileReply reply;
        reply.body = body;
        return reply;
    });
    const KVUMapRegion area{{48.26, 16.44}, {48.17, 16.19}};
    int tiles = 0;
    for (auto _ : state) {
        KVMapDownloader::deleteAllOfflineMaps();
        auto log = std::make_shared<EndLog>();
        auto downloader = KVMapDownloader::initWithBoundingBoxZoomMinZoomMaxAndTileSource(area, 12, 15, server.source("cycle"));
        downloader->setDelegate(log);
        const auto t0 = Clock::now();
        downloader->downloadTiles();
        platform::MainLoop::main().runUntil([&] { return log->ended; }, 600);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        tiles = downloader->storedTileCount();
        if (downloader->failedTileCount() != 0) state.SkipWithError("tiles failed");
    }
    state.counters["tiles"] = tiles;
    state.counters["tiles_per_s"] = benchmark::Counter(static_cast<double>(tiles) * static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DownloadIntoOfflineDatabase)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// One tile read by the tile map's offline source (as the tile loader's threads read it), from
// a database of 3 904 tiles of 22 kB, keys in random order; 20 000 reads timed one by one.
void BM_OfflineTileLookup(benchmark::State& state) {
    testsupport::MapTestWorld world("benchlookup");
    const std::string body = benchTileBody();
    std::vector<platform::TileKey> keys;
    {
        auto db = KVOfflineTileDatabase::openForWriting(KVMapDownloader::databaseFile(), nullptr);
        db->beginTransaction();
        for (int z = 12; z <= 15; ++z) {
            const int span = 8 << (z - 12);  // 8 x 8 tiles at zoom 12 ... 64 x 64 at 15
            const int x0 = KVMapTile::columnForLongitude(16.0, z), y0 = KVMapTile::rowForLatitude(48.5, z);
            for (int x = x0; x < x0 + span; ++x)
                for (int y = y0; y < y0 + std::min(span, 40); ++y) {
                    db->insertTile(KVMapTile::keyFor(x, y, z), body);
                    keys.push_back({z, x, y});
                }
        }
        db->commitTransaction();
    }
    auto source = KVTileDatabaseSource::sourceWithPath(KVMapDownloader::databaseFile(), nullptr);
    std::mt19937 random(11);
    std::vector<double> micros;
    std::string bytes, error;
    for (auto _ : state) {
        micros.clear();
        for (int i = 0; i < 20000; ++i) {
            const auto& key = keys[random() % keys.size()];
            const auto t0 = Clock::now();
            const auto status = source->read(key, bytes, error);
            micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            if (status != platform::TileStore::Status::Found) state.SkipWithError("tile missing");
        }
    }
    std::sort(micros.begin(), micros.end());
    state.counters["tiles"] = static_cast<double>(keys.size());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.counters["max_us"] = micros.back();
}
BENCHMARK(BM_OfflineTileLookup)->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr double kRedrawZoom = 6.6;

// Tiles of the tile layer's zoom level that the map's visible part touches.
int visibleTiles(ui::TileMapView& map) {
    const int z = map.tileLayer().tileZoomForZoomScale(map.zoomScale());
    const double side = ui::kMapWorldSize / std::exp2(z);
    const ui::MapRect r = map.visibleMapRect();
    const auto span = [side](double lo, double hi) { return static_cast<int>(std::floor(hi / side) - std::floor(lo / side)) + 1; };
    return span(r.minX(), r.maxX() - 1e-6) * span(r.minY(), r.maxY() - 1e-6);
}

// The 50 000-point ride (350 km) coloured by speed on a 320 x 480 cycle map whose tiles are in
// memory, placed so that 12 tiles show: the whole view painted at scale 2.
void BM_TileMapRedraw50k(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::qt::ensureApplication();
    testsupport::MapTestWorld world("benchredraw");
    testsupport::TileServer server;
    testsupport::StandInTileConfig config(server);
    const auto ride = testsupport::rideTraceFromTrack(testsupport::wavyRideTrack(50000));
    auto owner = std::make_shared<testsupport::PlatformMapOwner>();
    owner->sources = {3};
    auto view = std::make_shared<KVUMapView>(ui::Rect(0, 0, 320, 480));
    view->setDelegate(owner);
    view->changeMapSourceType(3);
    auto trace = testsupport::colorableTraceOf(ride);
    view->setSessionTrace(trace);
    view->setColoredTraceType(KVUMapColoredTraceCalculator::kSpeed);
    view->zoomToFitAnimated(false);
    auto engine = std::dynamic_pointer_cast<KVUTileMapViewStrategy>(view->currentMapViewStrategy());
    auto map = engine->tileMapView();
    // A little further out than fitted (the tiles of level 7 drawn 194 points wide), and moved by
    // sixteenths of a tile until 12 tiles show.
    map->setZoom(kRedrawZoom);
    const ui::LocationCoordinate2D fitted = map->centerCoordinate();
    const double tilePoints = ui::kMapWorldSize / std::exp2(map->tileLayer().tileZoomForZoomScale(map->zoomScale())) * map->zoomScale();
    const ui::Point middle{map->bounds().width() / 2, map->bounds().height() / 2};
    for (int i = 0; i < 256 && visibleTiles(*map) != 12; ++i) {
        map->moveToCoordinate(fitted);
        const ui::Point shift{static_cast<float>(middle.x + tilePoints * (i % 16) / 16), static_cast<float>(middle.y + tilePoints * (i / 16) / 16)};
        map->moveToCoordinate(map->coordinateForPoint(shift));
    }
    if (visibleTiles(*map) != 12) state.SkipWithError("no position with 12 tiles");
    platform::MainLoop::main().runUntil([&] {
        ui::qt::renderToImage(*view, 2);
        map->prepareContent();
        return map->pendingWorkCount() == 0;
    }, 60);
    ui::qt::renderToImage(*view, 2);
    for (auto _ : state) {
        auto image = ui::qt::renderToImage(*view, 2);
        benchmark::DoNotOptimize(image);
    }
    state.counters["tiles"] = visibleTiles(*map);
    state.counters["zoom"] = map->zoom();
    state.counters["points"] = static_cast<double>(trace->locationArray()->size());
}
BENCHMARK(BM_TileMapRedraw50k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
