// Sport-type names and the calorie rules against reference values.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/common/KVSportTypesHelper.h"

namespace {

float kcal(float v, float t, float w, int type, bool male = true) {
    return KVSportTypesHelper::kCalForAvgSpeedInMeterPerSecondsTimeInSecondsWeightInKgSportTypeAndIsMale(v, t, w, type,
                                                                                                    male);
}

TEST(SportTypesTest, CaloriesMatchTheReferenceValues) {
    struct Case {
        int type;
        float v, t, w;
        bool male;
        float expected;
    };
    const Case cases[] = {
        {3, 5, 3600, 75, true, 377.01968f},    // cycling
        {36, 5, 3600, 75, true, 377.01968f},   // hand-biking
        {4, 5, 3600, 75, true, 953.01868f},    // mountain biking
        {22, 5, 3600, 75, true, 312.736f},     // race cycling
        {1, 5, 3600, 75, true, 1461.2086f},    // running
        {19, 5, 3600, 75, true, 271.99997f},   // walking
        {11, 5, 3600, 75, true, 75.000298f},   // motorbiking, man
        {11, 5, 3600, 75, false, 67.500267f},  // motorbiking, woman
        {5, 5, 3600, 75, true, 3358.4373f},    // other: rule B
        {99, 5, 3600, 75, true, 3358.4373f},   // unknown: rule B
        {64, 5, 3600, 75, true, 3358.4373f},   // unnamed: rule B
        {18, 0, 1800, 70, true, 487.20096f},   // swimming at rest
        {18, 1, 1800, 70, true, 508.58353f},
        {4, 0, 3600, 75, true, 0.0f},          // mountain biking standing still
        {3, 5, 0, 75, true, 0.0f},             // no time
        {7, 5, 0, 75, true, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " v " << c.v << " t " << c.t);
        EXPECT_FLOAT_EQ(kcal(c.v, c.t, c.w, c.type, c.male), c.expected);
    }
}

TEST(SportTypesTest, NoRuleAnswersNegativeInfiniteOrNoNumber) {
    EXPECT_EQ(kcal(5, -3600, 75, 3), 0.0f);                 // negative product is clamped
    EXPECT_EQ(kcal(5, INFINITY, 75, 3), 0.0f);              // infinity is clamped
    EXPECT_FLOAT_EQ(kcal(std::nanf(""), 1800, 70, 18), 487.20096f);  // not a number rests
    // The per-minute and power rules too, and a speed that is no number where it is no rest.
    EXPECT_EQ(kcal(5, 3600, -75, 19), 0.0f);
    EXPECT_EQ(kcal(5, INFINITY, 75, 4), 0.0f);
    EXPECT_EQ(kcal(std::nanf(""), 3600, 75, 3), 0.0f);
    EXPECT_EQ(kcal(std::nanf(""), 3600, 75, 22), 0.0f);
}

// The formulas grow fast with speed (the cycling one exponentially); a ride faster than any
// bicycle averages is counted at the fastest plausible speed, whatever its speed and rule.
TEST(SportTypesTest, SpeedsBeyondABicycleShareTheFastestPlausibleFigure) {
    const float top = KVSportTypesHelper::kMaxPlausibleAvgSpeed;
    for (int type : {3, 4, 22, 36, 1, 5, 18}) {
        const float bound = kcal(top, 3600, 75, type);
        EXPECT_GT(bound, kcal(top / 2, 3600, 75, type)) << type;
        for (float v : {27.8f, 55.6f, 80.0f, 1e30f, INFINITY}) EXPECT_EQ(kcal(v, 3600, 75, type), bound) << type << " at " << v;
    }
    // An hour of cycling at 100 km/h: large, finite, well within a whole-number column.
    EXPECT_NEAR(kcal(top, 3600, 75, 3), 219992, 1);
}

TEST(SportTypesTest, WholeCaloriesAreCutAndFitTheirColumn) {
    const std::pair<double, std::int32_t> cases[] = {
        {426.99, 426}, {0.4, 0}, {-5, 0}, {std::nan(""), 0}, {-INFINITY, 0},
        {2147483646.7, 2147483646}, {2147483648.0, 2147483647}, {8.0e10, 2147483647}, {INFINITY, 2147483647},
    };
    for (const auto& [kcal, whole] : cases) EXPECT_EQ(KVSportTypesHelper::wholeKCal(kcal), whole) << kcal;
}

TEST(SportTypesTest, NamesCoverUnsetAskAndUnknown) {
    const std::pair<int, const char*> cases[] = {{-1, ""},        {1234, "Ask"},    {0, "Unknown"},
                                                 {63, "Unknown"}, {1000, "Unknown"}, {3, "Cycling"},
                                                 {4, "Mountain Biking"}, {36, "Handbiking"}, {76, "Standup Paddling"}};
    for (const auto& [type, name] : cases) EXPECT_EQ(KVSportTypesHelper::stringForSportType(type), name) << type;
}

TEST(SportTypesTest, MissingImagesFallBackToTypeFiveExceptAsk) {
    // Our drawings are SVGs: a type that has one keeps its own picture.
    EXPECT_EQ(KVSportTypesHelper::imageForSportType(36), "SportTypes/sportType36.png");
    EXPECT_EQ(KVSportTypesHelper::imageForSportType(999), "SportTypes/sportType5.png");
    EXPECT_EQ(KVSportTypesHelper::imageForSportType(1234), "");
}

}  // namespace
