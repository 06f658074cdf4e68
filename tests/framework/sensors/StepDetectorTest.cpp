// The step detector: the state machine at its borders, the rest check, the numeric guard, and
// whole generated walking and riding signals played through the accelerometer replay.
#include "SensorTestHarness.h"

#include <random>
#include <sstream>

#include "framework/sensors/KVStepDetector.h"
#include "platform/sensors/ReplayAccelerometer.h"

namespace sensors_test {
namespace {

class StepDetectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        loop().reset();
        loop().adoptCurrentThreadAsMain();
        t0 = loop().now();
        detector = std::make_shared<KVStepDetector>();
    }
    void TearDown() override {
        detector.reset();
        ps::Accelerometer::setFactory({});
        loop().reset();
    }
    static platform::MainLoop& loop() { return platform::MainLoop::main(); }
    // Magnitudes at 50 Hz from time `start` (seconds after t0); answers the steps counted.
    int feed(const std::vector<float>& magnitudes, double start) {
        int steps = 0;
        for (std::size_t i = 0; i < magnitudes.size(); ++i)
            steps += detector->pedometerAlgorithm(magnitudes[i], t0 + start + i * KVStepDetector::kUpdateInterval) ? 1 : 0;
        return steps;
    }
    double t0 = 0;
    std::shared_ptr<KVStepDetector> detector;
};

// A generated signal as the accelerometer gives it: mostly along z, with noise.
std::string recording(double seconds, const std::function<double(double)>& magnitude, unsigned seed, double noise) {
    std::mt19937 random(seed);
    std::normal_distribution<double> jitter(0.0, noise);
    std::ostringstream csv;
    csv << "time,x,y,z\n";
    for (int i = 0; i * KVStepDetector::kUpdateInterval < seconds; ++i) {
        const double t = i * KVStepDetector::kUpdateInterval;
        csv << t << "," << jitter(random) << "," << 0.05 + jitter(random) << "," << magnitude(t) + jitter(random) << "\n";
    }
    return csv.str();
}

TEST_F(StepDetectorTest, ADipThenARiseMoreThanThreeTenthsOfASecondApartIsOneStep) {
    EXPECT_FLOAT_EQ(detector->allowedMinLength(), 0.7f);  // sensitivity 0 at creation
    EXPECT_FLOAT_EQ(detector->allowedMaxLength(), 1.3f);
    auto at = [&](double seconds, float v) { return detector->pedometerAlgorithm(v, t0 + seconds); };
    // A rise above the upper border without a dip first counts nothing.
    EXPECT_FALSE(at(1.00, 1.5f));
    EXPECT_FALSE(at(1.02, 1.0f));
    EXPECT_EQ(detector->pedometerStatus(), 0);
    // A dip below the lower border, then a rise above the upper one: a step.
    EXPECT_FALSE(at(2.00, 0.5f));
    EXPECT_EQ(detector->pedometerStatus(), 1);
    EXPECT_TRUE(at(2.02, 1.5f));
    EXPECT_EQ(detector->pedometerStatus(), 2);
    // The next dip and rise 0.25 s later: the dip is used up, no step.
    EXPECT_FALSE(at(2.25, 1.0f));
    EXPECT_FALSE(at(2.26, 0.5f));
    EXPECT_FALSE(at(2.27, 1.5f));
    // Another rise without a new dip: nothing, whenever it comes.
    EXPECT_FALSE(at(3.00, 1.0f));
    EXPECT_FALSE(at(3.02, 1.5f));
    // A dip and a rise 0.32 s after the last step... is measured from the step at 2.02, long ago.
    EXPECT_FALSE(at(3.04, 1.0f));
    EXPECT_FALSE(at(3.05, 0.5f));
    EXPECT_TRUE(at(3.06, 1.5f));
    EXPECT_EQ(detector->stepCount(), 2);
    EXPECT_DOUBLE_EQ(detector->timeOfLastStep(), t0 + 3.06);

    // The replay variant takes the gap from the times it is given and writes no time of its own.
    EXPECT_FALSE(detector->testPedometerAlgorithm(1.0f, 10.0, 0));
    EXPECT_FALSE(detector->testPedometerAlgorithm(0.5f, 10.0, 0));
    EXPECT_FALSE(detector->testPedometerAlgorithm(1.5f, 10.3, 10.0));  // exactly 0.3 s: not more
    EXPECT_FALSE(detector->testPedometerAlgorithm(1.0f, 11.0, 0));
    EXPECT_FALSE(detector->testPedometerAlgorithm(0.5f, 11.0, 0));
    EXPECT_TRUE(detector->testPedometerAlgorithm(1.5f, 10.31, 10.0));
    EXPECT_DOUBLE_EQ(detector->timeOfLastStep(), t0 + 3.06);
}

TEST_F(StepDetectorTest, BordersMoveByPeaksOnlyOnceThreeAreKnownAndDriftOtherwise) {
    const float d = KVStepDetector::calcPositiveLogDecay();
    double t = 1.0;
    auto lowPhase = [&] {  // two samples below the border (the second one is the peak), then back
        for (float v : {0.5f, 0.5f, 1.0f}) detector->pedometerAlgorithm(v, t0 + (t += 0.02));
    };
    lowPhase();
    lowPhase();
    EXPECT_NEAR(detector->allowedMinLength(), 0.7f, 6 * d);  // two peaks: drift only
    lowPhase();
    // The third peak: 0.5 x 0.65 + (resting 1.0 - 0.1) x 0.35, then one sample's drift upwards.
    EXPECT_NEAR(detector->allowedMinLength(), 0.5f * 0.65f + 0.9f * 0.35f + d, 1e-5f);
}

TEST_F(StepDetectorTest, APhoneAtRestCountsNoStepsAndLearnsItsRestingMagnitude) {
    auto replay = ps::ReplayAccelerometer::make(
        ps::readAccelerometerCsv(recording(15, [](double) { return 1.04; }, 1, 0.01)));
    detector->setSensitivity(KVStepDetector::sensitivityFromSettings());
    detector->setAccelerometer(replay);
    detector->startListening();
    loop().advance(15);
    EXPECT_EQ(detector->stepCount(), 0);
    EXPECT_NEAR(detector->calibrationValue(), 1.04, 0.01);
}

TEST_F(StepDetectorTest, ANotANumberResetsEverythingButTheSensitivity) {
    detector->setSensitivity(0.2f);
    EXPECT_FALSE(detector->pedometerAlgorithm(0.5f, t0 + 1.0));
    EXPECT_TRUE(detector->pedometerAlgorithm(1.5f, t0 + 1.02));
    // A calibration request takes the next filtered magnitude as the resting one: not a number.
    detector->calibrate();
    detector->algorithmSlackWithAcceleration({NAN, 0, 1});
    EXPECT_TRUE(std::isnan(detector->calibrationValue()));
    detector->pedometerAlgorithm(detector->vectorLength(), t0 + 1.04);
    EXPECT_EQ(detector->stepCount(), 0);
    EXPECT_FLOAT_EQ(detector->calibrationValue(), 1.0f);
    EXPECT_FLOAT_EQ(detector->vectorLength(), 0);
    EXPECT_FLOAT_EQ(detector->sensitivity(), 0.2f);
    EXPECT_FLOAT_EQ(detector->allowedMinLength(), 0.7f - 0.2f * 0.25f);
    EXPECT_FLOAT_EQ(detector->allowedMaxLength(), 1.3f + 0.2f * 0.25f);
    // An update whose value is not a number counts as no data and leaves the filter sound.
    detector->handleUpdate({t0 + 1.06, ps::Acceleration{NAN, 0, 1}});
    EXPECT_FALSE(std::isnan(detector->vectorLength()));
}

TEST_F(StepDetectorTest, WalkingCountsItsStepsAndRidingCountsNone) {
    struct Case {
        const char* what;
        std::function<double(double)> magnitude;
        double noise;
        int minSteps, maxSteps;
    };
    // 60 s: walking at 1.8 steps a second (108 steps); riding a rough road: vibration and the sway
    // of pedalling at 1.5 Hz, never below 0.8 g.
    const Case cases[] = {
        {"walking", [](double t) { return 1.0 + 0.6 * std::sin(2 * M_PI * 1.8 * t); }, 0.05, 100, 108},
        {"riding", [](double t) { return 1.0 + 0.08 * std::sin(2 * M_PI * 1.5 * t) + 0.06 * std::sin(2 * M_PI * 17 * t); }, 0.04, 0, 0},
    };
    for (const auto& c : cases) {
        SetUp();
        auto replay = ps::ReplayAccelerometer::make(ps::readAccelerometerCsv(recording(60, c.magnitude, 7, c.noise)));
        detector->setSensitivity(0.35f);  // the pedometer's level 0
        detector->setAccelerometer(replay);
        int delivered = 0;
        struct Counter : KVStepDetectorDelegate {
            int* n;
            explicit Counter(int* p) : n(p) {}
            void stepDidOccur() override { ++*n; }
        };
        auto counter = std::make_shared<Counter>(&delivered);
        detector->setDelegate(counter);
        detector->startListening();
        loop().advance(61);
        EXPECT_GE(detector->stepCount(), c.minSteps) << c.what;
        EXPECT_LE(detector->stepCount(), c.maxSteps) << c.what;
        EXPECT_EQ(delivered, detector->stepCount()) << c.what;  // each told on the main loop
        TearDown();
    }
}

TEST(AccelerometerCsv, ReadsSamplesAndRefusesAFaultyFileWhole) {
    auto ok = ps::readAccelerometerCsv("time,x,y,z\n# a comment\n0.00,0,0,1\n\n0.02, 0.1 ,-0.2,0.98\r\n");
    ASSERT_TRUE(ok.ok()) << *ok.error;
    ASSERT_EQ(ok.samples.size(), 2u);
    EXPECT_DOUBLE_EQ(ok.samples[1].second.y, -0.2);
    const std::pair<const char*, const char*> bad[] = {
        {"0,0,0,1\n0.02,0,0\n", "line 2: expected \"time,x,y,z\" as four numbers"},
        {"0,0,0,1\n0.02,0,0,1,5\n", "line 2: expected \"time,x,y,z\" as four numbers"},
        {"1,0,0,1\n0.5,0,0,1\n", "line 2: time runs backwards"},
        {"time,x,y,z\n", "no samples"},
    };
    for (const auto& [text, error] : bad) {
        auto r = ps::readAccelerometerCsv(text);
        ASSERT_FALSE(r.ok()) << text;
        EXPECT_EQ(*r.error, error);
        EXPECT_TRUE(r.samples.empty());
    }
}

}  // namespace
}  // namespace sensors_test
