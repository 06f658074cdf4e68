#include <gtest/gtest.h>

#include <numbers>

#include "framework/speed/KVSpeedCalculator.h"
#include "platform/Geo.h"

namespace {

// A fix `metresNorth` north of 48 N, 11 E, reporting `speed`, at time `t` seconds.
platform::LocationRef fix(double metresNorth, double speed, double t = 0) {
    auto l = std::make_shared<platform::Location>();
    l->latitude = 48.0 + metresNorth / platform::geo::kEarthRadiusMeters * 180.0 / std::numbers::pi;
    l->longitude = 11.0;
    l->horizontalAccuracy = 5;
    l->speed = speed;
    l->timestamp = t;
    return l;
}

KVInternalLocation internal(platform::LocationRef l, double durationMs) {
    KVInternalLocation p;
    p.gpsLocation = std::move(l);
    p.sessionDurationInMilliseconds = durationMs;
    return p;
}

TEST(HybridSpeed, WithoutPredecessorOrDurationAnswersTheReportedSpeed) {
    KVHybridSpeed h;
    EXPECT_FLOAT_EQ(h.speedFromLocation(internal(fix(0, -1), 5000)), -1.0f);  // no last location
    EXPECT_FLOAT_EQ(h.speedFromLocation(internal(fix(100, 7), 0)), 7.0f);     // ride duration 0
    ASSERT_TRUE(h.lastLocation());
}

TEST(HybridSpeed, OlderPhoneBlendsBetweenFifteenAndTwentyFiveKmh) {
    const float reported = 9.0f;
    struct Case { double st; double expected; };
    const Case cases[] = {
        {3.0, 3.0},
        {8.0, reported},
        {5.555556, (5.555556 + reported) / 2},
        {4.5, 0.88 * 4.5 + 0.12 * reported},
        {6.944445, reported},  // at the upper bound the reported speed wins
    };
    for (const auto& c : cases) {
        KVSpeedCalculator calc("iPhone2,1");
        auto& h = calc.hybridSpeed();
        h.speedFromLocation(internal(fix(0, reported), 10000));
        // Moving time 4 s; a pause in wall time between the two fixes does not count.
        EXPECT_NEAR(h.speedFromLocation(internal(fix(c.st * 4, reported, 600), 14000)), c.expected, 2e-4) << c.st;
    }
}

TEST(HybridSpeed, NoMovingTimeBetweenEqualPositionsGivesZeroNotNaN) {
    KVHybridSpeed h;
    h.lowerBoundSTSpeedOnly = 0;
    h.upperBoundGPSSpeedOnly = 0;
    h.speedFromLocation(internal(fix(0, 3), 4000));
    EXPECT_FLOAT_EQ(h.speedFromLocation(internal(fix(0, 3, 2), 4000)), 0.0f);
}

TEST(SpeedCalculator, ChainsPerPhoneModel) {
    struct Case { const char* model; bool older; };
    const Case cases[] = {{"iPhone1,2", true}, {"iPhone2,1", true}, {"iPhone3,3", true},
                          {"iPhone1,1", false}, {"iPhone4,1", false}, {"iPhone13,2", false}, {"", false}};
    for (const auto& c : cases) {
        KVSpeedCalculator calc(c.model);
        EXPECT_EQ(KVSpeedCalculator::isOlderPhone(c.model), c.older) << c.model;
        EXPECT_EQ(calc.filterChain().filters().size(), c.older ? 2u : 3u) << c.model;
        EXPECT_FLOAT_EQ(calc.hybridSpeed().upperBoundGPSSpeedOnly, c.older ? 6.944445f : 0.0f) << c.model;
    }
}

TEST(SpeedCalculator, NewerPhoneMediansThenAveragesAdaptively) {
    KVSpeedCalculator calc("iPhone5,2");
    // Ride duration 0: the hybrid hands the reported speeds through unchanged.
    EXPECT_FLOAT_EQ(calc.speedFromLocation(internal(fix(0, 4, 100), 0)), 4.0f);  // first passes unchanged
    // The median's 3 s window holds 4 and 6 -> 5; the adaptive average (c = 0.2 -> 7 s) sees 4 and 5.
    EXPECT_FLOAT_EQ(calc.speedFromLocation(internal(fix(0, 6, 102), 0)), 4.5f);
    calc.reset();
    EXPECT_FLOAT_EQ(calc.speedFromLocation(internal(fix(0, 8, 104), 0)), 8.0f);  // history gone
}

TEST(SpeedCalculator, LevelsBelowTwoKmhToZero) {
    struct Case { double reported; float out; };
    const Case cases[] = {{0.5, 0.0f}, {0.56, 0.56f}, {-1, 0.0f}};
    for (const auto& c : cases) {
        KVSpeedCalculator older("iPhone3,1"), newer("iPhone6,1");
        EXPECT_FLOAT_EQ(older.speedFromLocation(internal(fix(0, c.reported), 0)), c.out) << c.reported;
        EXPECT_FLOAT_EQ(newer.speedFromLocation(internal(fix(0, c.reported), 0)), c.out) << c.reported;
    }
}

TEST(SpeedCalculator, OlderPhoneAveragesOverFourSeconds) {
    KVSpeedCalculator calc("iPhone1,2");
    calc.speedFromLocation(internal(fix(0, 2, 0), 0));
    calc.speedFromLocation(internal(fix(0, 4, 2), 0));
    EXPECT_FLOAT_EQ(calc.speedFromLocation(internal(fix(0, 6, 4), 0)), 4.0f);  // 0 s is exactly 4 s old: kept
    EXPECT_FLOAT_EQ(calc.speedFromLocation(internal(fix(0, 8, 6), 0)), 6.0f);  // 0 s dropped
}

}  // namespace
