#include <gtest/gtest.h>

#include "framework/elevation/KVStatefulElevationCalculator.h"

namespace {
struct Step {
    float elevation;
    int32_t source;
    float gain, loss;  // totals after the step
    int32_t state;
};

void run(const char* name, float threshold, std::initializer_list<Step> steps) {
    SCOPED_TRACE(name);
    KVStatefulElevationCalculator c;
    c.setThreshold(threshold);
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "step " << i++ << ": " << s.elevation);
        c.addElevationFromSource(s.elevation, s.source);
        EXPECT_FLOAT_EQ(c.elevationGain(), s.gain);
        EXPECT_FLOAT_EQ(c.elevationLoss(), s.loss);
        EXPECT_EQ(c.state(), s.state);
    }
}
constexpr int32_t T = kElevationSourceTiles, G = kElevationSourceGPS;
}  // namespace

TEST(StatefulElevationCalculator, HysteresisCountsClimbsAndDescentsNotNoise) {
    run("threshold 5", 5,
        {{100, T, 0, 0, 0},     // the first value only sets the reference
         {103, T, 0, 0, 0},     // a 3 m rise is below the threshold
         {106, T, 6, 0, 1},     // 6 m above the reference: the climb begins
         {108, T, 8, 0, 1},     // inside a climb every rise counts
         {105, T, 8, 0, 1},     // a 3 m dip is ignored, the reference stays at 108
         {102, T, 8, 6, 2},     // 6 m below it: the descent begins
         {101.5f, T, 8, 6.5f, 2},
         {104, T, 8, 6.5f, 2},  // 2.5 m back up: ignored
         {107, T, 13.5f, 6.5f, 1}});
    run("jumps above 40 m restart without counting", 5,
        {{100, T, 0, 0, 0}, {110, T, 10, 0, 1}, {155, T, 10, 0, 0}, {160, T, 15, 0, 1}, {200.5f, T, 15, 0, 0}});
    run("exactly 40 m still counts", 5, {{100, T, 0, 0, 0}, {140, T, 40, 0, 1}});
    run("a change of source restarts", 5,
        {{100, T, 0, 0, 0}, {110, T, 10, 0, 1}, {130, G, 10, 0, 0}, {133, G, 10, 0, 0}, {136, G, 16, 0, 1}});
    run("undefined values are ignored", 5,
        {{-32768, T, 0, 0, 0}, {100, T, 0, 0, 0}, {-32768, T, 0, 0, 0}, {94, T, 0, 6, 2}});
    run("threshold 0 counts every step", 0, {{100, T, 0, 0, 0}, {100.5f, T, 0.5f, 0, 1}, {100, T, 0.5f, 0.5f, 2}});
}

TEST(StatefulElevationCalculator, StateNames) {
    EXPECT_EQ(KVStatefulElevationCalculator::nameForState(0), "KVStatefulElevationCalculatorStateStart");
    EXPECT_EQ(KVStatefulElevationCalculator::nameForState(1), "KVStatefulElevationCalculatorStateGain");
    EXPECT_EQ(KVStatefulElevationCalculator::nameForState(2), "KVStatefulElevationCalculatorStateLoss");
    EXPECT_EQ(KVStatefulElevationCalculator::nameForState(3), "Unkown State");
}
