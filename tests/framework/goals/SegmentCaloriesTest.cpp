/*
 * Checks how a ride is cut into segments of about a minute and how their calories are added up,
 * from its location trace, its recorded steps or its running totals. The expected figures come
 * from the same library formula that is called through a small helper, so the tests pin down which
 * speed, time and sport go into it, not the formula itself. The calculator keeps marks of where it
 * last stopped, so the order of calls within a test matters. The whole-number figure is also
 * written back to the ride.
 */
#include <gtest/gtest.h>

#include <memory>

#include "framework/common/KVSportTypesHelper.h"
#include "framework/goals/SegmentCaloriesCalculator.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVStep.h"
#include "framework/records/KVUser.h"

namespace {

float formula(float speed, float seconds, const KVUser& user, int32_t sport) {
    return KVSportTypesHelper::kCalForAvgSpeedInMeterPerSecondsTimeInSecondsWeightInKgSportTypeAndIsMale(
        speed, seconds, user.weightInKg(), sport, user.genderIsMale());
}

// A ride whose points lie at (ms, m).
std::shared_ptr<KVSession> rideWith(std::initializer_list<std::pair<int32_t, float>> points) {
    auto ride = std::make_shared<KVSession>();
    ride->setSportType(KVSportTypesHelper::kSportTypeCycling);
    // Time and distance are running totals since the start of the ride, not lengths of single
    // segments.
    for (auto [ms, m] : points) {
        auto l = std::make_shared<KVLocation>();
        l->setSessionDurationInMilliseconds(ms);
        l->setDistanceInMeter(m);
        ride->locationArray().push_back(l);
    }
    return ride;
}

class SegmentCalories : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so no marks carry over from one test to the next.
    KVUser user;
    SegmentCaloriesCalculator calc;
};

TEST_F(SegmentCalories, NoTraceAnswersMinusOne) {
    auto ride = rideWith({});
    EXPECT_EQ(calc.segmentCaloriesOfSessionForUser(*ride, user), -1.0f);
    EXPECT_EQ(calc.segmentCaloriesOfStepSessionForUser(*ride, user), -1.0f);
}

TEST_F(SegmentCalories, ShortTraceIsOneSegmentClosedByItsLastPoint) {
    auto ride = rideWith({{10000, 50}, {30000, 150}, {50000, 250}});
    // 250 m in 50 s is 5 m/s. No point lies beyond a minute, so the last one closes the only
    // segment.
    const float expected = formula(250.0f / 50.0f, 50.0f, user, ride->sportType());
    // With false the answer is the same, but neither the marks nor the ride change; the call after
    // it moves both.
    EXPECT_FLOAT_EQ(calc.segmentCaloriesOfSessionForUserAddLastSegment(*ride, user, false), expected);
    EXPECT_EQ(calc.lastDurationInMilliseconds(), 0);  // nothing moved
    EXPECT_EQ(calc.lastCalories(), -1.0f);
    EXPECT_EQ(ride->kCalOverride(), -1);

    EXPECT_FLOAT_EQ(calc.segmentCaloriesOfSessionForUser(*ride, user), expected);
    EXPECT_EQ(calc.lastDurationInMilliseconds(), 50000);
    EXPECT_EQ(calc.lastDistanceInMeter(), 250);
    EXPECT_EQ(ride->kCalOverride(), static_cast<int32_t>(expected));
}

TEST_F(SegmentCalories, EachMinuteAtItsOwnSpeedAndSlowStretchesBurnNothing) {
    // 0-61 s fast, 61-122 s standing nearly still (5 m), 122-183 s fast again.
    auto ride = rideWith({{30000, 200}, {61000, 400}, {122000, 405}, {183000, 805}});
    // The point at 30 s closes nothing; the one at 61 s does, at 400 / 61 = 6.6 m/s. The middle
    // stretch makes 5 m in 61 s, under 0.1 m/s, and adds nothing. The last runs from 405 m to 805
    // m, again 400 m in 61 s.
    const float fast1 = formula(400.0f / 61.0f, 61.0f, user, ride->sportType());
    const float fast2 = formula(400.0f / 61.0f, 61.0f, user, ride->sportType());
    EXPECT_FLOAT_EQ(calc.segmentCaloriesOfSessionForUser(*ride, user), fast1 + fast2);
    EXPECT_EQ(calc.lastDurationInMilliseconds(), 183000);

    // A second pass adds only what lies after the marks.
    ride->locationArray().push_back([] {
        auto l = std::make_shared<KVLocation>();
        l->setSessionDurationInMilliseconds(244000);
        l->setDistanceInMeter(1205);
        return l;
    }());
    // Only the new stretch is returned, not the total: 1205 - 805 = 400 m in 244 - 183 = 61 s.
    EXPECT_FLOAT_EQ(calc.segmentCaloriesOfSessionForUser(*ride, user), formula(400.0f / 61.0f, 61.0f, user, 3));
}

TEST_F(SegmentCalories, ClosingAMinuteCountsItsStepsAsWalkingOrRunning) {
    struct Case {
        int steps;
        int32_t sport;  // -1: adds nothing
    };
    for (const Case c : {Case{49, -1}, Case{120, KVSportTypesHelper::kSportTypeWalking},
                         Case{150, KVSportTypesHelper::kSportTypeRunning}}) {
        // Hides the fixture's calculator on purpose of the loop: each case needs marks that start
        // from zero.
        SegmentCaloriesCalculator calc;
        calc.setLastCalories(10);
        auto ride = rideWith({});
        ride->setDurationInMilliseconds(60000);  // not yet more than a minute
        ride->setDistanceInMeter(200);
        ride->setStepCount(c.steps);
        // Exactly 60000 ms closes nothing and leaves the marks alone, so the next call counts the
        // full 80 s: 200 / 80 = 2.5 m/s. The ride is marked as cycling, yet the steps decide the
        // sport.
        EXPECT_EQ(calc.updateWithSessionAndUser(*ride, user), 10);
        ride->setDurationInMilliseconds(80000);
        const float expected = c.sport < 0 ? 10 : 10 + formula(200.0f / 80.0f, 80.0f, user, c.sport);
        EXPECT_FLOAT_EQ(calc.updateWithSessionAndUser(*ride, user), expected) << c.steps;
        // The marks move on even for 49 steps, where no calories are added.
        EXPECT_EQ(calc.lastSteps(), c.steps);
        EXPECT_EQ(calc.lastDurationInMilliseconds(), 80000);
        EXPECT_EQ(ride->kCalOverride(), static_cast<int32_t>(expected));
    }
}

// A running sum beyond what the ride's whole-number column holds is stored as its largest value,
// not wrapped.
TEST_F(SegmentCalories, TheStoredWholeFigureStaysWithinItsColumn) {
    // 3.0e9 lies above 2147483647, the largest int32_t. The float sum keeps its value and only the
    // stored figure is capped; converting such a float directly would be undefined in C++.
    calc.setLastCalories(3.0e9f);
    auto ride = rideWith({});
    ride->setDurationInMilliseconds(80000);
    ride->setDistanceInMeter(200);
    EXPECT_EQ(calc.updateWithSessionAndUser(*ride, user), 3.0e9f);
    EXPECT_EQ(ride->kCalOverride(), 2147483647);
}

TEST_F(SegmentCalories, LiveUpdateWithoutStepsKeepsWhatTheFirstPassFound) {
    auto ride = rideWith({{61000, 400}, {100000, 600}});
    ride->setKCalOverride(5);
    ride->setDurationInMilliseconds(100000);
    ride->setDistanceInMeter(600);
    // Only the segment up to 61 s counts. The 39 s left until 100 s are less than a minute, and
    // the 5 stored before does not enter the result.
    const float first = formula(400.0f / 61.0f, 61.0f, user, ride->sportType());
    EXPECT_FLOAT_EQ(calc.updateCaloriesOfSessionForUser(*ride, user), first);
    ride->setDurationInMilliseconds(400000);
    ride->setDistanceInMeter(3000);
    EXPECT_FLOAT_EQ(calc.updateCaloriesOfSessionForUser(*ride, user), first);
    EXPECT_EQ(calc.lastDurationInMilliseconds(), 400000);
}

TEST_F(SegmentCalories, ResumedStepRideStartsCountingFromWhereItStands) {
    auto ride = rideWith({});
    for (int i = 1; i <= 3; ++i) {
        auto s = std::make_shared<KVStep>();
        // Steps carry running totals too: 40, 80 and 120 s at 100, 200 and 300 m. The second is
        // the first beyond a minute, hence 200 m in 80 s; the last 40 s stay uncounted.
        s->setDuration(i * 40000);
        s->setDistance(static_cast<float>(i) * 100);
        ride->addSessionStep(s);
    }
    ride->setDurationInMilliseconds(120000);
    ride->setDistanceInMeter(300);
    ride->setStepCount(400);
    calc.setSessionResumesOld(true);
    const float pass = formula(200.0f / 80.0f, 80.0f, user, KVSportTypesHelper::kSportTypeWalking);
    ride->setSportType(KVSportTypesHelper::kSportTypeWalking);
    EXPECT_FLOAT_EQ(calc.updateCaloriesOfStepSessionForUser(*ride, user), pass);
    // The flag works once: the update clears it and sets the marks to the ride's present totals,
    // so the 400 earlier steps are not counted again.
    EXPECT_FALSE(calc.sessionResumesOld());
    EXPECT_EQ(calc.lastSteps(), 400);
    EXPECT_EQ(calc.lastDurationInMilliseconds(), 120000);
}

}  // namespace
