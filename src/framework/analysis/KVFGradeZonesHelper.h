#pragma once
// Grade zones in degrees: downhill from -90 to the flat band's low border, flat up to its high
// border, uphill up to and including +90. The flat band comes from the settings, read at each
// call; a setting of 0 means not set (-2 and 2 then).
#include "framework/analysis/KVFBaseZonesHelper.h"

class KVFGradeZonesHelper : public KVFBaseZonesHelper {
public:
    static constexpr float kDefaultFlatGradeZoneBorderLow = -2.0f;
    static constexpr float kDefaultFlatGradeZoneBorderHigh = 2.0f;

    static float downwardGradeZoneBorderLow() { return -90.0f; }
    static float flatGradeZoneBorderLow();
    static float flatGradeZoneBorderHigh();
    static float upwardGradeZoneBorderHigh() { return 90.0f; }
    // The four borders in order; the ride is not read.
    static std::vector<float> zonesForSession(const KVSession* session);
};
