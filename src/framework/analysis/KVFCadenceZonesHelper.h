#pragma once
// Cadence zones: five borders in rpm (begin, 1|2, 2|3, 3|4, end), zones 0 to 3.
#include "framework/analysis/KVFBaseZonesHelper.h"

class KVFCadenceZonesHelper : public KVFBaseZonesHelper {
public:
    // The ride's own borders when it carries them (its zone end above 0), else the settings'
    // as they are now. A null ride carries none.
    static std::vector<float> zonesForSession(const KVSession* session);
    static int32_t cadenceZoneForCadenceAndSession(int32_t cadence, const KVSession* session);
};
