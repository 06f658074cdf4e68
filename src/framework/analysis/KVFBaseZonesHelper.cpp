/*
 * Looks for the first border above the value: with borders 0, 60, 80, a 70 stops at index 2 and
 * gives zone 1.
 */
#include "framework/analysis/KVFBaseZonesHelper.h"

int32_t KVFBaseZonesHelper::zoneForValueInZones(float value, const std::vector<float>& zones) {
    for (std::size_t i = 0; i < zones.size(); ++i)
        if (zones[i] > value) return static_cast<int32_t>(i) - 1;
    if (zones.size() >= 2 && value == zones.back() && zones.front() < zones.back())
        return static_cast<int32_t>(zones.size()) - 2;
    return -1;
}
