// The cadence module (revolution deltas, pedalling time, samples, zones) and the speed module
// (wheel against satellite speed, wheel distance, the wheel sensor's pause and resume through the
// ride module).
#include "SensorTestHarness.h"

#include "framework/records/KVSessionPause.h"
#include "framework/server/KVServerRequestSessionDetails.h"

namespace sensors_test {
namespace {

platform::Value crank(std::int64_t revolutions) {
    return platform::Dictionary{{kAdditionalSensorValuesKeyAccumulatedCrankRevolutions, revolutions}};
}
platform::Value wheel(std::int64_t revolutions) {
    return platform::Dictionary{{kAdditionalSensorValuesKeyAccumulatedWheelRevolutions, revolutions}};
}

class CadenceModuleTest : public SensorFrameworkTest {
protected:
    void SetUp() override {
        SensorFrameworkTest::SetUp();
        start();
        cadence = sensorOfType(KVSensor::kTypeCadence);
        posts = std::make_unique<platform::ObserverToken>(platform::NotificationCenter::defaultCenter().addObserver(
            kNotifyCadenceNewData, nullptr, [this](const auto&) { ++posted; }));
    }
    static std::shared_ptr<KVCadenceModule> module() { return KVCadenceModule::sharedKVCadenceModule(); }
    std::vector<int> sampleCadences() const {
        std::vector<int> out;
        for (const auto& s : ride()->cadenceArray()) out.push_back(s->cadence());
        return out;
    }
    std::shared_ptr<KVSensor> cadence;
    int posted = 0;
    std::unique_ptr<platform::ObserverToken> posts;
};

TEST_F(CadenceModuleTest, ReadingsOf160OrMoreAreIgnoredWhole) {
    postReading(cadence, 159);
    EXPECT_EQ(module()->currentCadence(), 159);
    EXPECT_EQ(module()->activeSensor(), cadence);
    EXPECT_EQ(posted, 1);
    auto other = sensorOfType(KVSensor::kTypeCadence);
    postReading(other, 160);
    EXPECT_EQ(module()->currentCadence(), 159);
    EXPECT_EQ(module()->activeSensor(), cadence);
    EXPECT_EQ(posted, 1);
}

TEST_F(CadenceModuleTest, RevolutionsCountOnlyAsSmallStepsOfTheCounterAndOpenPedallingStretches) {
    startRide();
    postReading(cadence, 85, crank(500));  // the first reading of a ride: only the current value
    EXPECT_EQ(module()->currentCadence(), 85);
    EXPECT_EQ(posted, 0);
    EXPECT_TRUE(ride()->cadenceArray().empty());
    advance(2);
    postReading(cadence, 90, crank(503));  // opens a stretch: a zero sample, then one of 90
    EXPECT_EQ(sampleCadences(), (std::vector<int>{0, 90}));
    EXPECT_EQ(ride()->pedalDurationInMilliseconds(), 0);
    advance(2);
    postReading(cadence, 90, crank(506));  // 3 revolutions in 2000 ms; the same cadence: no sample
    EXPECT_EQ(ride()->totalCrankRevolutions(), 3);
    EXPECT_EQ(ride()->pedalDurationInMilliseconds(), 2000);
    EXPECT_EQ(sampleCadences(), (std::vector<int>{0, 90}));
    advance(2);
    postReading(cadence, 95, crank(556));  // a jump of 50: dropped, the new reference kept
    EXPECT_EQ(ride()->totalCrankRevolutions(), 3);
    advance(2);
    postReading(cadence, 95, crank(605));  // 49: counted
    EXPECT_EQ(ride()->totalCrankRevolutions(), 52);
    EXPECT_EQ(posted, 3);                  // the first reading and the jump posted nothing

    // A counter that wraps around 2^32 makes the small step it made.
    advance(2);
    postReading(cadence, 95, crank(0xFFFFFFFEll));  // dropped: a new reference
    advance(2);
    postReading(cadence, 95, crank(2));
    EXPECT_EQ(ride()->totalCrankRevolutions(), 56);
}

TEST_F(CadenceModuleTest, AverageIsRevolutionsPerMinuteOfPedallingTimeAndPausesCloseTheStretch) {
    startRide();
    std::int64_t k = 10;
    postReading(cadence, 90, crank(k));  // passes: 11 from the reset reference -1, opens the stretch
    for (int i = 0; i < 30; ++i) {
        advance(2);
        k += 3;
        postReading(cadence, 90, crank(k));
    }
    EXPECT_EQ(ride()->totalCrankRevolutions(), 90);
    EXPECT_EQ(ride()->pedalDurationInMilliseconds(), 60000);
    EXPECT_EQ(ride()->avgCadence(), 90);
    EXPECT_EQ(ride()->maxCadence(), 90);
    // A pause with the sensor connected stores two zero samples and closes the stretch.
    const auto before = ride()->cadenceArray().size();
    sessions()->pauseSessionByTrigger(KVSessionPause::kTriggerUser);
    loop().runUntilIdle();
    EXPECT_EQ(ride()->cadenceArray().size(), before + 2);
    EXPECT_EQ(module()->lastPedalDurationUpdate(), -1);
    // Readings during the pause count nothing.
    advance(2);
    postReading(cadence, 70, crank(k + 3));
    EXPECT_EQ(ride()->totalCrankRevolutions(), 90);
    EXPECT_EQ(module()->currentCadence(), 70);
}

// A cadence that holds is stored again at the first reading 5 s or more after its last sample,
// so each sample stands for the ride time before it (the zone statistics, graph and splits).
TEST_F(CadenceModuleTest, ACadenceThatHoldsIsStoredAgainEveryFiveSeconds) {
    startRide();
    std::int64_t k = 10;
    postReading(cadence, 90, crank(k));  // opens the stretch: a zero sample, then 90
    for (int i = 0; i < 30; ++i) {
        advance(2);
        k += 3;
        postReading(cadence, 90, crank(k));
    }
    std::vector<int> seconds;
    for (const auto& sample : ride()->cadenceArray()) seconds.push_back(sample->duration() / 1000);
    EXPECT_EQ(seconds, (std::vector<int>{0, 0, 6, 12, 18, 24, 30, 36, 42, 48, 54, 60}));
    EXPECT_EQ(sampleCadences(), (std::vector<int>{0, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90}));
    EXPECT_EQ(ride()->avgCadence(), 90);
}

// A sensor reports turning cranks, and cranks at rest once (its time-out's 0). While the ride
// runs with the sensor connected, the cadence that holds without a reading, 0 included, is
// stored again 5 s after the last reading or sample, so a stop is samples of 0, not a gap; the
// revolutions, the pedalling time, the average and the maximum stay the pedalling's.
TEST_F(CadenceModuleTest, ACadenceThatHoldsWithoutReadingsIsStoredEveryFiveSeconds) {
    startRide();
    std::int64_t k = 10;
    postReading(cadence, 90, crank(k));  // 0 s: opens the stretch: 0, then 90
    for (int i = 0; i < 5; ++i) {
        advance(2);
        k += 3;
        postReading(cadence, 90, crank(k));  // 90 again at 6 s
    }
    advance(3);
    postReading(cadence, 0, crank(k));  // 13 s: the time-out's reading closes the stretch with a 0
    const auto pedalled = std::vector<int>{ride()->totalCrankRevolutions(), ride()->pedalDurationInMilliseconds(),
                                           ride()->avgCadence(), ride()->maxCadence()};
    advance(21);  // at rest: 0 at 18, 23, 28 and 33 s
    sessions()->pauseSessionByTrigger(KVSessionPause::kTriggerUser);  // 34 s: two zero samples
    loop().runUntilIdle();
    advance(20);  // paused: nothing
    sessions()->resumeSessionByTrigger(KVSessionPause::kTriggerUser);
    loop().runUntilIdle();
    advance(7);  // 0 again 5 s after the resume, at 39 s of riding
    std::vector<std::pair<int, int>> samples;  // second of the ride, cadence
    for (const auto& sample : ride()->cadenceArray()) samples.emplace_back(sample->duration() / 1000, sample->cadence());
    EXPECT_EQ(samples, (std::vector<std::pair<int, int>>{{0, 0}, {0, 90}, {6, 90}, {13, 0}, {18, 0}, {23, 0}, {28, 0},
                                                          {33, 0}, {34, 0}, {34, 0}, {39, 0}}));
    EXPECT_EQ((std::vector<int>{ride()->totalCrankRevolutions(), ride()->pedalDurationInMilliseconds(),
                                ride()->avgCadence(), ride()->maxCadence()}),
              pedalled);

    // Turning again (the pause left a stretch open): readings store as before, 80 and 80 again
    // at the first reading 5 s on; while they come, nothing else.
    for (int i = 0; i < 4; ++i) {
        advance(2);
        k += 3;
        postReading(cadence, 80, crank(k));  // 43, 45, 47 and 49 s
    }
    samples.clear();
    for (const auto& sample : ride()->cadenceArray()) samples.emplace_back(sample->duration() / 1000, sample->cadence());
    EXPECT_EQ(std::vector(samples.begin() + 11, samples.end()), (std::vector<std::pair<int, int>>{{43, 80}, {49, 80}}));
    EXPECT_EQ(ride()->totalCrankRevolutions(), pedalled[0] + 12);
}

// Nothing of a held cadence is stored while the sensor is not connected, or while it reads out
// of range (160 rpm or more: readings, though ignored).
TEST_F(CadenceModuleTest, NoHeldCadenceIsStoredWhileTheSensorIsGoneOrReadsOutOfRange) {
    struct Case {
        const char* what;
        std::function<void(std::int64_t&)> begin, everyTwoSeconds;
    };
    const Case cases[] = {
        {"not connected", [this](std::int64_t&) { postStatus(cadence, KVSensor::kStatusListening); },
         [](std::int64_t&) {}},
        {"out of range", [](std::int64_t&) {},
         [this](std::int64_t& k) { postReading(cadence, 165, crank(k += 6)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        postStatus(cadence, KVSensor::kStatusConnected);
        startRide();
        std::int64_t k = 10;
        postReading(cadence, 90, crank(k));
        advance(2);
        postReading(cadence, 90, crank(k += 3));
        const auto before = ride()->cadenceArray().size();
        c.begin(k);
        for (int i = 0; i < 10; ++i) {
            advance(2);
            c.everyTwoSeconds(k);
        }
        EXPECT_EQ(ride()->cadenceArray().size(), before);
        sessions()->stopSession();
        loop().runUntilIdle();
    }
}

TEST_F(CadenceModuleTest, ARideThatNeverPedalledStoresNoAverageAndNoMaximum) {
    startRide();
    for (int i = 0; i < 5; ++i) {
        postReading(cadence, 0, crank(40));
        advance(3);
    }
    EXPECT_EQ(ride()->avgCadence(), -1);
    EXPECT_EQ(ride()->maxCadence(), -1);
    EXPECT_EQ(ride()->totalCrankRevolutions(), -1);
}

TEST_F(CadenceModuleTest, DefaultBordersPutEveryAcceptedReadingInAZone) {
    EXPECT_EQ((std::vector<int>{settings->cadenceZoneBegin(), settings->cadenceZone12(), settings->cadenceZone23(),
                                settings->cadenceZone34(), settings->cadenceZoneEnd()}),
              (std::vector<int>{0, 60, 80, 95, 160}));
    const std::pair<int, int> cases[] = {{0, 1}, {60, 1}, {61, 2}, {80, 2}, {81, 3}, {95, 3}, {96, 4}, {159, 4}};
    for (const auto& [c, zone] : cases) EXPECT_EQ(KVCadenceModule::zoneForCadence(c, *settings), zone) << c;
    // Setting the defaults leaves saving to the caller.
    testsupport::FakeFrameworkSettings s;
    const int saves = delegate->saveSettingsCalls;
    KVCadenceModule::setDefaultCadenceZoneValuesInSettings(s);
    EXPECT_EQ(delegate->saveSettingsCalls, saves);
    EXPECT_EQ(s.cadenceZone34(), 95);
}

class SpeedModuleTest : public SensorFrameworkTest {
protected:
    void SetUp() override {
        SensorFrameworkTest::SetUp();
        start();
        wheelSensor = sensorOfType(KVSensor::kTypeWheelSpeed);
        changes = std::make_unique<platform::ObserverToken>(platform::NotificationCenter::defaultCenter().addObserver(
            kNotifySpeedHasChanged, nullptr, [this](const auto&) { ++speedPosts; }));
    }
    static std::shared_ptr<KVSpeedModule> module() { return KVSpeedModule::sharedKVSpeedModule(); }
    std::shared_ptr<KVSensor> wheelSensor;
    int speedPosts = 0;
    std::unique_ptr<platform::ObserverToken> changes;
};

TEST_F(SpeedModuleTest, TheConnectedWheelSensorWinsOverSatelliteSpeed) {
    startRide();
    EXPECT_FLOAT_EQ(module()->currentSpeed(), 0);
    postStatus(wheelSensor, KVSensor::kStatusConnected);
    EXPECT_EQ(module()->activeSensor(), wheelSensor);
    const int before = speedPosts;
    module()->newSpeedDataForTypeWithSignalStrength(9.0f, KVSpeedModule::kSourceGps, 1.0f);
    EXPECT_EQ(speedPosts, before);
    EXPECT_FLOAT_EQ(module()->currentSpeed(), 0);
    postReading(wheelSensor, 60, wheel(10));
    EXPECT_FLOAT_EQ(module()->currentSpeed(), 2.1f);  // 60 rpm of a 2.1 m wheel
    EXPECT_EQ(ride()->speedArray().back()->sourceType(), KVSpeedModule::kSourceWheelSensor);
    postStatus(wheelSensor, KVSensor::kStatusListening);
    module()->newSpeedDataForTypeWithSignalStrength(9.0f, KVSpeedModule::kSourceGps, 1.0f);
    EXPECT_FLOAT_EQ(module()->currentSpeed(), 9.0f);
    EXPECT_FLOAT_EQ(ride()->maxSpeedInMeterPerSecond(), 9.0f);
}

TEST_F(SpeedModuleTest, WheelRevolutionsBecomeDistanceOnlyAsSmallStepsWhileTheRideRuns) {
    settings->setAutoPauseSessionUsingSpeedSensor(false);
    startRide();
    EXPECT_EQ(ride()->wheelCircumference(), 2100);  // millimetres
    struct Case {
        std::int64_t revolutions;
        float rpm;
        float distance;  // of the ride afterwards
        float speed;
    };
    const Case cases[] = {
        {10, 60, 0, 2.1f},              // the first reading since the start: speed, no distance
        {22, 60, 25.2f, 2.1f},          // 12 revolutions of 2.1 m
        {72, 120, 25.2f, 2.1f},         // a jump of 50: neither distance nor speed
        {121, 120, 128.1f, 4.2f},       // 49 count
        {0xFFFFFFF0ll, 120, 128.1f, 4.2f},  // a new reference far away: nothing
        {3, 60, 128.1f + 19 * 2.1f, 2.1f},  // the counter wrapped: 19 revolutions
    };
    for (const auto& c : cases) {
        postReading(wheelSensor, c.rpm, wheel(c.revolutions));
        EXPECT_NEAR(ride()->distanceInMeter(), c.distance, 1e-3) << c.revolutions;
        EXPECT_NEAR(module()->currentSpeed(), c.speed, 1e-5) << c.revolutions;
    }
    // While the rider paused the ride, turning the wheel adds no distance.
    sessions()->pauseSessionByTrigger(KVSessionPause::kTriggerUser);
    loop().runUntilIdle();
    const float paused = ride()->distanceInMeter();
    postReading(wheelSensor, 60, wheel(13));
    EXPECT_FLOAT_EQ(ride()->distanceInMeter(), paused);
    EXPECT_EQ(module()->lastWheelRevolutions(), 13);
}

TEST_F(SpeedModuleTest, AStoppedWheelPausesTheRideAndATurningOneResumesItButNeverAUserPause) {
    startRide();
    postReading(wheelSensor, 60, wheel(10));
    postReading(wheelSensor, 0, wheel(10));  // the wheel stands
    EXPECT_FALSE(sessions()->sessionIsRunning());
    EXPECT_TRUE(module()->sessionAutoPausedBySensorSpeed());
    EXPECT_EQ(sessions()->sessionAutoPausedCount(), 1);
    postReading(wheelSensor, 0, wheel(10));  // again: resumed and paused at once, counted once
    EXPECT_FALSE(sessions()->sessionIsRunning());
    EXPECT_EQ(sessions()->sessionAutoPausedCount(), 1);
    postReading(wheelSensor, 45, wheel(11));  // turning: resumed
    EXPECT_TRUE(sessions()->sessionIsRunning());
    EXPECT_FALSE(module()->sessionAutoPausedBySensorSpeed());

    // The rider pauses; the wheel stops and turns again: the ride stays paused.
    ASSERT_TRUE(sessions()->pauseSessionByTrigger(KVSessionPause::kTriggerUser));
    loop().runUntilIdle();
    postReading(wheelSensor, 0, wheel(11));
    postReading(wheelSensor, 50, wheel(12));
    EXPECT_FALSE(sessions()->sessionIsRunning());
    EXPECT_TRUE(sessions()->sessionPausedByUser());
    ASSERT_TRUE(sessions()->resumeSessionByTrigger(KVSessionPause::kTriggerUser));
    EXPECT_TRUE(sessions()->sessionIsRunning());

    // With the setting off a standing wheel only records speed 0.
    settings->setAutoPauseSessionUsingSpeedSensor(false);
    postReading(wheelSensor, 0, wheel(12));
    EXPECT_TRUE(sessions()->sessionIsRunning());
    EXPECT_FLOAT_EQ(ride()->speedArray().back()->speed(), 0);
}

TEST_F(SpeedModuleTest, TheWheelSizeIsKeptInMillimetresFromTheSettingAndFromTheService) {
    settings->setWheelCircumferenceInMeter(2.105f);
    startRide();
    EXPECT_EQ(ride()->wheelCircumference(), 2105);  // not 2 whole metres
    // A ride downloaded from the web service keeps the millimetres it was uploaded with.
    auto downloaded = KVServerRequestSessionDetails().sessionForAnswer(
        platform::Dictionary{{"runSessions", platform::Dictionary{{"id", 7}, {"wheelCircumference", 2105}}}});
    ASSERT_TRUE(downloaded);
    EXPECT_EQ(downloaded->wheelCircumference(), 2105);
}

TEST_F(SpeedModuleTest, AReopenedRideRaisesItsMaximumToItsSamples) {
    startRide();
    auto theRide = ride();
    for (float v : {5.0f, 12.5f, 7.0f}) {
        auto sample = std::make_shared<KVSpeed>();
        sample->setSessionId(theRide->lokalSessionID());
        sample->setSpeed(v);
        storage->insertSpeed(sample);
    }
    theRide->setMaxSpeedInMeterPerSecond(10.0f);
    module()->loadSpeedTraceAndMaxSpeed();
    EXPECT_FLOAT_EQ(theRide->maxSpeedInMeterPerSecond(), 12.5f);
    EXPECT_EQ(theRide->speedArray().size(), 3u);
    theRide->setMaxSpeedInMeterPerSecond(20.0f);  // never lowered
    module()->loadSpeedTraceAndMaxSpeed();
    EXPECT_FLOAT_EQ(theRide->maxSpeedInMeterPerSecond(), 20.0f);
}

}  // namespace
}  // namespace sensors_test
