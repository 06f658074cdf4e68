#pragma once
// The cadence module, as far as the ride needs it before the sensors exist: a new ride gets an
// empty cadence trace and the zone borders in force at its start, and a reopened ride gets its
// stored samples back with average (revolutions per minute of pedalling) and maximum.
#include <memory>

#include "framework/core/KVModule.h"
#include "framework/core/KVSessionAwareObject.h"
#include "framework/speed/KVSensor.h"

class KVSession;

class KVCadenceModule : public KVModule, public KVSessionAwareObject {
    KV_MODULE(KVCadenceModule)
public:
    const std::shared_ptr<KVSensor>& activeSensor() const { return activeSensor_; }
    void setActiveSensor(std::shared_ptr<KVSensor> sensor) { activeSensor_ = std::move(sensor); }
    // Revolutions per minute of the latest reading; 0 without readings.
    int32_t currentCadence() const { return currentCadence_; }
    void setCurrentCadence(int32_t rpm) { currentCadence_ = rpm; }

    void sessionWillStart() override;
    void loadCadenceTraceAndCalculateAvgMaxCadence();
    static void fillAvgAndMaxCadenceWithArray(KVSession& ride);

private:
    std::shared_ptr<KVSensor> activeSensor_;
    int32_t currentCadence_ = 0;
};
