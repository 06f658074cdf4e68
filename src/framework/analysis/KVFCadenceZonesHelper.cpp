/*
 * Gathers five cadence borders, from the session if its zone end is above 0 and otherwise from the
 * current settings, and passes them to the base's zone search. The borders are read anew on each
 * lookup, so a change in the settings shows at once for sessions without their own.
 */
#include "framework/analysis/KVFCadenceZonesHelper.h"

#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/records/KVSession.h"

std::vector<float> KVFCadenceZonesHelper::zonesForSession(const KVSession* s) {
    if (s && s->cadenceZoneEnd() > 0)
        return {static_cast<float>(s->cadenceZoneBegin()), static_cast<float>(s->cadenceZone12()),
                static_cast<float>(s->cadenceZone23()), static_cast<float>(s->cadenceZone34()),
                static_cast<float>(s->cadenceZoneEnd())};
    auto settings = KVFramework::sharedKVFramework()->settings();
    // Five equal borders enclose nothing, so the base search gives -1 for every cadence, 0
    // included.
    if (!settings) return std::vector<float>(5, 0.0f);
    return {static_cast<float>(settings->cadenceZoneBegin()), static_cast<float>(settings->cadenceZone12()),
            static_cast<float>(settings->cadenceZone23()), static_cast<float>(settings->cadenceZone34()),
            static_cast<float>(settings->cadenceZoneEnd())};
}

int32_t KVFCadenceZonesHelper::cadenceZoneForCadenceAndSession(int32_t cadence, const KVSession* session) {
    return zoneForValueInZones(static_cast<float>(cadence), zonesForSession(session));
}
