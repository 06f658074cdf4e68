/*
 * Supplies the grade borders, asking the shared framework for its settings anew each time instead
 * of caching them.
 */
#include "framework/analysis/KVFGradeZonesHelper.h"

#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkSettings.h"

float KVFGradeZonesHelper::flatGradeZoneBorderLow() {
    auto settings = KVFramework::sharedKVFramework()->settings();
    // Missing settings and a stored 0 end alike in the default, so the flat band cannot start at
    // exactly 0 degrees.
    const float v = settings ? settings->flatGradeZoneBorderLow() : 0.0f;
    return v == 0.0f ? kDefaultFlatGradeZoneBorderLow : v;
}

float KVFGradeZonesHelper::flatGradeZoneBorderHigh() {
    auto settings = KVFramework::sharedKVFramework()->settings();
    const float v = settings ? settings->flatGradeZoneBorderHigh() : 0.0f;
    return v == 0.0f ? kDefaultFlatGradeZoneBorderHigh : v;
}

std::vector<float> KVFGradeZonesHelper::zonesForSession(const KVSession*) {
    return {downwardGradeZoneBorderLow(), flatGradeZoneBorderLow(), flatGradeZoneBorderHigh(), upwardGradeZoneBorderHigh()};
}
