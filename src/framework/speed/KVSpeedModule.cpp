/*
 * Turns wheel readings into distance and speed and passes the speed to
 * newSpeedDataForTypeWithSignalStrength(), which updates the ride, records a sample and tells
 * listeners. The auto-pause flag links the two steps: a wheel at rest sets it, and a turning
 * wheel, or a speed accepted during a valid session, clears it and resumes the ride. The last
 * counter reading is the reference for the following one.
 */
#include "framework/speed/KVSpeedModule.h"

#include <algorithm>
#include <cmath>

#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/core/KVStorageDelegate.h"
#include "framework/distance/KVDistanceModule.h"
#include "framework/records/KVSession.h"
#include "framework/sensors/KVSensorModuleSupport.h"
#include "framework/session/SessionModule.h"
#include "platform/MainLoop.h"

KV_REGISTER_MODULE(KVSpeedModule)

KVSpeedModule::KVSpeedModule() {
    observeSensorNotifications(
        sensorObservers_, [this](const auto& s) { notifiedNewDataForSensor(s); },
        [this](const auto& s) { notifiedSensorStatusChangedForSensor(s); });
}

void KVSpeedModule::notifiedNewDataForSensor(const std::shared_ptr<KVSensor>& sensor) {
    if (!sensor || sensor->sensorType() != KVSensor::kTypeWheelSpeed) return;
    const float rpm = sensor->currentSensorValue();
    activeSensor_ = sensor;
    // Resuming comes before the sessionIsRunning() test below, so that the revolutions of the
    // reading that ends the pause can count as distance.
    if (sessionAutoPausedBySensorSpeed_ && rpm > 0) resumeSessionAfterAutoPausedBySensorSpeed();

    const int32_t w = sensor->additionalInt32(kAdditionalSensorValuesKeyAccumulatedWheelRevolutions);
    // Unsigned subtraction is well defined across the wrap, where a signed one would overflow:
    // from 2147483645 to -2147483648 gives 3 revolutions.
    const auto delta =
        static_cast<int32_t>(static_cast<uint32_t>(w) - static_cast<uint32_t>(lastWheelRevolutions_));
    // A counter that restarts, say from 5000 to 2, gives -4998, and a jump from 100 to 160 gives
    // 60; such readings are dropped whole, without speed, distance or auto-pause, and only become
    // the new reference.
    if (delta >= 0 && delta <= kMaxWheelDelta) {
        const float circumference = settings_ ? settings_->wheelCircumferenceInMeter() : 0.0f;
        // Revolutions of a paused ride are no distance of it; the first reading (no reference yet)
        // gives speed only.
        if (lastWheelRevolutions_ != 0 && sessionIsRunning())
            if (auto distance = KVDistanceModule::sharedKVDistanceModule())
                distance->newDistanceDeltaForType(static_cast<float>(delta) * circumference, KVDistanceModule::kTypeWheelSensor);
        // Revolutions per minute become metres per second: 120 with a 2.1 m wheel gives 120 * 2.1
        // / 60 = 4.2.
        newSpeedDataForTypeWithSignalStrength(rpm * circumference / 60.0f, kSourceWheelSensor, sensor->signalStrength());
        // The pause must follow the speed call above, because that call resumes a ride whose
        // auto-pause flag is set; in the other order the pause would be lifted at once.
        if (settings_ && settings_->autoPauseSessionUsingSpeedSensor() && rpm == 0) {
            if (auto sessions = SessionModule::sharedSessionModule()) sessions->pauseSessionByTrigger(kSensorPauseTrigger);
            sessionAutoPausedBySensorSpeed_ = true;
        }
    }
    lastWheelRevolutions_ = w;
}

void KVSpeedModule::newSpeedDataForTypeWithSignalStrength(float speed, int32_t sourceType, float signalStrength) {
    // The status is asked at each call, so other sources get through again as soon as the wheel
    // sensor is no longer connected.
    if (activeSensor_ && activeSensor_->sensorStatus() == KVSensor::kStatusConnected && sourceType != kSourceWheelSensor)
        return;
    currentSpeed_ = speed;
    auto* sessions = KVModuleClass::instancePointer<SessionModule>();
    if (sessions && sessions->sessionValid()) {
        // This also lets a position-based speed end an auto-pause once the sensor has dropped out
        // and can no longer report a turning wheel.
        if (sessionAutoPausedBySensorSpeed_) resumeSessionAfterAutoPausedBySensorSpeed();
        if (auto ride = sessions->curSession()) {
            ride->setCurSpeedInMeterPerSecond(speed);
            ride->setCurPaceInSecondsPerMeter(speed > 0 ? 1.0f / speed : 0.0f);
            if (speed > ride->maxSpeedInMeterPerSecond()) ride->setMaxSpeedInMeterPerSecond(speed);
            if (auto sample = delegate_ ? delegate_->newSpeed() : nullptr) {
                sample->setSessionId(ride->lokalSessionID());
                sample->setDuration(ride->durationInMilliseconds());
                sample->setDistance(ride->distanceInMeter());
                sample->setTimestamp(platform::Date{platform::MainLoop::main().now()});
                sample->setSpeed(speed);
                sample->setSourceType(sourceType);
                sample->setSignalStrength(signalStrength);
                appendRecord(ride->speedArray(), sample);
                if (const auto& store = KVFramework::sharedKVFramework()->storage()) store->insertSpeed(sample);
            }
        }
    }
    postNotificationNameObjectUserObject(kNotifySpeedHasChanged, nullptr);
}

void KVSpeedModule::resumeSessionAfterAutoPausedBySensorSpeed() {
    // The flag is cleared first, so that a speed arriving while the resume is carried out does not
    // start a second one.
    sessionAutoPausedBySensorSpeed_ = false;
    if (auto sessions = SessionModule::sharedSessionModule()) sessions->resumeSessionByTrigger(kSensorPauseTrigger);
}

void KVSpeedModule::notifiedSensorStatusChangedForSensor(const std::shared_ptr<KVSensor>& sensor) {
    if (!sensor || sensor->sensorType() != KVSensor::kTypeWheelSpeed) return;
    // A status change only fills an empty slot, whereas a reading makes its sensor the active one.
    if (!activeSensor_) activeSensor_ = sensor;
}

void KVSpeedModule::loadSpeedTraceAndMaxSpeed() {
    auto ride = SessionModule::activeSession();
    if (!ride) return;
    auto store = KVFramework::sharedKVFramework()->storage();
    ride->setSpeedArray(store ? store->loadSpeedDataForSession(ride->lokalSessionID()) : std::vector<std::shared_ptr<KVSpeed>>{});
    fillMaxSpeedInSession(*ride);
}

void KVSpeedModule::fillMaxSpeedInSession(KVSession& ride) {
    // The maximum is only raised: samples up to 9 m/s leave a stored 12 as it is.
    for (const auto& s : ride.speedArray())
        if (s && s->speed() > ride.maxSpeedInMeterPerSecond()) ride.setMaxSpeedInMeterPerSecond(s->speed());
}

void KVSpeedModule::sessionWillStart() {
    KVSessionAwareObject::sessionWillStart();
    auto ride = SessionModule::activeSession();
    if (!ride) return;
    ride->setSpeedArray({});
    // In millimetres: whole metres would record a 2.1 m wheel as 2.
    if (settings_) ride->setWheelCircumference(static_cast<int32_t>(std::lround(settings_->wheelCircumferenceInMeter() * 1000.0)));
}

void KVSpeedModule::sessionDidStart() {
    KVSessionAwareObject::sessionDidStart();
    resetSessionData();
}

void KVSpeedModule::sessionReset() {
    KVSessionAwareObject::sessionReset();
    resetSessionData();
    postNotificationNameObjectUserObject(kNotifySpeedHasChanged, nullptr);
}
