/*
 * Builds a filter chain once, at construction, and then sends positions through it: KVHybridSpeed
 * makes a raw speed, the chain smooths it by the fix's timestamp, and the leveler comes last so
 * that it judges the smoothed value. The hybrid speed remembers the previous position, so a result
 * depends on the order of the calls.
 */
#include "framework/speed/KVSpeedCalculator.h"

#include "framework/filter/KVAdaptiveWindowFilter.h"
#include "framework/filter/KVAverageFilter.h"
#include "framework/filter/KVLevelerFilter.h"
#include "framework/filter/KVMedianFilter.h"

bool KVSpeedCalculator::isOlderPhone(const std::string& m) {
    return m == "iPhone1,2" || m.starts_with("iPhone2") || m.starts_with("iPhone3");
}

KVSpeedCalculator::KVSpeedCalculator(const std::string& hardwareModel) {
    if (isOlderPhone(hardwareModel)) {
        auto avg = KVFilter::filterWithWindowSize<KVAverageFilter>(4);
        avg->setWindowType(KVFilter::kWindowSeconds);
        filterChain_.addFilter(avg);
        hybridSpeed_.lowerBoundSTSpeedOnly = 4.166667f;   // 15 km/h
        hybridSpeed_.upperBoundGPSSpeedOnly = 6.944445f;  // 25 km/h
    } else {
        auto median = KVFilter::filterWithWindowSize<KVMedianFilter>(3);
        median->setWindowType(KVFilter::kWindowSeconds);
        filterChain_.addFilter(median);
        auto avg = KVFilter::filterWithWindowSize<KVAverageFilter>(4);
        avg->setWindowType(KVFilter::kWindowSeconds);
        auto adaptive = std::make_shared<KVAdaptiveWindowFilter>();
        adaptive->setWindowType(KVFilter::kWindowSeconds);
        adaptive->setFilter(avg);
        filterChain_.addFilter(adaptive);
        // With both bounds at 0 the reported speed is used as soon as the derived one is above 0,
        // and a derived 0 stays 0. The blending branch, which divides by the difference of the
        // bounds, is then not reached.
        hybridSpeed_.lowerBoundSTSpeedOnly = 0;
        hybridSpeed_.upperBoundGPSSpeedOnly = 0;
    }
    auto leveler = std::make_shared<KVLevelerFilter>();
    leveler->value = 0;
    // A smoothed 0.5 m/s is below the level and becomes 0, while 0.6 m/s is left alone.
    leveler->predicate = [](const KVFilterData& d) { return static_cast<float>(d.valueOrZero()) < kLevelBelow; };
    filterChain_.addFilter(leveler);
    leveler->setFilterMemory(KVFilter::kMemoryNone);
}

float KVSpeedCalculator::speedFromLocation(const KVInternalLocation& location) {
    const float v = hybridSpeed_.speedFromLocation(location);
    const double t = location.gpsLocation ? location.gpsLocation->timestamp : 0.0;
    auto out = filterChain_.processFilterData(
        KVFilterData::filterDataWithValueTimestamp(static_cast<double>(v), platform::Date{t}));
    // A chain that yields nothing for this position reads as standing still.
    return out ? static_cast<float>(out->valueOrZero()) : 0.0f;
}

void KVSpeedCalculator::reset() { filterChain_.resetFilters(); }
