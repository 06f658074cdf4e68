#include "framework/distance/KVDistanceModule.h"

#include "framework/core/KVNotifications.h"
#include "framework/records/KVSession.h"
#include "framework/session/SessionModule.h"
#include "framework/speed/KVSpeedModule.h"

KV_REGISTER_MODULE(KVDistanceModule)

void KVDistanceModule::newDistanceDeltaForType(float metres, int32_t type) {
    if (type == kTypeGps) {
        auto speed = KVSpeedModule::sharedKVSpeedModule();
        if (speed && speed->activeSensor() && speed->activeSensor()->sensorStatus() == KVSensor::kStatusConnected)
            return;
    }
    auto sessions = SessionModule::sharedSessionModule();
    if (auto ride = sessions ? sessions->curSession() : nullptr)
        ride->setDistanceInMeter(ride->distanceInMeter() + metres);
    postNotificationNameObjectUserObject(kNotifyDistanceHasChanged, nullptr);
}
