#pragma once
// The sensor hub, as far as the start-up needs it before the sensor libraries exist: its
// listener switches the three sensor types on (each sensor not connected), knows no pairing,
// and listening starts without any receiver to hear.
#include <memory>

#include "framework/core/KVModule.h"
#include "framework/core/KVSessionAwareObject.h"
#include "framework/speed/KVSensor.h"

class KVWahooSensorListener {
public:
    // Once each: the sensor record of that type, not connected.
    void activateHeartrateSensor() { activate(heartrate_, KVSensor::kTypeHeartRate); }
    void activateCadenceSensor() { activate(cadence_, KVSensor::kTypeCadence); }
    void activateSpeedSensor() { activate(speed_, KVSensor::kTypeWheelSpeed); }
    const std::shared_ptr<KVSensor>& heartrateSensor() const { return heartrate_; }
    const std::shared_ptr<KVSensor>& cadenceSensor() const { return cadence_; }
    const std::shared_ptr<KVSensor>& speedSensor() const { return speed_; }
    // Sensor codes 32 heart rate, 2 wheel speed, 4 cadence, 8 speed and cadence, 16 foot pod.
    bool isSensorPairedOfType(int sensorCode) const {
        (void)sensorCode;
        return false;
    }

private:
    static void activate(std::shared_ptr<KVSensor>& slot, int type) {
        if (slot) return;
        slot = std::make_shared<KVSensor>();
        slot->setSensorType(type);
        slot->setSensorStatus(KVSensor::kStatusNotConnected);
    }
    std::shared_ptr<KVSensor> heartrate_, cadence_, speed_;
};

class KVSensorModule : public KVModule, public KVSessionAwareObject {
    KV_MODULE(KVSensorModule)
public:
    const std::shared_ptr<KVWahooSensorListener>& wahooListener() const { return wahooListener_; }
    void startListening() { listening_ = true; }
    bool isListening() const { return listening_; }

private:
    std::shared_ptr<KVWahooSensorListener> wahooListener_ = std::make_shared<KVWahooSensorListener>();
    bool listening_ = false;
};
