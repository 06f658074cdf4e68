// The offline tile database and its downloader: tile numbers and keys, the size estimate, the
// database's care, and downloads against a stand-in tile server that answers tiles, 404, 500,
// no image, or nothing at all.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <any>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/database/DBUsageEventSink.h"
#include "app/map/offline/KVMapDownloader.h"
#include "app/map/offline/KVMapTile.h"
#include "app/map/offline/KVOfflineTileDatabase.h"
#include "app/map/offline/KVTileDatabaseSource.h"
#include "platform/Files.h"
#include "platform/MainLoop.h"
#include "support/TempFolder.h"
#include "support/map/MapTestWorld.h"
#include "support/map/TileServer.h"

// Named, not anonymous: the fixture derives the tests, which live outside it.
namespace offline_tiles_test {

using testsupport::TileReply;
using testsupport::TileRequest;
using testsupport::TileServer;

// What a downloader tells its delegate, in order.
class DownloadLog : public KVMapDownloaderDelegate {
public:
    // One pair of processed and total for each callback, in the order they came, so a test can
    // compare the whole sequence and not just its end.
    std::vector<std::pair<int, int>> progress;
    int finished = 0;
    int cancelled = 0;
    // Stays -1 until the finished callback has come, so a test that expects 0 failures cannot pass
    // on a download that never finished.
    int failuresAtEnd = -1;
    void mapDownloaderFinishedProcessingOfTotal(KVMapDownloader&, int processed, int total) override { progress.emplace_back(processed, total); }
    void mapDownloaderFinishedDownloadingAllTiles(KVMapDownloader& d) override {
        ++finished;
        failuresAtEnd = d.failedTileCount();
    }
    void mapDownloaderWasCancelled(KVMapDownloader&) override { ++cancelled; }
    // True after a cancellation as well as after a finish, so a wait on it does not hang until its
    // time-out when a download is cancelled.
    bool ended() const { return finished + cancelled > 0; }
};

// A box around a point, `degrees` to each side.
KVUMapRegion boxAround(double latitude, double longitude, double degrees) {
    // The north-east corner comes first and the south-west corner second. Around (48, 16) with
    // 0.01 degrees this gives {48.01, 16.01} and {47.99, 15.99}.
    return {{latitude + degrees, longitude + degrees}, {latitude - degrees, longitude - degrees}};
}

bool hasEvent(const DBRecordingEventSink& sink, const std::string& name) {
    for (const auto& e : sink.events())
        if (e.name == name) return true;
    return false;
}

class OfflineTilesTest : public ::testing::Test {
protected:
    // The options are filled in here and handed over only in make(), so a test can still change
    // them, such as the database path, before it starts a download.
    void SetUp() override {
        world = std::make_unique<testsupport::MapTestWorld>("offlinetiles");
        options.sink = sink;
        options.tileTimeoutSeconds = 1;
    }
    // The downloader is let go first, while the test world it was made in still stands.
    void TearDown() override {
        downloader.reset();
        world.reset();
    }

    // Keeps the downloader in the fixture, so a test can ask it for its tiles and counts after the
    // end. The delegate is whatever log holds at this moment: a fresh log has to be put in place
    // before the call, not after it.
    std::shared_ptr<KVMapDownloader> make(const KVUMapRegion& box, int zoomMin, int zoomMax) {
        downloader = KVMapDownloader::initWithBoundingBoxZoomMinZoomMaxAndTileSource(box, zoomMin, zoomMax, server.source("cycle"), options);
        downloader->setDelegate(log);
        return downloader;
    }
    // Downloads and waits for the end.
    void run(const KVUMapRegion& box, int zoomMin, int zoomMax) {
        // A new log for each run keeps the counts of two downloads in one test apart: after a
        // second run, finished is 1 again and not 2.
        log = std::make_shared<DownloadLog>();
        make(box, zoomMin, zoomMax)->downloadTiles();
        // The callbacks arrive while the main loop is run here. A failed ASSERT in this helper
        // leaves only the helper, and the test that called it goes on.
        ASSERT_TRUE(platform::MainLoop::main().runUntil([&] { return log->ended(); }, 30));
    }
    // Opens a new reader on each call, which sees what is committed in the file by then. The
    // result is null when there is no file or the file is no database, so it is tested before use
    // where that can happen.
    std::unique_ptr<KVOfflineTileDatabase> readDatabase() {
        return KVOfflineTileDatabase::openForReading(KVMapDownloader::databaseFile(), sink);
    }

    std::unique_ptr<testsupport::MapTestWorld> world;
    // Declared ahead of the downloader and so destroyed after it. Its request count runs on
    // through all downloads of one test.
    TileServer server;
    std::shared_ptr<DBRecordingEventSink> sink = std::make_shared<DBRecordingEventSink>();
    KVMapDownloader::Options options;
    std::shared_ptr<DownloadLog> log = std::make_shared<DownloadLog>();
    std::shared_ptr<KVMapDownloader> downloader;
};

// The preferences the tile map reads, as they stand in the file.
std::vector<std::pair<std::string, std::string>> preferencesIn(const std::string& path) {
    // Reads with plain SQLite and not through the database class, so that the check does not
    // depend on the code it checks. If the file cannot be opened or has no such table the list
    // stays empty, which no comparison with kPreferences accepts.
    std::vector<std::pair<std::string, std::string>> rows;
    sqlite3* db = nullptr;
    // Opened read-only, so a missing file is an error here and is not created by looking at it.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "select name, value from preferences order by name", -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                  reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        // Finalizing a null statement does nothing, so this also holds when the prepare failed.
        sqlite3_finalize(st);
    }
    // SQLite usually hands out a handle even when opening fails, and it has to be closed then too;
    // closing null does nothing.
    sqlite3_close(db);
    return rows;
}

// Sorted by name like the query in preferencesIn(), because the two lists are compared element by
// element.
const std::vector<std::pair<std::string, std::string>> kPreferences{
    {"map.maxZoom", "15"}, {"map.minZoom", "12"}, {"map.tileSideLength", "256"}};

}  // namespace offline_tiles_test

using namespace offline_tiles_test;

// ---- numbers and keys ----

TEST(KVMapTile, NumbersTilesAsTheSlippyMapDoesFlooredAndKeptOnTheMap) {
    struct Case {
        double latitude, longitude;
        int zoom, x, y;
    };
    // A column is (longitude + 180) / 360 · 2^zoom, rounded down. For 16.3738 at zoom 12 that is
    // 0.54548 · 4096 = 2234.3, so 2234. Longitude 180 at zoom 18 gives 262144, one past the end,
    // and is held at 262143.
    const Case cases[] = {
        {48.2082, 16.3738, 18, 142995, 90898},     // a street corner at the deepest download level
        {48.2082, 16.3738, 12, 2234, 1420},
        {-33.8568, 151.2153, 18, 241183, 157300},  // south and east
        {51.4778, -0.0015, 18, 131070, 87204},     // just west of the prime meridian
        {0, 0, 1, 1, 1},                           // the middle belongs to the south-east tile
        {0, -179.95, 12, 0, 2048},                 // floored: column 0, not the rounded 1
        {89.9, 180, 18, 262143, 0},                // north pole and antimeridian: the last column, row 0
        {-90, -180, 18, 0, 262143},                // south pole: the last row
        {85.0511, 179.999999, 3, 7, 0},
        {37.0, 120.0, 0, 0, 0},                    // one tile at zoom 0
        {-90, 181, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // All cases share the same two checks, so the trace is what tells which one failed.
        SCOPED_TRACE(std::to_string(c.latitude) + "," + std::to_string(c.longitude) + "@" + std::to_string(c.zoom));
        EXPECT_EQ(KVMapTile::columnForLongitude(c.longitude, c.zoom), c.x);
        EXPECT_EQ(KVMapTile::rowForLatitude(c.latitude, c.zoom), c.y);
    }
    // Converting a NaN to an integer is undefined in C++, so it has to be caught before the
    // conversion, and row 0 is the agreed answer.
    EXPECT_EQ(KVMapTile::rowForLatitude(std::nan(""), 5), 0) << "no number is no row";
}

TEST(KVMapTile, KeysHoldZoomColumnAndRowInTheirBits) {
    // The zoom begins at bit 56, the column at bit 28 and the row at bit 0. The highest number at
    // zoom 18, 262143, takes 18 bits and so stays clear of the neighbouring field.
    EXPECT_EQ(KVMapTile::keyFor(0, 0, 15), 15LL << 56);
    EXPECT_EQ(KVMapTile::keyFor(2200, 1400, 12), 864691719013139832LL);  // 12·2^56 + 2200·2^28 + 1400
    EXPECT_EQ(KVMapTile::keyFor(0, 0, 0), 0);
    EXPECT_EQ(KVMapTile::keyFor(262143, 262143, 18), 1297107061158707199LL);
    // Column 1 gives 2^28 and row 1 gives 1 on top of the same zoom, so swapping the two never
    // meets the same key.
    EXPECT_NE(KVMapTile::keyFor(1, 0, 18), KVMapTile::keyFor(0, 1, 18));
    EXPECT_EQ(KVMapTile(3, 4, 5).description(), "MapTile: (3,4)@5");
}

TEST(KVMapDownloader, EstimatesEveryTileOfTheAreaAt22363Bytes) {
    // Corners on one tile at each zoom from 12 to 15.
    const KVUMapRegion oneTile{{48.2083, 16.3739}, {48.2082, 16.3738}};
    // Both corner tiles are counted, so a box inside one tile counts 1 at each zoom: 4 zooms make
    // 4 · 22363 = 89452 bytes. With the zooms the wrong way round the range is empty and the
    // estimate 0.
    EXPECT_EQ(KVMapDownloader::bytesNeededForBoundingBoxZoomMinZoomMax(oneTile, 12, 15), 4 * 22363);
    EXPECT_EQ(KVMapDownloader::bytesNeededForBoundingBoxZoomMinZoomMax(oneTile, 15, 12), 0);
    // Half the world at zoom 1 and 2: 1 x 2 and 2 x 4 tiles; the count is 64-bit.
    const KVUMapRegion west{{80, -1}, {-80, -179}};
    // Zoom 1 has column 0 with rows 0 and 1, and zoom 2 has columns 0 and 1 with rows 0 to 3: 10
    // tiles, or 223630 bytes.
    EXPECT_EQ(KVMapDownloader::bytesNeededForBoundingBoxZoomMinZoomMax(west, 1, 2), (2 + 8) * 22363LL);
    const KVUMapRegion world{{89, 180}, {-89, -180}};
    // 2^18 columns by 2^18 rows are 2^36 tiles. Neither that count nor its product fits 32 bits.
    EXPECT_EQ(KVMapDownloader::bytesNeededForBoundingBoxZoomMinZoomMax(world, 18, 18), (1LL << 36) * 22363);
}

// ---- the database ----

TEST_F(OfflineTilesTest, TheDatabaseKeepsTilesAndNamesZoom12To15) {
    const std::string path = KVMapDownloader::databaseFile();
    EXPECT_FALSE(readDatabase()) << "no file, nothing to read";
    {
        // The inner scope closes the writer before the file is looked at from outside.
        auto db = KVOfflineTileDatabase::openForWriting(path, sink);
        ASSERT_TRUE(db);
        // The range is fixed and does not follow the content: it is 12 to 15 before there is any
        // tile, and only zoom 14 gets one.
        EXPECT_EQ(db->zoomRange(), (KVOfflineTileDatabase::ZoomRange{12, 15}));
        ASSERT_TRUE(db->insertTile(KVMapTile::keyFor(1, 2, 14), "tile"));
    }
    EXPECT_EQ(preferencesIn(path), kPreferences);
    // The writer is a temporary and closes again at the end of the statement. Opening an existing
    // file must neither add the preferences a second time nor lose the tile stored before.
    ASSERT_TRUE(KVOfflineTileDatabase::openForWriting(path, sink)) << "opened again";
    EXPECT_EQ(preferencesIn(path), kPreferences) << "written once";
    auto db = readDatabase();
    ASSERT_TRUE(db);
    std::string bytes;
    EXPECT_EQ(db->tileData(KVMapTile::keyFor(1, 2, 14), bytes), KVOfflineTileDatabase::Lookup::Found);
    EXPECT_EQ(bytes, "tile");
    // The same numbers with column and row swapped, which would be found if the key mixed them up.
    EXPECT_EQ(db->tileData(KVMapTile::keyFor(2, 1, 14), bytes), KVOfflineTileDatabase::Lookup::Missing);
    EXPECT_EQ(db->hasTile(KVMapTile::keyFor(1, 2, 14)), std::optional<bool>(true));
    // The sink has listened since the first line of the test, so neither the absent file nor the
    // missing tile counts as an error worth an event.
    EXPECT_TRUE(sink->events().empty());
}

TEST_F(OfflineTilesTest, AFileThatIsNoDatabaseIsReportedAndKeptAsideByTheNextDownload) {
    const std::string path = KVMapDownloader::databaseFile();
    // No download has run yet, so the folder of the database has to be made here before a file can
    // be put in it.
    ASSERT_TRUE(platform::files::createDirectories(std::filesystem::path(path).parent_path().string()));
    // The stream is a temporary, so the bytes are written out and the file closed before the
    // reader opens it. A run of x does not begin with SQLite's header.
    std::ofstream(path) << std::string(4096, 'x');
    EXPECT_FALSE(readDatabase());
    EXPECT_TRUE(hasEvent(*sink, "Error.Database.Corrupt"));
    EXPECT_FALSE(KVTileDatabaseSource::sourceWithPath(path, sink)) << "the map finds no offline tiles in it";
    EXPECT_TRUE(platform::files::exists(path)) << "a reader leaves the file where it is";

    // The writing side moves the broken file out of the way and starts a new database. The box is
    // so small that it lies on one tile at zoom 12, hence the count of 1 below.
    run(boxAround(48.2082, 16.3738, 0.0001), 12, 12);
    EXPECT_EQ(log->finished, 1);
    EXPECT_EQ(log->failuresAtEnd, 0);
    EXPECT_EQ(platform::files::read(path + ".corrupt"), std::string(4096, 'x')) << "kept for inspection";
    ASSERT_TRUE(readDatabase());
    EXPECT_EQ(readDatabase()->tileCount(), 1);
}

// ---- downloads ----

TEST_F(OfflineTilesTest, StoresEveryTileOfTheAreaAndFetchesNothingTheSecondTime) {
    const KVUMapRegion box = boxAround(48.2082, 16.3738, 0.01);
    run(box, 12, 14);
    const int total = downloader->numberOfTilesToDownload();
    ASSERT_GT(total, 3);
    // One request for each tile: none is asked for twice within a download.
    EXPECT_EQ(static_cast<std::size_t>(total), server.requestCount());
    EXPECT_EQ(log->finished, 1);
    EXPECT_EQ(log->failuresAtEnd, 0);
    ASSERT_EQ(log->progress.size(), static_cast<std::size_t>(total));
    // Progress counts up by one without gaps, from (1, total) to (total, total), whatever order
    // the answers come in.
    for (int i = 0; i < total; ++i) EXPECT_EQ(log->progress[std::size_t(i)], std::make_pair(i + 1, total));
    // Ordered by zoom, column, row; every request was for the bulk path.
    const auto& tiles = downloader->tiles();
    // The strict comparison also rules out a tile that is listed twice.
    for (std::size_t i = 1; i < tiles.size(); ++i)
        EXPECT_LT(std::make_tuple(tiles[i - 1]->zoom(), tiles[i - 1]->x(), tiles[i - 1]->y()), std::make_tuple(tiles[i]->zoom(), tiles[i]->x(), tiles[i]->y()));
    EXPECT_EQ(tiles.front()->tileUrl(), server.baseUrl() + "/cycle/12/" + std::to_string(tiles.front()->x()) + "/" + std::to_string(tiles.front()->y()) + ".png");

    auto db = readDatabase();
    ASSERT_TRUE(db);
    EXPECT_EQ(db->tileCount(), total);
    std::string bytes;
    const auto& first = *tiles.front();
    ASSERT_EQ(db->tileData(first.key(), bytes), KVOfflineTileDatabase::Lookup::Found);
    EXPECT_EQ(bytes, TileServer::tilePng({"cycle", first.zoom(), first.x(), first.y(), {}})) << "as the server sent it";
    EXPECT_FALSE(KVMapDownloader::isDownloadRunning());

    // Again: nothing missing, done at once without progress.
    run(box, 12, 14);
    // The number covers only the tiles that are not stored yet, so it is 0 for an area that is
    // complete.
    EXPECT_EQ(downloader->numberOfTilesToDownload(), 0);
    EXPECT_EQ(log->finished, 1);
    EXPECT_TRUE(log->progress.empty());
    // The server's count includes the first run, so an unchanged number means that the second sent
    // no request.
    EXPECT_EQ(server.requestCount(), static_cast<std::size_t>(total));
    // Unlike the number of tiles, the size stays the estimate for the whole area, even with
    // nothing left to fetch.
    EXPECT_EQ(downloader->bytesToDownload(), KVMapDownloader::bytesNeededForBoundingBoxZoomMinZoomMax(box, 12, 14));
}

TEST_F(OfflineTilesTest, AFailedTileCountsAsProcessedAndTheDownloadEndsWithItsFailures) {
    // Down the westmost column at zoom 15, one answer per row; every other tile is a tile.
    const KVUMapRegion box = boxAround(48.2082, 16.3738, 0.02);
    // The same edges as the box, so r.y - north is 0 for its top row. The tile in that row gets
    // the 404, the next one down the 500, and so on.
    const int west = KVMapTile::columnForLongitude(16.3738 - 0.02, 15);
    const int north = KVMapTile::rowForLatitude(48.2082 + 0.02, 15);
    server.setResponder([west, north](const TileRequest& r) {
        if (r.x != west) return TileReply::tile(r);
        TileReply reply = TileReply::tile(r);
        switch (r.y - north) {
        case 0: return TileReply::answer(404);
        case 1: return TileReply::answer(500);
        case 2: return TileReply::answer(200, "<html>not a tile</html>");  // a portal's page
        // The fixture allows 1 second for a tile, so an answer after 2.6 seconds counts as none.
        case 3: reply.delaySeconds = 2.6; return reply;                     // after the tile time-out
        case 4:
            // The literal is split because a hex escape takes every hex digit that follows:
            // written in one piece, the a of the text would join \xe0.
            reply.body = std::string("\xff\xd8\xff\xe0", 4) + "a JPEG tile";
            reply.contentType = "image/jpeg";
            return reply;
        default: return reply;
        }
    });
    run(box, 15, 15);
    const int total = downloader->numberOfTilesToDownload();
    // The box spans about 3.6 columns and 5.5 rows at zoom 15, which touches at least 4 by 6
    // tiles, so each of the special rows exists.
    ASSERT_GE(total, 20);
    EXPECT_EQ(log->finished, 1);
    EXPECT_EQ(log->failuresAtEnd, 4) << "404, 500, no image and no answer";
    ASSERT_EQ(log->progress.size(), static_cast<std::size_t>(total));
    EXPECT_EQ(log->progress.back(), std::make_pair(total, total));
    EXPECT_FALSE(KVMapDownloader::isDownloadRunning()) << "the flag is released";
    auto db = readDatabase();
    ASSERT_TRUE(db);
    EXPECT_EQ(db->tileCount(), total - 4);
    for (const auto& tile : downloader->tiles()) {
        if (tile->x() != west) continue;
        SCOPED_TRACE(tile->description());
        // Rows 0 to 3 of this column got the failing answers and must be absent; row 4 is the JPEG
        // and the rows below it are ordinary tiles. A lookup that fails counts as absent.
        EXPECT_EQ(db->hasTile(tile->key()).value_or(false), tile->y() - north >= 4) << "the JPEG and the tiles are stored";
    }
}

// No network: a server that never answers (here a closed port) fails a few tiles one by one,
// told as they come, and then every tile left at once; a refusal is an answer and goes on.
TEST_F(OfflineTilesTest, AServerOutOfReachFailsTheRestAtOnceAfterAFewTiles) {
    platform::TileSource closed = server.source("cycle");
    closed.urlTemplate = "http://127.0.0.1:9/cycle/{z}/{x}/{y}.png";
    // Built by hand because make() takes its source from the running test server, and this one
    // must point elsewhere.
    downloader = KVMapDownloader::initWithBoundingBoxZoomMinZoomMaxAndTileSource(boxAround(48.2082, 16.3738, 0.01), 12, 15, closed,
                                                                                options);
    downloader->setDelegate(log);
    downloader->downloadTiles();
    ASSERT_TRUE(platform::MainLoop::main().runUntil([&] { return log->ended(); }, 30));
    const int total = downloader->numberOfTilesToDownload();
    // With too few tiles the early end would look the same as failing each tile by itself, so
    // there must be clearly more than the limit.
    ASSERT_GT(total, KVMapDownloader::kUnansweredLimit + 2);
    EXPECT_EQ(log->finished, 1);
    EXPECT_EQ(log->failuresAtEnd, total);
    std::vector<std::pair<int, int>> expected;
    // Were the limit 3 and the total 50, the log would read (1, 50), (2, 50), (50, 50): single
    // steps below the limit, then one jump to the end.
    for (int i = 1; i < KVMapDownloader::kUnansweredLimit; ++i) expected.emplace_back(i, total);
    expected.emplace_back(total, total);  // the last unanswered tile takes the rest with it
    EXPECT_EQ(log->progress, expected);
    EXPECT_FALSE(KVMapDownloader::isDownloadRunning());

    // Refused tiles do not end it early: the server is there.
    log = std::make_shared<DownloadLog>();
    server.setResponder([](const TileRequest&) { return TileReply::answer(403); });
    run(boxAround(48.2082, 16.3738, 0.01), 12, 15);
    EXPECT_EQ(log->failuresAtEnd, downloader->numberOfTilesToDownload());
    // The first download went to the closed port and never reached this server, so its count
    // belongs to the second alone. Nothing was stored before, so every tile is asked for.
    EXPECT_EQ(server.requestCount(), static_cast<std::size_t>(downloader->numberOfTilesToDownload()));
}

TEST_F(OfflineTilesTest, ADatabaseThatCannotBeOpenedEndsTheDownloadWithEveryTileFailed) {
    // No folder can be made under /proc, so the database cannot be created whatever rights the
    // test runs with.
    options.databasePath = "/proc/fennowlark-no-such-place/offlineMapsDB.sqlite";
    run(boxAround(48.2082, 16.3738, 0.001), 12, 13);
    EXPECT_EQ(log->finished, 1);
    EXPECT_EQ(log->failuresAtEnd, downloader->numberOfTilesToDownload());
    EXPECT_GT(log->failuresAtEnd, 0);
    EXPECT_EQ(server.requestCount(), 0u) << "nothing fetched that cannot be stored";
    EXPECT_TRUE(hasEvent(*sink, "Error.Database.OpenFailed"));
    EXPECT_FALSE(KVMapDownloader::isDownloadRunning());
}

TEST_F(OfflineTilesTest, CancelKeepsWhatWasStoredAndLetsTheMapsBeDeleted) {
    // The delay keeps the download going long enough to look at its running state and to cancel it
    // midway.
    server.setResponder([](const TileRequest& r) {
        TileReply reply = TileReply::tile(r);
        reply.delaySeconds = 0.2;
        return reply;
    });
    log = std::make_shared<DownloadLog>();
    // Started without run(), which would wait for the end of the download.
    make(boxAround(48.2082, 16.3738, 0.01), 12, 14)->downloadTiles();
    EXPECT_TRUE(KVMapDownloader::isDownloadRunning());
    EXPECT_FALSE(KVMapDownloader::deleteAllOfflineMaps()) << "not while a download runs";
    ASSERT_TRUE(platform::MainLoop::main().runUntil([&] { return log->progress.size() >= 2; }, 20));
    downloader->cancel();
    EXPECT_FALSE(KVMapDownloader::isDownloadRunning());
    // Read after cancel(), so it is the final number, which the file has to match.
    const int stored = downloader->storedTileCount();
    EXPECT_GE(stored, 2);
    EXPECT_LT(stored, downloader->numberOfTilesToDownload());
    // What was stored is committed, and nothing comes after the cancellation.
    EXPECT_EQ(readDatabase()->tileCount(), stored);
    // The condition is never true, so this just runs the main loop for half a second. That is
    // longer than the 0.2 seconds an answer takes, so a late tile would show up in the count or in
    // the log.
    platform::MainLoop::main().runUntil([] { return false; }, 0.5);
    EXPECT_EQ(readDatabase()->tileCount(), stored);
    EXPECT_EQ(log->cancelled, 1);
    EXPECT_EQ(log->finished, 0);

    EXPECT_TRUE(KVMapDownloader::deleteAllOfflineMaps());
    EXPECT_FALSE(platform::files::exists(KVMapDownloader::databaseFile()));
    EXPECT_FALSE(KVMapDownloader::deleteAllOfflineMaps()) << "nothing left to delete";
}

TEST_F(OfflineTilesTest, StoredTilesAreCommittedAsTheyComeNotOnlyAtTheEnd) {
    // A long download whose last tile waits: what came before is in the file for any reader
    // (and for a process that ends now).
    const KVUMapRegion box = boxAround(48.2082, 16.3738, 0.06);
    const int zoom = 15;
    // Tiles are ordered by column and then row, so the south-east corner of the box is the last
    // one of its zoom.
    const int lastColumn = KVMapTile::columnForLongitude(16.3738 + 0.06, zoom);
    const int lastRow = KVMapTile::rowForLatitude(48.2082 - 0.06, zoom);
    server.setResponder([=](const TileRequest& r) {
        TileReply reply = TileReply::tile(r);
        // Long enough to look at the file in between, yet below the time-out of 1 second, so the
        // tile still arrives and the total is reached.
        if (r.x == lastColumn && r.y == lastRow) reply.delaySeconds = 0.8;
        return reply;
    });
    log = std::make_shared<DownloadLog>();
    make(box, zoom, zoom)->downloadTiles();
    const int total = downloader->numberOfTilesToDownload();
    ASSERT_GT(total, 2 * KVMapDownloader::kTilesPerCommit);
    // All tiles but the delayed one are processed here and the download is still open, so what the
    // reader finds cannot come from a commit at the end.
    ASSERT_TRUE(platform::MainLoop::main().runUntil([&] { return static_cast<int>(log->progress.size()) == total - 1; }, 30));
    const auto reader = readDatabase();
    ASSERT_TRUE(reader);
    // With more than two batches of tiles, at least two commits must have happened by now; the
    // rest of a batch may still be waiting.
    EXPECT_GE(reader->tileCount(), 2 * KVMapDownloader::kTilesPerCommit);
    ASSERT_TRUE(platform::MainLoop::main().runUntil([&] { return log->ended(); }, 10));
    // The reader opened in mid-download sees the later commit too, so it need not be opened again.
    EXPECT_EQ(reader->tileCount(), total);
}

TEST_F(OfflineTilesTest, ThePreferencesSay12To15WhateverRangeIsDownloaded) {
    run(boxAround(48.2082, 16.3738, 0.0005), 14, 15);
    EXPECT_EQ(preferencesIn(KVMapDownloader::databaseFile()), kPreferences);
    // Zooms 10 and 11 lie wholly outside the named range, and their tiles are downloaded without
    // failure all the same.
    run(boxAround(47.0, 15.0, 0.0005), 10, 11);
    EXPECT_EQ(log->failuresAtEnd, 0);
    EXPECT_EQ(preferencesIn(KVMapDownloader::databaseFile()), kPreferences);
    EXPECT_EQ(readDatabase()->zoomRange(), (KVOfflineTileDatabase::ZoomRange{12, 15}));
}

TEST_F(OfflineTilesTest, TheTileDatabaseSourceReadsTilesOnTheLoadersThreads) {
    run(boxAround(48.2082, 16.3738, 0.001), 12, 13);
    auto source = KVTileDatabaseSource::sourceWithPath(KVMapDownloader::databaseFile(), sink);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->minZoom(), 12);
    EXPECT_EQ(source->maxZoom(), 15);
    const platform::TileSource tiles = source->tileSource();
    EXPECT_TRUE(tiles.isValid());
    EXPECT_EQ(tiles.minimumZoom, 12);
    EXPECT_EQ(tiles.maximumZoom, 15);

    platform::TileLoader::Options loaderOptions;
    const testsupport::TempFolder folder;
    // Only named here and not created, so that its absence at the end shows that the loader wrote
    // no cache.
    loaderOptions.cacheFolder = (folder / "cache").string();
    platform::TileLoader loader(loaderOptions);
    const auto& tile = *downloader->tiles().front();
    std::vector<platform::TileLoadResult> answers;
    // The first key was stored by the download above. Tile (0, 0) at zoom 13 is the map's
    // north-west corner, far from the box, and so is missing.
    for (const platform::TileKey key : {tile.tileKey(), platform::TileKey{13, 0, 0}}) {
        // Only data handed over as bytes in memory is accepted. A tile that came as a file path
        // would be turned into an empty result and would not be answered as loaded.
        loader.load(tiles, key, [](const platform::TileData& data) -> std::any { return data.path.empty() ? std::any(data.bytes) : std::any(); },
                    [&](const platform::TileLoadResult& r) { answers.push_back(r); });
    }
    ASSERT_TRUE(platform::MainLoop::main().runUntil([&] { return answers.size() == 2; }, 10));
    // The two answers may come in either order, so they are sorted by status to put the loaded one
    // first.
    std::sort(answers.begin(), answers.end(), [](const auto& a, const auto& b) { return a.status < b.status; });
    EXPECT_EQ(answers[0].status, platform::TileLoadStatus::Loaded);
    EXPECT_EQ(std::any_cast<std::string>(answers[0].prepared), TileServer::tilePng({"cycle", tile.zoom(), tile.x(), tile.y(), {}}));
    EXPECT_EQ(answers[1].status, platform::TileLoadStatus::Missing);
    EXPECT_FALSE(std::filesystem::exists(loaderOptions.cacheFolder)) << "stored tiles need no cache";
}
