/*
 * Checks the tile cache from position to metres: a latitude and longitude map to a tile and a
 * fractional sample position, the tile is read from an SQLite file, and the four samples around
 * the position are blended. Bodies are mostly a plane or a constant, so each expected altitude
 * follows from simple arithmetic. -32768 stands for no data throughout, whether a sample is void,
 * a tile is absent or a placeholder, or the database cannot be opened. The fixture opens a new
 * cache file for each test and keeps the manager offline.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TileFixtures.h"
#include "framework/elevation/KVElevationTileManager.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"

namespace {

class ElevationTiles : public testing::Test {
protected:
    void SetUp() override {
        platform::MainLoop::main().reset();
        platform::MainLoop::main().adoptCurrentThreadAsMain();
        manager = KVElevationTileManager::create(dir.file("elevationTileCache.sqlite3"));
        manager->setReachability([] { return false; });  // nothing leaves this machine here
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs against a
        // cache that did not open.
        ASSERT_TRUE(manager->hasDatabase());
        set = manager->srtm3();
    }
    // Sets the sample position directly, so a test can aim at an exact sample or fraction without
    // going through degrees. Index x counts eastward and y northward.
    KVElevationTile at(int x, int y, float ix, float iy) {
        KVElevationTile t(set, x, y);
        t.setTileIndexX(ix);
        t.setTileIndexY(iy);
        return t;
    }
    void store(int x, int y, const std::string& body) {
        ASSERT_TRUE(manager->saveDataIntoDBAsTile(body, KVElevationTile(set, x, y)));
    }

    tiles::TempDir dir;
    std::shared_ptr<KVElevationTileManager> manager;
    std::shared_ptr<KVElevationTileSet> set;
};

// Plane through the samples: bilinear interpolation reproduces it exactly.
int16_t plane(int ix, int iy) { return static_cast<int16_t>(10 * ix + 3 * iy); }

}  // namespace

TEST_F(ElevationTiles, PositionsMapToTilesAndSamplePositions) {
    struct Case { double lat, lon; int x, y; float ix, iy; };
    const Case cases[] = {
        {48.2105, 16.3725, 491, 1446, 7.0f, 12.6f},
        {-0.01, -0.01, -1, -1, 28.0f, 28.0f},
        {0.0, 0.0, 0, 0, 0.0f, 0.0f},
        {-33.8568, 151.2153, 4536, -1016, 18.36f, 11.84f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lat << "," << c.lon);
        KVElevationTile t = set->tileForLatitudeAndLongitude(c.lat, c.lon);
        EXPECT_EQ(t.x(), c.x);
        EXPECT_EQ(t.y(), c.y);
        EXPECT_NEAR(t.tileIndexX(), c.ix, 0.02);
        EXPECT_NEAR(t.tileIndexY(), c.iy, 0.02);
    }
    KVElevationTile vienna = set->tileForLatitudeAndLongitude(48.2105, 16.3725);
    EXPECT_EQ(vienna.downloadURL("http://relay.test/"), "http://relay.test/srtm3/491/1446");
    EXPECT_EQ(set->description(), "KVElevationTileSet: srtm3 (3.00.1) tileSize:40,40");
    EXPECT_EQ(at(491, 1446, 7, 12.6f).description(), "KVElevationTile: srtm3@491,1446 - 7.00,12.60");
    // Equality looks at the tile's x and y, in that order, and ignores the sample position.
    EXPECT_TRUE(KVElevationTile(set, 1, 2).isEqualToTile(at(1, 2, 5, 5)));
    EXPECT_FALSE(KVElevationTile(set, 1, 2).isEqualToTile(KVElevationTile(set, 2, 1)));
}

// Casting NaN or a double outside the range of int is undefined in C++, so values are limited
// first. The edges are 180 * 30 = 5400 and 90 * 30 = 2700; NaN gives 0. Each axis is handled
// alone, so a bad latitude leaves a good longitude at its tile.
TEST_F(ElevationTiles, PositionsOffTheGlobeGiveTheEdgeTilesInsteadOfABrokenCast) {
    struct Case { double lat, lon; int x, y; };
    const Case cases[] = {
        {1e10, 1e12, 5400, 2700},
        {-1e10, -1e300, -5400, -2700},
        {std::nan(""), 16.3725, 491, 0},
        {48.2105, std::numeric_limits<double>::infinity(), 5400, 1446},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lat << "," << c.lon);
        KVElevationTile t = set->tileForLatitudeAndLongitude(c.lat, c.lon);
        EXPECT_EQ(t.x(), c.x);
        EXPECT_EQ(t.y(), c.y);
    }
}

TEST_F(ElevationTiles, InterpolatesBetweenTheFourSurroundingSamples) {
    // No neighbouring tile is stored, so the case at 39,39 also shows that a position exactly on
    // the last sample does not need one.
    store(491, 1446, tiles::body(plane));
    struct Case { float ix, iy, metres; };
    const Case cases[] = {
        {7, 12, 106},         // on a sample: that sample
        {7.25f, 12.5f, 110},  // 72.5 + 37.5
        {0, 0, 0},
        {38.5f, 38.5f, 500.5f},
        {39, 39, 507},        // the north-east corner sample
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ix << "," << c.iy);
        EXPECT_NEAR(manager->elevationForTile(at(491, 1446, c.ix, c.iy)), c.metres, 1e-3);
    }
    // Through a position: 48.2105 N 16.3725 E lies at about (7.0, 12.6).
    EXPECT_NEAR(manager->elevationForLatitudeAndLongitudeTileSetToUse(48.2105, 16.3725, *set), 70 + 3 * 12.6, 0.1);
}

TEST_F(ElevationTiles, VoidSamplesFallBackToTheirNeighbours) {
    // Only sample (8,13) is void. With all four samples valid the plane would give 75 + 37.5 =
    // 112.5, so the 110 expected below can only come from the fallback.
    store(10, 10, tiles::body([](int ix, int iy) { return ix == 8 && iy == 13 ? tiles::kVoid : plane(ix, iy); }));
    // North row: A (7,13) valid, B (8,13) void -> A alone; south row blended: 75 + 36 = 111.
    // Result: 0.5 * 109 + 0.5 * 111.
    EXPECT_NEAR(manager->elevationForTile(at(10, 10, 7.5f, 12.5f)), 110, 1e-3);
    store(11, 10, tiles::constant(tiles::kVoid));
    // With all four samples void there is nothing to fall back on, and the result is no data.
    EXPECT_EQ(manager->elevationForTile(at(11, 10, 7.5f, 12.5f)), -32768);
    // A tile not in the cache reads as no data.
    EXPECT_EQ(manager->elevationForTile(at(99, 99, 1, 1)), -32768);
}

// Past index 39 the next sample belongs to another tile. The two neighbours hold different
// constants, so reading the wrong one shows: 713 is expected towards the east and 640.25 towards
// the north.
TEST_F(ElevationTiles, AnIndexRoundingUpTo40ReadsTheNeighbouringTile) {
    store(491, 1446, tiles::body(plane));
    store(492, 1446, tiles::constant(1000));  // east
    store(491, 1447, tiles::constant(2000));  // north
    // Column 39 (390 + 36 = 426) and the first column of the tile to the east.
    EXPECT_NEAR(manager->elevationForTile(at(491, 1446, 39.5f, 12)), 0.5f * 426 + 0.5f * 1000, 1e-3);
    // Row 39 (70 + 117 = 187) and the first row of the tile to the north.
    EXPECT_NEAR(manager->elevationForTile(at(491, 1446, 7, 39.25f)), 0.75f * 187 + 0.25f * 2000, 1e-3);
}

TEST_F(ElevationTiles, SouthernTilesReadTheSameRowOrderAsNorthernOnes) {
    // The relay's tiles hold 40 rows north to south in both hemispheres; the southern edge row
    // (index y 0) is the last stored row, not one beyond the data.
    store(-1, -1, tiles::body(plane));
    // Index y 0 is stored row 39, so sample (5,0) starts at byte (39 * 40 + 5) * 2 = 3130 of 3200.
    EXPECT_EQ(manager->elevationFromDBForTile(at(-1, -1, 5, 0)), 50);
    EXPECT_EQ(manager->elevationFromDBForTile(at(-1, -1, 5, 39)), 167);
    EXPECT_NEAR(manager->elevationForLatitudeAndLongitudeTileSetToUse(-0.01, -0.01, *set), 280 + 84, 0.1);
    store(4536, -1016, tiles::body(plane));
    EXPECT_NEAR(manager->elevationForLatitudeAndLongitudeTileSetToUse(-33.8568, 151.2153, *set),
                10 * 18.36 + 3 * 11.84, 0.5);
}

// A whole tile is 40 * 40 samples of 2 bytes, 3200 bytes. Other sizes, the empty body included,
// are refused and leave no entry. A placeholder has its own method: it makes the tile count as
// available although it reads as no data.
TEST_F(ElevationTiles, OnlyWholeTilesAndPlaceholdersAreStored) {
    KVElevationTile t(set, 3, 4);
    for (size_t size : {size_t{0}, size_t{3199}, size_t{3201}, size_t{1600}}) {
        EXPECT_FALSE(manager->saveDataIntoDBAsTile(std::string(size, '\x01'), t)) << size;
        EXPECT_FALSE(manager->isTileXTileYAvailableInTileSet(3, 4, *set)) << size;
    }
    EXPECT_TRUE(manager->savePlaceholderIntoDBAsTile(t));
    EXPECT_TRUE(manager->isTileXTileYAvailableInTileSet(3, 4, *set));
    EXPECT_EQ(manager->elevationFromDBForTile(at(3, 4, 1, 1)), -32768);
    // A stored tile stays as it is.
    EXPECT_TRUE(manager->saveDataIntoDBAsTile(tiles::constant(7), t));
    EXPECT_EQ(manager->elevationFromDBForTile(at(3, 4, 1, 1)), -32768);
}

TEST_F(ElevationTiles, ATileMissingAtFirstIsFoundOnceStored) {
    // Asked twice while missing, so a remembered miss would hide the tile stored after.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(manager->elevationFromDBForTile(at(8, 9, 20, 20)), -32768);
        EXPECT_FALSE(manager->isTileXTileYAvailableInTileSet(8, 9, *set));
    }
    store(8, 9, tiles::constant(55));
    EXPECT_TRUE(manager->isTileXTileYAvailableInTileSet(8, 9, *set));
    EXPECT_EQ(manager->elevationFromDBForTile(at(8, 9, 20, 20)), 55);
}

TEST_F(ElevationTiles, ThePositionOfAnEmptyCacheReadsNoDataUntilItsTileIsStored) {
    // This first lookup goes through the position and misses; the same call has to find the tile
    // after it is stored.
    EXPECT_EQ(manager->elevationForLatitudeAndLongitudeTileSetToUse(48.2105, 16.3725, *set), -32768);
    store(491, 1446, tiles::body(plane));
    EXPECT_NEAR(manager->elevationForLatitudeAndLongitudeTileSetToUse(48.2105, 16.3725, *set), 70 + 3 * 12.6, 0.1);
}

TEST_F(ElevationTiles, TheCacheOutlivesItsManager) {
    store(5, 6, tiles::constant(321));
    ASSERT_TRUE(manager->savePlaceholderIntoDBAsTile(KVElevationTile(set, 5, 7)));
    // The first manager is still open, so the second one reads a file that another connection
    // holds as well.
    auto again = KVElevationTileManager::create(dir.file("elevationTileCache.sqlite3"));
    auto againSet = again->srtm3();
    // at() builds the tile with the first manager's set; the second manager must find the entry
    // all the same.
    EXPECT_EQ(again->elevationFromDBForTile(at(5, 6, 20, 20)), 321);
    // What the file held when it was opened is known without asking it: stored, a placeholder, absent.
    EXPECT_TRUE(again->isTileXTileYAvailableInTileSet(5, 6, *againSet));
    EXPECT_TRUE(again->isTileXTileYAvailableInTileSet(5, 7, *againSet));
    EXPECT_FALSE(again->isTileXTileYAvailableInTileSet(5, 8, *againSet));
    EXPECT_TRUE(again->saveDataIntoDBAsTile(tiles::constant(9), KVElevationTile(againSet, 5, 6)));
    EXPECT_EQ(again->elevationFromDBForTile(at(5, 6, 20, 20)), 321);  // a stored tile stays as it is
}

TEST(ElevationTileCache, WithoutADatabaseEveryLookupIsUndefined) {
    // Nothing can be created under /proc, so opening the database fails. The manager is still
    // returned and has to answer each call without a database.
    auto broken = KVElevationTileManager::create("/proc/no-such-dir/elevationTileCache.sqlite3");
    EXPECT_FALSE(broken->hasDatabase());
    auto set = broken->srtm3();
    EXPECT_EQ(broken->elevationForLatitudeAndLongitudeTileSetToUse(48.2, 16.37, *set), -32768);
    EXPECT_FALSE(broken->isTileXTileYAvailableInTileSet(1, 1, *set));
    // Queues nothing, as the count below shows; a downloaded tile would have nowhere to go.
    broken->ensureTilesAreAvailableForLatitudeAndLongitude(48.2, 16.37);
    EXPECT_EQ(broken->pendingDownloadCount(), 0u);
    EXPECT_FALSE(broken->saveDataIntoDBAsTile(tiles::constant(1), KVElevationTile(set, 1, 1)));
}

TEST(ElevationTileCache, LivesInTheCachesFolder) {
    tiles::TempDir data;
    platform::Paths::setDataDir(data.path.string());
    EXPECT_EQ(KVElevationTileManager::databasePath(), platform::Paths::caches() + "/elevationTileCache.sqlite3");
    // rfind with start position 0 can match only at the beginning, so this checks that the path
    // starts with the data directory.
    EXPECT_EQ(KVElevationTileManager::databasePath().rfind(data.path.string(), 0), 0u);
    // The data directory is static state; it must not keep pointing at a folder that is removed
    // with this test.
    platform::Paths::setDataDir({});
}
