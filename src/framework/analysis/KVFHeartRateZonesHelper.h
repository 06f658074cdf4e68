#pragma once
// Heart-rate zones: six borders in bpm (begin, 1|2, 2|3, 3|4, 4|5, end), zones 0 to 4 (shown
// to riders as 1 to 5).
#include "framework/analysis/KVFBaseZonesHelper.h"

class KVFHeartRateZonesHelper : public KVFBaseZonesHelper {
public:
    // The ride's own borders when it carries them (its zone end above 0), else the settings'
    // as they are now. A null ride carries none.
    static std::vector<float> zonesForSession(const KVSession* session);
    static int32_t heartRateZoneForHeartRateAndSession(int32_t heartRate, const KVSession* session);
};
