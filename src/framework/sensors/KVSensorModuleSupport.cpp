/*
 * Sensor notifications go out and come in here with the sensor as their user object, waits are
 * worked out along the rhythm of stored samples, and zone changes become voice texts kept a
 * minimum time apart.
 */
#include "framework/sensors/KVSensorModuleSupport.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "framework/core/KVNotifications.h"
#include "platform/MainLoop.h"

void postSensorNotification(const char* name, const std::shared_ptr<KVSensor>& sensor) {
    postNotificationNameObjectUserObject(name, nullptr, platform::Value::object(sensor));
}

void observeSensorNotifications(platform::ObserverBag& bag, KVSensorHandler onData, KVSensorHandler onStatus) {
    auto& center = platform::NotificationCenter::defaultCenter();
    bag.clear();
    auto forward = [](KVSensorHandler handler) {
        return [handler = std::move(handler)](const platform::Notification& n) { handler(n.userObjectAs<KVSensor>()); };
    };
    if (onData) bag.add(center.addObserver(kNotifyNewDataForSensor, nullptr, forward(std::move(onData))));
    if (onStatus) bag.add(center.addObserver(kNotifySensorStatusChangedForSensor, nullptr, forward(std::move(onStatus))));
}

double secondsToNextOnRhythm(double anchor, double interval, double now) {
    // Written as a negated test so that a NaN interval is turned away too; interval <= 0 would be
    // false for it.
    if (!(interval > 0) || !std::isfinite(anchor) || !std::isfinite(now)) return 0;
    // Stored times are rounded to the millisecond: a moment within that of the rhythm is on it.
    // A clock behind the anchor (set back meanwhile) follows the rhythm back: the wait stays short.
    double steps = std::ceil((now - anchor) / interval - 1e-4);
    // On the anchor itself the wait is one whole interval. With anchor 100 and interval 5, now 112
    // gives 3 steps and a wait of 3 s, and now 110 gives 2 steps and 0 s. Now 98 gives 0 steps,
    // raised to 1, and 7 s, which is why the clamp allows up to two intervals.
    if (steps == 0) steps = 1;
    return std::clamp(anchor + steps * interval - now, 0.0, 2 * interval);
}

void KVZoneAnnouncer::check(std::int32_t zone, bool shortFeedback, const char* longWord, const void* sender) {
    if (zone == 0 || zone == lastZone_) return;
    const double now = platform::MainLoop::main().now();
    if (now - lastAnnouncement_ <= kMinGapSeconds) return;
    const std::string text = std::string(shortFeedback ? "zone" : longWord) + " " + std::to_string(zone);
    postNotificationNameObjectUserObject(kNotifyVoiceFeedbackTextWithObject, sender, platform::Value(text));
    lastZone_ = zone;
    lastAnnouncement_ = now;
}
