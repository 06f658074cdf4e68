#include "app/map/KVUMapColoredTraceCalculator.h"

#include <cmath>
#include <vector>

#include "app/map/KVSessionColoredTrace.h"
#include "app/styling/KVUHelper.h"
#include "framework/analysis/KVFSplitCalculatorModel.h"
#include "framework/analysis/KVFSplitItem.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"

namespace {

constexpr float kSecondsPerKmSlower = 90.0f;
constexpr float kSecondsPerKmFaster = 60.0f;

// (value - low) / (high - low) clamped to 0..1. Bounds that coincide (a ride at one constant
// speed) leave no scale: a value above them counts as 1, below as 0, on them (or not a number)
// as 1, as the infinities and not-a-number of the plain division would.
float intensityWithin(float value, float low, float high) {
    const float span = high - low;
    const float offset = value - low;
    float r;
    if (span == 0.0f)
        r = offset < 0.0f ? -INFINITY : NAN;
    else
        r = offset / span;
    float intensity = r < 1.0f ? r : 1.0f;  // not a number fails the test and counts as 1
    if (intensity < 0.0f) intensity = 0.0f;
    return intensity;
}

struct ScaleColor {
    double below;
    ui::Color color;
};
const ScaleColor kScale[] = {
    {0.2, {0.38f, 0.84f, 0.15f, 1.0f}},  // green
    {0.4, {0.7f, 0.87f, 0.0f, 1.0f}},    // yellow-green
    {0.6, {1.0f, 0.96f, 0.02f, 1.0f}},   // yellow
    {0.8, {1.0f, 0.57f, 0.02f, 1.0f}},   // orange
};
const ui::Color kScaleTop{1.0f, 0.16f, 0.16f, 1.0f};  // red

// Where position distance d lies within an item of length `length` that starts at `offset`,
// as a fraction of the item. An item without length is passed at once.
double fractionWithin(double d, double offset, double length) {
    if (length > 0) return (d - offset) / length;
    return d >= offset ? 1.0 : 0.0;
}

}  // namespace

KVUMapColoredTraceCalculator::KVUMapColoredTraceCalculator(std::shared_ptr<KVSession> session,
                                                           std::weak_ptr<KVUMapTraceModel> traceModel)
    : session_(std::move(session)), traceModel_(std::move(traceModel)) {}

ui::Color KVUMapColoredTraceCalculator::colorForIntensity(float intensity) {
    const double i = intensity;
    for (const auto& step : kScale)
        if (i < step.below) return step.color;
    return kScaleTop;
}

float KVUMapColoredTraceCalculator::calculateIntensityForSplitItemWithinModelForSession(
    const KVFSplitItem& item, const KVFSplitCalculatorModel& model, const KVSession& session) const {
    using S = KVSessionColoredTrace;
    switch (coloredTraceType_) {
        case kSpeed:
            return intensityWithin(item.speed(), S::minSpeedForColoredTraceWithSplitCalculationModel(session, model),
                                   S::maxSpeedForColoredTraceWithSplitCalculationModel(session, model));
        case kPace: {
            // The pace comes from the split's speed; a split that did not move is infinitely slow.
            const float pace = item.speed() == 0.0f ? INFINITY : 1.0f / item.speed();
            return intensityWithin(pace, S::minPaceForColoredTrace(session), S::maxPaceForColoredTrace(session));
        }
        case kElevation:
            return intensityWithin(item.elevation(), model.minElevationForColoredTrace(),
                                   model.maxElevationForColoredTrace());
        case kGrade:
            // Downhill counts by its steepness.
            return intensityWithin(std::fabs(item.grade()), model.minGradeInDegreeForColoredTrace(),
                                   model.maxGradeInDegreeForColoredTrace());
        case kHeartRate:
            return intensityWithin(static_cast<float>(item.heartRate()), S::minHeartRateForColoredTrace(session),
                                   S::maxHeartRateForColoredTrace(session));
        case kCadence:
            return intensityWithin(static_cast<float>(item.cadence()), S::minCadenceForColoredTraceBasedOnAverage(session),
                                   S::maxCadenceForColoredTraceBasedOnAverage(session));
        default: return 1.0f;
    }
}

KVUColorList KVUMapColoredTraceCalculator::interpolatedColors() const {
    const auto trace = traceModel_.lock();
    if (!trace) return nullptr;
    const KVUSplitItems& items = trace->coloredTraceSplitItems();
    const std::size_t k = items.size();
    if (k == 0) return nullptr;

    static const KVSession kNoRide;
    static const KVFSplitCalculatorModel kNoSplits;
    const KVSession& ride = session_ ? *session_ : kNoRide;
    const KVFSplitCalculatorModel& model = trace->splitCalculatorModel() ? *trace->splitCalculatorModel() : kNoSplits;
    auto colorOf = [&](const KVFSplitItem& item) {
        return colorForIntensity(calculateIntensityForSplitItemWithinModelForSession(item, model, ride));
    };

    auto colors = std::make_shared<std::vector<ui::Color>>();
    const std::size_t n = trace->locationCount();
    colors->reserve(n);
    if (n == 0) return colors;
    const KVULocationList& positions = *trace->locationArray();

    if (k == 1) {
        colors->assign(n, colorOf(*items[0]));
        return colors;
    }

    // Each item's colour sits in its middle; a position blends the colours of the two items
    // whose middles surround it. Every position gets exactly one colour.
    std::size_t j = 0;
    const KVFSplitItem* current = items[0].get();
    ui::Color here = colorOf(*items[0]);
    ui::Color next = colorOf(*items[1]);
    double offset = 0;  // metres: where `current`'s stretch of blending starts
    for (const auto& position : positions) {
        const double d = position ? position->distanceInMeter() : 0.0;
        double f = fractionWithin(d, offset, current->splitDistance());
        if (offset == 0) {
            // Up to the middle of the first item the position takes its colour unblended.
            if (f < 0.5) {
                colors->push_back(here);
                continue;
            }
            offset += 0.5 * current->splitDistance();
            f = fractionWithin(d, offset, current->splitDistance());
        }
        if (f < 1) {
            colors->push_back(KVUHelper::interpolatedColorBetweenAndWithIntensity(here, next, static_cast<float>(f)));
        } else if (j + 2 < k) {
            // At most one item is passed per position.
            offset += current->splitDistance();
            ++j;
            current = items[j].get();
            here = next;
            next = colorOf(*items[j + 1]);
            const double w = fractionWithin(d, offset, current->splitDistance());
            colors->push_back(KVUHelper::interpolatedColorBetweenAndWithIntensity(here, next, static_cast<float>(w)));
        } else {
            // Past the middle of the last item.
            colors->push_back(next);
        }
    }
    return colors;
}

float KVUMapColoredTraceCalculator::avgPaceForSessionInSecondsPerKilometer(const KVSession&) const {
    return session_ ? KVSessionColoredTrace::avgPaceInSecondsPerKilometer(*session_) : 0.0f;
}

float KVUMapColoredTraceCalculator::maxPaceForSessionInSecondsPerKilometer(const KVSession& s) const {
    return avgPaceForSessionInSecondsPerKilometer(s) + kSecondsPerKmSlower;
}

float KVUMapColoredTraceCalculator::minPaceForSessionInSecondsPerKilometer(const KVSession& s) const {
    return avgPaceForSessionInSecondsPerKilometer(s) - kSecondsPerKmFaster;
}
