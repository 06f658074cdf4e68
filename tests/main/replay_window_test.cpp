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
#include "framework/core/KVNotifications.h"
#include "framework/core/KVStorageDelegate.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSessionPause.h"
#include "framework/session/KVAlertView.h"
#include "framework/session/KVHeadlessReplay.h"
#include "framework/session/SessionModule.h"
#include "platform/MainLoop.h"
#include "platform/location/TrackReplay.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"
#include "support/TempFolder.h"

namespace {

class WindowReplay : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        static const bool databaseFolder = [] {
            static const testsupport::TempFolder dir("window-replay-db");
            DBModule::setDefaultDirectory(dir.path().string());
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

namespace {

// Shows the recovery questions by remembering them; the test taps their buttons.
class AskingPresenter : public KVAlertPresenter {
public:
    void presentAlert(const std::shared_ptr<KVAlertView>& a) override { shown.push_back(a); }
    void dismissAlert(const std::shared_ptr<KVAlertView>&, bool) override {}
    std::vector<std::shared_ptr<KVAlertView>> shown;
};

}  // namespace

// The window replaying a track at 30 times, killed, and started again: its clock is the real
// time again, behind the fast one the killed run had reached, and the track plays from its start
// once more. The ride taken up ("Resume") neither stores nor measures a fix older than its last
// stored point, so the stretch played again counts once; the way to the first newer fix counts
// only with the time away added, and only as far as a fix could have made it. The ride ends as
// the track (up to the few seconds of track the restart plays again past the kill), and its
// stored trace never jumps.
TEST_F(WindowReplay, ARideTakenUpWhileItsTrackPlaysFromTheStartAgainEndsAsTheTrack) {
    platform::TrackReadResult read = platform::readTrackFile(std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx");
    ASSERT_TRUE(read.ok());
    const platform::Track& track = read.track;
    const KVHeadlessReplay::Result headless = KVHeadlessReplay::run(track, {});
    ASSERT_TRUE(headless.recorded) << headless.error;
    const double whole = headless.ride->distanceInMeter();  // 9782 m
    KVFramework::resetForTesting();

    auto& loop = platform::MainLoop::main();
    const auto trackStartMs = static_cast<std::int64_t>(track.points.front().time * 1000.0);
    auto presenter = std::make_shared<AskingPresenter>();
    KVAlertView::setPresenter(presenter);
    for (const int answer : {1, 0}) {  // "Don't Add", "Add"
        SCOPED_TRACE(answer == 0 ? "Add" : "Don't Add");
        // The first run: the rider starts the ride 8 s after the launch; killed 900 s later.
        loop.useVirtualClock(trackStartMs);
        auto replay = platform::TrackReplay::make(track);
        replay->install();
        FrameworkManager::sharedFrameworkManager();
        if (auto elevation = KVElevationModule::sharedKVElevationModule())
            elevation->tileManager()->setReachability([] { return false; });
        replay->start();
        loop.advance(8.0);
        auto sessions = SessionModule::sharedSessionModule();
        ASSERT_TRUE(sessions && sessions->startSession());
        const int id = sessions->curSession()->lokalSessionID();
        loop.advance(900.0);
        const auto storage = KVFramework::sharedKVFramework()->storage();
        const auto left = storage->getFullSessionData(id);
        ASSERT_GE(left.size(), 2u);
        sessions.reset();
        replay->stop();
        replay->uninstall();
        replay.reset();
        FrameworkManager::resetForTesting();

        // Started again 40 s of real time after the first launch (the 908 s of ride took 30 s):
        // the track from its start, the question answered a few seconds in.
        loop.useVirtualClock(trackStartMs + 40'000);
        replay = platform::TrackReplay::make(track);
        replay->install();
        FrameworkManager::sharedFrameworkManager();
        if (auto elevation = KVElevationModule::sharedKVElevationModule())
            elevation->tileManager()->setReachability([] { return false; });
        replay->start();
        presenter->shown.clear();
        postNotificationNameObjectUserObject(kNotifyCheckForOpenSessionNow, nullptr);
        loop.advance(3.0);
        ASSERT_EQ(presenter->shown.size(), 1u);
        presenter->shown.back()->clickButtonAtIndex(0);  // "Resume"
        loop.runUntilIdle();
        ASSERT_EQ(presenter->shown.size(), 2u);
        presenter->shown.back()->clickButtonAtIndex(answer);
        loop.runUntilIdle();
        sessions = SessionModule::sharedSessionModule();
        ASSERT_TRUE(sessions->sessionValid());
        ASSERT_EQ(sessions->curSession()->lokalSessionID(), id);
        sessions->resumeSessionByTrigger(KVSessionPause::kTriggerUser);
        const auto ride = sessions->curSession();
        loop.advance(track.duration() + 30.0);
        sessions->stopSession();
        replay->stop();
        replay->uninstall();

        // The track's 9782 m, and what the restart played again past the kill (40 s of track).
        EXPECT_GT(ride->distanceInMeter(), whole);
        EXPECT_LT(ride->distanceInMeter(), whole + 40 * 10.0);
        // The time played again counts once too: the moving time never exceeds the ride's span
        // (no pause below nothing), and holds the track's own.
        const std::int64_t span = ride->endUnixTimeStampInMilliseconds() - ride->startUnixTimeStampInMilliseconds();
        EXPECT_LE(ride->durationInMilliseconds(), span);
        EXPECT_GE(ride->durationInMilliseconds(), headless.ride->durationInMilliseconds());
        const auto points = KVFramework::sharedKVFramework()->storage()->getFullSessionData(id);
        ASSERT_GT(points.size(), left.size());
        for (std::size_t i = 1; i + 1 < points.size(); ++i) {
            const KVLocation &a = *points[i - 1], &b = *points[i];
            ASSERT_GE(b.gpsUnixTimeStampInMilliseconds(), a.gpsUnixTimeStampInMilliseconds()) << i;
            // Never faster than the track's 9.7 m/s, with a point's few metres of slack.
            const double seconds = static_cast<double>(b.gpsUnixTimeStampInMilliseconds() - a.gpsUnixTimeStampInMilliseconds()) / 1000.0;
            ASSERT_GE(b.distanceInMeter(), a.distanceInMeter()) << i;
            ASSERT_LE(b.distanceInMeter() - a.distanceInMeter(), 12.0 * seconds + 10.0) << i << " of " << points.size();
        }
        FrameworkManager::resetForTesting();
    }
    KVAlertView::setPresenter(nullptr);
}
