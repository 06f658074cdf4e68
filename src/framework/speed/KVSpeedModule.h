#pragma once
// Sets the ride's current speed, pace and maximum speed and records speed samples, from two
// kinds of source: the position pipeline (sources 0 and 1, called directly) and a wheel-speed
// sensor (source 2, from its readings, which it also turns into distance). While the wheel
// sensor is connected, every other source is ignored. With autoPauseSessionUsingSpeedSensor on,
// a wheel at rest pauses the ride (trigger 2) and a turning wheel resumes it; a user's pause is
// never lifted by the sensor. Main thread only.
//
// Wheel revolutions become distance only while the ride runs, and only as the difference of
// the sensor's accumulated counter between two readings (0 to 49; 32-bit modular, so a counter
// that wraps is no jump).
#include <cstdint>
#include <memory>

#include "framework/core/KVModule.h"
#include "framework/core/KVSessionAwareObject.h"
#include "framework/sensors/KVSensor.h"
#include "platform/NotificationCenter.h"

class KVSession;

class KVSpeedModule : public KVModule, public KVSessionAwareObject {
    KV_MODULE(KVSpeedModule)
public:
    static constexpr int32_t kSourceGps = 1;
    static constexpr int32_t kSourceWheelSensor = 2;
    static constexpr int32_t kMaxWheelDelta = 49;  // revolutions between two readings
    static constexpr int32_t kSensorPauseTrigger = 2;

    KVSpeedModule();

    // The single entry for every speed (m/s).
    void newSpeedDataForTypeWithSignalStrength(float speed, int32_t sourceType, float signalStrength);
    // Reloads the current ride's speed samples and raises its maximum speed to theirs.
    void loadSpeedTraceAndMaxSpeed();
    static void fillMaxSpeedInSession(KVSession& ride);

    float currentSpeed() const { return currentSpeed_; }
    // The wheel-speed sensor in use; null before one reported.
    const std::shared_ptr<KVSensor>& activeSensor() const { return activeSensor_; }
    void setActiveSensor(std::shared_ptr<KVSensor> sensor) { activeSensor_ = std::move(sensor); }
    bool sessionAutoPausedBySensorSpeed() const { return sessionAutoPausedBySensorSpeed_; }
    int32_t lastWheelRevolutions() const { return lastWheelRevolutions_; }

    void sessionWillStart() override;
    void sessionDidStart() override;
    void sessionReset() override;

private:
    void resetSessionData() { currentSpeed_ = 0; }
    void notifiedNewDataForSensor(const std::shared_ptr<KVSensor>& sensor);
    void notifiedSensorStatusChangedForSensor(const std::shared_ptr<KVSensor>& sensor);
    void resumeSessionAfterAutoPausedBySensorSpeed();

    float currentSpeed_ = 0;
    std::shared_ptr<KVSensor> activeSensor_;
    int32_t lastWheelRevolutions_ = 0;  // kept across rides
    bool sessionAutoPausedBySensorSpeed_ = false;
    platform::ObserverBag sensorObservers_;
};
