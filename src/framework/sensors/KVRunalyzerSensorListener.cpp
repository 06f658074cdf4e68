/*
 * Translates the dock receiver's connect, disconnect and data notifications into state changes of
 * one shared sensor, which it then announces. Each notification is posted to the main loop before
 * it touches the sensor. A connected receiver only means listening; the first positive rate makes
 * the sensor connected, and a rate of zero or less takes it back to listening.
 */
#include "framework/sensors/KVRunalyzerSensorListener.h"

#include "framework/core/KVNotifications.h"
#include "framework/sensors/KVSensorModuleSupport.h"
#include "platform/MainLoop.h"
#include "platform/sensors/DockConnectorReceiver.h"

KVRunalyzerSensorListener::KVRunalyzerSensorListener() : heartrateSensor_(std::make_shared<KVSensor>()) {
    heartrateSensor_->setSensorType(KVSensor::kTypeHeartRate);
    heartrateSensor_->setSensorStatus(KVSensor::kStatusNotConnected);
    heartrateSensor_->setSignalStrength(1.0f);
}

void KVRunalyzerSensorListener::startListening() {
    // A second round of observers would handle every reading twice.
    if (started_) return;
    started_ = true;
    namespace ps = platform::sensors;
    auto& center = platform::NotificationCenter::defaultCenter();
    observers_.add(center.addObserver(ps::kDockReceiverConnect, nullptr, [this](const auto&) {
        onMain(&KVRunalyzerSensorListener::runalyzerDidConnect, 0);
    }));
    observers_.add(center.addObserver(ps::kDockReceiverDisconnect, nullptr, [this](const auto&) {
        onMain(&KVRunalyzerSensorListener::runalyzerDidDisconnect, 0);
    }));
    observers_.add(center.addObserver(ps::kDockReceiverHasData, nullptr, [this](const platform::Notification& n) {
        // An unsigned count read as a signed 32-bit number.
        const auto bpm = static_cast<std::int32_t>(static_cast<std::uint32_t>(n.userObject().toUInt()));
        // A count of 4294967295 becomes -1 here and is then treated as no reading.
        onMain(&KVRunalyzerSensorListener::runalyzerHasData, bpm);
    }));
    // Started after the observers are in place, so a connect posted during the start is not
    // missed.
    auto receiver = ps::DockConnectorReceiver::shared();
    receiver->initialize();
    receiver->start();
}

void KVRunalyzerSensorListener::onMain(void (KVRunalyzerSensorListener::*handler)(std::int32_t), std::int32_t value) {
    // The task may run after the listener is gone, so it holds it weakly and then does nothing.
    // This needs a listener owned by a shared pointer; otherwise the weak pointer is empty and
    // every event is dropped.
    std::weak_ptr<KVRunalyzerSensorListener> weak = weak_from_this();
    platform::MainLoop::main().post([weak, handler, value] {
        if (auto self = weak.lock()) ((*self).*handler)(value);
    });
}

void KVRunalyzerSensorListener::runalyzerDidConnect(std::int32_t) {
    heartrateSensor_->setSensorStatus(KVSensor::kStatusListening);
    postSensorNotification(kNotifySensorStatusChangedForSensor, heartrateSensor_);
}

void KVRunalyzerSensorListener::runalyzerDidDisconnect(std::int32_t) {
    heartrateSensor_->setSensorStatus(KVSensor::kStatusNotConnected);
    // Cleared before the announcement, since handlers read the sensor itself.
    heartrateSensor_->setCurrentSensorValue(0);
    postSensorNotification(kNotifySensorStatusChangedForSensor, heartrateSensor_);
}

void KVRunalyzerSensorListener::runalyzerHasData(std::int32_t beatsPerMinute) {
    heartrateSensor_->setCurrentSensorValue(static_cast<float>(beatsPerMinute));
    if (beatsPerMinute <= 0) {
        heartrateSensor_->setSensorStatus(KVSensor::kStatusListening);
        postSensorNotification(kNotifySensorStatusChangedForSensor, heartrateSensor_);  // also when it already was listening
        return;
    }
    // The status goes out before the data: a first rate of 72 posts both, a following 73 only the
    // data.
    if (heartrateSensor_->sensorStatus() != KVSensor::kStatusConnected) {
        heartrateSensor_->setSensorStatus(KVSensor::kStatusConnected);
        postSensorNotification(kNotifySensorStatusChangedForSensor, heartrateSensor_);
    }
    postSensorNotification(kNotifyNewDataForSensor, heartrateSensor_);
}
