/*
 * Turns heart-rate readings into a smoothed current rate, samples stored with the ride, the ride's
 * average and maximum, and zones. While a ride runs, a sample is saved either by an incoming
 * reading once the interval has passed or by a one-shot timer that is armed again after each save,
 * so a strap that falls silent is still sampled. Both ways end in saveSample, where the running
 * sum, the time without a rate and the last duration must advance together. The ride hooks clear,
 * stop or continue this state, and reopening a ride rebuilds it from the stored samples.
 */
#include "framework/sensors/KVHeartrateModule.h"

#include <cmath>

#include "framework/common/KVHelper.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/core/KVStorageDelegate.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVUser.h"
#include "framework/sensors/KVSensorModuleSupport.h"
#include "framework/session/SessionModule.h"
#include "platform/MainLoop.h"

KV_REGISTER_MODULE(KVHeartrateModule)

namespace {
// The loop that runs the save timer also supplies the time, so sample timestamps and timer delays
// can be compared directly.
double nowSeconds() { return platform::MainLoop::main().now(); }
}  // namespace

// The save timer's callback captures this, so calls still pending for this owner must not outlive
// it.
KVHeartrateModule::~KVHeartrateModule() { platform::MainLoop::main().cancelAll(this); }

void KVHeartrateModule::initializeAfterSettingsAndDelegateHaveBeenSet() {
    if (settings_) calculateDefaultHeartRateZoneValuesForUserWithSettings(delegate_ ? delegate_->currentUser() : nullptr,
                                                                          *settings_, delegate_.get());
    resetSessionData();
    observeSensorNotifications(
        sensorObservers_, [this](const auto& s) { notifyNewDataForSensor(s); },
        [this](const auto& s) { notifySensorStatusChangedForSensor(s); });
}

// ---- zones

void KVHeartrateModule::calculateDefaultHeartRateZoneValuesForUserWithSettings(const std::shared_ptr<KVUser>& user,
                                                                               KVFrameworkSettings& settings,
                                                                               KVFrameworkDelegate* saver) {
    // A maximum of -1 means none is set yet, and it is estimated from age, taken as 30 without a
    // birthday. At 30 a male user gets 191.5 - 6.3 = 185.2, so 185; everyone else, a missing user
    // included, gets 206 - 26.4 = 179.6, so 180.
    if (settings.heartRateZoneMax() == -1) {
        const int age = user && user->birthday() ? KVHelper::age(*user->birthday()) : 30;
        std::int32_t maximum;
        if (user && user->genderIsMale())
            maximum = static_cast<std::int32_t>(std::lround(191.5 - 0.007 * age * age));
        else
            maximum = static_cast<std::int32_t>(std::lround(206.0f - 0.88f * static_cast<float>(age)));
        // Stored before the borders are worked out, because that step also saves the settings.
        settings.setHeartRateZoneMax(maximum);
        recalculateZonesAccordingToMaxHeartRateAndRestingHeartRateForSettings(maximum, 0, settings, saver);
    } else if (settings.heartRateZone12() < 1 || settings.heartRateZone23() < 1 || settings.heartRateZone34() < 1 ||
               settings.heartRateZone45() < 1 || settings.heartRateZoneEnd() < 1) {
        recalculateZonesAccordingToMaxHeartRateAndRestingHeartRateForSettings(settings.heartRateZoneMax(),
                                                                           settings.restingHeartRate(), settings, saver);
    }
}

// Places the borders at 50 to 90 % of the span between resting and maximum rate, added to the
// resting rate and cut to whole beats. With 185 and 60 the span is 125: the first zone begins at
// 122 (from 122.5), zone 4 begins above 147 and ends at 160, and the last ends at 185.
void KVHeartrateModule::recalculateZonesAccordingToMaxHeartRateAndRestingHeartRateForSettings(
    std::int32_t maxHeartRate, std::int32_t restingHeartRate, KVFrameworkSettings& settings, KVFrameworkDelegate* saver) {
    // Callers without a resting rate pass 0, which selects the default.
    if (restingHeartRate < 1) restingHeartRate = kDefaultRestingHeartrate;
    const float r = static_cast<float>(restingHeartRate);
    const float d = static_cast<float>(maxHeartRate - restingHeartRate);
    auto border = [&](float f) { return static_cast<std::int32_t>(r + d * f); };
    settings.setHeartRateZoneBegin(border(0.5f));
    settings.setHeartRateZone12(border(0.6f));
    settings.setHeartRateZone23(border(0.7f));
    settings.setHeartRateZone34(border(0.8f));
    settings.setHeartRateZone45(border(0.9f));
    settings.setHeartRateZoneEnd(maxHeartRate);
    // Without any delegate the new borders stay in the settings object unsaved, but the
    // notification still goes out.
    if (!saver) saver = KVFramework::sharedKVFramework()->delegate().get();
    if (saver) saver->saveSettings();
    platform::NotificationCenter::defaultCenter().post(
        kNotifySettingsData, KVHeartrateModule::moduleClassName(),
        platform::Dictionary{{"heartRateZoneBegin", settings.heartRateZoneBegin()},
                             {"heartRateZone12", settings.heartRateZone12()},
                             {"heartRateZone23", settings.heartRateZone23()},
                             {"heartRateZone34", settings.heartRateZone34()},
                             {"heartRateZone45", settings.heartRateZone45()},
                             {"heartRateZoneEnd", settings.heartRateZoneEnd()}});
}

// The lowest border is inclusive and every later border belongs to the zone below it. With borders
// 122, 135, 147, 160, 172 and 185, a rate of 135 is zone 1 and 136 is zone 2; both 121 and 186
// give 0, so 0 means outside the zones, not just too low.
std::int32_t KVHeartrateModule::zoneForHeartrate(std::int32_t h, const KVFrameworkSettings& s) {
    if (h < s.heartRateZoneBegin()) return 0;
    if (h <= s.heartRateZone12()) return 1;
    if (h <= s.heartRateZone23()) return 2;
    if (h <= s.heartRateZone34()) return 3;
    if (h <= s.heartRateZone45()) return 4;
    if (h <= s.heartRateZoneEnd()) return 5;
    return 0;
}

// ---- readings

void KVHeartrateModule::notifyNewDataForSensor(const std::shared_ptr<KVSensor>& sensor) {
    if (!sensor || sensor->sensorType() != KVSensor::kTypeHeartRate) return;
    const double now = nowSeconds();
    const auto v = static_cast<std::int32_t>(std::trunc(sensor->currentSensorValue()));
    const bool valid = v >= kMinValidHeartrate && v <= kMaxValidHeartrate;
    // An invalid reading is not buffered, but earlier ones still count: after 140 and 142, a
    // reading of 0 leaves the average at 141 until those two are too old.
    if (valid) shortTermAverageBuffer_.push_back({now, v});
    lastReading_ = valid ? v : 0;
    currentHeartrate_ = getShortTermAverageHeartRate(now);
    activeSensor_ = sensor;
    if (sessionIsRunning()) {
        // In a ride taken up from storage a reading does not save by itself; keepSaving below sets
        // the timer for the next point of the stored rhythm. The absolute difference also lets a
        // save through when the last timestamp lies well ahead of the clock.
        if (!onStoredRhythm_ &&
            (!lastSavedHeartRateTimestamp_ || std::fabs(now - *lastSavedHeartRateTimestamp_) >= kSaveIntervalSeconds)) {
            // This reading replaces the pending timer's save. Left in place, the timer would add a
            // second sample soon after and keep keepSaving from arming a new one.
            stopSaving();
            saveCurrentHeartRateAndCalculateAvgAndMaxHR();
            checkZoneSwitchingVoiceFeedback();
        }
        keepSaving();
    }
    postNotificationNameLaterOnMain(kNotifyHeartrateNewData);
}

// Drops outdated readings from the buffer as a side effect, then averages the rest in whole beats,
// rounding down: 140 and 141 give 140.
std::int32_t KVHeartrateModule::getShortTermAverageHeartRate(double now) {
    std::erase_if(shortTermAverageBuffer_,
                  [now](const Reading& r) { return std::fabs(now - r.time) > kShortTermAverageSeconds; });
    // No reading in the last 5 s: the strap has not changed since its last one.
    if (shortTermAverageBuffer_.empty()) return lastReading_;
    std::int64_t sum = 0;
    for (const auto& r : shortTermAverageBuffer_) sum += r.heartrate;
    return static_cast<std::int32_t>(sum / static_cast<std::int64_t>(shortTermAverageBuffer_.size()));
}

// Arms at most one timer, and only if there is something to record: a rate that stands, or a last
// sample whose rate has ended. In the second case one zero sample closes the stretch; the last
// sample then has no rate, so the chain stops until a new reading arrives.
void KVHeartrateModule::keepSaving() {
    if (nextSave_ || !sessionIsRunning()) return;
    const bool rateStands = currentHeartrate_ > 0 || lastReading_ > 0;
    // Only a rate this ride saw end is closed (a ride taken up waits for its strap's first reading).
    const bool lastHadRate = !onStoredRhythm_ && lastSavedHeartRateTimestamp_ && prevSavedHeartrateData_ &&
                             prevSavedHeartrateData_->heartrate() > 0;
    if (!rateStands && !lastHadRate) return;
    auto& loop = platform::MainLoop::main();
    // Nothing saved in this ride yet: a rate that stands since before it is its first sample.
    double due = 0;
    // On a stored rhythm the next point is reckoned from the last stored sample. Otherwise the
    // rest of the interval is waited out, and an overdue sample, as after a long pause, is due at
    // once.
    if (onStoredRhythm_ && lastSavedHeartRateTimestamp_)
        due = secondsToNextOnRhythm(*lastSavedHeartRateTimestamp_, kSaveIntervalSeconds, loop.now());
    else if (lastSavedHeartRateTimestamp_)
        due = std::max(0.0, *lastSavedHeartRateTimestamp_ + kSaveIntervalSeconds - loop.now());
    nextSave_ = loop.callAfter(due, this, [this] {
        // Cleared first, because saveOnRhythm ends in keepSaving, which returns early while a
        // timer is marked as pending.
        nextSave_ = 0;
        saveOnRhythm();
    });
}

// The buffer can still hold recent readings when the link is lost; averaging them again would
// bring back the rate that the status change set to 0.
void KVHeartrateModule::refreshCurrentHeartrate() {
    // A strap that left "connected" reads nothing until its next reading.
    if (!activeSensor_ || activeSensor_->sensorStatus() == KVSensor::kStatusConnected)
        currentHeartrate_ = getShortTermAverageHeartRate(nowSeconds());
}

void KVHeartrateModule::saveOnRhythm() {
    if (!sessionIsRunning()) return;  // a pause: resuming goes on
    const std::int32_t before = currentHeartrate_;
    refreshCurrentHeartrate();
    saveCurrentHeartRateAndCalculateAvgAndMaxHR();
    checkZoneSwitchingVoiceFeedback();
    // The rate can change without a new reading as old ones leave the window: with 140 at 0 s and
    // 150 at 4 s the average is 145, but at 6 s only 150 is left.
    if (currentHeartrate_ != before) postNotificationNameLaterOnMain(kNotifyHeartrateNewData);
    keepSaving();
}

void KVHeartrateModule::stopSaving() {
    if (nextSave_) platform::MainLoop::main().cancel(nextSave_);
    // Zero means no timer is pending; keepSaving relies on it.
    nextSave_ = 0;
}

void KVHeartrateModule::notifySensorStatusChangedForSensor(const std::shared_ptr<KVSensor>& sensor) {
    if (!sensor || sensor->sensorType() != KVSensor::kTypeHeartRate) return;
    // A status change picks the active sensor only when there is none; after that only a
    // heart-rate reading moves the role, and status changes of other sensors are ignored.
    if (!activeSensor_) activeSensor_ = sensor;
    if (sensor == activeSensor_ && sensor->sensorStatus() != KVSensor::kStatusConnected) {
        currentHeartrate_ = 0;
        lastReading_ = 0;
        // Makes sure a timer is pending that will record the end of the rate; one already armed
        // does so by saving the 0.
        keepSaving();
    }
}

void KVHeartrateModule::saveCurrentHeartRateAndCalculateAvgAndMaxHR() {
    // A rate after a stretch without one that is longer than the rhythm (a strap put on late,
    // or back after it lost its link): the stretch is closed first, so it counts as time
    // without a rate instead of as the new rate's.
    if (currentHeartrate_ > 0 && (!prevSavedHeartrateData_ || prevSavedHeartrateData_->heartrate() < 1))
        if (auto ride = SessionModule::activeSession();
            ride && ride->durationInMilliseconds() - prevDisplayAvgHeartrateDuration_ > kSaveIntervalSeconds * 1000)
            saveSample(0);
    saveSample(currentHeartrate_);
}

void KVHeartrateModule::saveSample(std::int32_t heartrate) {
    auto ride = SessionModule::activeSession();
    // Without an active ride nothing advances, neither the totals nor the time of the last save.
    if (!ride) return;
    const double now = nowSeconds();
    if (auto sample = delegate_ ? delegate_->newHeartrate() : nullptr) {
        sample->setTimestamp(platform::Date{now});
        sample->setHeartrate(heartrate);
        sample->setSignalStrength(activeSensor_ ? activeSensor_->signalStrength() : 0.0f);
        sample->setDuration(ride->durationInMilliseconds());
        sample->setDistance(ride->distanceInMeter());
        sample->setSessionId(ride->lokalSessionID());
        appendRecord(ride->heartrateArray(), sample);
        if (const auto& storage = KVFramework::sharedKVFramework()->storage()) storage->insertHeartrate(sample);
        prevSavedHeartrateData_ = sample;
    }
    // The rhythm and the totals below move on even if the delegate supplied no sample object.
    lastSavedHeartRateTimestamp_ = now;
    // From the first sample saved here, later readings may save directly again.
    onStoredRhythm_ = false;

    // Each sample, the mean of the 5 s before it, stands for the ride time since the previous one.
    const std::int32_t duration = ride->durationInMilliseconds();
    const std::int32_t delta = duration - prevDisplayAvgHeartrateDuration_;
    if (heartrate < 1) {
        invalidDuration_ += delta;
    } else {
        // The average is weighted by time: 120 over 10,000 ms and 150 over 5,000 ms sum to
        // 1,950,000, and divided by 15,000 ms that is 130. The product is formed in 64 bits
        // because beats times milliseconds can exceed 32.
        sumHeartrate_ += static_cast<double>(static_cast<std::int64_t>(heartrate) * delta);
        // Only time with a rate counts. The check also prevents a division by zero when a ride's
        // first rate directly follows the zero sample that closed the time before it.
        if (duration - invalidDuration_ >= 1)
            averageHeartrate_ = static_cast<float>(sumHeartrate_ / static_cast<double>(duration - invalidDuration_));
    }
    prevDisplayAvgHeartrateDuration_ = duration;
    maxHeartrate_ = std::max(maxHeartrate_, heartrate);
    // On the ride, -1 stands for no rate recorded.
    ride->setMaxHeartRate(maxHeartrate_ > 0 ? maxHeartrate_ : -1);
    ride->setAvgHeartRate(averageHeartrate_ > 0 ? static_cast<std::int32_t>(std::lround(averageHeartrate_)) : -1);
}

void KVHeartrateModule::checkZoneSwitchingVoiceFeedback() {
    if (!settings_ || !settings_->vfbEnabled() || !settings_->vfbSayHeartrateZoneEvents()) return;
    // The smoothed rate decides the zone, and zone 0 is passed on as well.
    zoneAnnouncer_.check(zoneForHeartrate(currentHeartrate_, *settings_), settings_->vfbShortFeedbackEnabled(),
                         "heartrateZone", this);
}

// ---- ride hooks

void KVHeartrateModule::resetSessionData() {
    // The current rate, the last reading and the active sensor are left alone on purpose of the
    // next ride: a strap already reading supplies its first sample, with the last reading standing
    // in for the emptied buffer.
    sumHeartrate_ = 0;
    maxHeartrate_ = 0;
    averageHeartrate_ = 0;
    prevDisplayAvgHeartrateDuration_ = 0;
    invalidDuration_ = 0;
    prevSavedHeartrateData_.reset();
    shortTermAverageBuffer_.clear();
    lastSavedHeartRateTimestamp_.reset();
    onStoredRhythm_ = false;
    stopSaving();
}

void KVHeartrateModule::sessionWillStart() {
    KVSessionAwareObject::sessionWillStart();
    auto ride = SessionModule::activeSession();
    if (!ride) return;
    // The ride gets an empty trace and its own copy of the borders; recalculating the zones writes
    // to the settings, not to this copy.
    ride->setHeartrateArray({});
    if (auto s = settings()) {
        ride->setHeartRateZoneBegin(s->heartRateZoneBegin());
        ride->setHeartRateZone12(s->heartRateZone12());
        ride->setHeartRateZone23(s->heartRateZone23());
        ride->setHeartRateZone34(s->heartRateZone34());
        ride->setHeartRateZone45(s->heartRateZone45());
        ride->setHeartRateZoneEnd(s->heartRateZoneEnd());
    }
}

void KVHeartrateModule::sessionDidStart() {
    KVSessionAwareObject::sessionDidStart();
    resetSessionData();
    // Must follow the reset, which cancels any timer. With no sample saved yet, a rate that
    // already stands is due without delay.
    keepSaving();
}

void KVHeartrateModule::sessionPaused() {
    stopSaving();  // samples only while the ride runs
    onStoredRhythm_ = false;  // a resume begins its own rhythm, as in any ride
    KVSessionAwareObject::sessionPaused();
}

void KVHeartrateModule::sessionResumed() {
    KVSessionAwareObject::sessionResumed();
    keepSaving();  // the rate that stands now, or a ride taken up
}

void KVHeartrateModule::sessionWillStop() {
    // A closing sample gives the stretch since the last one its weight in the average. It is
    // skipped if that sample is recent or the ride has none, and it has to be taken while the ride
    // is still active.
    stopSaving();
    // A ride taken up whose strap has not read again has nothing to add.
    if (lastSavedHeartRateTimestamp_ && nowSeconds() - *lastSavedHeartRateTimestamp_ > kFinalSampleAfterSeconds &&
        (!onStoredRhythm_ || lastReading_ > 0 || currentHeartrate_ > 0)) {
        refreshCurrentHeartrate();
        saveCurrentHeartRateAndCalculateAvgAndMaxHR();
    }
    KVSessionAwareObject::sessionWillStop();
}

void KVHeartrateModule::sessionReset() {
    KVSessionAwareObject::sessionReset();
    resetSessionData();
}

// ---- a ride reopened

void KVHeartrateModule::loadHeartrateTraceAndCalculateAvgMaxHR() {
    auto ride = SessionModule::activeSession();
    if (!ride) return;
    auto storage = KVFramework::sharedKVFramework()->storage();
    auto samples = storage ? storage->loadHeartrateDataForSession(ride->lokalSessionID())
                           : std::vector<std::shared_ptr<KVHeartrate>>{};
    ride->setHeartrateArray(std::move(samples));
    // Clears the previous ride's totals before the early return, so a ride without samples starts
    // from zero.
    resetSessionData();
    if (ride->heartrateArray().empty()) return;
    // The running sums go on from the stored samples, so a ride taken up keeps averaging and
    // comparing over everything it recorded, not only over what comes after.
    const Totals totals = totalsOf(*ride);
    sumHeartrate_ = totals.sum;
    invalidDuration_ = static_cast<std::int32_t>(totals.invalidDuration);
    prevDisplayAvgHeartrateDuration_ = static_cast<std::int32_t>(totals.lastDuration);
    maxHeartrate_ = totals.maximum;
    averageHeartrate_ = static_cast<float>(totals.average());
    prevSavedHeartrateData_ = ride->heartrateArray().back();
    if (prevSavedHeartrateData_) {
        lastSavedHeartRateTimestamp_ = prevSavedHeartrateData_->timestamp().secondsSince1970;
        // Makes readings wait for the timer, and keeps keepSaving from closing the stored rate
        // with a zero sample before the strap has read again.
        onStoredRhythm_ = true;
    }
    fillAvgAndMaxHeartrateWithArray(*ride);
}

// Applies saveSample's weighting to a stored trace, which must be in order of duration. Samples of
// 120 at 10,000 ms, 0 at 15,000 ms and 150 at 20,000 ms give a sum of 1,950,000 and 5,000 ms
// without a rate. The time of a null entry falls to the next sample.
KVHeartrateModule::Totals KVHeartrateModule::totalsOf(const KVSession& ride) {
    Totals t;
    for (const auto& sample : ride.heartrateArray()) {
        if (!sample) continue;
        const std::int64_t delta = sample->duration() - t.lastDuration;
        if (sample->heartrate() > 0) {
            t.sum += static_cast<double>(sample->heartrate()) * static_cast<double>(delta);
            t.maximum = std::max(t.maximum, sample->heartrate());
        } else {
            t.invalidDuration += delta;
        }
        t.lastDuration = sample->duration();
    }
    return t;
}

// Works from the ride's own trace alone and leaves the module's running totals untouched.
void KVHeartrateModule::fillAvgAndMaxHeartrateWithArray(KVSession& ride) {
    const Totals t = totalsOf(ride);
    ride.setMaxHeartRate(t.maximum);
    ride.setAvgHeartRate(static_cast<std::int32_t>(std::lround(t.average())));
}
