#include "framework/session/PipelineTestHarness.h"

#include "framework/records/KVLocation.h"
#include "framework/session/KVHeadlessReplay.h"
#include "platform/ApplicationEvents.h"
#include "platform/location/ReceiverClock.h"
#include "platform/location/Track.h"

using namespace pipeline_test;

namespace {

using Names = std::vector<std::string>;
const Names kGpsNames = {kNotifyGpsUnfiltered, kNotifyGpsDataInvalid, kNotifyGpsDataValid, kNotifyGpsCompassDataWithObject};

class GpsPipeline : public PipelineTest {
protected:
    void SetUp() override {
        PipelineTest::SetUp();
        startFramework();
    }
    void startRide() { ASSERT_TRUE(sessions()->startSession()); }
};

TEST_F(GpsPipeline, IntervalGateDropsFixesWithinTwoSecondsSilently) {
    startRide();
    deliverAt(1, fix(0));
    NotificationLog log(kGpsNames);
    deliverAt(2.9, fix(2));  // 1.9 s after the last used fix
    EXPECT_EQ(log.names(), (Names{kNotifyGpsUnfiltered}));
    log.clear();
    deliverAt(3.0, fix(2));  // 2.0 s
    EXPECT_EQ(log.names(), (Names{kNotifyGpsUnfiltered, kNotifyGpsCompassDataWithObject, kNotifyGpsDataValid}));
}

TEST_F(GpsPipeline, DistanceGateRejectsFixesCloserThanOneMetre) {
    startRide();
    deliverAt(1, fix(0));
    auto first = gps()->mostRecentLocation();
    NotificationLog log(kGpsNames);
    deliverAt(4, fix(0.5));
    EXPECT_EQ(log.names(), (Names{kNotifyGpsUnfiltered, kNotifyGpsDataInvalid}));
    EXPECT_EQ(gps()->mostRecentLocation(), first);
    EXPECT_EQ(ride()->locationArray().size(), 1u);
}

TEST_F(GpsPipeline, AccuracyGateAtItsBoundaries) {
    settings->setMaxValidGPSAccuracy(20);
    struct Case { double accuracy; bool valid; };
    const Case cases[] = {{20, true}, {19.9, true}, {20.1, false}, {0, false}, {-1, false}};
    startRide();
    double t = 0;
    for (const auto& c : cases) {
        NotificationLog log({kNotifyGpsDataValid, kNotifyGpsDataInvalid});
        t += 3;
        deliverAt(t, fix(t * 1.0, 0, c.accuracy));
        EXPECT_EQ(log.names(), (Names{c.valid ? kNotifyGpsDataValid : kNotifyGpsDataInvalid})) << c.accuracy;
    }
}

TEST_F(GpsPipeline, AgeGateTruncatesToWholeSecondsBothWays) {
    settings->setMaxGpsPositionAge(10);
    struct Case { double age; bool valid; };
    const Case cases[] = {{10.9, true}, {11.0, false}, {-10.9, true}, {-11.0, false}, {0, true}};
    startRide();
    double t = 100;
    for (const auto& c : cases) {
        t += 30;
        advanceTo(t);  // stop detection fires in between: log only the fix
        NotificationLog log({kNotifyGpsDataValid, kNotifyGpsDataInvalid});
        auto l = fix(t * 0.3, 0, 5, -1, 100, loop().now() - c.age);
        deliver(l);
        EXPECT_EQ(log.names(), (Names{c.valid ? kNotifyGpsDataValid : kNotifyGpsDataInvalid})) << c.age;
    }
}

TEST_F(GpsPipeline, WithoutARideEveryFixIsInvalid) {
    NotificationLog log(kGpsNames);
    deliverAt(1, fix(0));
    deliverAt(4, fix(3));
    EXPECT_EQ(log.names(), (Names{kNotifyGpsUnfiltered, kNotifyGpsDataInvalid, kNotifyGpsUnfiltered, kNotifyGpsDataInvalid}));
    EXPECT_TRUE(gps()->gpsBuffer().empty());
    EXPECT_NE(gps()->mostRecentLocation(), nullptr);
}

TEST_F(GpsPipeline, AccelerationBeyondTheLimitIsRejectedAndTheNextComparedWithTheLastAccepted) {
    startRide();  // limit 1.3 m/s²
    deliverAt(2, fix(0, 0, 5, 2.0));  // seeds 2 m/s
    NotificationLog log({kNotifyGpsDataValid, kNotifyGpsDataInvalid});
    deliverAt(4, fix(10));  // 5 m/s after 2 s: 1.5 m/s²
    deliverAt(6, fix(8));   // from the accepted fix: 8 m in 4 s = 2 m/s
    EXPECT_EQ(log.names(), (Names{kNotifyGpsDataInvalid, kNotifyGpsDataValid}));
}

TEST_F(GpsPipeline, BufferKeepsFourAndFirstPointHasNoSpeedNorDistance) {
    startRide();
    NotificationLog log(kGpsNames);
    deliverAt(2, fix(0, 0, 5, 0.0));
    const auto& trace = ride()->locationArray();
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_FLOAT_EQ(trace[0]->speedInMeterPerSecond(), 0);
    EXPECT_FLOAT_EQ(trace[0]->distanceInMeter(), 0);
    EXPECT_EQ(log.count(kNotifyGpsCompassDataWithObject), 0u);
    for (int i = 1; i <= 5; ++i) deliverAt(2 + 2 * i, fix(2.0 * i, 0, 5, 1.0));
    ASSERT_EQ(trace.size(), 6u);
    EXPECT_EQ(gps()->gpsBuffer().size(), 4u);
    EXPECT_EQ(gps()->gpsBuffer().front()->timestamp, trace[2]->gpsUnixTimeStampInMilliseconds() / 1000.0);
    EXPECT_NEAR(trace[1]->distanceInMeter(), 2.0, 1e-3);
    EXPECT_NEAR(ride()->distanceInMeter(), 10.0, 1e-3);
    for (std::size_t i = 0; i < trace.size(); ++i) EXPECT_EQ(trace[i]->gpsDataId(), static_cast<std::int64_t>(i));
    EXPECT_EQ(log.count(kNotifyGpsCompassDataWithObject), 5u);
    EXPECT_EQ(log.notes()[log.notes().size() - 2].userObject().toInt(), 0);  // heading north
}

TEST_F(GpsPipeline, DistanceAcrossAPauseOnlyForAutomaticPauses) {
    struct Case { int trigger; double expected; };
    for (const Case c : {Case{1, 2.0}, Case{2, 2.0 + 40.0}}) {
        SCOPED_TRACE(c.trigger);
        KVFramework::resetForTesting();
        loop().reset(kStartMs);
        startFramework();
        startRide();
        deliverAt(2, fix(0, 0, 5, 1.0));
        deliverAt(4, fix(2, 0, 5, 1.0));
        sessions()->pauseSessionByTrigger(c.trigger);
        advanceTo(20);
        sessions()->resumeSessionByTrigger(c.trigger);
        // 40 m in 20 s of wall time, but no moving time in between for the speed.
        deliverAt(24, fix(42, 0, 5, 1.0));
        EXPECT_NEAR(ride()->distanceInMeter(), c.expected, 1e-3);
    }
}

TEST_F(GpsPipeline, StopDetectionAddsAStandingPoint) {
    struct Case { double speed; double wait; };
    for (const Case c : {Case{2.0, 20.0}, Case{5.0, 10.0}}) {
        SCOPED_TRACE(c.speed);
        KVFramework::resetForTesting();
        loop().reset(kStartMs);
        startFramework();
        startRide();
        // Two fixes `speed` m/s apart after a moving time that gives that average.
        advanceTo(9);
        deliver(fix(0, 0, 5, c.speed));
        deliverAt(11, fix(c.speed * 2, 0, 5, c.speed));
        ride()->setDistanceInMeter(static_cast<float>(c.speed * ride()->durationInMilliseconds() / 1000.0));
        deliverAt(13, fix(c.speed * 4, 0, 5, c.speed));
        ASSERT_EQ(ride()->locationArray().size(), 3u);
        EXPECT_EQ(gps()->stopDetectionInterval(), c.wait);
        NotificationLog log({kNotifyGpsDataValid, kNotifySpeedHasChanged});
        advanceTo(13 + c.wait - 0.1);
        EXPECT_TRUE(log.names().empty());
        advanceTo(13 + c.wait);
        EXPECT_EQ(log.names(), (Names{kNotifySpeedHasChanged, kNotifyGpsDataValid}));
        ASSERT_EQ(ride()->locationArray().size(), 4u);
        const auto& stop = *ride()->locationArray().back();
        EXPECT_EQ(stop.speedType(), KVLocation::kSpeedTypeStopPoint);
        EXPECT_FLOAT_EQ(stop.speedInMeterPerSecond(), 0);
        EXPECT_EQ(stop.gpsDataId(), 3);
        EXPECT_FLOAT_EQ(ride()->curSpeedInMeterPerSecond(), 0);
        EXPECT_FALSE(gps()->stopDetectionArmed());
    }
}

TEST_F(GpsPipeline, LongPauseSwitchesUpdatesOffAndResumeOnWithANewManager) {
    startRide();
    auto before = gps()->locationManager();
    sessions()->pauseSessionByTrigger(1);
    advanceTo(29.9);
    EXPECT_EQ(gps()->locationManager(), before);
    advanceTo(30.1);
    EXPECT_EQ(gps()->locationManager(), nullptr);
    EXPECT_TRUE(gps()->gpsWasDisabled());
    EXPECT_FALSE(before->isUpdatingLocation());
    sessions()->resumeSessionByTrigger(1);
    auto after = gps()->locationManager();
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after.get(), before.get());
    EXPECT_TRUE(after->isUpdatingLocation());
    EXPECT_EQ(after->desiredAccuracy(), platform::kLocationAccuracyBest);
    EXPECT_NE(after->delegate(), nullptr);
    EXPECT_FALSE(gps()->gpsWasDisabled());
}

TEST_F(GpsPipeline, AShortPauseKeepsUpdatesOn) {
    startRide();
    sessions()->pauseSessionByTrigger(2);
    advanceTo(20);
    sessions()->resumeSessionByTrigger(2);
    advanceTo(60);
    EXPECT_NE(gps()->locationManager(), nullptr);
    EXPECT_FALSE(gps()->gpsWasDisabled());
}

TEST_F(GpsPipeline, CourseFromRawDegreeDifferences) {
    struct Case { double dLat, dLon; int course; };
    const Case cases[] = {{0, 0, -1}, {1, 0, 0}, {0, 1, 90}, {-1, 0, 180}, {0, -1, 270},
                          {2, 1, 26}, {-2, 1, 153}, {-2, -1, 206}, {2, -1, 333}};
    for (const auto& c : cases) {
        platform::Location from, to;
        from.latitude = 10;
        from.longitude = 20;
        to.latitude = 10 + c.dLat;
        to.longitude = 20 + c.dLon;
        EXPECT_EQ(GPSModule::calcCourseFromLocationToLocation(from, to), c.course) << c.dLat << "," << c.dLon;
    }
}

TEST_F(GpsPipeline, LocationDeniedIsReportedOncePerForegroundPeriod) {
    auto& m = *gps()->locationManager();
    m.deliverError({platform::LocationError::LocationUnknown});
    EXPECT_EQ(delegate->locationDeniedCount, 0);
    m.deliverError({platform::LocationError::Denied});
    m.deliverError({platform::LocationError::Denied});
    EXPECT_EQ(delegate->locationDeniedCount, 1);
}

TEST_F(GpsPipeline, ResetClearsTheLastUsedFixAndTheSpeed) {
    startRide();
    deliverAt(2, fix(0, 0, 5, 1.0));
    deliverAt(4, fix(2, 0, 5, 1.0));
    EXPECT_GT(gps()->lastCalculatedSpeed(), 0);
    sessions()->stopSession();
    EXPECT_EQ(gps()->lastUsedLocation(), nullptr);
    EXPECT_EQ(gps()->lastCalculatedSpeed(), 0);
    EXPECT_FALSE(gps()->capturingEnabled());
}

}  // namespace

namespace {

TEST_F(GpsPipeline, BackgroundKeepsUpdatesOnlyForARideThatIsNotPausedByTheUser) {
    struct Case { const char* what; bool ride; int pauseTrigger; bool off; };
    const Case cases[] = {{"no ride", false, 0, true},
                          {"riding", true, 0, false},
                          {"automatic pause", true, 2, false},
                          {"user pause", true, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KVFramework::resetForTesting();
        startFramework();
        if (c.ride) startRide();
        if (c.pauseTrigger) sessions()->pauseSessionByTrigger(c.pauseTrigger);
        // As the application posts them when its window is minimized and restored.
        platform::NotificationCenter::defaultCenter().post(platform::kApplicationDidEnterBackground);
        EXPECT_EQ(gps()->locationManager() == nullptr, c.off);
        platform::NotificationCenter::defaultCenter().post(platform::kApplicationWillEnterForeground);
        EXPECT_NE(gps()->locationManager(), nullptr);
    }
}

TEST_F(GpsPipeline, LocationDeniedIsReportedAgainAfterComingBack) {
    gps()->locationManager()->deliverError({platform::LocationError::Denied});
    platform::NotificationCenter::defaultCenter().post(platform::kApplicationWillEnterForeground);
    gps()->locationManager()->deliverError({platform::LocationError::Denied});
    EXPECT_EQ(delegate->locationDeniedCount, 2);
}

}  // namespace

namespace {

// A rider at a steady 5 m/s, one fix every 2 s, whose receiver now and then reports a speed no
// bicycle reaches (or none at all). The positions are plausible, so every fix counts; the
// reported spikes must not reach the speeds, and so not the ride's maximum.
TEST_F(GpsPipeline, ReportedSpeedSpikesNeverBecomeTheRidesSpeed) {
    constexpr double kPace = 5.0;
    constexpr double kNone = -1;
    struct Case {
        const char* what;
        std::vector<double> reported;  // one per fix
        int pauseBefore = -1;          // the fix before which the ride pauses for 20 s
        int pauseTrigger = 1;
    };
    const Case cases[] = {
        {"one spike", {5, 5, 5, 670, 5, 5, 5, 5}},
        {"a run of spikes", {5, 5, 300, 450, 600, 5, 5, 5, 5}},
        {"a spike at the first fix", {670, 5, 5, 5, 5, 5}},
        {"a spike after the rider's pause", {5, 5, 5, 670, 5, 5, 5}, 3, 1},
        {"a spike after an automatic pause", {5, 5, 5, 670, 5, 5, 5}, 3, 3},
        {"no speed reported among them", {5, 5, kNone, kNone, 400, kNone, 5, 5}},
        // Slowing down always passes the spike check: a receiver wrong from its first report on.
        {"wrong from the first fix, slowing", {670, 600, 520, 430, 300, 200, 120, 60, 30, 30}},
        {"wrong for a long stretch", {5, 5, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 5, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KVFramework::resetForTesting();
        loop().reset(kStartMs);
        startFramework();
        startRide();
        double t = 2, north = 0;
        for (std::size_t i = 0; i < c.reported.size(); ++i) {
            if (static_cast<int>(i) == c.pauseBefore) {
                sessions()->pauseSessionByTrigger(c.pauseTrigger);
                t += 20;
                advanceTo(t);
                sessions()->resumeSessionByTrigger(c.pauseTrigger);
            }
            deliverAt(t, fix(north, 0, 5, c.reported[i]));
            t += 2;
            north += 2 * kPace;
        }
        ASSERT_EQ(ride()->locationArray().size(), c.reported.size());
        EXPECT_LE(ride()->maxSpeedInMeterPerSecond(), kPace * 1.1f);
        for (const auto& p : ride()->locationArray()) EXPECT_LE(p->speedInMeterPerSecond(), kPace * 1.1f);
    }
}

// The shape of a real logger's track: one fix a second for ten minutes, the positions between
// 3 and 9 m/s, the reported speed right for the first 50 s, then rising from 30 to 515 m/s
// slowly enough (at most 1.25 m/s per second) for the spike check to take every report. The
// speeds, and so the maximum, are the positions'.
class ReportedSpeed : public ::testing::Test {
protected:
    void TearDown() override {
        KVFramework::resetForTesting();
        platform::LocationManager::setFactory({});
        platform::MainLoop::main().reset();
    }
};

TEST_F(ReportedSpeed, AReceiverWrongForLongStretchesGivesWayToItsPositions) {
    platform::Track track;
    double north = 0;
    for (int i = 0; i < 600; ++i) {
        const double pace = 6.0 + 3.0 * std::sin(i / 40.0);  // 3 to 9 m/s
        platform::TrackPoint p;
        p.latitude = kLat + metresNorth(north);
        p.longitude = kLon;
        p.elevation = 100;
        p.horizontalAccuracy = 5;
        p.time = 1'600'000'000 + i;
        p.speed = i < 50 ? pace : 350.0 - 320.0 * std::cos((i - 50) / 260.0);  // 30 to 515 m/s
        track.points.push_back(p);
        north += pace;
    }
    const KVHeadlessReplay::Result r = KVHeadlessReplay::run(track, {});
    ASSERT_TRUE(r.recorded) << r.error;
    EXPECT_LE(r.ride->maxSpeedInMeterPerSecond(), 9.0f * 1.05f);
    EXPECT_GE(r.ride->maxSpeedInMeterPerSecond(), 8.0f);
    EXPECT_NEAR(r.ride->avgSpeedInMeterPerSecond(), 6.0f, 0.5f);
}

// Two minutes at 5 m/s with the receiver right, a stop of two hours, two more minutes at 5 m/s
// with the receiver wrong on most fixes: 285.8 m/s on the first one after the stop, which no
// recent fix can check, then 30 to 670 m/s. The ride's speeds stay the positions'.
TEST_F(ReportedSpeed, AReportAfterALongStopIsNotTakenUnchecked) {
    constexpr double kPace = 5;
    constexpr double kStop = 2 * 3600;
    const struct {
        const char* what;
        bool fixesWhileStanding;
    } cases[] = {
        {"standing with the receiver on", true},
        {"no fix while stopped", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KVFramework::resetForTesting();
        platform::LocationManager::setFactory({});
        platform::Track track;
        double north = 0, t = 1'600'000'000;
        auto add = [&](double speed) {
            platform::TrackPoint p;
            p.latitude = kLat + metresNorth(north);
            p.longitude = kLon;
            p.elevation = 100;
            p.horizontalAccuracy = 5;
            p.time = t;
            p.speed = speed;
            track.points.push_back(p);
        };
        for (int i = 0; i < 120; ++i, t += 1, north += kPace) add(kPace);
        north -= kPace;
        if (c.fixesWhileStanding)
            for (int i = 0; i < kStop; ++i, t += 1) add(0);
        else
            t += kStop;
        for (int i = 0; i < 120; ++i, t += 1) {
            north += kPace;
            add(i == 0 ? 285.8 : 30.0 + std::fmod(i * 37.0, 640.0));
        }
        const KVHeadlessReplay::Result r = KVHeadlessReplay::run(track, {});
        ASSERT_TRUE(r.recorded) << r.error;
        EXPECT_LE(r.ride->maxSpeedInMeterPerSecond(), kPace * 1.05f);
        EXPECT_GE(r.ride->maxSpeedInMeterPerSecond(), kPace * 0.95f);
        EXPECT_NEAR(r.ride->distanceInMeter(), 240 * kPace, 2 * kPace);
    }
}

// Without any reported speed the speeds come from the positions; the ride's maximum is theirs,
// and a ride never ends with an average above its maximum.
TEST_F(GpsPipeline, WithoutReportedSpeedsTheMaximumComesFromThePositions) {
    startRide();
    // 4 m/s, then a stretch at 7 m/s.
    double north = 0;
    for (int i = 0; i < 20; ++i) {
        deliverAt(2 + 2.0 * i, fix(north));
        north += i < 12 ? 8 : 14;
    }
    const auto finished = ride();
    ASSERT_TRUE(finished);
    EXPECT_GT(finished->maxSpeedInMeterPerSecond(), 6.0f);
    EXPECT_LT(finished->maxSpeedInMeterPerSecond(), 7.5f);
    sessions()->stopSession();
    EXPECT_GE(finished->maxSpeedInMeterPerSecond(), finished->avgSpeedInMeterPerSecond());
}

// The average counts the straight line across an automatic pause with no moving time for it,
// so it can outrun every measured speed; the ride still ends with its average as the maximum.
TEST_F(GpsPipeline, ARideNeverEndsWithItsAverageAboveItsMaximum) {
    startRide();
    deliverAt(2, fix(0, 0, 5, 1.0));
    deliverAt(4, fix(2, 0, 5, 1.0));
    sessions()->pauseSessionByTrigger(2);
    advanceTo(200);
    sessions()->resumeSessionByTrigger(2);
    deliverAt(202, fix(2000, 0, 5, 1.0));
    const auto finished = ride();
    sessions()->stopSession();
    EXPECT_GT(finished->avgSpeedInMeterPerSecond(), 1.5f);
    EXPECT_FLOAT_EQ(finished->maxSpeedInMeterPerSecond(), finished->avgSpeedInMeterPerSecond());
}

}  // namespace

namespace {

// A receiver's fixes, one a second, stamped as the gpsd source stamps them, whose clock jumps in
// the middle of a ride due north at 5 m/s. A fix dated well in the past is refused; a step of
// the clock is followed at the cost of at most one fix, with the way across it; a log that
// starts over from its beginning (a step back to where the ride began) is followed too, but
// its jump back to the start is no way ridden.
TEST_F(GpsPipeline, AReceiversClockThatJumpsCostsAtMostOneFixAndNeverAJump) {
    constexpr double kReceiverEpoch = 1'500'000'000;  // the receiver's clock, far from ours
    struct Report {
        double arrival;   // seconds after the start
        double receiver;  // seconds after the receiver's epoch
        double north;     // metres
    };
    // 40 s north, as a receiver reports it, with `time(i)` its clock at second i.
    auto northward = [](auto time) {
        std::vector<Report> r;
        for (int i = 0; i <= 40; ++i) r.push_back({double(i), time(i), 5.0 * i});
        return r;
    };
    // A log of 4 s standing, 100 m north in 20 s and 8 s standing there, played twice over.
    auto logPlayedTwice = [] {
        std::vector<Report> r;
        for (int i = 0; i < 64; ++i) {
            const int at = i % 32;
            r.push_back({double(i), double(at), 5.0 * std::clamp(at - 3, 0, 20)});
        }
        return r;
    };
    struct Case {
        const char* what;
        std::vector<Report> reports;
        double before;  // the way ridden before the stretch the ride ends on
        double maxGap;  // seconds between stored points
    };
    std::vector<Case> cases = {
        {"a fix dated 32 minutes back, then on", northward([](int i) { return double(i); }), 0, 3},
        {"a step of 18 s back", northward([](int i) { return i < 20 ? i : i - 18.0; }), 0, 3},
        {"a step of 36 s ahead", northward([](int i) { return i < 20 ? i : i + 36.0; }), 0, 3},
        {"the log starts over", logPlayedTwice(), 100, 16},
    };
    cases[0].reports.insert(cases[0].reports.begin() + 21, Report{20.5, 20.5 - 32 * 60, 0});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KVFramework::resetForTesting();
        loop().reset(kStartMs);
        startFramework();
        startRide();
        platform::ReceiverClock clock;
        for (const Report& r : c.reports) {
            advanceTo(r.arrival);
            deliver(fix(r.north, 0, 5, -1, 100, clock.stamp(kReceiverEpoch + r.receiver, loop().now())));
        }
        const auto& trace = ride()->locationArray();
        ASSERT_GE(trace.size(), 2u);
        // No point of a fix dated before the one stored before it; the fixes the 2 s interval
        // takes, less at most one, from the second point on (the first 5 m/s from a standing
        // start is more than the position check lets a fix reach).
        for (std::size_t i = 1; i < trace.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_GE(trace[i]->gpsUnixTimeStampInMilliseconds(), trace[i - 1]->gpsUnixTimeStampInMilliseconds());
            if (i >= 2)
                EXPECT_LE(trace[i]->unixTimeStampInMilliseconds() - trace[i - 1]->unixTimeStampInMilliseconds(), c.maxGap * 1000);
        }
        // To the end of the log, on a straight road: the way from its start to the last point.
        const double last = (trace.back()->latitude() - kLat) / metresNorth(1);
        EXPECT_GE(last, c.reports.back().north - 10);
        EXPECT_NEAR(ride()->distanceInMeter(), c.before + last, 0.5);
    }
}

}  // namespace
