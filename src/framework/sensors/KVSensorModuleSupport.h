#pragma once
// What the modules that turn sensor readings into ride values share: observing the two sensor
// notifications, and announcing a change of training zone at most every 10 s.
#include <cstdint>
#include <functional>
#include <memory>

#include "framework/sensors/KVSensor.h"
#include "platform/NotificationCenter.h"

using KVSensorHandler = std::function<void(const std::shared_ptr<KVSensor>&)>;

// Posts a sensor notification ("kNotifySensorStatusChangedForSensor", "kNotifyNewDataForSensor")
// with the sensor as its user object, on the calling thread.
void postSensorNotification(const char* name, const std::shared_ptr<KVSensor>& sensor);

// "kNotifyNewDataForSensor" to onData, "kNotifySensorStatusChangedForSensor" to onStatus (either
// may be empty); the bag is emptied first, so a module set up twice observes once.
void observeSensorNotifications(platform::ObserverBag& bag, KVSensorHandler onData, KVSensorHandler onStatus);

// Seconds from `now` to the next moment of the rhythm of `interval` seconds that runs through
// `anchor` (a stored sample's time): never `anchor` itself, and 0 when `now` is on it. A ride taken
// up goes on with its samples on the moments the ride that never stopped would have taken them.
double secondsToNextOnRhythm(double anchor, double interval, double now);

// The zone last announced and when. A zone is announced (as "zone N" in short feedback, else
// "<longWord> N") when it is a zone, differs from the last one announced and more than 10 s
// passed since that announcement; otherwise it is tried again at the next check.
class KVZoneAnnouncer {
public:
    static constexpr double kMinGapSeconds = 10.0;
    void check(std::int32_t zone, bool shortFeedback, const char* longWord, const void* sender);
    std::int32_t lastZone() const { return lastZone_; }

private:
    std::int32_t lastZone_ = 0;
    double lastAnnouncement_ = 0;  // seconds since 1970; 1970 at first
};
