// Splitting a ride: where split points fall, and what the calculations make of each split.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <numbers>

#include "AnalysisFixtures.h"
#include "framework/analysis/KVFCadenceSplitCalculation.h"
#include "framework/analysis/KVFElevationSplitCalculation.h"
#include "framework/analysis/KVFGradeSplitCalculation.h"
#include "framework/analysis/KVFHeartRateSplitCalculation.h"
#include "framework/analysis/KVFSpeedAndPaceSplitCalculation.h"
#include "framework/core/KVNotifications.h"
#include "framework/storage/KVHeadlessFrameworkDelegate.h"
#include "platform/NotificationCenter.h"
#include "support/framework/FrameworkTestEnvironment.h"

namespace split_calculator_test {

using namespace analysis_test;

// GoogleTest builds a new fixture for each test, so each one starts with its own calculator of 100
// m splits and all five calculations.
class SplitCalculator : public testsupport::FrameworkTest {
protected:
    std::shared_ptr<KVFSplitCalculator> calculator = fullCalculator();
    // Runs the calculator and returns a reference to the split list of the model it just made. The
    // next run replaces that model, so a list from an earlier call may be used afterwards only if
    // its model is held elsewhere.
    const std::vector<std::shared_ptr<KVFSplitItem>>& split(const std::shared_ptr<KVSession>& ride) {
        calculator->calculateSplitsForSession(ride);
        return calculator->model()->splitItems();
    }
};

// Slope angle in degrees for a climb over a distance: 5 m on 100 m is about 2.86.
double degrees(double rise, double run) { return std::atan(rise / run) * 180.0 / std::numbers::pi; }

TEST_F(SplitCalculator, ARideShorterThanOneSplitYieldsNoneButStillGetsItsGradeData) {
    auto ride = rideOf({{0, 0}, {60, 12000}, {99.9f, 20000}});
    EXPECT_TRUE(split(ride).empty());
    const auto& model = *calculator->model();
    // The extremes start at the opposite ends of their range so that the first split replaces
    // them. Without a split these starting values remain, and a reader of the model has to expect
    // them.
    EXPECT_EQ(model.minSpeed(), FLT_MAX);
    EXPECT_EQ(model.maxSpeed(), -FLT_MAX);
    EXPECT_EQ(model.minHeartRate(), 2147483647);
    EXPECT_EQ(model.maxHeartRate(), -2147483647);
    EXPECT_FALSE(model.fastestSplitItem());
    ASSERT_TRUE(ride->gradeData());
    // The ride and the model share one grade data object, not two equal ones.
    EXPECT_EQ(ride->gradeData(), model.gradeData());
    EXPECT_FLOAT_EQ(ride->gradeData()->upwardZone().average(), -1.0f);  // no finishing step without splits
    EXPECT_FALSE(ride->gradeData()->upwardZone().isValid());

    // A ride without any position goes through the run as well and still receives grade data.
    auto empty = std::make_shared<KVSession>();
    split(empty);
    EXPECT_TRUE(empty->gradeData());

    // A missing ride is no run at all: the previous model stays.
    auto before = calculator->model();
    calculator->calculateSplitsForSession(nullptr);
    EXPECT_EQ(calculator->model(), before);
}

TEST_F(SplitCalculator, APointExactlyOneSplitBeyondIsTheSplitPointItself) {
    auto ride = rideOf({{0, 0}, {40, 8000}, {100, 20000}});
    const auto& items = split(ride);
    ASSERT_EQ(items.size(), 1u);
    // The pointers are equal, so no interpolated location was made: the recorded position itself
    // ends the split.
    EXPECT_EQ(items[0]->referenceLocation(), ride->locationArray()[2]);
    EXPECT_EQ(items[0]->overallDuration(), 20000);
    EXPECT_EQ(items[0]->gpsTraceIndex(), 2);
}

TEST_F(SplitCalculator, AGapOf250mClosesTwoInterpolatedSplits) {
    // The gap is ridden at 5 m/s, so its split points at 100 m and 200 m fall at 20 s and 40 s.
    auto ride = rideOf({{0, 0, 100}, {250, 50000, 110, 10}, {300, 60000, 112, 12}});
    const auto& items = split(ride);
    ASSERT_EQ(items.size(), 3u);

    // Both splits in the gap lie on the straight between its ends, timed at constant speed.
    const KVFSplitItem& first = *items[0];
    const KVFSplitItem& second = *items[1];
    EXPECT_FLOAT_EQ(first.overallDistance(), 100);
    EXPECT_EQ(first.overallDuration(), 20000);
    EXPECT_EQ(second.overallDuration(), 40000);
    // An interpolated split point has no index of its own and takes that of the recorded position
    // after it, so both splits in the gap report 1.
    EXPECT_EQ(first.gpsTraceIndex(), 1);
    EXPECT_EQ(second.gpsTraceIndex(), 1);
    const KVLocation& s2 = *second.referenceLocation();
    // The fixture derives latitude and longitude from the distance, so these values prove that the
    // point lies at 200 m.
    EXPECT_NEAR(s2.latitude(), 48.0f + 200 / 100000.0f, 1e-6);
    EXPECT_NEAR(s2.longitude(), 11.0f + 200 / 200000.0f, 1e-6);
    EXPECT_EQ(s2.unixTimeStampInMilliseconds(), kRideStartMs + 40000);
    EXPECT_FLOAT_EQ(s2.altitude(), 110);  // the far end's, not interpolated

    // Only the starting position lies inside the first split. The far end's altitude of 110 does
    // not enter its average.
    EXPECT_FLOAT_EQ(first.elevation(), 100);
    // The second split holds no position of its own.
    EXPECT_FLOAT_EQ(second.elevation(), -32768);
    // The ascent of 10 m recorded at the far end is not spread over the gap, so this split stays
    // flat and falls into zone 1.
    EXPECT_FLOAT_EQ(second.elevationGain(), 0);
    EXPECT_FLOAT_EQ(second.elevationLoss(), 0);
    EXPECT_FLOAT_EQ(second.grade(), 0);
    EXPECT_EQ(second.gradeZone(), 1);

    // The 50 m left over count towards the third, which the next point closes exactly. The
    // climb to the gap's far end arrives with it (split points carry the ascent before them).
    const KVFSplitItem& third = *items[2];
    EXPECT_EQ(third.referenceLocation(), ride->locationArray()[2]);
    EXPECT_FLOAT_EQ(third.splitDistance(), 100);
    // From the split point at 40 s to the position at 60 s.
    EXPECT_EQ(third.splitDuration(), 20000);
    // The position at 250 m is the only one inside. The closing one at 300 m, 112 m high, is left
    // out.
    EXPECT_FLOAT_EQ(third.elevation(), 110);
    EXPECT_FLOAT_EQ(third.elevationGain(), 12);
    // All 12 m of ascent fall into this split: 12 on 100 is about 6.8 degrees, which puts it in
    // zone 2.
    EXPECT_NEAR(third.grade(), degrees(12, 100), 1e-4);
    EXPECT_EQ(third.gradeZone(), 2);
}

TEST_F(SplitCalculator, APointAtTheSameRideTimeIsIgnoredHoweverFarItLies) {
    // The third position repeats the ride time of the second. Were it used, its 500 m would close
    // several splits at once; skipped, the way goes on from 50 m to 150 m.
    auto ride = rideOf({{0, 0}, {50, 10000}, {500, 10000}, {150, 20000}});
    const auto& items = split(ride);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->overallDuration(), 15000);  // halfway between 50 m and 150 m
    // The skipped position still occupies its place in the ride's array, so the index is 3 and not
    // 2.
    EXPECT_EQ(items[0]->gpsTraceIndex(), 3);
}

TEST_F(SplitCalculator, SplitSpeedComesFromMillisecondsAndSplitsWithoutTimeStayOutOfTheExtremes) {
    // One millisecond short of 26 s: cutting the time to whole seconds would give 100 / 25 = 4 m/s
    // instead of about 3.85.
    auto ride = rideOf({{0, 0}, {100, 25999}});
    const auto& items = split(ride);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_FLOAT_EQ(items[0]->speed(), 100 / 25.999f);
    // Pace is seconds per metre: 25.999 s over 100 m.
    EXPECT_FLOAT_EQ(items[0]->pace(), 0.25999f);

    // 350 m in one millisecond: the second and fourth splits round to no time at all.
    auto burst = rideOf({{0, 0}, {50, 10000}, {400, 10001}});
    const auto& bursts = split(burst);
    // The split points fall at about 10000.1, 10000.4, 10000.7 and 10001 ms. Rounded, the splits
    // last 10000, 0, 1 and 0 ms.
    ASSERT_EQ(bursts.size(), 4u);
    for (int i : {1, 3}) {
        ASSERT_EQ(bursts[i]->splitDuration(), 0);
        // Speed and pace of a split without time are set to 0, as a division by its duration would
        // give infinity.
        EXPECT_EQ(bursts[i]->speed(), 0);
        EXPECT_EQ(bursts[i]->pace(), 0);
        EXPECT_FALSE(bursts[i]->isFastestSplit());
        EXPECT_FALSE(bursts[i]->isSlowestSplit());
    }
    const auto& model = *calculator->model();
    EXPECT_TRUE(std::isfinite(model.maxSpeed()));
    // The third split has its one millisecond and is the fastest by far. The first, at 10 m/s, is
    // the slowest, because the zeros of the other two are not compared.
    EXPECT_EQ(model.fastestSplitItem(), bursts[2]);
    EXPECT_EQ(model.slowestSplitItem(), bursts[0]);
    // A pace of 0 from a split without time would otherwise win the minimum.
    EXPECT_GT(model.minPace(), 0);
}

TEST_F(SplitCalculator, TiesKeepTheEarlierSplitAsFastestAndSlowest) {
    // 5, 10, 5 and 10 m/s.
    auto ride = rideOf({{0, 0}, {100, 20000}, {200, 30000}, {300, 50000}, {400, 60000}});
    const auto& items = split(ride);
    ASSERT_EQ(items.size(), 4u);
    const auto& model = *calculator->model();
    // An equal speed does not replace the split already found: the third is as slow as the first
    // and the fourth as fast as the second, yet the earlier ones stay.
    EXPECT_EQ(model.slowestSplitItem(), items[0]);
    EXPECT_EQ(model.fastestSplitItem(), items[1]);
    int fastest = 0, slowest = 0;
    // Counts the marks on the splits themselves, which must agree with the model: one split
    // carries each mark, even with a tie.
    for (const auto& i : items) fastest += i->isFastestSplit(), slowest += i->isSlowestSplit();
    EXPECT_EQ(fastest, 1);
    EXPECT_EQ(slowest, 1);
    EXPECT_FLOAT_EQ(model.minSpeed(), 5);
    EXPECT_FLOAT_EQ(model.maxSpeed(), 10);
    // The smallest pace belongs to the fastest split: 100 m in 10 s is 0.1 s per metre.
    EXPECT_FLOAT_EQ(model.minPace(), 0.1f);
    EXPECT_FLOAT_EQ(model.maxPace(), 0.2f);
}

// A sample of the heart rate trace, placed by its ride time in milliseconds. In these tests 0 bpm
// stands for a sample without a reading.
std::shared_ptr<KVHeartrate> heartRate(std::int32_t ms, std::int32_t bpm) {
    auto h = std::make_shared<KVHeartrate>();
    h->setDuration(ms);
    h->setHeartrate(bpm);
    return h;
}

TEST_F(SplitCalculator, HeartRateIsTheTimeWeightedMeanAndEachSplitResumesWhereTheLastStopped) {
    // 10 m/s: splits end at 10 s, 20 s and 30 s.
    auto ride = rideOf({{0, 0}, {100, 10000}, {200, 20000}, {300, 30000}});
    // These are the limits between the zones, counted from 0. A value on a limit belongs to the
    // zone above it: 120 is in zone 1, and 170, between 160 and 180, is in zone 3.
    ride->setHeartRateZoneBegin(100), ride->setHeartRateZone12(120), ride->setHeartRateZone23(140);
    ride->setHeartRateZone34(160), ride->setHeartRateZone45(180), ride->setHeartRateZoneEnd(200);
    ride->setHeartrateArray({heartRate(5000, 100), heartRate(10000, 120), heartRate(15000, 140),
                             heartRate(20000, 160), heartRate(25000, 180), heartRate(27000, 0)});
    const auto& items = split(ride);
    ASSERT_EQ(items.size(), 3u);
    // The sample after the split's end belongs to it too: (5*100 + 5*120 + 5*140) / 15.
    EXPECT_EQ(items[0]->heartRate(), 120);
    EXPECT_EQ(items[0]->heartRateZone(), 1);
    EXPECT_EQ(items[0]->heartRateTraceIndex(), 2);
    // Resumes at the 15 s sample, which was counted already: (5*160 + 5*180) / 10.
    EXPECT_EQ(items[1]->heartRate(), 170);
    EXPECT_EQ(items[1]->heartRateZone(), 3);
    EXPECT_EQ(items[1]->heartRateTraceIndex(), 4);
    // Only a sample without a heart rate is left: the split before stands.
    EXPECT_EQ(items[2]->heartRate(), 170);
    EXPECT_EQ(items[2]->heartRateTraceIndex(), 4);
    // The extremes come from single samples, not from the split averages of 120 and 170. The
    // sample of 0 is left out, or it would be the minimum.
    EXPECT_EQ(calculator->model()->minHeartRate(), 100);
    EXPECT_EQ(calculator->model()->maxHeartRate(), 180);
}

// A sample of the cadence trace. The revolutions are a running total since the start, so the turns
// of a split are the difference between two samples.
std::shared_ptr<KVCadence> cadence(std::int32_t ms, std::int32_t rpm, std::int32_t revolutions) {
    auto c = std::make_shared<KVCadence>();
    c->setDuration(ms);
    c->setCadence(rpm);
    c->setTotalCrankRevolutions(revolutions);
    return c;
}

TEST_F(SplitCalculator, CadenceCountsCrankTurnsAndAnImplausibleResultKeepsThePreviousSplits) {
    auto ride = rideOf({{0, 0}, {100, 10000}, {200, 20000}, {300, 30000}});
    // 15 turns in 10 s (90 rpm), then 28 in 10 s (168 rpm: a glitch), then 14 (84 rpm).
    ride->setCadenceArray({cadence(10000, 90, 15), cadence(20000, 168, 43), cadence(30000, 84, 57)});
    const auto& items = split(ride);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->cadence(), 90);
    EXPECT_EQ(items[0]->splitCrankRevolutions(), 15);
    EXPECT_EQ(items[0]->cadenceTraceIndex(), 0);
    // 168 rpm is rejected and the split takes over the 90 of the one before.
    EXPECT_EQ(items[1]->cadence(), 90);
    // Only the cadence falls back; the turns stay as counted, 43 - 15 = 28.
    EXPECT_EQ(items[1]->splitCrankRevolutions(), 28);
    // The count continues from the glitch's total: 57 - 43 = 14 turns in 10 s are 84 rpm. Had the
    // base stayed at 15, the rejected turns would be counted again here.
    EXPECT_EQ(items[2]->cadence(), 84);
    EXPECT_EQ(items[2]->cadenceTraceIndex(), 2);

    // In the first split a glitch has nothing to fall back on but 0; a trace that starts
    // after the split leaves it at 0 without a sample index.
    auto glitch = rideOf({{0, 0}, {100, 10000}});
    glitch->setCadenceArray({cadence(10000, 165, 28)});
    EXPECT_EQ(split(glitch)[0]->cadence(), 0);
    EXPECT_EQ(calculator->model()->splitItems()[0]->splitCrankRevolutions(), 28);
    auto late = rideOf({{0, 0}, {100, 10000}});
    late->setCadenceArray({cadence(15000, 90, 10)});
    EXPECT_EQ(split(late)[0]->cadence(), 0);
    // The only sample comes at 15 s, after the split's end at 10 s, so none was used and the index
    // keeps its -1.
    EXPECT_EQ(calculator->model()->splitItems()[0]->cadenceTraceIndex(), -1);
}

TEST_F(SplitCalculator, ElevationAveragesThePositionsWithAnAltitude) {
    // An altitude of -32768 marks a position without one. Averaged as a number, it would ruin the
    // split's elevation.
    auto ride = rideOf({{0, 0, -32768}, {50, 10000, -32768}, {100, 20000, 120},
                        {150, 30000, 110}, {200, 40000, 130}, {230, 45000, 90}});
    const auto& items = split(ride);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_FLOAT_EQ(items[0]->elevation(), 0);    // no altitude inside, no split before
    EXPECT_FLOAT_EQ(items[1]->elevation(), 115);  // 120 and 110; the closing point is not inside
    const auto& model = *calculator->model();
    // Only positions inside closed splits count. The 130 at 200 m and the 90 at 230 m belong to a
    // third split that never closes, so neither becomes an extreme.
    EXPECT_FLOAT_EQ(model.minElevation(), 110);
    EXPECT_FLOAT_EQ(model.maxElevation(), 120);
    // The colour scale spans at least 100 m.
    EXPECT_FLOAT_EQ(model.minElevationForColoredTrace(), 110);
    // The altitudes differ by just 10 m, so the upper end is raised to 110 + 100.
    EXPECT_FLOAT_EQ(model.maxElevationForColoredTrace(), 210);
    EXPECT_FLOAT_EQ(model.minGradeInDegreeForColoredTrace(), 0);
    // The grade scale has a least span too: without ascent or descent in this ride it still
    // reaches the angle of 20 m on 100 m, about 11.3 degrees.
    EXPECT_NEAR(model.maxGradeInDegreeForColoredTrace(), degrees(20, 100), 1e-5);
}

TEST_F(SplitCalculator, GradeStatisticsCollectEachZonesSplits) {
    // The ascent that makes a 100 m split exactly 3 degrees steep, about 5.24 m.
    const float rise3 = 100 * std::tan(3 * std::numbers::pi_v<float> / 180);
    // Ascent and descent are running totals, so the four splits are 3 degrees up, 10 m down, 5 m
    // down and flat.
    auto ride = rideOf({{0, 0}, {100, 30000, 100, rise3}, {200, 50000, 100, rise3, 10}, {300, 70000, 100, rise3, 15},
                        {400, 90000, 100, rise3, 15}});
    const auto& items = split(ride);
    ASSERT_EQ(items.size(), 4u);
    const KVFGradeData& grades = *ride->gradeData();
    const KVFGradeZoneData& up = grades.upwardZone();
    EXPECT_NEAR(up.min(), 3, 1e-4);
    EXPECT_NEAR(up.max(), 3, 1e-4);
    EXPECT_FLOAT_EQ(up.distance(), 100);
    // Only the first split climbs, so the zone takes over its 30 s and its smallest, largest and
    // average grade are the same.
    EXPECT_EQ(up.duration(), 30000);
    EXPECT_NEAR(up.average(), 3, 1e-4);
    EXPECT_TRUE(up.isValid());

    const KVFGradeZoneData& down = grades.downwardZone();  // -10 m and -5 m: absolute figures
    EXPECT_NEAR(down.min(), degrees(5, 100), 1e-4);
    EXPECT_NEAR(down.max(), degrees(10, 100), 1e-4);
    EXPECT_NEAR(down.average(), (degrees(10, 100) + degrees(5, 100)) / 2, 1e-4);
    // Two descending splits of 20 s each.
    EXPECT_EQ(down.duration(), 40000);
    EXPECT_FLOAT_EQ(grades.flatZone().average(), 0);
    EXPECT_EQ(grades.flatZone().duration(), 20000);
    // A zone that no split has entered is not valid, so check this before using its figures.
    EXPECT_FALSE(KVFGradeZoneData(KVFGradeZoneData::kZoneTypeUpward).isValid());
}

TEST_F(SplitCalculator, ACalculationThatNeedsAnotherIsAddedOnlyAfterIt) {
    auto grade = KVFSplitCalculationClass::of<KVFGradeSplitCalculation>();
    auto elevation = KVFSplitCalculationClass::of<KVFElevationSplitCalculation>();
    auto speed = KVFSplitCalculationClass::of<KVFSpeedAndPaceSplitCalculation>();

    KVFSplitCalculator early;
    // Grade is listed before the calculation it needs and is dropped for good: it is not added
    // later when elevation joins. The order of this list therefore decides what gets calculated.
    early.addCalculations({grade, speed, elevation});
    ASSERT_EQ(early.delegates().size(), 2u);
    EXPECT_TRUE(speed.isKindOfClass(*early.delegates()[0]));
    EXPECT_TRUE(elevation.isKindOfClass(*early.delegates()[1]));

    KVFSplitCalculator plain;
    // Duplicates are not filtered out, so a class listed twice is there twice.
    plain.addCalculations({elevation, elevation});  // nothing needed: always added
    EXPECT_EQ(plain.delegates().size(), 2u);

    // The headless delegate's calculator, as the application's: 100 m and all five, in order.
    auto made = KVHeadlessFrameworkDelegate().newSplitCalculator();
    ASSERT_TRUE(made);
    EXPECT_FLOAT_EQ(made->splitDistance(), 100);
    ASSERT_EQ(made->delegates().size(), 5u);
    EXPECT_TRUE(KVFSplitCalculationClass::of<KVFHeartRateSplitCalculation>().isKindOfClass(*made->delegates()[3]));
    EXPECT_TRUE(KVFSplitCalculationClass::of<KVFCadenceSplitCalculation>().isKindOfClass(*made->delegates()[4]));
}

TEST_F(SplitCalculator, ASplitLengthThatIsNoPositiveNumberMakesNoSplitsInsteadOfEndlessOnes) {
    // A split point advances by the split length. With 0 or a negative length it would never pass
    // the rider's position, and NaN fails every ordered comparison, so a check has to catch it as
    // well.
    for (float length : {0.0f, -100.0f, std::nanf("")}) {
        KVFSplitCalculator none(length);
        none.addCalculations(KVFSplitCalculator::allSplitCalculations());
        auto ride = rideOf({{0, 0}, {500, 100000}});
        none.calculateSplitsForSession(ride);
        EXPECT_TRUE(none.model()->splitItems().empty()) << length;
        // The run is still carried through to the end, so the ride gets its grade data as it does
        // without splits.
        EXPECT_TRUE(ride->gradeData());
    }
}

TEST_F(SplitCalculator, EachRunHasAModelOfItsOwn) {
    auto first = rideOf({{0, 0}, {100, 10000}, {200, 20000}});
    split(first);
    // This shared pointer keeps the first model alive when the second run puts another in its
    // place.
    auto kept = calculator->model();
    kept->setEnableNotifications(true);

    std::vector<std::shared_ptr<KVFSplitItem>> announced;
    platform::ObserverToken token = platform::NotificationCenter::defaultCenter().addObserver(
        kSplitCalculatorNewSplitAvailable, nullptr,
        [&](const platform::Notification& n) { announced.push_back(n.userObjectAs<KVFSplitItem>()); });
    // The observer is told during this call; no main-loop turn is needed.
    kept->addSplitItem(std::make_shared<KVFSplitItem>());
    // A null split is neither stored nor announced: the list grows from 2 to 3 and one
    // notification arrives.
    kept->addSplitItem(nullptr);
    EXPECT_EQ(announced.size(), 1u);
    EXPECT_EQ(kept->splitItems().size(), 3u);

    split(rideOf({{0, 0}, {100, 10000}}));  // a new model, quiet by default
    EXPECT_NE(calculator->model(), kept);
    EXPECT_EQ(calculator->model()->splitItems().size(), 1u);
    // The new model also added a split, but its notifications are off, so the count stays at 1.
    EXPECT_EQ(announced.size(), 1u);
    // The second run left the earlier model's splits untouched.
    EXPECT_EQ(kept->splitItems().size(), 3u);
}

}  // namespace split_calculator_test
