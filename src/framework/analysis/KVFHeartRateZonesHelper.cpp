/*
 * Picks the six heart-rate borders from one source, ride or settings, and sorts a heart rate into
 * them.
 */
#include "framework/analysis/KVFHeartRateZonesHelper.h"

#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/records/KVSession.h"

std::vector<float> KVFHeartRateZonesHelper::zonesForSession(const KVSession* s) {
    // Only the end border decides: once it is above 0 the other five are taken as stored, even at
    // 0, and never mixed with the settings'.
    if (s && s->heartRateZoneEnd() > 0)
        return {static_cast<float>(s->heartRateZoneBegin()), static_cast<float>(s->heartRateZone12()),
                static_cast<float>(s->heartRateZone23()),    static_cast<float>(s->heartRateZone34()),
                static_cast<float>(s->heartRateZone45()),    static_cast<float>(s->heartRateZoneEnd())};
    auto settings = KVFramework::sharedKVFramework()->settings();
    // Callers still get six borders when there are no settings, all 0.
    if (!settings) return std::vector<float>(6, 0.0f);
    return {static_cast<float>(settings->heartRateZoneBegin()), static_cast<float>(settings->heartRateZone12()),
            static_cast<float>(settings->heartRateZone23()),    static_cast<float>(settings->heartRateZone34()),
            static_cast<float>(settings->heartRateZone45()),    static_cast<float>(settings->heartRateZoneEnd())};
}

int32_t KVFHeartRateZonesHelper::heartRateZoneForHeartRateAndSession(int32_t heartRate, const KVSession* session) {
    return zoneForValueInZones(static_cast<float>(heartRate), zonesForSession(session));
}
