#pragma once
// The pedometer of step-based rides (walking, running): turns steps into the ride's step count,
// distance, speed, step frequency and moving time, and writes step records through storage.
// Steps come from the accelerometer through the step detector, or, while a stride sensor (a foot
// pod, sensor type 3) is connected, from its accumulated strides and distance. Not in this
// application's module list; a list that names it gets it working. Main thread only.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "framework/core/KVModule.h"
#include "framework/core/KVSessionAwareObject.h"
#include "framework/sensors/KVSensor.h"
#include "framework/sensors/KVStepDetector.h"
#include "platform/NotificationCenter.h"

class KVSession;
class KVStep;

class KVPedometerModule : public KVModule, public KVSessionAwareObject {
    KV_MODULE(KVPedometerModule)
public:
    static constexpr std::size_t kRecentSteps = 5;
    static constexpr double kStandstillSpeedSeconds = 2.0;    // no step: speed and frequency 0
    static constexpr double kStandstillRecordSeconds = 10.0;  // no step: a zero-speed record
    static constexpr std::int32_t kStandstillRecordOffsetMs = 600;
    static constexpr float kStrideRecordMetres = 5.0f;
    static constexpr double kStrideRecordSeconds = 5.0;

    KVPedometerModule();
    ~KVPedometerModule() override;

    // Level 2 → 0.1, level 0 → 0.35, anything else → 0.2.
    static float sensitivityValueForStepDetectorSensitivity(std::int32_t level);
    // 90 or less 0.85; 91-120 1.0; 121-140 1.11; 141-160 1.25; above 160 1.4.
    void updateCurStepLengthModifierWithFrequency(std::int32_t stepsPerMinute);
    static float stepsPerMinute(const KVSession& ride);

    const std::shared_ptr<KVStepDetector>& stepDetector() const { return stepDetector_; }
    float curStepLengthModifier() const { return curStepLengthModifier_; }
    const std::shared_ptr<KVSensor>& activeSensor() const { return activeSensor_; }
    bool strideSensorInUse() const { return activeSensor_ && activeSensor_->sensorStatus() != KVSensor::kStatusNotConnected; }

    // A step of the detector (on the main thread).
    void stepDidOccur() { calculateSessionData(); }
    void calculateSessionData();
    void updateTime();
    void prepareForStrideData();

    void sessionDidStart() override;
    void sessionPaused() override;
    void sessionResumed() override;
    void sessionDidStop() override;
    void sessionDidResumeOld() override;
    void sessionReset() override;

private:
    class StepForwarder;
    void notifySensorStatusChangedForSensor(const std::shared_ptr<KVSensor>& sensor);
    void notifyNewDataForSensor(const std::shared_ptr<KVSensor>& sensor);
    void sessionDidResumeOldAddPause();
    void resetSpeedAndFrequencyForStepnumber(std::int32_t n);
    void insertZeroStepForStepNumber(std::int32_t n);
    void startDetector();
    std::shared_ptr<KVStep> newStepRecord(const KVSession& ride);
    void saveStep(const std::shared_ptr<KVStep>& step, KVSession& ride);
    void postUpdate(const std::shared_ptr<KVSession>& ride);

    std::shared_ptr<KVStepDetector> stepDetector_;
    std::shared_ptr<StepForwarder> forwarder_;
    std::int32_t stepDetectorSensitivity_ = 0;
    std::optional<double> lastStartTimestamp_;
    double durationTillLastStartTimestamp_ = 0;  // seconds
    float curStepLengthModifier_ = 1.0f;
    std::deque<std::shared_ptr<KVStep>> curStepArray_;  // newest first
    std::vector<float> curStepFrequencyArray_;
    std::shared_ptr<KVSensor> activeSensor_;
    std::int32_t previousStrideSteps_ = -1;
    float previousStrideDistance_ = -1;
    double previousStrideDataDate_ = 0;
    float previousSavedStrideDistance_ = -1;
    platform::ObserverBag observers_;
};
