#pragma once
// The headset-jack receiver listener, in its least form until the receiver's audio path exists:
// its heart-rate sensor (not connected, no reading) and the hardware record the receiver will
// set. Starting it does nothing yet.
#include <memory>

#include "framework/sensors/KVSensor.h"

class KVAmbrevoldSensorListener {
public:
    KVAmbrevoldSensorListener() : heartrateSensor_(std::make_shared<KVSensor>()) {
        heartrateSensor_->setSensorType(KVSensor::kTypeHeartRate);
        heartrateSensor_->setSensorStatus(KVSensor::kStatusNotConnected);
    }
    void startListening() {}
    const std::shared_ptr<KVSensor>& heartrateSensor() const { return heartrateSensor_; }

private:
    std::shared_ptr<KVSensor> heartrateSensor_;
};
