#pragma once
// The heart-rate module, as far as the ride needs it before the sensors exist: a new ride gets
// an empty heart-rate trace and the zone borders in force at its start, and a reopened ride
// gets its stored samples back with average and maximum.
#include <memory>

#include "framework/core/KVModule.h"
#include "framework/core/KVSessionAwareObject.h"
#include "framework/speed/KVSensor.h"

class KVSession;

class KVHeartrateModule : public KVModule, public KVSessionAwareObject {
    KV_MODULE(KVHeartrateModule)
public:
    // The first heart-rate sensor that reported a status change; none yet.
    const std::shared_ptr<KVSensor>& activeSensor() const { return activeSensor_; }
    void setActiveSensor(std::shared_ptr<KVSensor> sensor) { activeSensor_ = std::move(sensor); }
    // Beats per minute now; 0 without readings.
    int32_t currentHeartrate() const { return currentHeartrate_; }
    void setCurrentHeartrate(int32_t bpm) { currentHeartrate_ = bpm; }

    void sessionWillStart() override;
    // Reloads the current ride's samples from storage and recomputes average and maximum.
    void loadHeartrateTraceAndCalculateAvgMaxHR();
    // Average (duration-weighted over samples with a heart rate) and maximum of the samples.
    static void fillAvgAndMaxHeartrateWithArray(KVSession& ride);

private:
    std::shared_ptr<KVSensor> activeSensor_;
    int32_t currentHeartrate_ = 0;
};
