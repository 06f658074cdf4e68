/*
 * Gives a starting ride an empty cadence list and the zone limits from the settings, and later
 * reloads its stored samples to derive maximum and average cadence. Both entry points work on
 * SessionModule's active session and do nothing without one.
 */
#include "framework/modules/KVCadenceModule.h"

#include <cmath>

#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVStorageDelegate.h"
#include "framework/records/KVSession.h"
#include "framework/session/SessionModule.h"

KV_REGISTER_MODULE(KVCadenceModule)

void KVCadenceModule::sessionWillStart() {
    KVSessionAwareObject::sessionWillStart();
    auto ride = SessionModule::activeSession();
    if (!ride) return;
    ride->setCadenceArray({});
    // Without settings the ride keeps the zone limits it already has.
    if (auto s = settings()) {
        ride->setCadenceZoneBegin(s->cadenceZoneBegin());
        ride->setCadenceZone12(s->cadenceZone12());
        ride->setCadenceZone23(s->cadenceZone23());
        ride->setCadenceZone34(s->cadenceZone34());
        ride->setCadenceZoneEnd(s->cadenceZoneEnd());
    }
}

void KVCadenceModule::loadCadenceTraceAndCalculateAvgMaxCadence() {
    auto ride = SessionModule::activeSession();
    if (!ride) return;
    auto storage = KVFramework::sharedKVFramework()->storage();
    auto samples = storage ? storage->loadCadenceDataForSession(ride->lokalSessionID())
                           : std::vector<std::shared_ptr<KVCadence>>{};
    ride->setCadenceArray(std::move(samples));
    // With no samples, the ride's existing maximum and average are left untouched.
    if (!ride->cadenceArray().empty()) fillAvgAndMaxCadenceWithArray(*ride);
}

// The maximum comes from the samples, the average from the ride's own totals, so the two do not
// share a source.
void KVCadenceModule::fillAvgAndMaxCadenceWithArray(KVSession& ride) {
    std::int32_t maximum = 0;
    for (const auto& sample : ride.cadenceArray())
        if (sample && sample->cadence() > maximum) maximum = sample->cadence();
    // Revolutions per minute of pedalling time.
    float average = 0;
    // Keeps the division away from zero time; the average then stays 0. For example, 900
    // revolutions in 600000 ms of pedalling are 900 / 10 minutes = 90.
    if (ride.durationInMilliseconds() >= 1 && ride.pedalDurationInMilliseconds() >= 1) {
        const float pedalMs = static_cast<float>(ride.pedalDurationInMilliseconds());
        average = static_cast<float>(static_cast<double>(ride.totalCrankRevolutions()) /
                                     (static_cast<double>(pedalMs) / 1000.0 / 60.0));
    }
    ride.setMaxCadence(maximum);
    ride.setAvgCadence(static_cast<std::int32_t>(std::lround(average)));
}
