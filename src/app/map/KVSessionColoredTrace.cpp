/*
 * Derives the lower and upper ends of the colour scales for speed, pace, heart rate and cadence
 * from a ride's averages and maxima. The functions are stateless and build on each other: the
 * speed limits based on pace are reciprocals of the pace limits, which come from the average
 * speed. Only the split-based speed limits also read the split model.
 */
#include "app/map/KVSessionColoredTrace.h"

#include <algorithm>
#include <limits>

#include "framework/analysis/KVFSplitCalculatorModel.h"
#include "framework/common/KVUnitConverter.h"
#include "framework/records/KVSession.h"

namespace {

constexpr float kLowFactor = 0.4f;
constexpr float kHighFactor = 1.9f;
// The two pace offsets are in seconds per kilometre and are added or subtracted before the
// division by 1000 turns the result into seconds per metre.
constexpr float kPaceSlowerSecondsPerKm = 90.0f;
constexpr float kPaceFasterSecondsPerKm = 60.0f;
constexpr float kMetresPerPaceKilometre = 1000.0f;
constexpr float kMinHeartRateSpan = 20.0f;
constexpr float kCadenceLowFactor = 0.6f;
constexpr float kCadenceHighFactor = 1.2f;
constexpr float kCadenceHighAtLeast = 90.0f;
constexpr float kCadenceHighAtMost = 160.0f;

// 1 / v, with an infinite answer for 0 (a ride or split that never moved has no finite pace).
float reciprocal(float v) { return v == 0.0f ? std::numeric_limits<float>::infinity() : 1.0f / v; }

}  // namespace

// At an average of 5 m/s the factor gives 2 m/s; if the slowest split did 3 m/s, the scale starts
// at 3.
float KVSessionColoredTrace::minSpeedForColoredTraceWithSplitCalculationModel(const KVSession& s,
                                                                             const KVFSplitCalculatorModel& m) {
    return std::max(kLowFactor * s.avgSpeedInMeterPerSecond(), m.minSpeed());
}

float KVSessionColoredTrace::maxSpeedForColoredTraceWithSplitCalculationModel(const KVSession& s,
                                                                             const KVFSplitCalculatorModel& m) {
    // At 5 m/s the factor gives 9.5 m/s; a fastest split of 8 m/s lowers the end to 8.
    return std::min(kHighFactor * s.avgSpeedInMeterPerSecond(), m.maxSpeed());
}

// The reciprocal swaps the ends, so the highest speed comes from the smallest pace. At 5 m/s, or
// 200 s/km, that pace is 0.14 s/m and the speed about 7.1 m/s.
float KVSessionColoredTrace::maxSpeedBasedOnAveragePace(const KVSession& s) {
    return reciprocal(minPaceBasedOnAveragePace(s));
}

float KVSessionColoredTrace::minSpeedBasedOnAveragePace(const KVSession& s) {
    return reciprocal(maxPaceBasedOnAveragePace(s));
}

float KVSessionColoredTrace::minPaceForColoredTrace(const KVSession& s) { return kLowFactor * avgPaceForColoredTrace(s); }

float KVSessionColoredTrace::maxPaceForColoredTrace(const KVSession& s) { return kHighFactor * avgPaceForColoredTrace(s); }

// A larger pace means slower riding: 200 s/km plus 90 gives 0.29 s/m.
float KVSessionColoredTrace::maxPaceBasedOnAveragePace(const KVSession& s) {
    return (avgPaceInSecondsPerKilometer(s) + kPaceSlowerSecondsPerKm) / kMetresPerPaceKilometre;
}

float KVSessionColoredTrace::minPaceBasedOnAveragePace(const KVSession& s) {
    return (avgPaceInSecondsPerKilometer(s) - kPaceFasterSecondsPerKm) / kMetresPerPaceKilometre;
}

float KVSessionColoredTrace::minHeartRateForColoredTrace(const KVSession& s) {
    const float avg = static_cast<float>(s.avgHeartRate());
    const float max = static_cast<float>(s.maxHeartRate());
    // An average of 140 and a maximum of 180 give 100, which puts the average midway.
    return avg - (max - avg);
}

float KVSessionColoredTrace::maxHeartRateForColoredTrace(const KVSession& s) {
    // The minimum span matters for even rides: average 150 and maximum 155 give a lower end of
    // 145, so the upper end becomes 165 instead of 155.
    return std::max(minHeartRateForColoredTrace(s) + kMinHeartRateSpan, static_cast<float>(s.maxHeartRate()));
}

float KVSessionColoredTrace::minCadenceForColoredTraceBasedOnAverage(const KVSession& s) {
    return kCadenceLowFactor * static_cast<float>(s.avgCadence());
}

float KVSessionColoredTrace::maxCadenceForColoredTraceBasedOnAverage(const KVSession& s) {
    // The floor is applied first, then the cap: an average of 70 gives 84 and is raised to 90,
    // while 140 gives 168 and is cut to 160.
    const float high = std::max(kCadenceHighFactor * static_cast<float>(s.avgCadence()), kCadenceHighAtLeast);
    return std::min(high, kCadenceHighAtMost);
}

float KVSessionColoredTrace::avgPaceForColoredTrace(const KVSession& s) { return reciprocal(s.avgSpeedInMeterPerSecond()); }

float KVSessionColoredTrace::avgPaceInSecondsPerKilometer(const KVSession& s) {
    return static_cast<float>(KVUnitConverter::meterPerSecondToSecondsPerKilometer(s.avgSpeedInMeterPerSecond()));
}
