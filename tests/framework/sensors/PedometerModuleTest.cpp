// The pedometer with a module list that names it: steps into step count, distance, speed, step
// frequency and step records; standstills; the stride sensor; a walk played through the
// accelerometer replay.
#include "SensorTestHarness.h"

#include <sstream>

#include "framework/records/KVStep.h"
#include "framework/records/KVUser.h"
#include "framework/sensors/KVPedometerModule.h"
#include "framework/session/KVHeadlessReplay.h"
#include "platform/sensors/ReplayAccelerometer.h"

namespace sensors_test {
namespace {

class StepDelegate : public testsupport::FakeFrameworkDelegate {
public:
    std::shared_ptr<KVStep> newStep() override { return std::make_shared<KVStep>(); }
};

class StepStorage : public KVMemoryStorage {
public:
    void saveNewStepForSessionID(const std::shared_ptr<KVStep>& step, std::int32_t sessionId) override {
        saved.push_back({sessionId, *step});
    }
    std::vector<std::pair<std::int32_t, KVStep>> saved;
};

class PedometerModuleTest : public SensorFrameworkTest {
protected:
    void SetUp() override {
        SensorFrameworkTest::SetUp();
        // Until the ride starts the accelerometer is still: a replay of nothing but rest.
        std::ostringstream rest;
        for (int i = 0; i < 50 * 600; ++i) rest << i * 0.02 << ",0,0,1\n";
        accelerometer = ps::ReplayAccelerometer::make(ps::readAccelerometerCsv(rest.str()));
        accelerometer->installAsFactory();
        auto d = std::make_shared<StepDelegate>();
        d->user->setStepLengthInMeter(0.7f);
        delegate = d;
        storage = steps;
        start({SessionModule::moduleClass(), KVDistanceModule::moduleClass(), KVPedometerModule::moduleClass()});
    }
    void TearDown() override {
        KVFramework::resetForTesting();
        ps::Accelerometer::setFactory({});
        SensorFrameworkTest::TearDown();
    }
    static std::shared_ptr<KVPedometerModule> module() { return KVPedometerModule::sharedKVPedometerModule(); }
    // A step of the detector at `seconds` after the ride's start.
    void stepAt(double seconds) {
        advance(rideStart + seconds - loop().now());
        module()->stepDidOccur();
    }
    std::shared_ptr<StepStorage> steps = std::make_shared<StepStorage>();
    std::shared_ptr<ps::ReplayAccelerometer> accelerometer;
    double rideStart = 0;
};

TEST(PedometerModuleList, TheApplicationsListLeavesThePedometerOut) {
    for (const auto& c : KVHeadlessReplay::applicationModuleList()) EXPECT_NE(c.name(), "KVPedometerModule");
    KVFramework::resetForTesting();
    EXPECT_EQ(KVPedometerModule::sharedKVPedometerModule(), nullptr);
}

TEST_F(PedometerModuleTest, StepLengthFollowsTheAverageStepFrequency) {
    const std::pair<int, float> table[] = {{0, 0.85f},   {90, 0.85f},  {91, 1.0f},   {120, 1.0f}, {121, 1.11f},
                                           {140, 1.11f}, {141, 1.25f}, {160, 1.25f}, {161, 1.4f}};
    for (const auto& [f, factor] : table) {
        module()->updateCurStepLengthModifierWithFrequency(f);
        EXPECT_FLOAT_EQ(module()->curStepLengthModifier(), factor) << f;
    }
    EXPECT_FLOAT_EQ(KVPedometerModule::sensitivityValueForStepDetectorSensitivity(0), 0.35f);
    EXPECT_FLOAT_EQ(KVPedometerModule::sensitivityValueForStepDetectorSensitivity(1), 0.2f);
    EXPECT_FLOAT_EQ(KVPedometerModule::sensitivityValueForStepDetectorSensitivity(2), 0.1f);

    // 13 steps in 6 s is 130 steps a minute: the 13th step adds 0.7 m x 1.11.
    startRide();
    rideStart = loop().now();
    auto ride = this->ride();
    ride->setStepCount(12);
    ride->setDistanceInMeter(8.0f);
    ride->setDurationInMilliseconds(6000);
    module()->stepDidOccur();
    EXPECT_EQ(ride->stepCount(), 13);
    EXPECT_FLOAT_EQ(ride->avgStepFrequencyInStepsPerMinute(), 130.0f);
    EXPECT_NEAR(ride->distanceInMeter(), 8.777f, 1e-4);
}

TEST_F(PedometerModuleTest, StepsMakeSpeedFrequencyAndRecordsAndStandstillsEndThem) {
    startRide();
    rideStart = loop().now();
    auto ride = this->ride();
    EXPECT_TRUE(module()->stepDetector()->isListening());
    EXPECT_FLOAT_EQ(module()->stepDetector()->sensitivity(), 0.35f);
    // A step every 0.5 s.
    stepAt(0.5);
    EXPECT_TRUE(steps->saved.empty());
    EXPECT_FLOAT_EQ(ride->curSpeedInMeterPerSecond(), 0);
    stepAt(1.0);
    // The second step: speed and frequency from the two records, and saved.
    ASSERT_EQ(steps->saved.size(), 1u);
    EXPECT_EQ(steps->saved[0].first, ride->lokalSessionID());
    EXPECT_EQ(steps->saved[0].second.stepCount(), 2);
    EXPECT_NEAR(steps->saved[0].second.stepFrequency(), 120.0f, 1e-3);  // 1 step in 0.5 s
    EXPECT_GT(ride->curSpeedInMeterPerSecond(), 0);
    EXPECT_EQ(ride->durationInMilliseconds(), 1000);
    for (int i = 3; i <= 10; ++i) stepAt(i * 0.5);
    // Then every fifth step.
    ASSERT_EQ(steps->saved.size(), 3u);
    EXPECT_EQ(steps->saved[1].second.stepCount(), 5);
    EXPECT_EQ(steps->saved[2].second.stepCount(), 10);
    EXPECT_NEAR(ride->curStepFrequencyInStepsPerMinute(), 120.0f, 1e-3);  // over the last five steps
    EXPECT_GT(ride->maxSpeedInMeterPerSecond(), 0);

    // No step for 2 s: current speed and frequency drop to 0.
    advance(2.0);
    EXPECT_FLOAT_EQ(ride->curSpeedInMeterPerSecond(), 0);
    EXPECT_FLOAT_EQ(ride->curStepFrequencyInStepsPerMinute(), 0);
    // For 10 s: a zero-speed record 0.6 s after the last stored one.
    advance(8.0);
    ASSERT_EQ(steps->saved.size(), 4u);
    const auto& zero = steps->saved[3].second;
    EXPECT_FLOAT_EQ(zero.speed(), 0);
    EXPECT_EQ(zero.duration(), steps->saved[2].second.duration() + 600);
    EXPECT_NEAR(zero.timestamp().secondsSince1970, steps->saved[2].second.timestamp().secondsSince1970 + 0.6, 1e-6);
    // The next step is saved as the first after a standstill.
    stepAt(20.0);
    EXPECT_EQ(steps->saved.size(), 5u);
    EXPECT_EQ(steps->saved[4].second.stepCount(), 11);
}

TEST_F(PedometerModuleTest, AStrideSensorTakesOverFromTheDetectorWhileConnected) {
    startRide();
    rideStart = loop().now();
    auto ride = this->ride();
    auto pod = sensorOfType(KVSensor::kTypeStride, KVSensor::kStatusConnected);
    auto values = [](float distance, float speed, float cadence) {
        return platform::Value(platform::Dictionary{{kAdditionalSensorValuesKeyDistance, distance},
                                                    {kAdditionalSensorValuesKeySpeed, speed},
                                                    {kAdditionalSensorValuesKeyCadence, cadence}});
    };
    pod->setCurrentSensorValue(100);
    pod->setAdditionalSensorValues(values(150, 2, 80));
    postStatus(pod, KVSensor::kStatusConnected);
    EXPECT_FALSE(module()->stepDetector()->isListening());
    EXPECT_EQ(module()->activeSensor(), pod);

    struct Reading {
        double after;  // seconds
        float strides, distance, speed, cadence;
        int stepCount;
        float rideDistance;
    };
    const Reading readings[] = {
        {1, 110, 165, 2.5f, 82, 20, 15},   // 10 strides: 20 steps, 15 m
        {1, 112, -1, 2.5f, 82, 20, 15},    // a negative distance: ignored
        {1, 114, 168, -2, 82, 20, 15},     // a negative speed: ignored
        {1, 5, 4, 2.5f, 82, 20, 15},       // the counter started anew: only the reference moves
        {5, 15, 19, 3.0f, 84, 40, 30},     // more than 5 s after the last reading handled: a record
    };
    for (const auto& r : readings) {
        advance(r.after);
        postReading(pod, r.strides, values(r.distance, r.speed, r.cadence));
        EXPECT_EQ(ride->stepCount(), r.stepCount) << r.strides;
        EXPECT_FLOAT_EQ(ride->distanceInMeter(), r.rideDistance) << r.strides;
    }
    EXPECT_FLOAT_EQ(ride->curSpeedInMeterPerSecond(), 3.0f);
    EXPECT_FLOAT_EQ(ride->curStepFrequencyInStepsPerMinute(), 168.0f);
    ASSERT_EQ(steps->saved.size(), 1u);
    EXPECT_FLOAT_EQ(steps->saved.back().second.stepFrequency(), (164.0f + 168.0f) / 2);

    // Lost: the detector counts again.
    postStatus(pod, KVSensor::kStatusNotConnected);
    EXPECT_TRUE(module()->stepDetector()->isListening());
}

TEST_F(PedometerModuleTest, AWalkThroughTheAccelerometerBecomesStepsDistanceAndRecords) {
    // 30 s of walking at two steps a second, after the start.
    std::ostringstream walk;
    for (int i = 0; i < 50 * 30; ++i) {
        const double t = i * 0.02;
        walk << t << ",0.02,0.05," << 1.0 + 0.6 * std::sin(2 * M_PI * 2.0 * t) << "\n";
    }
    accelerometer = ps::ReplayAccelerometer::make(ps::readAccelerometerCsv(walk.str()));
    module()->stepDetector()->setAccelerometer(accelerometer);
    startRide();
    rideStart = loop().now();
    advance(31);
    auto ride = this->ride();
    EXPECT_GE(ride->stepCount(), 55);
    EXPECT_LE(ride->stepCount(), 60);
    // About 120 steps a minute: the step length stays the user's.
    EXPECT_NEAR(ride->distanceInMeter(), ride->stepCount() * 0.7f, ride->stepCount() * 0.7f * 0.16f);
    EXPECT_GE(steps->saved.size(), 11u);
    for (std::size_t i = 1; i < steps->saved.size(); ++i)
        EXPECT_GE(steps->saved[i].second.stepCount(), steps->saved[i - 1].second.stepCount());
    sessions()->stopSession();
    EXPECT_FALSE(module()->stepDetector()->isListening());
}

}  // namespace
}  // namespace sensors_test
