/*
 * Prepares a ride's heart-rate data at two moments: when a session starts and when its stored
 * samples are loaded again. Both work on the active session and stop early when there is none.
 * Loading first replaces the ride's sample array, and the average and maximum are then computed
 * from that array and written back to the ride.
 */
#include "framework/modules/KVHeartrateModule.h"

#include <cmath>

#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVStorageDelegate.h"
#include "framework/records/KVSession.h"
#include "framework/session/SessionModule.h"

KV_REGISTER_MODULE(KVHeartrateModule)

void KVHeartrateModule::sessionWillStart() {
    KVSessionAwareObject::sessionWillStart();
    auto ride = SessionModule::activeSession();
    if (!ride) return;
    ride->setHeartrateArray({});
    if (auto s = settings()) {
        ride->setHeartRateZoneBegin(s->heartRateZoneBegin());
        ride->setHeartRateZone12(s->heartRateZone12());
        ride->setHeartRateZone23(s->heartRateZone23());
        ride->setHeartRateZone34(s->heartRateZone34());
        ride->setHeartRateZone45(s->heartRateZone45());
        ride->setHeartRateZoneEnd(s->heartRateZoneEnd());
    }
}

void KVHeartrateModule::loadHeartrateTraceAndCalculateAvgMaxHR() {
    auto ride = SessionModule::activeSession();
    if (!ride) return;
    auto storage = KVFramework::sharedKVFramework()->storage();
    auto samples = storage ? storage->loadHeartrateDataForSession(ride->lokalSessionID())
                           : std::vector<std::shared_ptr<KVHeartrate>>{};
    ride->setHeartrateArray(std::move(samples));
    // With no samples the ride keeps the average and maximum it already has.
    if (!ride->heartrateArray().empty()) fillAvgAndMaxHeartrateWithArray(*ride);
}

// Weights each rate by the time since the sample before it, so samples must come in order of
// rising duration. Durations 10, 20 and 40 with rates 100, 0 and 130 give (1000 + 2600) / (40 -
// 10) = 120 and a maximum of 130.
void KVHeartrateModule::fillAvgAndMaxHeartrateWithArray(KVSession& ride) {
    double sum = 0;
    std::int32_t maximum = 0;
    std::int64_t previousDuration = 0;
    std::int64_t invalidDuration = 0;
    for (const auto& sample : ride.heartrateArray()) {
        if (!sample) continue;
        const std::int64_t delta = sample->duration() - previousDuration;
        if (sample->heartrate() > 0) {
            sum += static_cast<double>(sample->heartrate()) * static_cast<double>(delta);
            if (sample->heartrate() > maximum) maximum = sample->heartrate();
        } else {
            invalidDuration += delta;
        }
        previousDuration = sample->duration();
    }
    double average = 0;
    // Needs at least one unit of time with a heart rate; otherwise the average stays 0 and nothing
    // is divided by zero.
    if (previousDuration - invalidDuration >= 1) average = sum / static_cast<double>(previousDuration - invalidDuration);
    ride.setMaxHeartRate(maximum);
    ride.setAvgHeartRate(static_cast<std::int32_t>(std::lround(average)));
}
