#include "framework/sensors/KVCadenceModule.h"

#include <algorithm>
#include <cmath>

#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/core/KVStorageDelegate.h"
#include "framework/records/KVSession.h"
#include "framework/session/SessionModule.h"
#include "platform/MainLoop.h"

KV_REGISTER_MODULE(KVCadenceModule)

namespace {
// Revolutions per minute of pedalling time, 0 without both durations.
float pedallingAverage(const KVSession& ride) {
    if (ride.durationInMilliseconds() < 1 || ride.pedalDurationInMilliseconds() < 1) return 0;
    const float pedalMs = static_cast<float>(ride.pedalDurationInMilliseconds());
    return static_cast<float>(static_cast<double>(ride.totalCrankRevolutions()) / (static_cast<double>(pedalMs) / 1000.0 / 60.0));
}
}  // namespace

KVCadenceModule::~KVCadenceModule() { platform::MainLoop::main().cancelAll(this); }

void KVCadenceModule::initializeAfterSettingsAndDelegateHaveBeenSet() {
    if (settings_ && (settings_->cadenceZoneBegin() < 0 || settings_->cadenceZone12() < 1 || settings_->cadenceZone23() < 1 ||
                      settings_->cadenceZone34() < 1 || settings_->cadenceZoneEnd() < 1))
        setDefaultCadenceZoneValuesInSettings(*settings_);
    resetSessionData();
    observeSensorNotifications(
        sensorObservers_, [this](const auto& s) { notifyNewDataForSensor(s); },
        [this](const auto& s) { notifySensorStatusChangedForSensor(s); });
}

void KVCadenceModule::setDefaultCadenceZoneValuesInSettings(KVFrameworkSettings& settings) {
    settings.setCadenceZoneBegin(0);
    settings.setCadenceZone12(60);
    settings.setCadenceZone23(80);
    settings.setCadenceZone34(95);
    settings.setCadenceZoneEnd(160);
}

std::int32_t KVCadenceModule::zoneForCadence(std::int32_t c, const KVFrameworkSettings& s) {
    if (c < s.cadenceZoneBegin()) return 0;
    if (c <= s.cadenceZone12()) return 1;
    if (c <= s.cadenceZone23()) return 2;
    if (c <= s.cadenceZone34()) return 3;
    if (c <= s.cadenceZoneEnd()) return 4;
    return 0;
}

// ---- readings

void KVCadenceModule::notifyNewDataForSensor(const std::shared_ptr<KVSensor>& sensor) {
    if (!sensor || sensor->sensorType() != KVSensor::kTypeCadence) return;
    const auto a = static_cast<std::int32_t>(std::trunc(sensor->currentSensorValue()));
    // A reading out of range is the sensor speaking all the same: what is stored on the rhythm
    // is only a cadence that holds in silence.
    if (sessionIsRunning()) {
        lastHeard_ = platform::MainLoop::main().now();
        onStoredRhythm_ = false;
    }
    if (a >= kMaxValidCadence) return;
    currentCadence_ = a;
    activeSensor_ = sensor;
    if (sessionIsRunning()) {
        keepStoring();
        auto ride = SessionModule::activeSession();
        const std::int32_t k = sensor->additionalInt32(kAdditionalSensorValuesKeyAccumulatedCrankRevolutions);
        // Modular difference: a wrapped counter gives the small step it made.
        const auto delta = static_cast<std::int32_t>(static_cast<std::uint32_t>(k) -
                                                     static_cast<std::uint32_t>(lastUsedTotalCrankRevolutions_));
        lastUsedTotalCrankRevolutions_ = k;
        if (delta < 0 || delta > kMaxCrankDelta || !ride) return;
        updateCrankRevolutionsAndCadenceForSession(delta, a, *ride);
        // A cadence that holds is stored again every 5 s: each sample stands for the ride time
        // before it, as the zone statistics, the graph and the splits read it.
        if (!prevSavedCadenceData_ || prevSavedCadenceData_->cadence() != a ||
            platform::MainLoop::main().now() - prevSavedCadenceData_->timestamp().secondsSince1970 >= kSampleIntervalSeconds)
            storeCadenceForSession(a, *ride);
        checkZoneSwitchingVoiceFeedback();
    }
    postNotificationNameLaterOnMain(kNotifyCadenceNewData);
}

void KVCadenceModule::updateCrankRevolutionsAndCadenceForSession(std::int32_t delta, std::int32_t cadence, KVSession& ride) {
    auto* sessions = KVModuleClass::instancePointer<SessionModule>();
    const std::int32_t now = sessions ? sessions->accurateSessionDuration() : ride.durationInMilliseconds();
    if (lastPedalDurationUpdate_ == -1 || delta < 1) {
        // A pedalling stretch opens on the first new revolutions after a stop and closes on the
        // first reading without; the revolutions of this reading are not counted.
        storeCadenceForSession(0, ride);
        lastPedalDurationUpdate_ = lastPedalDurationUpdate_ == -1 ? now : -1;
        return;
    }
    ride.setTotalCrankRevolutions(std::max(0, ride.totalCrankRevolutions()) + delta);
    ride.setPedalDurationInMilliseconds(ride.pedalDurationInMilliseconds() + (now - lastPedalDurationUpdate_));
    lastPedalDurationUpdate_ = now;
    const float average = pedallingAverage(ride);
    maxCadence_ = std::max(maxCadence_, cadence);
    ride.setMaxCadence(maxCadence_ > 0 ? maxCadence_ : -1);
    ride.setAvgCadence(average > 0 ? static_cast<std::int32_t>(std::lround(average)) : -1);
}

void KVCadenceModule::storeCadenceForSession(std::int32_t cadence, KVSession& ride) {
    auto sample = delegate_ ? delegate_->newCadence() : nullptr;
    if (!sample) return;
    sample->setTimestamp(platform::Date{platform::MainLoop::main().now()});
    sample->setCadence(cadence);
    sample->setTotalCrankRevolutions(std::max(0, ride.totalCrankRevolutions()));
    sample->setSignalStrength(activeSensor_ ? activeSensor_->signalStrength() : 0.0f);
    sample->setDuration(ride.durationInMilliseconds());
    sample->setDistance(ride.distanceInMeter());
    sample->setSessionId(ride.lokalSessionID());
    appendRecord(ride.cadenceArray(), sample);
    if (const auto& storage = KVFramework::sharedKVFramework()->storage()) storage->insertCadence(sample);
    prevSavedCadenceData_ = sample;
    lastHeard_ = platform::MainLoop::main().now();
    onStoredRhythm_ = false;
    keepStoring();
}

void KVCadenceModule::keepStoring() {
    if (nextStore_ || !sessionIsRunning() || !isSensorConnected() || !prevSavedCadenceData_ || !lastHeard_) return;
    auto& loop = platform::MainLoop::main();
    const double due = onStoredRhythm_ ? secondsToNextOnRhythm(*lastHeard_, kSampleIntervalSeconds, loop.now())
                                       : std::max(0.0, *lastHeard_ + kSampleIntervalSeconds - loop.now());
    nextStore_ = loop.callAfter(due, this, [this] {
        nextStore_ = 0;
        storeOnRhythm();
    });
}

void KVCadenceModule::storeOnRhythm() {
    if (!sessionIsRunning() || !isSensorConnected() || !lastHeard_) return;
    // A reading came meanwhile: the 5 s count from it.
    if (platform::MainLoop::main().now() - *lastHeard_ < kSampleIntervalSeconds) {
        keepStoring();
        return;
    }
    if (auto ride = SessionModule::activeSession()) storeCadenceForSession(currentCadence_, *ride);
}

void KVCadenceModule::stopStoring() {
    if (nextStore_) platform::MainLoop::main().cancel(nextStore_);
    nextStore_ = 0;
}

void KVCadenceModule::notifySensorStatusChangedForSensor(const std::shared_ptr<KVSensor>& sensor) {
    if (!sensor || sensor->sensorType() != KVSensor::kTypeCadence) return;
    if (!activeSensor_) activeSensor_ = sensor;
    if (sensor == activeSensor_ && sensor->sensorStatus() != KVSensor::kStatusConnected) currentCadence_ = 0;
    // Connected (again) while the ride runs: what it holds is stored on the rhythm.
    if (sensor == activeSensor_) keepStoring();
}

void KVCadenceModule::checkZoneSwitchingVoiceFeedback() {
    if (!settings_ || !settings_->vfbEnabled() || !settings_->vfbSayCadenceZoneEvents()) return;
    zoneAnnouncer_.check(zoneForCadence(currentCadence_, *settings_), settings_->vfbShortFeedbackEnabled(), "cadenceZone",
                         this);
}

// ---- ride hooks

void KVCadenceModule::resetSessionData() {
    maxCadence_ = 0;
    prevSavedCadenceData_.reset();
    lastUsedTotalCrankRevolutions_ = -1;
    lastPedalDurationUpdate_ = -1;
    lastHeard_.reset();
    onStoredRhythm_ = false;
    stopStoring();
}

void KVCadenceModule::sessionWillStart() {
    KVSessionAwareObject::sessionWillStart();
    auto ride = SessionModule::activeSession();
    if (!ride) return;
    ride->setCadenceArray({});
    if (auto s = settings()) {
        ride->setCadenceZoneBegin(s->cadenceZoneBegin());
        ride->setCadenceZone12(s->cadenceZone12());
        ride->setCadenceZone23(s->cadenceZone23());
        ride->setCadenceZone34(s->cadenceZone34());
        ride->setCadenceZoneEnd(s->cadenceZoneEnd());
    }
}

void KVCadenceModule::sessionDidStart() {
    KVSessionAwareObject::sessionDidStart();
    resetSessionData();
}

void KVCadenceModule::sessionPaused() {
    if (isSensorConnected())
        if (auto ride = SessionModule::activeSession()) {
            updateCrankRevolutionsAndCadenceForSession(0, 0, *ride);
            storeCadenceForSession(0, *ride);
        }
    KVSessionAwareObject::sessionPaused();
    stopStoring();  // samples only while the ride runs
    onStoredRhythm_ = false;
}

void KVCadenceModule::sessionResumed() {
    KVSessionAwareObject::sessionResumed();
    // The held cadence again 5 s on, unless a reading comes first; a ride taken up keeps the
    // rhythm of its stored samples.
    if (lastHeard_ && !onStoredRhythm_) lastHeard_ = platform::MainLoop::main().now();
    keepStoring();
}

void KVCadenceModule::sessionDidResumeOld() {
    KVSessionAwareObject::sessionDidResumeOld();
    // Left while pedalling (its last sample turns the cranks): the stretch goes on from here, so
    // the next turning reading counts instead of opening a stretch with a sample of 0.
    if (onStoredRhythm_ && prevSavedCadenceData_ && prevSavedCadenceData_->cadence() > 0)
        if (auto ride = SessionModule::activeSession()) {
            auto* sessions = KVModuleClass::instancePointer<SessionModule>();
            lastPedalDurationUpdate_ = sessions ? sessions->accurateSessionDuration() : ride->durationInMilliseconds();
        }
    keepStoring();
}

void KVCadenceModule::sessionWillStop() {
    stopStoring();
    KVSessionAwareObject::sessionWillStop();
}

void KVCadenceModule::sessionReset() {
    KVSessionAwareObject::sessionReset();
    resetSessionData();
}

// ---- a ride reopened

void KVCadenceModule::loadCadenceTraceAndCalculateAvgMaxCadence() {
    auto ride = SessionModule::activeSession();
    if (!ride) return;
    auto storage = KVFramework::sharedKVFramework()->storage();
    auto samples = storage ? storage->loadCadenceDataForSession(ride->lokalSessionID())
                           : std::vector<std::shared_ptr<KVCadence>>{};
    ride->setCadenceArray(std::move(samples));
    resetSessionData();
    if (ride->cadenceArray().empty()) return;
    fillAvgAndMaxCadenceWithArray(*ride);
    // The ride's maximum so far stays the one later readings are compared with.
    maxCadence_ = std::max(0, ride->maxCadence());
    prevSavedCadenceData_ = ride->cadenceArray().back();
    // Its sensor holds cranks at rest until it reads, stored on the rhythm of the stored samples.
    currentCadence_ = 0;
    if (prevSavedCadenceData_) {
        lastHeard_ = prevSavedCadenceData_->timestamp().secondsSince1970;
        onStoredRhythm_ = true;
    }
}

void KVCadenceModule::fillAvgAndMaxCadenceWithArray(KVSession& ride) {
    std::int32_t maximum = 0;
    for (const auto& sample : ride.cadenceArray())
        if (sample && sample->cadence() > maximum) maximum = sample->cadence();
    ride.setMaxCadence(maximum);
    ride.setAvgCadence(static_cast<std::int32_t>(std::lround(pedallingAverage(ride))));
}
