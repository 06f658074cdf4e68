#pragma once
// Zones: a value range cut by an ordered list of borders; zone i runs from border i up to
// border i + 1. The heart-rate (five zones), cadence (four) and grade (three) helpers derive
// from this one; all are class operations.
#include <cstdint>
#include <vector>

class KVSession;

class KVFBaseZonesHelper {
public:
    // This base has no borders of its own.
    static std::vector<float> zonesForSession(const KVSession* session) {
        (void)session;
        return {};
    }

    // The zone of `value`: the index of the last border at or below it; -1 below the first
    // border or above the last. The last border itself belongs to the last zone (a heart rate
    // equal to the zone end is in the fifth zone), unless the borders enclose nothing at all.
    static int32_t zoneForValueInZones(float value, const std::vector<float>& zones);
};
