/*
 * Checks when a ride is paused and resumed automatically, first on the bare filter and then
 * through the running framework. The filter tests feed timed speeds into a KVAutoPauseFilter and
 * note the second at which its answer flips. The module tests start the framework with the modules
 * auto-pause works with, deliver one raw fix per second, and read the outcome from the session
 * state and the logged notifications. Seconds run on from one step of a test to the next, because
 * filter and session keep state between them. The last test replays a whole track with a stop
 * built into it.
 */
#include "framework/session/PipelineTestHarness.h"

#include "framework/autopause/KVAutoPauseModule.h"
#include "framework/records/KVSessionPause.h"
#include "framework/session/KVHeadlessReplay.h"
#include "platform/Device.h"

using namespace pipeline_test;

namespace {

using Names = std::vector<std::string>;

// The expected seconds in the filter tests follow from these numbers: nothing pauses in the first
// 10 s, and a change has to last 4 s before the answer flips.
KVAutoPauseFilter moduleFilter() {
    KVAutoPauseFilter f;
    f.warmupTimeInSeconds = 10;
    f.speedThresholdInMPS = 0.5555556;
    f.guardIntervalInSeconds = 4;
    f.filterDataCountLevel = 2;
    f.minimumTimeIntervalBetweenFilterDatasInSeconds = 3;
    f.setFilterMemory(KVFilter::kMemoryNone);
    return f;
}

// Feeds `speed` every `step` seconds from `from` to `to` (inclusive); answers the first time
// the filter's result differs from `before`, or -1.
double feed(KVAutoPauseFilter& f, double from, double to, double step, double speed, bool before) {
    // The small allowance keeps the sample at `to` in the run when adding up `step` leaves a
    // rounding error.
    for (double t = from; t <= to + 1e-9; t += step) {
        f.incrementalFilterData(KVFilterData::filterDataWithValueTimestamp(speed, platform::Date{t}));
        if (f.isAutopause() != before) return t;
    }
    return -1;
}

TEST(AutoPauseFilter, StandingFourSecondsAfterWarmUpStartsThePause) {
    auto f = moduleFilter();
    EXPECT_EQ(feed(f, 0, 20, 1, 5.0, false), -1);  // riding through the warm-up
    // feed stops at the flip, so the samples from 26 to 40 are never delivered. The five counted
    // below the threshold are those at 21, 22, 23, 24 and 25.
    EXPECT_EQ(feed(f, 21, 40, 1, 0.2, false), 25);   // first standing at 21: pause with the sample at 25
    EXPECT_EQ(f.filterDataBelowLevelCount(), 5);
    EXPECT_EQ(feed(f, 41, 60, 1, 3.0, true), 45);    // moving for the guard interval ends it
}

TEST(AutoPauseFilter, SparseSamplesNeverPauseAndMissingSpeedCountsAsStanding) {
    auto sparse = moduleFilter();
    feed(sparse, 0, 12, 1, 5.0, false);
    // 85 s of standing, yet no pause: samples 5 s apart are further from each other than the 3 s
    // set in moduleFilter.
    EXPECT_EQ(feed(sparse, 15, 100, 5, 0.0, false), -1);

    auto unknown = moduleFilter();
    feed(unknown, 0, 12, 1, 5.0, false);
    EXPECT_EQ(feed(unknown, 13, 30, 1, -1.0, false), 17);
}

TEST(AutoPauseFilter, NoPauseDuringWarmUpWhichRunsOnceInTheFilterLife) {
    auto f = moduleFilter();
    EXPECT_EQ(feed(f, 0, 9, 1, 0.0, false), -1);
    EXPECT_EQ(feed(f, 10, 20, 1, 0.0, false), 14);  // warm-up over at 10: standing phase opens there
    f.reset();
    EXPECT_FALSE(f.isAutopause());
    // A second warm-up would last until 31, past the last sample, and feed would answer -1. Reset
    // clears the pause but not the fact that the warm-up is over.
    EXPECT_EQ(feed(f, 21, 30, 1, 0.0, false), 25);  // no second warm-up
}

TEST(AutoPauseSupport, DevicesAndSportTypes) {
    struct Device { const char* model; double width; bool ok; };
    for (const auto& d : {Device{"iPhone3,1", 320, true}, Device{"iPhone5,2", 320, true}, Device{"iPhone2,1", 320, false},
                          Device{"iPhone6,1", 320, false}, Device{"iPad2,1", 768, false}, Device{"x86_64", 320, true},
                          Device{"i386", 320, true}, Device{"x86_64", 768, false}})
        EXPECT_EQ(KVAutoPauseModule::isAutoPauseSupportedForDevice(d.model, d.width), d.ok) << d.model;
    for (int t : {1, 3, 4, 6, 8, 11, 12, 22, 36}) EXPECT_TRUE(KVAutoPauseModule::isAutoPauseSupportedForSportType(t)) << t;
    for (int t : {2, 5, 7, 19, 1234}) EXPECT_FALSE(KVAutoPauseModule::isAutoPauseSupportedForSportType(t)) << t;
}

class AutoPauseModule : public PipelineTest {
protected:
    void SetUp() override {
        PipelineTest::SetUp();
        // Device model and switch are set before the framework starts, so the modules find a
        // supported device with auto-pause on from the beginning.
        platform::Device::current().setModelIdentifier("iPhone4,1");
        settings->setAutoPauseEnabled(true);
        startFramework({KVDistanceModule::moduleClass(), KVSpeedModule::moduleClass(), GPSModule::moduleClass(),
                        SessionModule::moduleClass(), KVAutoPauseModule::moduleClass()});
    }
    void TearDown() override {
        // The current device is shared by the whole process; without this the model would stay set
        // for tests that run later.
        platform::Device::current().setModelIdentifier(std::nullopt);
        PipelineTest::TearDown();
    }
    static std::shared_ptr<KVAutoPauseModule> autopause() { return KVAutoPauseModule::sharedKVAutoPauseModule(); }
    // One raw fix per second reporting `speed`, `north` metres along, from second `from` to `to`.
    void ride(double from, double to, double speed, double accuracy = 5) {
        // The position follows from the time alone: 3 m/s up to second 20 ends at 60 m, which is
        // why the standing fixes in the tests lie at 60. A speed of 0 puts the fix at 0 m.
        for (double t = from; t <= to + 1e-9; t += 1) deliverAt(t, fix(speed * t, 0, accuracy, speed));
    }
};

TEST_F(AutoPauseModule, PausesAndResumesTheRideWithTriggerThree) {
    ASSERT_TRUE(sessions()->startSession());
    NotificationLog log({kNotifyAutoPauseDidStart, kNotifyAutoPauseDidEnd, kNotifySessionPaused, kNotifySessionResumed,
                         kNotifyVoiceFeedbackTextWithObject});
    ride(1, 20, 3.0);
    EXPECT_TRUE(log.names().empty());
    for (double t = 21; t <= 40; t += 1) deliverAt(t, fix(60, 0, 5, 0.0));
    ASSERT_TRUE(sessions()->isSessionAutoPaused());
    EXPECT_TRUE(autopause()->isAutoPauseActive());
    EXPECT_TRUE(autopause()->autoPauseHandler().isOverlayShown());
    ride(41, 60, 3.0);
    EXPECT_FALSE(sessions()->isSessionAutoPaused());
    // The session changes state before the module announces it, so a listener to the auto-pause
    // notifications already finds the ride paused or resumed.
    EXPECT_EQ(log.names(), (Names{kNotifySessionPaused, kNotifyVoiceFeedbackTextWithObject, kNotifyAutoPauseDidStart,
                                  kNotifySessionResumed, kNotifyVoiceFeedbackTextWithObject, kNotifyAutoPauseDidEnd}));
    EXPECT_EQ(log.notes()[0].userObjectAs<KVSessionPause>()->pauseTrigger(), 3);
    EXPECT_EQ(log.notes()[1].userObject().toString(), "automaticallyPaused");
    EXPECT_EQ(log.notes()[4].userObject().toString(), "sessionResumed");
    EXPECT_FALSE(autopause()->autoPauseHandler().isOverlayShown());
}

TEST_F(AutoPauseModule, AccuracyLimitIsStricterForStartingThanForEnding) {
    ASSERT_TRUE(sessions()->startSession());
    ride(1, 20, 3.0);
    // The same accuracy of 60 m is used in both directions: here 20 s of standing change nothing,
    // while further down it is good enough to end the pause.
    for (double t = 21; t <= 40; t += 1) deliverAt(t, fix(60, 0, 60, 0.0));  // 60 m: ignored while riding
    EXPECT_FALSE(sessions()->isSessionAutoPaused());
    for (double t = 41; t <= 50; t += 1) deliverAt(t, fix(60, 0, 5, 0.0));
    ASSERT_TRUE(sessions()->isSessionAutoPaused());
    ride(51, 60, 3.0, 60);  // 60 m: used while paused
    EXPECT_FALSE(sessions()->isSessionAutoPaused());
}

TEST_F(AutoPauseModule, TappingTheOverlayResumesAndWaitsAnotherHundredMetres) {
    ASSERT_TRUE(sessions()->startSession());
    ride(1, 20, 3.0);
    for (double t = 21; t <= 30; t += 1) deliverAt(t, fix(60, 0, 5, 0.0));
    ASSERT_TRUE(sessions()->isSessionAutoPaused());
    ride(31, 31, 0.0);
    // The distance is set by hand to save riding it. The class name is needed because the
    // fixture's own `ride` hides the inherited one.
    PipelineTest::ride()->setDistanceInMeter(2000);
    NotificationLog log({kNotifyAutoPauseManuallyEnded, kNotifySessionResumed});
    autopause()->autoPauseHandler().resumeButtonPressed();
    EXPECT_EQ(log.names(), (Names{kNotifySessionResumed, kNotifyAutoPauseManuallyEnded}));
    EXPECT_FALSE(sessions()->isSessionAutoPaused());
    // The distance at the tap plus 100 m: 2000 becomes 2100. Standing for 19 s at 2050 therefore
    // does not pause, and at 2100.5 it does.
    EXPECT_FLOAT_EQ(autopause()->minimumDistanceToActivateAutoPause, 2100);

    PipelineTest::ride()->setDistanceInMeter(2050);
    for (double t = 32; t <= 50; t += 1) deliverAt(t, fix(60, 0, 5, 0.0));
    EXPECT_FALSE(sessions()->isSessionAutoPaused());
    PipelineTest::ride()->setDistanceInMeter(2100.5f);
    for (double t = 51; t <= 60; t += 1) deliverAt(t, fix(60, 0, 5, 0.0));
    EXPECT_TRUE(sessions()->isSessionAutoPaused());
}

TEST_F(AutoPauseModule, NeverForUnsupportedSportTypesOrWhenSwitchedOff) {
    settings->setLastSportType(2);  // nordic walking
    ASSERT_TRUE(sessions()->startSession());
    ride(1, 20, 3.0);
    for (double t = 21; t <= 40; t += 1) deliverAt(t, fix(60, 0, 5, 0.0));
    EXPECT_FALSE(sessions()->isSessionAutoPaused());
    sessions()->stopSession();

    // Type 3 is supported, so from here on only the switch can keep the ride from pausing. The
    // notification turns off both the stored setting and the module.
    settings->setLastSportType(3);
    postNotificationNameObjectUserObject(kNotifyAutoPauseShouldBeDisabled, nullptr);
    EXPECT_FALSE(settings->autoPauseEnabled());
    EXPECT_FALSE(autopause()->isAutoPauseEnabled());
    ASSERT_TRUE(sessions()->startSession());
    for (double t = 41; t <= 80; t += 1) deliverAt(t, fix(0, 0, 5, 0.0));
    EXPECT_FALSE(sessions()->isSessionAutoPaused());
}

TEST_F(AutoPauseModule, AReplayedRideWithAStopCountsTheStopAsPause) {
    // SetUp has already started a framework; it is dropped because the replay brings its own list
    // of modules.
    KVFramework::resetForTesting();
    // 5 min at 5 m/s, 3 min standing, 5 min at 5 m/s.
    platform::Track track;
    double north = 0;
    for (int s = 0; s <= 780; ++s) {
        // The position stands still for the 180 s from 300 to 479. Before and after it there are
        // 300 and 301 steps of 5 m, so the track runs from 5 m to 3005 m, the 3000 m expected
        // below.
        if (s < 300 || s >= 480) north += 5;
        platform::TrackPoint p;
        p.latitude = kLat + metresNorth(north);
        p.longitude = kLon;
        p.time = 1'600'000'000.0 + s;
        p.elevation = 400;
        track.points.push_back(p);
    }
    NotificationLog log({kNotifySessionPaused, kNotifySessionResumed});
    KVHeadlessReplay::Options options;
    options.storage = storage;
    options.settings = settings;
    options.modules = {KVDistanceModule::moduleClass(), KVSpeedModule::moduleClass(), GPSModule::moduleClass(),
                       SessionModule::moduleClass(), KVAutoPauseModule::moduleClass()};
    const auto r = KVHeadlessReplay::run(track, options);
    ASSERT_TRUE(r.recorded) << r.error;
    ASSERT_EQ(log.names(), (Names{kNotifySessionPaused, kNotifySessionResumed}));
    EXPECT_EQ(log.notes()[0].userObjectAs<KVSessionPause>()->pauseTrigger(), 3);
    // Detected 4 s into the stop, ended 4 s after riding on: the pause is the stop, shifted.
    EXPECT_NEAR(r.ride->pauseInMilliseconds(), 180'000, 3'000);
    EXPECT_NEAR(r.ride->distanceInMeter(), 600 * 5, 15);
}

}  // namespace
