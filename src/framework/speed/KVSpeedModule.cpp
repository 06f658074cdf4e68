#include "framework/speed/KVSpeedModule.h"

#include <algorithm>

#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/core/KVStorageDelegate.h"
#include "framework/records/KVSession.h"
#include "framework/session/SessionModule.h"
#include "platform/MainLoop.h"

KV_REGISTER_MODULE(KVSpeedModule)

void KVSpeedModule::newSpeedDataForTypeWithSignalStrength(float speed, int32_t sourceType, float signalStrength) {
    if (activeSensor_ && activeSensor_->sensorStatus() == KVSensor::kStatusConnected && sourceType != kSourceWheelSensor)
        return;
    currentSpeed_ = speed;
    auto sessions = SessionModule::sharedSessionModule();
    auto ride = sessions && sessions->sessionValid() ? sessions->curSession() : nullptr;
    if (ride) {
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
            ride->speedArray().push_back(sample);
            if (auto store = KVFramework::sharedKVFramework()->storage()) store->insertSpeed(sample);
        }
    }
    postNotificationNameObjectUserObject(kNotifySpeedHasChanged, nullptr);
}

void KVSpeedModule::loadSpeedTraceAndMaxSpeed() {
    auto sessions = SessionModule::sharedSessionModule();
    auto ride = sessions ? sessions->curSession() : nullptr;
    auto store = KVFramework::sharedKVFramework()->storage();
    if (!ride || !store) return;
    ride->setSpeedArray(store->loadSpeedDataForSession(ride->lokalSessionID()));
    float max = 0;
    for (const auto& s : ride->speedArray()) max = std::max(max, s->speed());
    ride->setMaxSpeedInMeterPerSecond(max);
}

void KVSpeedModule::sessionWillStart() {
    KVSessionAwareObject::sessionWillStart();
    auto sessions = SessionModule::sharedSessionModule();
    auto ride = sessions ? sessions->curSession() : nullptr;
    if (ride && settings_) ride->setWheelCircumference(static_cast<int32_t>(settings_->wheelCircumferenceInMeter()));
}
