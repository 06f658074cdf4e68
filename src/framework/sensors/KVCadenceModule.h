#pragma once
// Turns cadence sensor readings (KVSensor type 2) into the rider's current cadence, the ride's
// cadence samples (one per change while the ride runs, and one every 5 s of a cadence that
// holds), its total crank revolutions and pedalling time, the average over pedalling time, the
// maximum, and announcements of zone changes. Readings of 160 rpm or more are ignored whole.
// Main thread only.
//
// A sensor reports only turning cranks, and cranks at rest once (its time-out's reading of 0):
// while the ride runs and the sensor stays connected, a cadence that holds without a reading,
// 0 included, is stored again 5 s after the last reading or sample, so a stop is a stretch of
// samples of 0 and not a gap. Those samples leave the totals, the average and the maximum alone.
//
// A ride taken up after the program ended goes on with its sensor, connected again: until that
// sensor reads, its cranks are at rest (it reports only turning ones), and that 0 is stored on
// the rhythm of the ride's last stored sample, as in the ride that never stopped.
//
// Crank revolutions count only while the ride runs, and only as the difference of the sensor's
// accumulated counter between two readings (0 to 49; 32-bit modular, so a counter that wraps is
// no jump).
#include <cstdint>
#include <memory>
#include <optional>

#include "framework/core/KVModule.h"
#include "framework/core/KVSessionAwareObject.h"
#include "framework/sensors/KVSensor.h"
#include "framework/sensors/KVSensorModuleSupport.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"

class KVCadence;
class KVFrameworkSettings;
class KVSession;

class KVCadenceModule : public KVModule, public KVSessionAwareObject {
    KV_MODULE(KVCadenceModule)
public:
    static constexpr std::int32_t kMaxValidCadence = 160;  // rpm, exclusive
    static constexpr std::int32_t kMaxCrankDelta = 49;     // revolutions between two readings
    static constexpr double kSampleIntervalSeconds = 5.0;   // an unchanged cadence is stored again after this

    KVCadenceModule() = default;
    ~KVCadenceModule() override;

    void initializeAfterSettingsAndDelegateHaveBeenSet() override;

    // Borders 0, 60, 80, 95, 160; the caller saves.
    static void setDefaultCadenceZoneValuesInSettings(KVFrameworkSettings& settings);
    // 1 to 4, or 0 outside the borders.
    static std::int32_t zoneForCadence(std::int32_t cadence, const KVFrameworkSettings& settings);

    std::int32_t currentCadence() const { return currentCadence_; }
    const std::shared_ptr<KVSensor>& activeSensor() const { return activeSensor_; }
    // As a reading would leave them (screens' tests and benchmarks).
    void setCurrentCadence(std::int32_t rpm) { currentCadence_ = rpm; }
    void setActiveSensor(std::shared_ptr<KVSensor> sensor) { activeSensor_ = std::move(sensor); }
    bool isSensorConnected() const { return activeSensor_ && activeSensor_->sensorStatus() == KVSensor::kStatusConnected; }
    std::int32_t lastPedalDurationUpdate() const { return lastPedalDurationUpdate_; }

    void loadCadenceTraceAndCalculateAvgMaxCadence();
    static void fillAvgAndMaxCadenceWithArray(KVSession& ride);

    void sessionWillStart() override;
    void sessionDidStart() override;
    void sessionPaused() override;
    void sessionResumed() override;
    void sessionDidResumeOld() override;
    void sessionWillStop() override;
    void sessionReset() override;

private:
    void resetSessionData();
    void notifyNewDataForSensor(const std::shared_ptr<KVSensor>& sensor);
    void notifySensorStatusChangedForSensor(const std::shared_ptr<KVSensor>& sensor);
    void updateCrankRevolutionsAndCadenceForSession(std::int32_t delta, std::int32_t cadence, KVSession& ride);
    void storeCadenceForSession(std::int32_t cadence, KVSession& ride);
    void checkZoneSwitchingVoiceFeedback();
    // The next sample of the held cadence, 5 s after the last reading or sample, while the ride
    // runs with its sensor connected and has a sample to follow.
    void keepStoring();
    void storeOnRhythm();
    void stopStoring();

    std::shared_ptr<KVSensor> activeSensor_;
    std::int32_t currentCadence_ = 0;
    std::int32_t maxCadence_ = 0;
    std::shared_ptr<KVCadence> prevSavedCadenceData_;
    std::int32_t lastUsedTotalCrankRevolutions_ = -1;
    KVZoneAnnouncer zoneAnnouncer_;
    std::int32_t lastPedalDurationUpdate_ = -1;
    // Loop time of the ride's last reading or stored sample; none before the first of a ride.
    std::optional<double> lastHeard_;
    // A ride taken up: the held cadence goes on on the rhythm of its last stored sample, until a
    // reading, a sample of this program or a pause.
    bool onStoredRhythm_ = false;
    platform::MainLoop::TimerId nextStore_ = 0;
    platform::ObserverBag sensorObservers_;
};
