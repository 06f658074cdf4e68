/*
 * Checks how a split of a ride turns into a colour on the map trace. The path runs from the ride's
 * averages and the split model's extremes to the bounds of a scale, from a split's value to an
 * intensity between 0 and 1 on that scale, from the intensity to one of five colours, and from
 * there to a blended colour per position. The earlier tests call static helpers or a calculator
 * without a trace; the later ones use Colored, which ties trace, split model and calculator
 * together. The measure has to be chosen before colours are compared, because the same split has
 * another intensity under another measure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "app/map/KVSessionColoredTrace.h"
#include "app/map/KVUMapColoredTraceCalculator.h"
#include "app/map/KVUMapTraceModel.h"
#include "app/styling/KVUHelper.h"
#include "framework/analysis/KVFSplitCalculatorModel.h"
#include "framework/analysis/KVFSplitItem.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"

namespace {

using Calc = KVUMapColoredTraceCalculator;
using S = KVSessionColoredTrace;

const ui::Color kGreen{0.38f, 0.84f, 0.15f, 1.0f};
const ui::Color kYellowGreen{0.7f, 0.87f, 0.0f, 1.0f};
const ui::Color kYellow{1.0f, 0.96f, 0.02f, 1.0f};
const ui::Color kOrange{1.0f, 0.57f, 0.02f, 1.0f};
const ui::Color kRed{1.0f, 0.16f, 0.16f, 1.0f};

// A ride of `metres` in `seconds` (average speed metres / seconds).
std::shared_ptr<KVSession> ride(float metres, int seconds) {
    auto s = std::make_shared<KVSession>();
    s->setDistanceInMeter(metres);
    // The session counts in milliseconds, so ride(5000, 1000) stores 1000000 ms and averages 5
    // m/s.
    s->setDurationInMilliseconds(seconds * 1000);
    return s;
}

std::shared_ptr<KVFSplitItem> split(float distance, float speed) {
    auto item = std::make_shared<KVFSplitItem>();
    item->setSplitDistance(distance);
    item->setSpeed(speed);
    return item;
}

void expectColor(const ui::Color& got, const ui::Color& want) {
    // The tolerance leaves room for float rounding in blended colours; unblended ones are compared
    // exactly elsewhere.
    EXPECT_NEAR(got.r, want.r, 1e-5);
    EXPECT_NEAR(got.g, want.g, 1e-5);
    EXPECT_NEAR(got.b, want.b, 1e-5);
    EXPECT_NEAR(got.a, want.a, 1e-5);
}

// A trace with positions at the given ride distances, the splits as its coloured data and a
// calculator for the ride.
struct Colored {
    // The struct has to own the trace, because the calculator does not keep it alive and gives no
    // colours once it is gone.
    std::shared_ptr<KVUMapTraceModel> trace = std::make_shared<KVUMapTraceModel>();
    std::shared_ptr<KVFSplitCalculatorModel> model = std::make_shared<KVFSplitCalculatorModel>();
    std::shared_ptr<Calc> calc;

    Colored(std::shared_ptr<KVSession> session, const std::vector<float>& distances,
            const std::vector<std::shared_ptr<KVFSplitItem>>& splits) {
        auto positions = std::make_shared<KVULocationList>();
        for (float d : distances) {
            auto l = std::make_shared<KVLocation>();
            l->setDistanceInMeter(d);
            positions->push_back(l);
        }
        for (const auto& s : splits) model->addSplitItem(s);
        trace->setLocationArray(positions);
        trace->setSplitCalculatorModel(model);
        // The two refer to each other, so the order is fixed: the calculator needs the finished
        // trace, and only then can the trace be given its calculator.
        calc = std::make_shared<Calc>(std::move(session), trace);
        trace->setColoredTraceCalculator(calc);
    }
};

}  // namespace

TEST(KVUMapColoredTraceCalculator, ScaleBoundsFollowTheRide) {
    KVFSplitCalculatorModel splits;
    splits.setMinSpeed(1);
    splits.setMaxSpeed(12);
    auto speed = ride(5000, 1000);  // 5 m/s
    // The ride's average of 5 m/s limits the scale to 2.0 and 9.5, which is 0.4 and 1.9 times the
    // average. Split extremes of 1 and 12 lie outside and are cut to those limits; 3 and 8, below,
    // lie inside and become the bounds themselves.
    EXPECT_FLOAT_EQ(S::minSpeedForColoredTraceWithSplitCalculationModel(*speed, splits), 2.0f);
    EXPECT_FLOAT_EQ(S::maxSpeedForColoredTraceWithSplitCalculationModel(*speed, splits), 9.5f);
    splits.setMinSpeed(3);
    splits.setMaxSpeed(8);
    EXPECT_FLOAT_EQ(S::minSpeedForColoredTraceWithSplitCalculationModel(*speed, splits), 3.0f);
    EXPECT_FLOAT_EQ(S::maxSpeedForColoredTraceWithSplitCalculationModel(*speed, splits), 8.0f);

    // Pace is in seconds per metre here: 1 / 5 = 0.2. The bounds 0.08 and 0.38 are again 0.4 and
    // 1.9 times the average, while the narrower pair based on the average pace, 0.14 and 0.29, is
    // 0.7 and 1.45 times it.
    EXPECT_FLOAT_EQ(S::avgPaceForColoredTrace(*speed), 0.2f);
    EXPECT_FLOAT_EQ(S::minPaceForColoredTrace(*speed), 0.08f);
    EXPECT_FLOAT_EQ(S::maxPaceForColoredTrace(*speed), 0.38f);
    EXPECT_FLOAT_EQ(S::avgPaceInSecondsPerKilometer(*speed), 200.0f);
    EXPECT_FLOAT_EQ(S::maxPaceBasedOnAveragePace(*speed), 0.29f);
    EXPECT_FLOAT_EQ(S::minPaceBasedOnAveragePace(*speed), 0.14f);
    // A ride with neither distance nor duration has to give an infinite pace, not NaN, so 0 / 0
    // must not reach the caller.
    EXPECT_TRUE(std::isinf(S::avgPaceForColoredTrace(*ride(0, 0))));

    // The low bound lies as far below the average as the maximum lies above it: 140 - 10 = 130 and
    // 140 - 5 = 135. The high bound is 20 beats above the low one in both rows, which is why the
    // second ends at 155 although the maximum is 145.
    struct HeartRate {
        int avg, max;
        float low, high;
    } heart[] = {{140, 150, 130, 150}, {140, 145, 135, 155}};
    for (const auto& c : heart) {
        auto s = ride(1, 1);
        s->setAvgHeartRate(c.avg);
        s->setMaxHeartRate(c.max);
        EXPECT_FLOAT_EQ(S::minHeartRateForColoredTrace(*s), c.low) << c.max;
        EXPECT_FLOAT_EQ(S::maxHeartRateForColoredTrace(*s), c.high) << c.max;
    }
    // The low bound is 0.6 of the average in the three rows. The high one lies 20 above the
    // average for 70 and 100 but only 10 above for 150.
    struct Cadence {
        int avg;
        float low, high;
    } cadence[] = {{70, 42, 90}, {100, 60, 120}, {150, 90, 160}};
    for (const auto& c : cadence) {
        auto s = ride(1, 1);
        s->setAvgCadence(c.avg);
        EXPECT_FLOAT_EQ(S::minCadenceForColoredTraceBasedOnAverage(*s), c.low) << c.avg;
        EXPECT_FLOAT_EQ(S::maxCadenceForColoredTraceBasedOnAverage(*s), c.high) << c.avg;
    }

    KVFSplitCalculatorModel flat;
    flat.setMinElevation(300);
    flat.setMaxElevation(350);
    EXPECT_FLOAT_EQ(flat.maxElevationForColoredTrace(), 400.0f);  // the scale spans 100 m at least
    // 520 - 300 = 220 m is more than the least span, so the real maximum is used unchanged.
    flat.setMaxElevation(520);
    EXPECT_FLOAT_EQ(flat.maxElevationForColoredTrace(), 520.0f);
}

TEST(KVUMapColoredTraceCalculator, IntensityOfASplitForEachMeasure) {
    auto session = ride(5000, 1000);  // 5 m/s: speed scale 2..9.5, pace scale 0.08..0.38 s/m
    session->setAvgHeartRate(140);
    session->setMaxHeartRate(150);  // 130..150
    session->setAvgCadence(70);     // 42..90
    KVFSplitCalculatorModel model;
    model.setMinSpeed(1);
    model.setMaxSpeed(12);
    model.setMinElevation(200);
    model.setMaxElevation(250);  // 200..300

    // One row sets the value its measure reads and leaves the others at 0. Intensity is the place
    // within the bounds, cut to 0..1: speed (5.75 - 2) / 7.5 = 0.5, pace (0.23 - 0.08) / 0.3 =
    // 0.5, elevation (225 - 200) / 100 = 0.25, heart rate (145 - 130) / 20 = 0.75, cadence (66 -
    // 42) / 48 = 0.5.
    struct Case {
        const char* name;
        // A plain int, so that a value outside the known measures, here 9, can be tried as well;
        // it has to give 1, just as kNone does.
        int type;
        float speed, elevation, grade;
        int heartRate, cadence;
        float intensity;
    } cases[] = {
        {"speed mid", Calc::kSpeed, 5.75f, 0, 0, 0, 0, 0.5f},
        {"speed below", Calc::kSpeed, 1, 0, 0, 0, 0, 0},
        {"speed above", Calc::kSpeed, 20, 0, 0, 0, 0, 1},
        {"pace from speed", Calc::kPace, 1 / 0.23f, 0, 0, 0, 0, 0.5f},
        {"pace of a standstill", Calc::kPace, 0, 0, 0, 0, 0, 1},
        {"elevation", Calc::kElevation, 0, 225, 0, 0, 0, 0.25f},
        {"uphill", Calc::kGrade, 0, 0, 11.309933f / 2, 0, 0, 0.5f},
        {"downhill counts by steepness", Calc::kGrade, 0, 0, -11.309933f / 2, 0, 0, 0.5f},
        {"heart rate", Calc::kHeartRate, 0, 0, 0, 145, 0, 0.75f},
        {"cadence", Calc::kCadence, 0, 0, 0, 0, 66, 0.5f},
        {"no measure", Calc::kNone, 0, 0, 0, 0, 0, 1},
        {"unknown measure", 9, 0, 0, 0, 0, 0, 1},
    };
    // No trace is needed here: the split, the model and the ride are passed to the call itself.
    Calc calc(session, {});
    for (const auto& c : cases) {
        KVFSplitItem item;
        item.setSpeed(c.speed);
        item.setElevation(c.elevation);
        item.setGrade(c.grade);
        item.setHeartRate(c.heartRate);
        item.setCadence(c.cadence);
        // One calculator serves the whole table, so the measure has to be set anew for each row.
        calc.setColoredTraceType(c.type);
        EXPECT_NEAR(calc.calculateIntensityForSplitItemWithinModelForSession(item, model, *session), c.intensity, 1e-4)
            << c.name;
    }
}

TEST(KVUMapColoredTraceCalculator, BoundsThatCoincideGiveOneAboveAndOnThemAndZeroBelow) {
    // A ride at one constant speed: both speed bounds are 5 m/s.
    auto session = ride(5000, 1000);
    KVFSplitCalculatorModel model;
    // Both extremes lie within the ride's limits of 2 and 9.5, so they are taken as they are and
    // the scale is zero wide. Dividing by that width would give NaN or infinity, so the results
    // are compared exactly with 0 and 1.
    model.setMinSpeed(5);
    model.setMaxSpeed(5);
    Calc calc(session, {});
    calc.setColoredTraceType(Calc::kSpeed);
    // Only the first element spells out std::pair; the list's element type is deduced from it. A
    // NaN speed has to give 1, like a value on or above the bound.
    for (auto [speed, intensity] : {std::pair{5.0f, 1.0f}, {6.0f, 1.0f}, {4.0f, 0.0f}, {NAN, 1.0f}}) {
        KVFSplitItem item;
        item.setSpeed(speed);
        EXPECT_EQ(calc.calculateIntensityForSplitItemWithinModelForSession(item, model, *session), intensity) << speed;
    }
}

// Each colour covers a fifth of the range, and a boundary belongs to the colour above it: 0.199 is
// still green, 0.2 already yellow-green.
TEST(KVUMapColoredTraceCalculator, FiveColoursFromGreenToRed) {
    struct Case {
        float intensity;
        ui::Color color;
    } cases[] = {{0, kGreen},        {0.199f, kGreen},       {0.2f, kYellowGreen}, {0.399f, kYellowGreen},
                 {0.4f, kYellow},    {0.6f, kOrange},        {0.799f, kOrange},    {0.8f, kRed},
                 {1, kRed}};
    for (const auto& c : cases) EXPECT_EQ(Calc::colorForIntensity(c.intensity), c.color) << c.intensity;
}

TEST(KVUMapColoredTraceCalculator, ColoursBlendBetweenTheMiddlesOfNeighbouringSplits) {
    // Three 100 m splits at speeds that give green, yellow and red on the 2..9.5 m/s scale.
    auto session = ride(5000, 1000);
    std::vector<float> distances;
    for (int d = 0; d <= 300; d += 25) distances.push_back(static_cast<float>(d));
    // The speeds sit at intensities (2 - 2) / 7.5 = 0, (5.75 - 2) / 7.5 = 0.5 and (9.5 - 2) / 7.5
    // = 1. The middles of the splits lie at 50, 150 and 250 m.
    Colored c(session, distances, {split(100, 2.0f), split(100, 5.75f), split(100, 9.5f)});
    c.model->setMinSpeed(1);
    c.model->setMaxSpeed(12);
    c.calc->setColoredTraceType(Calc::kSpeed);
    const auto colors = c.calc->interpolatedColors();
    ASSERT_TRUE(colors);
    ASSERT_EQ(colors->size(), distances.size());
    // Expected blends come from the same helper the app uses, so this test checks which pair and
    // which weight are chosen, not the mixing itself.
    auto blend = [](const ui::Color& a, const ui::Color& b, float w) {
        return KVUHelper::interpolatedColorBetweenAndWithIntensity(a, b, w);
    };
    // The weight is the way covered between two middles. At 75 m it is (75 - 50) / 100 = 0.25 from
    // green to yellow, at 225 m (225 - 150) / 100 = 0.75 from yellow to red. Outside the first and
    // last middle the colour stays plain.
    const ui::Color want[] = {
        kGreen, kGreen,                                               // 0, 25: before the first middle
        blend(kGreen, kYellow, 0), blend(kGreen, kYellow, 0.25f),    // 50, 75
        blend(kGreen, kYellow, 0.5f), blend(kGreen, kYellow, 0.75f),  // 100, 125
        blend(kYellow, kRed, 0), blend(kYellow, kRed, 0.25f),        // 150, 175: the next pair
        blend(kYellow, kRed, 0.5f), blend(kYellow, kRed, 0.75f),      // 200, 225
        kRed, kRed, kRed,                                             // 250 on: the last middle passed
    };
    for (std::size_t i = 0; i < distances.size(); ++i) {
        SCOPED_TRACE(distances[i]);
        expectColor((*colors)[i], want[i]);
    }
}

TEST(KVUMapColoredTraceCalculator, OneColourPerPositionWhateverTheData) {
    auto session = ride(5000, 1000);
    struct Case {
        const char* name;
        std::vector<float> distances;
        std::vector<std::shared_ptr<KVFSplitItem>> splits;
    } cases[] = {
        {"one split colours every position", {0, 40, 90}, {split(100, 5)}},
        {"one position", {0}, {split(100, 5), split(100, 6)}},
        {"positions that never moved", {0, 0, 0, 0}, {split(100, 5), split(100, 6), split(100, 7)}},
        {"splits without length", {0, 10, 20, 30}, {split(0, 5), split(0, 6), split(0, 7)}},
        {"more splits than positions", {0, 150}, {split(100, 5), split(100, 6), split(100, 7), split(100, 8)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Colored colored(session, c.distances, c.splits);
        // Goes through the trace instead of calling the calculator directly, so the link between
        // the two and the stored colour list are covered too.
        colored.trace->updateColoredTraceForColoredTraceType(Calc::kSpeed);
        const auto& colors = colored.trace->coloredTraceColorArray();
        ASSERT_TRUE(colors);
        // Colours belong to positions by index, so a shorter or longer list would colour the wrong
        // stretch.
        EXPECT_EQ(colors->size(), c.distances.size());
        for (const auto& color : *colors) {
            // Rides without movement and splits without length make the distance between two
            // middles or positions zero; a weight divided by it would show up here as NaN or
            // infinity.
            EXPECT_TRUE(std::isfinite(color.r) && std::isfinite(color.g) && std::isfinite(color.b));
        }
    }
    Colored single(session, {0, 40, 90}, {split(100, 5)});
    single.calc->setColoredTraceType(Calc::kNone);  // no measure: everything red
    const auto red = single.calc->interpolatedColors();
    for (const auto& color : *red) EXPECT_EQ(color, kRed);
}

// The two kinds of nothing differ: without splits there is no list at all, while splits without
// positions give a list of length zero.
TEST(KVUMapColoredTraceCalculator, NoColouredDataGivesNoListAndNoPositionsAnEmptyOne) {
    auto session = ride(5000, 1000);
    Colored none(session, {0, 50}, {});
    EXPECT_EQ(none.calc->interpolatedColors(), nullptr);
    Colored empty(session, {}, {split(100, 5), split(100, 6)});
    ASSERT_TRUE(empty.calc->interpolatedColors());
    EXPECT_TRUE(empty.calc->interpolatedColors()->empty());
    // The calculator only refers to its trace: when the trace goes, so do the colours.
    auto orphan = std::make_shared<Calc>(session, std::make_shared<KVUMapTraceModel>());
    // The temporary trace had no other owner and was destroyed at the end of the statement above.
    EXPECT_EQ(orphan->interpolatedColors(), nullptr);
}

// The ride passed in does not count. The other ride, at 1 m/s, would average 1000 s per km, yet
// the answers are those of the calculator's own 5 m/s: 200, 1.45 * 200 = 290 and 0.7 * 200 = 140.
TEST(KVUMapColoredTraceCalculator, PaceFiguresOfItsOwnRide) {
    auto own = ride(5000, 1000);  // 200 s per km
    Calc calc(own, {});
    const auto other = ride(1000, 1000);
    EXPECT_FLOAT_EQ(calc.avgPaceForSessionInSecondsPerKilometer(*other), 200);
    EXPECT_FLOAT_EQ(calc.maxPaceForSessionInSecondsPerKilometer(*other), 290);
    EXPECT_FLOAT_EQ(calc.minPaceForSessionInSecondsPerKilometer(*other), 140);
}
