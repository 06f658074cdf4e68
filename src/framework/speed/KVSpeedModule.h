#pragma once
// The ride's current and maximum speed and its speed samples, fed by the position pipeline
// (source 1) and a wheel-speed sensor (source 2). While the wheel sensor is connected, it alone
// sets the speed. Main thread only.
#include <memory>

#include "framework/core/KVModule.h"
#include "framework/core/KVSessionAwareObject.h"
#include "framework/speed/KVSensor.h"

class KVSpeedModule : public KVModule, public KVSessionAwareObject {
    KV_MODULE(KVSpeedModule)
public:
    static constexpr int32_t kSourceGps = 1;
    static constexpr int32_t kSourceWheelSensor = 2;

    void newSpeedDataForTypeWithSignalStrength(float speed, int32_t sourceType, float signalStrength);
    // Reloads the current ride's speed samples from storage and recomputes its maximum speed.
    void loadSpeedTraceAndMaxSpeed();

    float currentSpeed() const { return currentSpeed_; }
    // The wheel-speed sensor in use; null before one reported.
    const std::shared_ptr<KVSensor>& activeSensor() const { return activeSensor_; }
    void setActiveSensor(std::shared_ptr<KVSensor> sensor) { activeSensor_ = std::move(sensor); }

    void sessionWillStart() override;

private:
    float currentSpeed_ = 0;
    std::shared_ptr<KVSensor> activeSensor_;
};
