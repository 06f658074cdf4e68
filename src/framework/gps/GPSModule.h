#pragma once
// Owns the location manager. Every position passes through here: announced unfiltered, gated
// by time, distance, accuracy, age and plausibility, buffered, and while a ride is captured
// turned into a trace point with altitude, filtered speed, distance, ascent and descent,
// appended to the ride and announced. Also detects standstills, computes a course, forwards
// compass headings, and switches location updates off during long pauses. Main thread only.
#include <cmath>
#include <deque>
#include <memory>
#include <optional>

#include "framework/core/KVModule.h"
#include "framework/core/KVSessionAwareObject.h"
#include "framework/speed/GPSSpeedPlausibilityCheck.h"
#include "framework/speed/KVSpeedCalculator.h"
#include "framework/speed/PositionBasedSpeedPlausibilityCheck.h"
#include "platform/MainLoop.h"
#include "platform/location/LocationManager.h"

class KVLocation;
class KVSession;

class GPSModule : public KVModule, public KVSessionAwareObject, private platform::LocationManagerDelegate {
    KV_MODULE(GPSModule)
public:
    static constexpr double kMinInterval = 2.0;        // seconds between used locations
    static constexpr double kMinDistance = 1.0;        // metres from the last used location
    static constexpr int kGpsBufferSize = 3;           // the buffer keeps kGpsBufferSize + 1
    static constexpr double kRestartInterval = 60.0;   // seconds without a point
    static constexpr double kLongPauseInterval = 30.0;
    static constexpr double kStopDetectionSlow = 20.0;
    static constexpr double kStopDetectionFast = 10.0;
    static constexpr float kStopDetectionSpeedLimit = 3.88888889f;  // 14 km/h
    // A reported speed further from the speed between the positions than their accuracies
    // allow plus this is the receiver's fault, not the rider's speed. Positions further apart
    // in time than kSpeedCrossCheckSpan tell nothing of it (the rider may have stopped or
    // turned between them): a report with no fix that near before it is not taken either, as
    // the first one after a reset is not.
    static constexpr double kReportedSpeedTolerance = 5.0;  // m/s
    static constexpr double kSpeedCrossCheckSpan = 10.0;    // seconds

    GPSModule();
    ~GPSModule() override;

    void setSettings(std::shared_ptr<KVFrameworkSettings> settings) override;

    const platform::LocationRef& mostRecentLocation() const { return mostRecentLocation_; }
    const platform::LocationRef& lastUsedLocation() const { return lastUsedLocation_; }
    const std::deque<platform::LocationRef>& gpsBuffer() const { return gpsBuffer_; }
    float lastCalculatedSpeed() const { return lastCalculatedSpeed_; }
    bool capturingEnabled() const { return capturingEnabled_; }
    bool gpsWasDisabled() const { return gpsWasDisabled_; }
    int sessionPauseTrigger() const { return sessionPauseTrigger_; }
    const std::shared_ptr<platform::LocationManager>& locationManager() const { return locationManager_; }
    bool stopDetectionArmed() const { return stopDetectionTimer_ && stopDetectionTimer_->isValid(); }
    double stopDetectionInterval() const { return stopDetectionTimer_ ? stopDetectionTimer_->interval() : 0; }
    KVSpeedCalculator& speedCalculator() { return speedCalculator_; }

    // The location manager's callbacks.
    void locationManagerDidUpdateToLocationFromLocation(platform::LocationManager&, const platform::LocationRef& newLocation,
                                                        const platform::LocationRef& oldLocation) override;
    void locationManagerDidUpdateHeading(platform::LocationManager&, const platform::HeadingRef& heading) override;
    void locationManagerDidFailWithError(platform::LocationManager&, const platform::LocationError& error) override;
    void locationManagerDidPauseLocationUpdates(platform::LocationManager&) override;
    void locationManagerDidResumeLocationUpdates(platform::LocationManager&) override;

    void processGPSData();
    void stopDetected();
    void restartLocationManager();
    void reenableGPS();
    void disableGPS();
    // Whole degrees from north, clockwise, 0..359; -1 when the two positions are equal.
    static int calcCourseFromLocationToLocation(const platform::Location& from, const platform::Location& to);
    // The age gate: a fix whose time lies more than `maxAge` whole seconds from now, either way,
    // is no fix.
    static bool isTooOld(double timestamp, double now, double maxAge) {
        return std::fabs(std::trunc(timestamp - now)) > maxAge;
    }

    // The application going to and coming from the background (observed where the device runs
    // applications in the background).
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();

    void sessionDidStart() override;
    void sessionResumed() override;
    void sessionDidResumeOld() override;
    void sessionReset() override;
    void sessionPausedWithTrigger(int trigger);

private:
    void getLocationManager();
    void reject(const platform::LocationRef& location);
    void calculateCurrentElevation(const platform::Location& location);
    void armRestartTimer();
    void cancelLongPauseTimer();
    void setAutomaticPausing(bool on);
    // The fix as the speed calculator gets it: with the speed its positions give when the
    // reported one was refused.
    platform::LocationRef withUsableSpeed(const platform::LocationRef& fix, const platform::Location& previous) const;
    static bool reportedSpeedConfirmedByPositions(const platform::Location& previous, const platform::Location& fix);
    void goOnFromLastStoredPoint(KVSession& ride, const platform::Location& fix);
    // Whether a fix could have followed the ride's last stored point `last` at `fix`: the speed
    // of the straight line between them, over the time between their fixes, within what the
    // position checks let a fix reach from the point's own speed, and no faster than a ride.
    bool couldFollow(const KVLocation& last, const platform::Location& fix) const;
    // Whether `d` metres in `dt` seconds from `speed` keep within those checks.
    bool couldRide(double d, double dt, float speed) const;

    KVSpeedCalculator speedCalculator_;
    PositionBasedSpeedPlausibilityCheck posBasedPCheck_;
    GPSSpeedPlausibilityCheck gpsBasedPCheck_;
    std::shared_ptr<platform::LocationManager> locationManager_;
    platform::LocationRef lastUsedLocation_;
    platform::LocationRef mostRecentLocation_;
    platform::LocationRef lastFix_;        // the last fix that came, whatever became of it
    platform::LocationRef clockStepFrom_;  // the last fix before one dated well before it
    std::deque<platform::LocationRef> gpsBuffer_;
    float lastCalculatedSpeed_ = 0;
    bool reportedSpeedUsable_ = true;  // the newest fix's reported speed passed its check
    std::shared_ptr<platform::Timer> restartLocationManagerTimer_;
    std::shared_ptr<platform::Timer> stopDetectionTimer_;
    std::shared_ptr<platform::Timer> disableGPSwhenLongPausedTimer_;
    bool capturingEnabled_ = false;
    bool sessionWasResumedFromOld_ = false;
    // Set while a reopened ride waits for its first fix: the ride's last known moment (ms),
    // the fix time of its last stored point, and whether a fix older than that point came
    // meanwhile (a track played again from its start, a receiver's clock set back).
    std::optional<std::int64_t> reopenedRideLastMs_;
    std::optional<std::int64_t> reopenedRideLastFixMs_;
    bool reopenedRideSawOlderFix_ = false;
    bool gpsWasDisabled_ = false;
    bool shouldNotifyDelegateAboutLocationDenied_ = true;
    int sessionPauseTrigger_ = 0;
    platform::ObserverBag observers_;
};
