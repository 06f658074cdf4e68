#pragma once
// The dock-connector heart-rate receiver: one heart-rate sensor (status 0 at start, signal
// strength always 1.0), fed by the receiver library's "RA_*" notifications. The library may post
// them on any thread; each is handed to the main loop in order, and only there is the sensor
// changed and announced. No range check and no time-out here: the heart-rate module filters.
// It never has a hardware record.
#include <memory>

#include "framework/sensors/KVSensor.h"
#include "platform/NotificationCenter.h"

class KVRunalyzerSensorListener : public std::enable_shared_from_this<KVRunalyzerSensorListener> {
public:
    KVRunalyzerSensorListener();
    KVRunalyzerSensorListener(const KVRunalyzerSensorListener&) = delete;
    KVRunalyzerSensorListener& operator=(const KVRunalyzerSensorListener&) = delete;

    // Observes the receiver's notifications and starts the receiver library. Once.
    void startListening();
    const std::shared_ptr<KVSensor>& heartrateSensor() const { return heartrateSensor_; }

private:
    void onMain(void (KVRunalyzerSensorListener::*handler)(std::int32_t), std::int32_t value);
    void runalyzerDidConnect(std::int32_t);
    void runalyzerDidDisconnect(std::int32_t);
    void runalyzerHasData(std::int32_t beatsPerMinute);

    std::shared_ptr<KVSensor> heartrateSensor_;
    platform::ObserverBag observers_;
    bool started_ = false;
};
