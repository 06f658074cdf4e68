/*
 * Keeps the active ride's totals current from one of two step sources and turns them into stored
 * step records. Detector steps arrive one at a time, and speed comes from a short window of recent
 * steps; a stride sensor reports running counters, so only the difference from the previous
 * reading is added. Both paths recompute moving time from the same clock fields, snapshot the ride
 * into a record when one is due, and post an update. The ride hooks switch the source on or off
 * and move the clock, so a pause adds no time. Delayed checks after each detector step notice a
 * standstill.
 */
#include "framework/sensors/KVPedometerModule.h"

#include <cmath>
#include <numeric>

#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVNotifications.h"
#include "framework/core/KVStorageDelegate.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVStep.h"
#include "framework/records/KVUser.h"
#include "framework/sensors/KVSensorModuleSupport.h"
#include "framework/session/SessionModule.h"
#include "platform/MainLoop.h"

KV_REGISTER_MODULE(KVPedometerModule)

namespace {
// Seconds since 1970, as in the records' timestamps. sessionDidResumeOldAddPause puts a record's
// timestamp where this value normally goes, so both must stay on the same scale.
double pedometerNow() { return platform::MainLoop::main().now(); }
}  // namespace

// The detector holds its delegate weakly; this one lives as long as the module.
class KVPedometerModule::StepForwarder : public KVStepDetectorDelegate {
public:
    explicit StepForwarder(KVPedometerModule* module) : module_(module) {}
    void stepDidOccur() override { module_->stepDidOccur(); }

private:
    // Not owned: the module holds the forwarder, and a shared pointer back would keep both alive
    // for good.
    KVPedometerModule* module_;
};

KVPedometerModule::KVPedometerModule()
    : stepDetector_(std::make_shared<KVStepDetector>()), forwarder_(std::make_shared<StepForwarder>(this)) {
    stepDetector_->setDelegate(forwarder_);
    // The handlers capture the bare module pointer, so the observers must not outlive the module.
    observeSensorNotifications(
        observers_, [this](const auto& s) { notifyNewDataForSensor(s); },
        [this](const auto& s) { notifySensorStatusChangedForSensor(s); });
    observers_.add(platform::NotificationCenter::defaultCenter().addObserver(
        kNotifySessionResumeOldAddPause, nullptr, [this](const auto&) { sessionDidResumeOldAddPause(); }));
}

KVPedometerModule::~KVPedometerModule() {
    // Steps leave delayed checks behind that hold this pointer for up to 10 s; they have to go
    // before the members do.
    platform::MainLoop::main().cancelAll(this);
    stepDetector_->stopListening();
}

float KVPedometerModule::sensitivityValueForStepDetectorSensitivity(std::int32_t level) {
    if (level == 2) return 0.1f;
    if (level == 0) return 0.35f;
    return 0.2f;
}

// The caller truncates the frequency to a whole number first, so 90.9 arrives as 90 and still
// gives 0.85, while 91 gives 1.0.
void KVPedometerModule::updateCurStepLengthModifierWithFrequency(std::int32_t f) {
    if (f <= 90)
        curStepLengthModifier_ = 0.85f;
    else if (f <= 120)
        curStepLengthModifier_ = 1.0f;
    else if (f <= 140)
        curStepLengthModifier_ = 1.11f;
    else if (f <= 160)
        curStepLengthModifier_ = 1.25f;
    else
        curStepLengthModifier_ = 1.4f;
}

// Average over the whole moving time: 150 steps in 90000 ms are 150 / 90 * 60 = 100 steps per
// minute.
float KVPedometerModule::stepsPerMinute(const KVSession& ride) {
    if (ride.durationInMilliseconds() <= 0) return 0;  // no moving time yet: no rate
    return static_cast<float>(ride.stepCount() / (ride.durationInMilliseconds() * 0.001) * 60.0);
}

// Moving time is the time banked by earlier stretches plus the time since the current one began.
// Started at 100 s, paused at 160 s and resumed at 200 s, the ride has 60 + 30 = 90 s at 230 s. It
// is computed afresh on each call, so rounding down to milliseconds does not add up.
void KVPedometerModule::updateTime() {
    auto ride = SessionModule::activeSession();
    if (!ride) return;
    const double since = lastStartTimestamp_ ? pedometerNow() - *lastStartTimestamp_ : 0.0;
    ride->setDurationInMilliseconds(static_cast<std::int32_t>(std::floor((durationTillLastStartTimestamp_ + since) * 1000.0)));
}

// A snapshot of the ride's totals, so callers update count, distance and duration first. Speed and
// frequency are left to the caller. Null without a delegate or when the delegate gives no record;
// callers then skip saving.
std::shared_ptr<KVStep> KVPedometerModule::newStepRecord(const KVSession& ride) {
    auto step = delegate_ ? delegate_->newStep() : nullptr;
    if (!step) return nullptr;
    step->setSessionId(ride.lokalSessionID());
    step->setStepCount(ride.stepCount());
    step->setTimestamp(platform::Date{pedometerNow()});
    step->setDuration(ride.durationInMilliseconds());
    step->setDistance(ride.distanceInMeter());
    return step;
}

// Without a storage the record is still added to the ride in memory.
void KVPedometerModule::saveStep(const std::shared_ptr<KVStep>& step, KVSession& ride) {
    ride.addSessionStep(step);
    if (auto storage = KVFramework::sharedKVFramework()->storage()) storage->saveNewStepForSessionID(step, ride.lokalSessionID());
}

void KVPedometerModule::postUpdate(const std::shared_ptr<KVSession>& ride) {
    postNotificationNameObjectUserObject(kNotifySessionUpdateWithSession, this, platform::Value::object(ride));
}

// ---- steps of the accelerometer

void KVPedometerModule::calculateSessionData() {
    auto ride = SessionModule::activeSession();
    if (!ride) return;
    const auto& stored = ride->stepArray();
    // Looked up before this step can be stored: a last record with practically no speed marks a
    // standstill, and the step that ends it is saved whatever its number.
    const bool afterStandstill = !stored.empty() && stored.back()->speed() < 0.000001f;
    ride->setStepCount(ride->stepCount() + 1);
    // The duration is still the one from the previous update here, as updateTime runs further
    // down. With no duration yet the average is 0, which selects the 0.85 factor.
    const float average = stepsPerMinute(*ride);
    ride->setAvgStepFrequencyInStepsPerMinute(average);
    updateCurStepLengthModifierWithFrequency(static_cast<std::int32_t>(average));
    auto user = delegate_ ? delegate_->currentUser() : nullptr;
    // A step length of 0.7 m at 130 steps per minute adds 0.7 * 1.11 = 0.777 m. Without a user the
    // step counts but adds no distance.
    ride->setDistanceInMeter(ride->distanceInMeter() + (user ? user->stepLengthInMeter() : 0.0f) * curStepLengthModifier_);
    updateTime();

    auto record = newStepRecord(*ride);
    if (record) {
        // Newest in front, so the back is the oldest step of the window, and five entries span
        // four step intervals.
        curStepArray_.push_front(record);
        if (curStepArray_.size() > kRecentSteps) curStepArray_.pop_back();
        if (curStepArray_.size() >= 2) {
            const auto& oldest = *curStepArray_.back();
            // Five records 500 ms apart with 3 m between first and last give 3 / 2 = 1.5 m/s and 4
            // / 2 * 60 = 120 steps per minute.
            const double seconds = (record->duration() - oldest.duration()) * 0.001;
            // Records with equal durations would divide by zero.
            if (seconds > 0) {
                record->setSpeed(static_cast<float>((record->distance() - oldest.distance()) / seconds));
                record->setStepFrequency(static_cast<float>((record->stepCount() - oldest.stepCount()) / seconds * 60.0));
            }
        }
        ride->setCurSpeedInMeterPerSecond(record->speed());
        ride->setCurStepFrequencyInStepsPerMinute(record->stepFrequency());
        // The ride's maxima follow the current values.
        ride->setMaxSpeedInMeterPerSecond(std::max(ride->maxSpeedInMeterPerSecond(), record->speed()));
        ride->setMaxStepFrequencyInStepsPerMinute(std::max(ride->maxStepFrequencyInStepsPerMinute(), record->stepFrequency()));
        const bool enough = curStepArray_.size() >= 2;
        // Not every step is stored: each fifth one, the second of the ride so that a speed appears
        // early, and those that follow a standstill record.
        if ((ride->stepCount() % 5 == 0 && enough) || afterStandstill || (ride->stepCount() == 2 && enough))
            saveStep(record, *ride);
    }
    postUpdate(ride);
    const std::int32_t n = ride->stepCount();
    auto& loop = platform::MainLoop::main();
    // Earlier checks are not cancelled. Each carries the step count of its own step and does
    // nothing once the count has moved on, so only the checks of the last step take effect.
    loop.callAfter(kStandstillSpeedSeconds, this, [this, n] { resetSpeedAndFrequencyForStepnumber(n); });
    loop.callAfter(kStandstillRecordSeconds, this, [this, n] { insertZeroStepForStepNumber(n); });
}

// On the main loop: the ride's fields are written from no other thread.
void KVPedometerModule::resetSpeedAndFrequencyForStepnumber(std::int32_t n) {
    auto ride = SessionModule::activeSession();
    // Another count means that steps came in the meantime, or that a different ride is active.
    if (!ride || ride->stepCount() != n) return;
    ride->setCurSpeedInMeterPerSecond(0);
    ride->setCurStepFrequencyInStepsPerMinute(0);
    postUpdate(ride);
}

void KVPedometerModule::insertZeroStepForStepNumber(std::int32_t n) {
    auto ride = SessionModule::activeSession();
    if (!ride || ride->stepCount() != n) return;
    const auto last = ride->stepArray().empty() ? nullptr : ride->stepArray().back();
    // The standstill is dated 600 ms after the last stored record, not at the 10 s when it is
    // noticed. A last record at 42000 ms gives 42600 ms; the next step sets the duration from the
    // clock again.
    ride->setDurationInMilliseconds((last ? last->duration() : 0) + kStandstillRecordOffsetMs);
    if (auto record = newStepRecord(*ride)) {
        if (last) record->setTimestamp(platform::Date{last->timestamp().secondsSince1970 + kStandstillRecordOffsetMs / 1000.0});
        saveStep(record, *ride);
    }
    // An empty window keeps the next step from being measured against one before the standstill,
    // which would give a far too low speed.
    curStepArray_.clear();
    postUpdate(ride);
}

// ---- the stride sensor

void KVPedometerModule::prepareForStrideData() {
    // Makes the sensor's present counters the reference, so strides made before a start or during
    // a pause are not added to the ride.
    if (!activeSensor_) return;
    previousStrideSteps_ = static_cast<std::int32_t>(activeSensor_->currentSensorValue() * 2);
    previousStrideDistance_ = activeSensor_->additionalFloat(kAdditionalSensorValuesKeyDistance);
    previousSavedStrideDistance_ = previousStrideDistance_;
    previousStrideDataDate_ = pedometerNow();
}

void KVPedometerModule::notifySensorStatusChangedForSensor(const std::shared_ptr<KVSensor>& sensor) {
    if (!sensor || sensor->sensorType() != KVSensor::kTypeStride) return;
    // The first stride sensor seen is adopted, and status changes of others are ignored until one
    // of them delivers data.
    if (!activeSensor_) activeSensor_ = sensor;
    if (sensor != activeSensor_) return;
    if (sensor->sensorStatus() == KVSensor::kStatusNotConnected) {
        // The accelerometer takes over when the sensor is lost. The references of -1 make the next
        // stride reading a new start instead of adding what was already counted by the detector.
        startDetector();
        previousStrideSteps_ = -1;
        previousStrideDistance_ = -1;
    } else if (sensor->sensorStatus() == KVSensor::kStatusConnected) {
        // Both sources at once would count each step twice.
        stepDetector_->stopListening();
        previousStrideSteps_ = static_cast<std::int32_t>(sensor->currentSensorValue() * 2);
        previousStrideDistance_ = sensor->additionalFloat(kAdditionalSensorValuesKeyDistance);
    }
    previousStrideDataDate_ = pedometerNow();
    previousSavedStrideDistance_ = previousStrideDistance_;
}

void KVPedometerModule::notifyNewDataForSensor(const std::shared_ptr<KVSensor>& sensor) {
    if (!sensor || sensor->sensorType() != KVSensor::kTypeStride || !sessionIsRunning()) return;
    auto ride = SessionModule::activeSession();
    // The sensor counts strides, two steps each: 50 strides are 100 steps.
    const auto steps = static_cast<std::int32_t>(sensor->currentSensorValue() * 2);
    const float distance = sensor->additionalFloat(kAdditionalSensorValuesKeyDistance);
    const float speed = sensor->additionalFloat(kAdditionalSensorValuesKeySpeed);
    const float cadence = sensor->additionalFloat(kAdditionalSensorValuesKeyCadence);
    activeSensor_ = sensor;
    // Without extra values there is no distance to compare with the reference.
    if (!ride || steps < 0 || distance < 0 || speed < 0 || sensor->additionalSensorValues().isNull()) return;
    // A counter that started anew, or no reference yet (after the sensor was lost): this reading
    // becomes the reference and adds nothing.
    if (previousStrideSteps_ < 0 || previousStrideDistance_ < 0 || steps < previousStrideSteps_ ||
        distance < previousStrideDistance_) {
        previousStrideSteps_ = steps;
        previousStrideDistance_ = distance;
        return;
    }
    // Only the growth counts: 106 steps after a reference of 100 add 6.
    ride->setStepCount(ride->stepCount() + (steps - previousStrideSteps_));
    ride->setDistanceInMeter(ride->distanceInMeter() + (distance - previousStrideDistance_));
    updateTime();
    ride->setAvgStepFrequencyInStepsPerMinute(stepsPerMinute(*ride));
    ride->setCurSpeedInMeterPerSecond(speed);
    ride->setCurStepFrequencyInStepsPerMinute(cadence * 2);
    curStepFrequencyArray_.push_back(cadence * 2);
    const double now = pedometerNow();
    // With the last record at 100 m, the next is due beyond 105 m, or at a reading that comes more
    // than 5 s after the one before it.
    if ((distance > previousSavedStrideDistance_ + kStrideRecordMetres || now - previousStrideDataDate_ > kStrideRecordSeconds) &&
        curStepFrequencyArray_.size() >= 2)
        if (auto record = newStepRecord(*ride)) {
            record->setSpeed(ride->curSpeedInMeterPerSecond());
            record->setStepFrequency(std::accumulate(curStepFrequencyArray_.begin(), curStepFrequencyArray_.end(), 0.0f) /
                                     static_cast<float>(curStepFrequencyArray_.size()));
            saveStep(record, *ride);
            previousSavedStrideDistance_ = distance;
        }
    postUpdate(ride);
    // Moved on only after the differences were added, so no stretch is counted twice.
    previousStrideSteps_ = steps;
    previousStrideDistance_ = distance;
    previousStrideDataDate_ = now;
}

// ---- ride hooks

void KVPedometerModule::startDetector() { stepDetector_->startListening(); }

void KVPedometerModule::sessionDidStart() {
    KVSessionAwareObject::sessionDidStart();
    if (strideSensorInUse()) {
        prepareForStrideData();
    } else {
        stepDetector_->setSensitivity(sensitivityValueForStepDetectorSensitivity(stepDetectorSensitivity_));
        startDetector();
    }
    const double now = pedometerNow();
    lastStartTimestamp_ = now;
    durationTillLastStartTimestamp_ = 0;
    if (auto ride = SessionModule::activeSession()) {
        // Whole seconds in milliseconds: 1000.9 s becomes 1000000. The moving time keeps counting
        // from the unrounded start.
        ride->setStartUnixTimeStampInMilliseconds(static_cast<std::int64_t>(std::floor(now)) * 1000);
        ride->setActive(true);
        ride->setTransferState(1);
        ride->setCurSpeedInMeterPerSecond(0);
        ride->setMaxSpeedInMeterPerSecond(0);
        ride->setCurStepFrequencyInStepsPerMinute(0);
        ride->setMaxStepFrequencyInStepsPerMinute(0);
        ride->setStepCount(0);
        ride->setDistanceInMeter(0);
    }
}

void KVPedometerModule::sessionPaused() {
    KVSessionAwareObject::sessionPaused();
    if (!strideSensorInUse()) stepDetector_->stopListening();
    // Banks the stretch that ends here; sessionResumed then starts a new one, which leaves the
    // pause out.
    if (lastStartTimestamp_) durationTillLastStartTimestamp_ += pedometerNow() - *lastStartTimestamp_;
}

void KVPedometerModule::sessionResumed() {
    KVSessionAwareObject::sessionResumed();
    if (strideSensorInUse())
        prepareForStrideData();
    else
        startDetector();
    lastStartTimestamp_ = pedometerNow();
    curStepLengthModifier_ = 1.0f;
}

void KVPedometerModule::sessionDidStop() {
    KVSessionAwareObject::sessionDidStop();
    stepDetector_->stopListening();
}

void KVPedometerModule::sessionDidResumeOld() {
    KVSessionAwareObject::sessionDidResumeOld();
    // The earlier moving time comes from the ride itself, milliseconds to seconds, so new steps
    // continue its duration.
    if (auto ride = SessionModule::activeSession()) durationTillLastStartTimestamp_ = ride->durationInMilliseconds() * 0.001;
    lastStartTimestamp_ = pedometerNow();
    curStepLengthModifier_ = 1.0f;
    if (strideSensorInUse())
        prepareForStrideData();
    else
        startDetector();
}

void KVPedometerModule::sessionDidResumeOldAddPause() {
    auto ride = SessionModule::activeSession();
    // Counts the gap as moving time, and must run after sessionDidResumeOld, which sets the start
    // to now. With 600 s ridden, a last record at 1000 s and a step at 1300 s, the duration
    // becomes 600 + 300 = 900 s.
    if (ride && !ride->stepArray().empty()) lastStartTimestamp_ = ride->stepArray().back()->timestamp().secondsSince1970;
}

void KVPedometerModule::sessionReset() {
    KVSessionAwareObject::sessionReset();
    // With no start, updateTime adds nothing to the banked time.
    lastStartTimestamp_.reset();
    durationTillLastStartTimestamp_ = 0;
    curStepArray_.clear();
}
