/*
 * Runs two plausibility checks on hand-made fixes: one derives speed from the distance between
 * positions, the other takes the speed a fix reports. Both keep the last accepted fix as their
 * baseline and refuse a new one when speed rises faster than the limit in the settings object they
 * share. The tests seed the baseline with a first fix and then offer later ones, so the order of
 * calls decides the elapsed time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "framework/core/KVDefaultFrameworkSettings.h"
#include "framework/speed/GPSSpeedPlausibilityCheck.h"
#include "framework/speed/PositionBasedSpeedPlausibilityCheck.h"

namespace {

// Metres over the earth's radius give radians of latitude, then degrees. The longitude stays
// fixed, so the distance between two fixes is the difference of their metresNorth. The default
// speed of -1 marks a fix without a reported speed.
platform::LocationRef fixAt(double metresNorth, double t, double speed = -1) {
    auto l = std::make_shared<platform::Location>();
    l->latitude = 48.0 + metresNorth / 6371000.0 * 180.0 / std::numbers::pi;
    l->longitude = 11.0;
    l->horizontalAccuracy = 5;
    l->speed = speed;
    l->timestamp = t;
    return l;
}

class Plausibility : public ::testing::Test {
protected:
    void SetUp() override {
        settings = std::make_shared<KVDefaultFrameworkSettings>();  // 1.3 m/s²
        pos.setSettings(settings);
        gps.setSettings(settings);
    }
    std::shared_ptr<KVDefaultFrameworkSettings> settings;
    PositionBasedSpeedPlausibilityCheck pos;
    GPSSpeedPlausibilityCheck gps;
};

TEST_F(Plausibility, PositionBasedCheckLimitsOnlyTheRiseOfSpeed) {
    struct Case { double metres; bool accepted; float storedSpeed; };
    const Case cases[] = {
        {10, false, 2.0f},  // v 5, a 1.5
        {8, true, 4.0f},    // v 4, a 1.0
        {0, true, 0.0f},    // a sharp stop passes
        {9.2, true, 4.6f},  // a = 1.3 exactly
    };
    for (const auto& c : cases) {
        // Without the reset, the next seed at time 100 would be judged against the fix an accepted
        // case left at 102.
        pos.resetValidData();
        ASSERT_TRUE(pos.checkPlausibility(fixAt(0, 100, 2.0)));  // seeds 2 m/s from the reported speed
        EXPECT_EQ(pos.checkPlausibility(fixAt(c.metres, 102)), c.accepted) << c.metres;
        EXPECT_NEAR(pos.getSpeed(), c.storedSpeed, 1e-3) << c.metres;
        EXPECT_EQ(pos.isValid(), c.accepted);
    }
}

TEST_F(Plausibility, ARejectedLocationKeepsTheLastAcceptedOne) {
    pos.checkPlausibility(fixAt(0, 100, 0));
    EXPECT_FALSE(pos.checkPlausibility(fixAt(10, 102)));  // 5 m/s after 2 s
    EXPECT_TRUE(pos.checkPlausibility(fixAt(10, 104)));   // compared over 4 s: 2.5 m/s, 0.625 m/s²
    EXPECT_EQ(pos.lastValidData().getTimeStamp(), 104);
}

TEST_F(Plausibility, SameTimestampPassesBothChecksWithSpeedZero) {
    pos.checkPlausibility(fixAt(0, 100, 3));
    gps.checkPlausibility(fixAt(0, 100, 3));
    // 50 m in 0 s has no finite speed; the expected answer is 0, not infinity.
    EXPECT_TRUE(pos.checkPlausibility(fixAt(50, 100, 3)));
    EXPECT_FLOAT_EQ(pos.getSpeed(), 0);
    EXPECT_TRUE(gps.checkPlausibility(fixAt(50, 100, 30)));
}

TEST_F(Plausibility, FirstLocationAfterResetIsAlwaysAccepted) {
    pos.checkPlausibility(fixAt(0, 100, 1));
    pos.resetValidData();
    gps.resetValidData();
    EXPECT_TRUE(pos.checkPlausibility(fixAt(1000, 101, 80)));
    EXPECT_FLOAT_EQ(pos.getSpeed(), 80);
    EXPECT_TRUE(gps.checkPlausibility(fixAt(1000, 101, -1)));
    EXPECT_FLOAT_EQ(gps.getSpeed(), 0);
}

TEST_F(Plausibility, GpsSpeedCheckRefusesMissingSpeedAndJumps) {
    gps.checkPlausibility(fixAt(0, 100, 2));
    EXPECT_FALSE(gps.checkPlausibility(fixAt(4, 102, -1)));
    // The refusal at 102 left the baseline at 100, hence the 4 s.
    EXPECT_FALSE(gps.checkPlausibility(fixAt(8, 104, 8)));  // 6 m/s more in 4 s: 1.5 m/s²
    EXPECT_TRUE(gps.checkPlausibility(fixAt(8, 104, 7.2)));  // 1.3 exactly
    EXPECT_TRUE(gps.checkPlausibility(fixAt(8, 105, 0)));    // braking
    // Without a reported speed the position-based check decides on distance alone.
    pos.checkPlausibility(fixAt(0, 100, 2));
    EXPECT_TRUE(pos.checkPlausibility(fixAt(4, 102, -1)));
}

TEST_F(Plausibility, ALimitThatIsNotANumberLetsEverythingPass) {
    // Ordered comparisons with NaN are false, so no acceleration counts as above the limit, not
    // even 1000 m in one second.
    settings->setSpeedFilterForInvalidAcceleration(std::nanf(""));
    pos.checkPlausibility(fixAt(0, 100, 0));
    EXPECT_TRUE(pos.checkPlausibility(fixAt(1000, 101)));
}

}  // namespace
