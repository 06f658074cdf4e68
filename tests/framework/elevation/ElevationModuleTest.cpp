/*
 * Drives the elevation module the way a ride does: notifications start, resume or reset it, trace
 * points go in, and altitudes, their source and the session's samples and totals come out. Tiles
 * hold one constant altitude and sit in a cache under a temporary folder, so expected values can
 * be worked out by hand. Over a stored tile the tile's altitude counts; elsewhere the satellite
 * altitude does, shifted once an offset to the tiles is known. A start or resume notification has
 * to come before the points whose averages and totals are checked.
 */
#include <gtest/gtest.h>

#include "support/StandInTileRelay.h"
#include "TileFixtures.h"
#include "framework/core/KVDefaultFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/elevation/KVElevationModule.h"
#include "framework/elevation/KVStatefulElevationCalculator.h"
#include "framework/records/KVElevation.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"

namespace {

constexpr int kY = 1446;  // tiles 491.. of this row carry data in these tests

class ElevationModule : public testing::Test {
protected:
    void SetUp() override {
        platform::MainLoop::main().reset();
        platform::MainLoop::main().adoptCurrentThreadAsMain();
        // The tile cache path is derived from the data directory, so this must be set before the
        // module is made; otherwise tiles would land outside the temporary folder.
        platform::Paths::setDataDir(dir.path.string());
        settings = std::make_shared<KVDefaultFrameworkSettings>();  // canyon threshold 5, vertical limit 160
        module = std::make_shared<KVElevationModule>();
        module->setSettings(settings);
        // Keeps the tests offline: a point without a tile stays without one. The relay test
        // switches this back on for itself.
        module->tileManager()->setReachability([] { return false; });
        session = std::make_shared<KVSession>();
        session->setLokalSessionID(7);
        session->setDistanceInMeter(1234.5f);
        KVElevationModule::setCurrentSessionProvider([this] { return session; });
    }
    void TearDown() override {
        // The provider is static and its lambda captures this fixture, so it must be cleared
        // before the fixture is destroyed.
        KVElevationModule::setCurrentSessionProvider({});
        module.reset();
        platform::Paths::setDataDir({});
    }
    // A failed ASSERT_TRUE leaves only this helper, not the calling test, which then goes on
    // without the tile.
    void tile(int x, int16_t metres) {
        ASSERT_TRUE(module->tileManager()->saveDataIntoDBAsTile(
            tiles::constant(metres), KVElevationTile(module->tileManager()->srtm3(), x, kY)));
    }
    // A trace point in the middle of tile x of the row (x < 0: far from any stored tile).
    std::shared_ptr<KVLocation> point(int x, float gpsAltitude, float verticalAccuracy = 10) {
        // At 30 tiles per degree, -10 degrees falls in tile -300 on both axes, which no test here
        // stores. For x = 491 the longitude is 491.5 / 30, about 16.383.
        auto p = std::make_shared<KVLocation>();
        p->setLatitude(static_cast<float>(x < 0 ? -10.0 : tiles::centre(kY)));
        p->setLongitude(static_cast<float>(x < 0 ? -10.0 : tiles::centre(x)));
        p->setAltitude(gpsAltitude);
        p->setV_accuracy(verticalAccuracy);
        return p;
    }
    void post(const char* name) { platform::NotificationCenter::defaultCenter().post(name); }

    tiles::TempDir dir;
    std::shared_ptr<KVDefaultFrameworkSettings> settings;
    std::shared_ptr<KVElevationModule> module;
    std::shared_ptr<KVSession> session;
};

}  // namespace

// The sixth value drops the first one: (502 + 504 + 506 + 508 + 510) / 5 = 506. Averaged altitudes
// rise by at most 2 m per point, so the 6 m gain also shows that small steps add up against an
// older reference instead of being compared with the threshold one at a time.
TEST_F(ElevationModule, TileAltitudesAreAveragedOverTheLastFive) {
    const int16_t values[] = {500, 502, 504, 506, 508, 510};
    const float averaged[] = {500, 501, 502, 503, 504, 506};
    for (int i = 0; i < 6; ++i) tile(491 + i, values[i]);
    post(kNotifySessionWillStart);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(module->calculateElevationForLocation(point(491 + i, 100)), averaged[i]);
        EXPECT_EQ(module->currentElevationSource(), kElevationSourceTiles);
    }
    // Every point left a sample in the ride, from the tiles, with the ride's figures.
    ASSERT_EQ(session->elevationArray().size(), 6u);
    const auto& last = *session->elevationArray().back();
    EXPECT_FLOAT_EQ(last.elevation(), 506);
    EXPECT_EQ(last.sourceType(), 11);
    EXPECT_EQ(last.tileSetId(), 0);
    EXPECT_EQ(last.sessionId(), 7);
    EXPECT_FLOAT_EQ(last.distance(), 1234.5f);
    // Averaged 500 -> 506: a climb of 6 m with the 5 m threshold.
    EXPECT_FLOAT_EQ(session->elevationGain(), 6);
    EXPECT_FLOAT_EQ(session->elevationLoss(), 0);
}

// The offset is worked out when the tiles end, from the last averaged altitude and the first
// satellite altitude used: 500 - 480 = 20. The 470 that came with the tile point plays no part, or
// the offset would be 30.
TEST_F(ElevationModule, SatelliteAltitudesAreShiftedByTheOffsetWhereTheTilesEnd) {
    tile(491, 500);
    post(kNotifySessionWillStart);
    EXPECT_FLOAT_EQ(module->calculateElevationForLocation(point(491, 470)), 500);
    // -32768 marks an offset not yet known; a point over a tile does not set it.
    EXPECT_FLOAT_EQ(module->gpsToElevationTileOffset(), -32768);
    // The tiles run out with a satellite altitude of 480: offset 20, which enters as 500.
    EXPECT_FLOAT_EQ(module->calculateElevationForLocation(point(-1, 480)), 500);
    EXPECT_FLOAT_EQ(module->gpsToElevationTileOffset(), 20);
    EXPECT_EQ(module->currentElevationSource(), kElevationSourceGPS);
    // 481 enters the average as 501.
    EXPECT_FLOAT_EQ(module->calculateElevationForLocation(point(-1, 481)), (500 + 500 + 501) / 3.0f);
    EXPECT_EQ(session->elevationArray().back()->sourceType(), 0);
    // A new ride forgets the offset; without tiles the satellite altitude is taken as it is.
    post(kNotifySessionReset);
    post(kNotifySessionWillStart);
    // A leftover offset would give 320, and leftover samples would pull the average towards 500.
    EXPECT_FLOAT_EQ(module->calculateElevationForLocation(point(-1, 300)), 300);
}

// Without a tile, vertical accuracy must be above 0 and at most 160. A refused point returns
// -32768 but leaves the current altitude, its source and the samples as they were.
TEST_F(ElevationModule, PoorVerticalAccuracyWithoutTilesGivesNoAltitude) {
    tile(491, 500);
    post(kNotifySessionWillStart);
    // Gives the module a known state, 500 from the tiles, that the refused points below must not
    // disturb.
    module->calculateElevationForLocation(point(491, 0));
    const size_t samples = session->elevationArray().size();
    for (float accuracy : {0.0f, -1.0f, 160.5f, 500.0f}) {
        SCOPED_TRACE(accuracy);
        EXPECT_FLOAT_EQ(module->calculateElevationForLocation(point(-1, 480, accuracy)), -32768);
        EXPECT_EQ(session->elevationArray().size(), samples);  // no sample
        EXPECT_FLOAT_EQ(module->currentElevation(), 500);      // nothing changed
        EXPECT_EQ(module->currentElevationSource(), kElevationSourceTiles);
    }
    EXPECT_TRUE(module->isElevationAccuracyGood(160));  // the limit itself is good
    // With a tile the accuracy does not matter.
    EXPECT_FLOAT_EQ(module->calculateElevationForLocation(point(491, 0, 0)), 500);
}

// No ride is started here. The altitude is not averaged: 321 followed by 99 reads 99, not 210. A
// poor position without a tile returns the previous altitude, unlike
// calculateElevationForLocation, which returns -32768.
TEST_F(ElevationModule, PositionsOutsideTheRideRefreshTheCurrentAltitudeOnly) {
    tile(491, 321);
    platform::Location l;
    l.latitude = tiles::centre(kY);
    l.longitude = tiles::centre(491);
    l.altitude = 99;
    l.verticalAccuracy = 5;
    EXPECT_FLOAT_EQ(module->calculateElevationForCLLocation(l), 321);
    EXPECT_EQ(module->currentElevationSource(), kElevationSourceTiles);
    l.latitude = l.longitude = -10;
    EXPECT_FLOAT_EQ(module->calculateElevationForCLLocation(l), 99);
    EXPECT_EQ(module->currentElevationSource(), kElevationSourceGPS);
    l.altitude = 50;
    l.verticalAccuracy = -1;
    EXPECT_FLOAT_EQ(module->calculateElevationForCLLocation(l), 99);
    EXPECT_TRUE(session->elevationArray().empty());
}

TEST_F(ElevationModule, ARideResumedFromStorageCountsOnFromItsTotals) {
    // The totals must be in the session before the notification, because the calculator takes its
    // starting values from it at that moment.
    session->setElevationGain(120);
    session->setElevationLoss(80);
    post(kNotifySessionDidResumeOld);
    ASSERT_NE(module->activeElevationCalculator(), nullptr);
    EXPECT_FLOAT_EQ(module->activeElevationCalculator()->elevationGain(), 120);
    tile(491, 500);
    tile(492, 510);
    module->calculateElevationForLocation(point(491, 0));
    // The rise of exactly 5 m equals the threshold and is counted, so the gain goes from 120 to
    // 125.
    module->calculateElevationForLocation(point(492, 0));  // averaged 505: +5
    EXPECT_FLOAT_EQ(session->elevationGain(), 125);
    EXPECT_FLOAT_EQ(session->elevationLoss(), 80);
    // The calculator takes the threshold from the settings at the moment it is made.
    settings->setElevationServiceCanyonThreshold(12);
    // elevationCalculator() makes a new calculator, while activeElevationCalculator() returns the
    // one counting the ride, which a reset drops.
    auto made = std::dynamic_pointer_cast<KVStatefulElevationCalculator>(module->elevationCalculator());
    ASSERT_NE(made, nullptr);
    EXPECT_FLOAT_EQ(made->threshold(), 12);
    EXPECT_NE(made, module->activeElevationCalculator());
    post(kNotifySessionReset);
    EXPECT_EQ(module->activeElevationCalculator(), nullptr);
}

TEST_F(ElevationModule, TilesComeFromTheRelayOfTheSettings) {
    tiles::Relay relay;
    relay.set(491, kY, {200, tiles::constant(812)});
    // The module already exists at this point, so the address has to be read from the settings
    // later than construction.
    settings->setElevationTileServerBaseUrl(relay.server.baseUrl());
    module->tileManager()->setReachability([] { return true; });
    post(kNotifySessionWillStart);
    // The first point only queues the downloads; it takes the satellite altitude.
    EXPECT_FLOAT_EQ(module->calculateElevationForLocation(point(491, 700)), 700);
    // Without this wait the second point could be handled before its tile is stored and take the
    // satellite altitude again.
    module->tileManager()->waitUntilDownloadsFinished();
    // One point asks for nine tiles, its own tile first.
    EXPECT_EQ(relay.server.requestCount(), 9u);
    EXPECT_EQ(relay.server.requests().front().path, "/srtm3/491/1446");
    // Later points read the tile.
    EXPECT_FLOAT_EQ(module->calculateElevationForLocation(point(491, 700)), (700 + 812) / 2.0f);
    EXPECT_EQ(module->currentElevationSource(), kElevationSourceTiles);
}
