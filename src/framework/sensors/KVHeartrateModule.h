#pragma once
// Turns heart-rate sensor readings (KVSensor type 0) into the rider's current heart rate (the
// mean of the last 5 s), the ride's samples (at most one per 5 s while the ride runs), its
// time-weighted average and maximum, and announcements of zone changes. It owns the heart-rate
// zone borders of the settings: a default maximum from the user's age and gender, five zones
// from the maximum and resting heart rate.
//
// A strap reports its rate when it changes, so a steady rate comes once: while the ride runs and
// a rate stands, a sample is saved every 5 s whether or not a reading came, and each sample (the
// mean of the 5 s before it) counts for the ride time since the previous one, as the zone
// statistics, the graph and the splits read it. A rate that stands when a ride starts or goes on
// is saved then; once the rate is gone, one sample without a rate closes it. A ride taken up
// after the program ended goes on on the rhythm of its stored samples once its strap reads again,
// so its samples fall when those of the ride that never stopped did.
//
// Every reading arrives on the main thread (the listeners hand their readings to the main loop).
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "framework/core/KVModule.h"
#include "framework/core/KVSessionAwareObject.h"
#include "framework/sensors/KVSensor.h"
#include "framework/sensors/KVSensorModuleSupport.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"

class KVFrameworkDelegate;
class KVFrameworkSettings;
class KVHeartrate;
class KVSession;
class KVUser;

class KVHeartrateModule : public KVModule, public KVSessionAwareObject {
    KV_MODULE(KVHeartrateModule)
public:
    static constexpr std::int32_t kMinValidHeartrate = 31;   // beats per minute, inclusive
    static constexpr std::int32_t kMaxValidHeartrate = 239;
    static constexpr double kShortTermAverageSeconds = 5.0;
    static constexpr double kSaveIntervalSeconds = 5.0;
    static constexpr double kFinalSampleAfterSeconds = 1.0;  // a last sample at stop, when older than this
    static constexpr std::int32_t kDefaultRestingHeartrate = 75;

    KVHeartrateModule() = default;
    ~KVHeartrateModule() override;

    void initializeAfterSettingsAndDelegateHaveBeenSet() override;

    // When the maximum heart rate is unset (-1): from the user's age (30 without a birthday) and
    // gender, then the zones with resting heart rate 75; when any zone border is unset: the
    // zones from the stored maximum and resting heart rate. `saver` saves the settings (null:
    // the framework's delegate).
    static void calculateDefaultHeartRateZoneValuesForUserWithSettings(const std::shared_ptr<KVUser>& user,
                                                                      KVFrameworkSettings& settings,
                                                                      KVFrameworkDelegate* saver = nullptr);
    // Borders at 50, 60, 70, 80 and 90 % of the reserve above the resting rate (below 1: 75),
    // the end at the maximum; saved, then "kNotifySettingsData" with the six borders.
    static void recalculateZonesAccordingToMaxHeartRateAndRestingHeartRateForSettings(
        std::int32_t maxHeartRate, std::int32_t restingHeartRate, KVFrameworkSettings& settings,
        KVFrameworkDelegate* saver = nullptr);
    // 1 to 5, or 0 outside the borders.
    static std::int32_t zoneForHeartrate(std::int32_t heartrate, const KVFrameworkSettings& settings);

    std::int32_t currentHeartrate() const { return currentHeartrate_; }
    const std::shared_ptr<KVSensor>& activeSensor() const { return activeSensor_; }
    // As a reading would leave them (screens' tests and benchmarks).
    void setCurrentHeartrate(std::int32_t bpm) { currentHeartrate_ = bpm; }
    void setActiveSensor(std::shared_ptr<KVSensor> sensor) { activeSensor_ = std::move(sensor); }
    bool isSensorConnected() const { return activeSensor_ && activeSensor_->sensorStatus() == KVSensor::kStatusConnected; }

    // Reloads the current ride's samples from storage and recomputes average and maximum.
    void loadHeartrateTraceAndCalculateAvgMaxHR();
    // Average (duration-weighted over samples with a heart rate) and maximum of the samples.
    static void fillAvgAndMaxHeartrateWithArray(KVSession& ride);

    // The duration-weighted sums over a ride's samples, as the running ride keeps them: each
    // sample stands for the ride time since the previous one (the first: since the start).
    struct Totals {
        double sum = 0;  // heart rate x milliseconds
        std::int64_t invalidDuration = 0;
        std::int64_t lastDuration = 0;
        std::int32_t maximum = 0;
        double average() const {
            return lastDuration - invalidDuration >= 1 ? sum / static_cast<double>(lastDuration - invalidDuration) : 0;
        }
    };
    static Totals totalsOf(const KVSession& ride);

    void sessionWillStart() override;
    void sessionDidStart() override;
    void sessionPaused() override;
    void sessionResumed() override;
    void sessionWillStop() override;
    void sessionReset() override;

private:
    void resetSessionData();
    void notifyNewDataForSensor(const std::shared_ptr<KVSensor>& sensor);
    void notifySensorStatusChangedForSensor(const std::shared_ptr<KVSensor>& sensor);
    std::int32_t getShortTermAverageHeartRate(double now);
    // The mean as it stands now, the readings that aged out dropped.
    void refreshCurrentHeartrate();
    void saveCurrentHeartRateAndCalculateAvgAndMaxHR();
    void saveSample(std::int32_t heartrate);
    void checkZoneSwitchingVoiceFeedback();
    // The next save 5 s after the last one, while the ride runs and a rate stands (or the last
    // sample still has one, which a sample without a rate then closes).
    void keepSaving();
    void saveOnRhythm();
    void stopSaving();

    std::shared_ptr<KVSensor> activeSensor_;
    std::int32_t currentHeartrate_ = 0;
    std::int32_t maxHeartrate_ = 0;
    double sumHeartrate_ = 0;  // heart rate x milliseconds
    float averageHeartrate_ = 0;
    std::int32_t prevDisplayAvgHeartrateDuration_ = 0;
    std::int32_t invalidDuration_ = 0;
    std::shared_ptr<KVHeartrate> prevSavedHeartrateData_;
    std::optional<double> lastSavedHeartRateTimestamp_;
    // A ride taken up: its next sample is due on the rhythm of its stored ones (the last of them
    // is the last save), once its strap reads again; until this program saved one or paused.
    bool onStoredRhythm_ = false;
    // The strap's latest reading: it stands until the next one, also once it left the 5 s.
    std::int32_t lastReading_ = 0;
    platform::MainLoop::TimerId nextSave_ = 0;
    struct Reading {
        double time;
        std::int32_t heartrate;
    };
    std::deque<Reading> shortTermAverageBuffer_;
    KVZoneAnnouncer zoneAnnouncer_;
    platform::ObserverBag sensorObservers_;
};
