// The window's replay of a track file (--window --replay FILE): the track installed before the
// application starts, played from the launch on, the ride started later by the rider. Its
// positions and its heart rate and cadence reach the ride as in the headless replay.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "app/database/DBModule.h"
#include "app/framework/FrameworkManager.h"
#include "framework/core/KVFramework.h"
#include "framework/elevation/KVElevationModule.h"
#include "framework/records/KVSession.h"
#include "framework/sensors/KVCadenceModule.h"
#include "framework/sensors/KVHeartrateModule.h"
#include "framework/sensors/KVSensor.h"
#include "framework/session/KVHeadlessReplay.h"
#include "framework/session/SessionModule.h"
#include "platform/MainLoop.h"
#include "platform/location/TrackReplay.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"

namespace {

class WindowReplay : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        static const bool databaseFolder = [] {
            const auto dir = std::filesystem::temp_directory_path() / ("window-replay-db-" + std::to_string(::getpid()));
            std::filesystem::create_directories(dir);
            DBModule::setDefaultDirectory(dir.string());
            return true;
        }();
        (void)databaseFolder;
        FrameworkManager::setSettingsSource({[this] { return settings; }, [](KVFrameworkSettings&) {}});
        FrameworkManager::setSensorDialogPresenter([] {});
    }
    void TearDown() override {
        FrameworkManager::resetForTesting();
        FrameworkManager::setSensorDialogPresenter({});
        FrameworkManager::setSettingsSource({});
        FrameworkTest::TearDown();
    }
    std::shared_ptr<testsupport::FakeFrameworkSettings> settings = std::make_shared<testsupport::FakeFrameworkSettings>();
};

platform::Track rideWithHeartRate() {
    platform::TrackReadResult read = platform::readTrackFile(std::string(FENNOWLARK_SHARED_RIDES) + "/ride-19km-hr.gpx");
    EXPECT_TRUE(read.ok());
    return std::move(read.track);
}

}  // namespace

TEST_F(WindowReplay, ARideWithHeartRateEndsWithTheHeadlessReplaysAverageAndMaximum) {
    const platform::Track track = rideWithHeartRate();
    ASSERT_FALSE(track.points.empty());
    const KVHeadlessReplay::Result headless = KVHeadlessReplay::run(track, {});
    ASSERT_TRUE(headless.recorded) << headless.error;
    ASSERT_GT(headless.ride->avgHeartRate(), 0);
    KVFramework::resetForTesting();

    // As the window does: the track in place of the receiver and the sensors before the
    // application starts, played from the launch on; the rider starts the ride 8 s later.
    auto& loop = platform::MainLoop::main();
    loop.useVirtualClock(static_cast<std::int64_t>(track.points.front().time * 1000.0));
    auto replay = platform::TrackReplay::make(track);
    ASSERT_TRUE(replay);
    replay->install();
    auto manager = FrameworkManager::sharedFrameworkManager();
    if (auto elevation = KVElevationModule::sharedKVElevationModule())
        elevation->tileManager()->setReachability([] { return false; });  // no tile downloads here
    replay->start();
    loop.advance(8.0);
    auto sessions = SessionModule::sharedSessionModule();
    ASSERT_TRUE(sessions && sessions->startSession());
    auto ride = sessions->curSession();

    // The live heart rate is the track's, a quarter of the way in.
    loop.advance(track.duration() / 4);
    auto heart = KVHeartrateModule::sharedKVHeartrateModule();
    ASSERT_TRUE(heart);
    EXPECT_GT(heart->currentHeartrate(), 60);

    // The rider stops a while after the track has ended.
    loop.advance(track.duration());
    sessions->stopSession();
    replay->stop();
    replay->uninstall();
    EXPECT_NEAR(ride->avgHeartRate(), headless.ride->avgHeartRate(), 1);
    EXPECT_NEAR(ride->maxHeartRate(), headless.ride->maxHeartRate(), 1);
    // The file has no cadence: none in either.
    EXPECT_EQ(headless.ride->avgCadence(), -1);
    EXPECT_EQ(ride->avgCadence(), -1);
    EXPECT_NEAR(ride->distanceInMeter(), headless.ride->distanceInMeter(), headless.ride->distanceInMeter() * 0.01);
}

// A track without heart rate and cadence: no sensor of either kind connects, so the ride
// screen reads "-" for both.
TEST_F(WindowReplay, ATrackWithoutHeartRateOrCadenceConnectsNoSuchSensor) {
    platform::TrackReadResult read = platform::readTrackFile(std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx");
    ASSERT_TRUE(read.ok());
    auto& loop = platform::MainLoop::main();
    loop.useVirtualClock(static_cast<std::int64_t>(read.track.points.front().time * 1000.0));
    auto replay = platform::TrackReplay::make(std::move(read.track));
    replay->install();
    auto manager = FrameworkManager::sharedFrameworkManager();
    replay->start();
    loop.advance(8.0);
    auto sessions = SessionModule::sharedSessionModule();
    ASSERT_TRUE(sessions && sessions->startSession());
    loop.advance(120.0);
    auto cadence = KVCadenceModule::sharedKVCadenceModule();
    auto heart = KVHeartrateModule::sharedKVHeartrateModule();
    ASSERT_TRUE(cadence && heart);
    EXPECT_FALSE(cadence->isSensorConnected()) << (cadence->activeSensor() ? cadence->activeSensor()->sensorType() : -1);
    EXPECT_FALSE(heart->activeSensor() && heart->activeSensor()->sensorStatus() == KVSensor::kStatusConnected);
    sessions->stopSession();
    replay->stop();
    replay->uninstall();
}
