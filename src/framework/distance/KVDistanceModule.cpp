/*
 * Adds each accepted increment to the current ride's distance, then notifies observers; a dropped
 * GPS increment returns before both steps.
 */
#include "framework/distance/KVDistanceModule.h"

#include "framework/core/KVNotifications.h"
#include "framework/records/KVSession.h"
#include "framework/session/SessionModule.h"
#include "framework/speed/KVSpeedModule.h"

KV_REGISTER_MODULE(KVDistanceModule)

void KVDistanceModule::newDistanceDeltaForType(float metres, int32_t type) {
    if (type == kTypeGps) {
        // A missing speed module, or a sensor in any state but connected, lets the GPS increment
        // count.
        const auto* speed = KVModuleClass::instancePointer<KVSpeedModule>();
        if (speed && speed->activeSensor() && speed->activeSensor()->sensorStatus() == KVSensor::kStatusConnected)
            return;
    }
    const auto* sessions = KVModuleClass::instancePointer<SessionModule>();
    // Without a ride nothing is added, yet the notification still goes out.
    if (KVSession* ride = sessions ? sessions->curSession().get() : nullptr)
        ride->setDistanceInMeter(ride->distanceInMeter() + metres);
    postNotificationNameObjectUserObject(kNotifyDistanceHasChanged, nullptr);
}
