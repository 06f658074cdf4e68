#include "framework/gps/GPSModule.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "framework/common/KVHelper.h"
#include "framework/common/KVSportTypesHelper.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/distance/KVDistanceModule.h"
#include "framework/elevation/KVElevationModule.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVSessionPause.h"
#include "framework/session/SessionModule.h"
#include "framework/speed/KVInternalLocation.h"
#include "framework/speed/KVSpeedModule.h"
#include "platform/ApplicationEvents.h"
#include "platform/Device.h"

KV_REGISTER_MODULE(GPSModule)

namespace {
std::shared_ptr<KVSession> currentRide() { return SessionModule::activeSession(); }
std::int64_t msOf(double seconds) { return static_cast<std::int64_t>(seconds * 1000.0); }
}  // namespace

GPSModule::GPSModule() : speedCalculator_(platform::Device::current().modelIdentifier()) {
    auto& nc = platform::NotificationCenter::defaultCenter();
    observers_.add(nc.addObserver(kNotifySessionPaused, nullptr, [this](const platform::Notification& n) {
        auto pause = n.userObjectAs<KVSessionPause>();
        sessionPausedWithTrigger(pause ? pause->pauseTrigger() : 0);
    }));
    observers_.add(nc.addObserver(kNotifySessionResumeOldAddPause, nullptr,
                                  [this](const auto&) { sessionWasResumedFromOld_ = true; }));
    observers_.add(nc.addObserver(kNotifyGpsEnable, nullptr, [this](const auto&) { reenableGPS(); }));
    observers_.add(nc.addObserver(kNotifyGpsDisable, nullptr, [this](const auto&) { disableGPS(); }));
    if (KVHelper::isBackgroundSupported()) {
        observers_.add(nc.addObserver(platform::kApplicationDidEnterBackground, nullptr,
                                      [this](const auto&) { applicationDidEnterBackground(); }));
        observers_.add(nc.addObserver(platform::kApplicationWillEnterForeground, nullptr,
                                      [this](const auto&) { applicationWillEnterForeground(); }));
    }
    // Power saving and the user's forced start change nothing here: the 2 s interval holds.

    getLocationManager();
    locationManager_->startUpdatingLocation();
    armRestartTimer();
}

GPSModule::~GPSModule() {
    for (auto* t : {&restartLocationManagerTimer_, &stopDetectionTimer_, &disableGPSwhenLongPausedTimer_})
        if (*t) (*t)->invalidate();
    if (locationManager_) locationManager_->setDelegate(nullptr);
}

void GPSModule::setSettings(std::shared_ptr<KVFrameworkSettings> settings) {
    KVModule::setSettings(settings);
    posBasedPCheck_.setSettings(settings);
    gpsBasedPCheck_.setSettings(settings);
}

// ---- the location manager ----

void GPSModule::getLocationManager() {
    if (locationManager_) return;
    locationManager_ = platform::LocationManager::create();
    locationManager_->setDelegate(this);
    locationManager_->setDesiredAccuracy(platform::kLocationAccuracyBest);
    locationManager_->setDistanceFilter(platform::kDistanceFilterNone);
    if (locationManager_->headingAvailable()) {
        locationManager_->setHeadingFilter(1.0);
        locationManager_->startUpdatingHeading();
    }
    if (locationManager_->offersAutomaticPausing()) {
        locationManager_->setPausesLocationUpdatesAutomatically(true);
        locationManager_->setActivityType(platform::ActivityType::Fitness);
    }
}

void GPSModule::setAutomaticPausing(bool on) {
    if (locationManager_ && locationManager_->offersAutomaticPausing())
        locationManager_->setPausesLocationUpdatesAutomatically(on);
}

void GPSModule::armRestartTimer() {
    // Moved on with every position: the waiting timer is moved, not made anew.
    if (restartLocationManagerTimer_ && restartLocationManagerTimer_->restart(kRestartInterval)) return;
    if (restartLocationManagerTimer_) restartLocationManagerTimer_->invalidate();
    restartLocationManagerTimer_ = platform::Timer::scheduled(kRestartInterval, false, [this] { restartLocationManager(); });
}

void GPSModule::cancelLongPauseTimer() {
    if (disableGPSwhenLongPausedTimer_) disableGPSwhenLongPausedTimer_->invalidate();
    disableGPSwhenLongPausedTimer_.reset();
}

void GPSModule::restartLocationManager() {
    if (locationManager_) {
        locationManager_->stopUpdatingLocation();
        locationManager_->startUpdatingLocation();
        if (locationManager_->headingAvailable()) {
            locationManager_->setHeadingFilter(1.0);
            locationManager_->stopUpdatingHeading();
            locationManager_->startUpdatingHeading();
        }
    }
    armRestartTimer();
}

void GPSModule::disableGPS() {
    if (capturingEnabled_) return;
    if (stopDetectionTimer_) stopDetectionTimer_->invalidate();
    stopDetectionTimer_.reset();
    if (restartLocationManagerTimer_) restartLocationManagerTimer_->invalidate();
    restartLocationManagerTimer_.reset();
    if (locationManager_) {
        locationManager_->stopUpdatingLocation();
        if (locationManager_->headingAvailable()) locationManager_->stopUpdatingHeading();
        locationManager_->setDelegate(nullptr);
        locationManager_.reset();
    }
    gpsWasDisabled_ = true;
    cancelLongPauseTimer();
}

void GPSModule::reenableGPS() {
    if (!gpsWasDisabled_) return;
    getLocationManager();
    locationManager_->startUpdatingLocation();
    if (locationManager_->headingAvailable()) locationManager_->startUpdatingHeading();
    armRestartTimer();
    gpsWasDisabled_ = false;
}

// ---- ride state ----

void GPSModule::sessionDidStart() {
    KVSessionAwareObject::sessionDidStart();
    capturingEnabled_ = true;
    gpsBuffer_.clear();
    posBasedPCheck_.resetValidData();
    gpsBasedPCheck_.resetValidData();
    if (gpsWasDisabled_) reenableGPS();
    setAutomaticPausing(false);
}

void GPSModule::sessionPausedWithTrigger(int trigger) {
    sessionPauseTrigger_ = trigger;
    capturingEnabled_ = false;
    if (trigger != KVSessionPause::kTriggerPositionAutoPause) {
        cancelLongPauseTimer();
        disableGPSwhenLongPausedTimer_ = platform::Timer::scheduled(kLongPauseInterval, false, [this] { disableGPS(); });
    }
}

void GPSModule::sessionResumed() {
    KVSessionAwareObject::sessionResumed();
    capturingEnabled_ = true;
    // After an automatic pause the next point measures across the pause; after the user's, or
    // one whose positions were not ridden (the camera's), not.
    const auto* sessions = KVModuleClass::instancePointer<SessionModule>();
    if (sessionPauseTrigger_ == KVSessionPause::kTriggerUser || (sessions && sessions->resumedFromUnriddenPause()))
        gpsBuffer_.clear();
    posBasedPCheck_.resetValidData();
    gpsBasedPCheck_.resetValidData();
    if (gpsWasDisabled_)
        reenableGPS();
    else
        cancelLongPauseTimer();
    sessionPauseTrigger_ = 0;
}

void GPSModule::sessionDidResumeOld() {
    KVSessionAwareObject::sessionDidResumeOld();
    // The reopened ride shows as running: its positions must be recorded from now on, not
    // only after the rider paused and resumed it.
    capturingEnabled_ = true;
    gpsBuffer_.clear();
    posBasedPCheck_.resetValidData();
    gpsBasedPCheck_.resetValidData();
    if (gpsWasDisabled_) reenableGPS();
    setAutomaticPausing(false);
    const auto ride = currentRide();
    reopenedRideLastMs_ = ride ? ride->lastSessionSavedUnixTimeStampInMilliseconds() : 0;
    reopenedRideLastFixMs_.reset();
    if (ride && !ride->locationArray().empty())
        reopenedRideLastFixMs_ = ride->locationArray().back()->gpsUnixTimeStampInMilliseconds();
    reopenedRideSawOlderFix_ = false;
}

void GPSModule::sessionReset() {
    KVSessionAwareObject::sessionReset();
    speedCalculator_.reset();
    capturingEnabled_ = false;
    lastCalculatedSpeed_ = 0;
    lastUsedLocation_.reset();
    reopenedRideLastMs_.reset();
    reopenedRideLastFixMs_.reset();
    reopenedRideSawOlderFix_ = false;
    sessionWasResumedFromOld_ = false;
    if (stopDetectionTimer_) stopDetectionTimer_->invalidate();
    stopDetectionTimer_.reset();
    if (gpsWasDisabled_)
        reenableGPS();
    else
        cancelLongPauseTimer();
    setAutomaticPausing(true);
}

// ---- positions ----

void GPSModule::reject(const platform::LocationRef& location) {
    postNotificationNameObjectUserObject(kNotifyGpsDataInvalid, this, platform::Value::object(location));
}

void GPSModule::calculateCurrentElevation(const platform::Location& location) {
    if (auto elevation = KVElevationModule::sharedKVElevationModule()) elevation->calculateElevationForCLLocation(location);
}

void GPSModule::locationManagerDidUpdateToLocationFromLocation(platform::LocationManager&,
                                                               const platform::LocationRef& location,
                                                               const platform::LocationRef&) {
    if (!location) return;
    postNotificationNameObjectUserObject(kNotifyGpsUnfiltered, this, platform::Value::object(location));
    // A fix dated before the one that came before it by more than the age limit is a late
    // report, or the receiver's clock went back (a leap-second step, or a log played again from
    // its beginning); the gates below refuse it. The place of the fix that follows tells a clock
    // that stepped from a receiver that jumped: its way from the last fix before the step counts
    // only if it could have been ridden in the time between them.
    const platform::LocationRef previous = std::exchange(lastFix_, location);
    if (previous && !clockStepFrom_ && location->timestamp < previous->timestamp &&
        isTooOld(location->timestamp, previous->timestamp, settings_ ? settings_->maxGpsPositionAge() : 0.0f))
        clockStepFrom_ = previous;

    if (lastUsedLocation_ && location->timestamp - lastUsedLocation_->timestamp < kMinInterval) return;
    if (lastUsedLocation_ && location->distanceFrom(*lastUsedLocation_) < kMinDistance) return reject(location);

    if (auto ride = currentRide()) ride->setCurLocation(location);
    mostRecentLocation_ = location;

    const double maxAccuracy = settings_ ? settings_->maxValidGPSAccuracy() : 0;
    if (location->horizontalAccuracy <= 0 || location->horizontalAccuracy > maxAccuracy) {
        calculateCurrentElevation(*location);
        return reject(location);
    }
    if (isTooOld(location->timestamp, platform::MainLoop::main().now(), settings_ ? settings_->maxGpsPositionAge() : 0.0f))
        return reject(location);
    if (!capturingEnabled_) {
        calculateCurrentElevation(*location);
        return reject(location);
    }
    // A reopened ride holds everything up to its last stored point: a fix older than that point
    // (a track played again from its start, a receiver's clock behind the ride's) was ridden
    // already or never, and is neither stored nor measured; the ride waits for a newer one.
    if (reopenedRideLastFixMs_ && msOf(location->timestamp) < *reopenedRideLastFixMs_) {
        reopenedRideSawOlderFix_ = true;
        return reject(location);
    }
    if (const auto from = std::exchange(clockStepFrom_, nullptr);
        from && !couldRide(from->distanceFrom(*location), location->timestamp - from->timestamp, lastCalculatedSpeed_)) {
        // Where the receiver's time went back its place jumped: what follows is measured from here.
        gpsBuffer_.clear();
        posBasedPCheck_.resetValidData();
        gpsBasedPCheck_.resetValidData();
    }
    if (!posBasedPCheck_.checkPlausibility(location)) return reject(location);
    // A reported speed the check turns down (a receiver's spike, or none reported) must not
    // reach the filters and the ride's maximum; the location itself still counts. The first
    // report after a reset is compared with nothing, so it is trusted only where it makes no
    // speed (an empty buffer).
    const bool firstSpeedCheck = gpsBasedPCheck_.isFirstCheckPending();
    const bool speedAccepted = gpsBasedPCheck_.checkPlausibility(location);
    reportedSpeedUsable_ = speedAccepted && !(firstSpeedCheck && !gpsBuffer_.empty()) &&
                           (gpsBuffer_.empty() || reportedSpeedConfirmedByPositions(*gpsBuffer_.back(), *location));

    gpsBuffer_.push_back(location);
    while (gpsBuffer_.size() > static_cast<std::size_t>(kGpsBufferSize + 1)) gpsBuffer_.pop_front();
    processGPSData();
    lastUsedLocation_ = location;
}

void GPSModule::processGPSData() {
    auto ride = currentRide();
    if (!ride || gpsBuffer_.empty() || !delegate_) return;
    const platform::LocationRef& fix = gpsBuffer_.back();
    auto point = delegate_->newLocation();
    if (!point) return;
    point->setLatitude(static_cast<float>(fix->latitude));
    point->setLongitude(static_cast<float>(fix->longitude));
    point->setAltitude(std::round(static_cast<float>(fix->altitude)));
    point->setH_accuracy(static_cast<float>(fix->horizontalAccuracy));
    point->setV_accuracy(static_cast<float>(fix->verticalAccuracy));
    point->setGpsUnixTimeStampInMilliseconds(msOf(fix->timestamp));
    point->setUnixTimeStampInMilliseconds(msOf(platform::MainLoop::main().now()));
    point->setSessionDurationInMilliseconds(ride->durationInMilliseconds());

    // Without the elevation module the point keeps the receiver's altitude.
    if (auto* elevation = KVModuleClass::instancePointer<KVElevationModule>())
        point->setAltitude(elevation->calculateElevationForLocation(point));
    point->setElevationGain(ride->elevationGain());
    point->setElevationLoss(ride->elevationLoss());

    if (gpsBuffer_.size() < 2) {
        if (reopenedRideLastMs_) goOnFromLastStoredPoint(*ride, *fix);
    } else {
        const auto& previous = gpsBuffer_[gpsBuffer_.size() - 2];
        const float speed = speedCalculator_.speedFromLocation(
            KVInternalLocation::locationFromCLLocationKvLocation(withUsableSpeed(fix, *previous), *point));
        if (auto* distance = KVModuleClass::instancePointer<KVDistanceModule>())
            distance->newDistanceDeltaForType(static_cast<float>(previous->distanceFrom(*fix)), KVDistanceModule::kTypeGps);
        if (auto* speedModule = KVModuleClass::instancePointer<KVSpeedModule>())
            speedModule->newSpeedDataForTypeWithSignalStrength(speed, 1 - (point->speedType() & 1), 1.0f);
        lastCalculatedSpeed_ = speed;
        point->setSpeedInMeterPerSecond(speed);

        const double wait = ride->avgSpeedInMeterPerSecond() < kStopDetectionSpeedLimit ? kStopDetectionSlow : kStopDetectionFast;
        if (!stopDetectionTimer_ || !stopDetectionTimer_->restart(wait)) {
            if (stopDetectionTimer_) stopDetectionTimer_->invalidate();
            stopDetectionTimer_ = platform::Timer::scheduled(wait, false, [this] { stopDetected(); });
        }

        if (lastUsedLocation_) {
            const int course = calcCourseFromLocationToLocation(*lastUsedLocation_, *fix);
            postNotificationNameObjectUserObject(kNotifyGpsCompassDataWithObject, this, platform::Value(course));
        }
    }

    point->setDistanceInMeter(ride->distanceInMeter());
    point->setGpsDataId(static_cast<std::int64_t>(ride->locationArray().size()));
    appendRecord(ride->locationArray(), point);
    postNotificationNameObjectUserObject(kNotifyGpsDataValid, this, platform::Value::object(std::move(point)));
    armRestartTimer();
}

void GPSModule::goOnFromLastStoredPoint(KVSession& ride, const platform::Location& fix) {
    // The first fix of a reopened ride (the one its last stored point was made of, or the first
    // newer one). Its way from that point counts when the fix goes on from where the ride was
    // left: it lies within the time the ride had recorded and nothing older came before it (a
    // track played on from the ride's last moment). It counts too when the rider added the time
    // away, as far as a fix could have made that way. Otherwise the way while the application
    // was gone is left out, as the rider chose. The ride's distance may already reach past the
    // point (a sample or save newer than it): that stretch is part of the way and counts once.
    const bool added = sessionWasResumedFromOld_;
    const bool goesOn = !reopenedRideSawOlderFix_ && msOf(fix.timestamp) <= *reopenedRideLastMs_;
    reopenedRideLastMs_.reset();
    reopenedRideLastFixMs_.reset();
    reopenedRideSawOlderFix_ = false;
    sessionWasResumedFromOld_ = false;
    if (ride.locationArray().empty()) return;
    const auto& last = *ride.locationArray().back();
    if (!goesOn && !(added && couldFollow(last, fix))) return;
    platform::Location from;
    from.latitude = last.latitude();
    from.longitude = last.longitude();
    const float goneOn = last.distanceInMeter() + static_cast<float>(from.distanceFrom(fix));
    if (goneOn > ride.distanceInMeter()) ride.setDistanceInMeter(goneOn);
}

bool GPSModule::couldFollow(const KVLocation& last, const platform::Location& fix) const {
    platform::Location from;
    from.latitude = last.latitude();
    from.longitude = last.longitude();
    const double dt = static_cast<double>(msOf(fix.timestamp) - last.gpsUnixTimeStampInMilliseconds()) / 1000.0;
    return couldRide(from.distanceFrom(fix), dt, last.speedInMeterPerSecond());
}

bool GPSModule::couldRide(double d, double dt, float speed) const {
    if (dt <= 0) return d < kMinDistance;  // the same moment: only the same place
    const double v = d / dt;
    // As the position check sees a fix after a point: a rise of speed within the acceleration
    // limit (a limit that is no number lets every fix pass); and over a long time away, never
    // faster than any bicycle ride averages (another continent a day later is no way ridden).
    const double limit = settings_ ? settings_->speedFilterForInvalidAcceleration() : std::nan("");
    const double v0 = std::max(0.0f, speed);
    if ((v - v0) / dt > limit) return false;
    return v <= KVSportTypesHelper::kMaxPlausibleAvgSpeed;
}

platform::LocationRef GPSModule::withUsableSpeed(const platform::LocationRef& fix, const platform::Location& previous) const {
    if (reportedSpeedUsable_) return fix;
    // In place of the refused report: the speed the two positions give.
    auto own = std::make_shared<platform::Location>(*fix);
    const double dt = fix->timestamp - previous.timestamp;
    own->speed = dt > 0 ? previous.distanceFrom(*fix) / dt : 0.0;
    return own;
}

// The spike check lets a receiver through whose reported speed is wrong for long stretches
// (it only limits a rise, and compares each report with the last one it took, however long
// ago: after a long stop any rise passes). The positions of the same two fixes tell the speed
// to within their accuracies over the time between them, when that time is short.
bool GPSModule::reportedSpeedConfirmedByPositions(const platform::Location& previous, const platform::Location& fix) {
    const double dt = fix.timestamp - previous.timestamp;
    if (fix.speed < 0 || dt <= 0) return true;
    if (dt > kSpeedCrossCheckSpan) return false;
    const double fromPositions = previous.distanceFrom(fix) / dt;
    const double positionsError =
        (std::max(previous.horizontalAccuracy, 0.0) + std::max(fix.horizontalAccuracy, 0.0)) / dt;
    return std::fabs(fix.speed - fromPositions) <= positionsError + kReportedSpeedTolerance;
}

void GPSModule::stopDetected() {
    auto timer = std::move(stopDetectionTimer_);  // cleared in every case
    auto ride = currentRide();
    if (!capturingEnabled_ || !ride || ride->locationArray().empty()) return;
    auto stop = ride->locationArray().back()->copyObject();
    stop->setSpeedInMeterPerSecond(0);
    stop->setSpeedType(KVLocation::kSpeedTypeStopPoint);
    stop->setGpsDataId(static_cast<std::int64_t>(ride->locationArray().size()));
    if (!gpsBuffer_.empty()) stop->setGpsUnixTimeStampInMilliseconds(msOf(gpsBuffer_.back()->timestamp));
    stop->setUnixTimeStampInMilliseconds(msOf(platform::MainLoop::main().now()));
    stop->setSessionDurationInMilliseconds(ride->durationInMilliseconds());
    appendRecord(ride->locationArray(), stop);
    if (auto speedModule = KVSpeedModule::sharedKVSpeedModule())
        speedModule->newSpeedDataForTypeWithSignalStrength(0.0f, KVSpeedModule::kSourceGps, 1.0f);
    postNotificationNameObjectUserObject(kNotifyGpsDataValid, this, platform::Value::object(stop));
}

int GPSModule::calcCourseFromLocationToLocation(const platform::Location& from, const platform::Location& to) {
    const double dLat = to.latitude - from.latitude;
    const double dLon = to.longitude - from.longitude;
    if (dLat == 0 && dLon == 0) return -1;
    double e = std::asin(std::fabs(dLon) / std::sqrt(dLat * dLat + dLon * dLon)) * 180.0 / std::numbers::pi;
    if (dLon > 0 && dLat < 0) e = 180.0 - e;
    if (dLon <= 0) e = dLat > 0 ? -e : e - 180.0;
    if (e < 0) e += 360.0;
    return static_cast<int>(e);
}

// ---- background ----

void GPSModule::applicationDidEnterBackground() {
    // A ride that records, or waits in an automatic pause, keeps its positions coming.
    if (isSessionValid() && sessionPauseTrigger_ != KVSessionPause::kTriggerUser) return;
    disableGPS();
}

void GPSModule::applicationWillEnterForeground() {
    reenableGPS();
    shouldNotifyDelegateAboutLocationDenied_ = true;
}

// ---- other callbacks ----

void GPSModule::locationManagerDidUpdateHeading(platform::LocationManager&, const platform::HeadingRef& heading) {
    postNotificationNameObjectUserObject(kNotifyMagnCompassDataWithObject, this, platform::Value::object(heading));
}

void GPSModule::locationManagerDidFailWithError(platform::LocationManager&, const platform::LocationError& error) {
    if (error.code != platform::LocationError::Denied || !shouldNotifyDelegateAboutLocationDenied_) return;
    if (delegate_) {
        delegate_->userDeniedAccessToGPSLocation();
        shouldNotifyDelegateAboutLocationDenied_ = false;
    }
}

void GPSModule::locationManagerDidPauseLocationUpdates(platform::LocationManager&) {
    if (isSessionValid()) {
        setAutomaticPausing(false);
        if (locationManager_) locationManager_->startUpdatingLocation();
    } else {
        disableGPS();
    }
}

void GPSModule::locationManagerDidResumeLocationUpdates(platform::LocationManager&) { reenableGPS(); }
