#pragma once
// Counts steps from the accelerometer: 50 updates a second reduced to the magnitude of the
// acceleration (g), smoothed, and run through a three-state machine against a lower and an upper
// border that adapt to the last peaks and drift back towards the resting magnitude. A step is a
// rise above the upper border after a dip below the lower one, more than 0.3 s after the last
// step; each is told to the delegate on the main thread.
//
// Updates are handled one at a time where the accelerometer delivers them (its own thread, or
// the main loop for a replay); the time of a step is the time of the update that made it.
#include <climits>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/sensors/Accelerometer.h"

class KVStepDetectorDelegate {
public:
    virtual ~KVStepDetectorDelegate() = default;
    virtual void stepDidOccur() {}
};

class KVStepDetector {
public:
    static constexpr double kUpdateInterval = 0.02;          // seconds
    static constexpr float kMinStepGapSeconds = 0.3f;
    static constexpr double kRestRunSeconds = 2.0;           // of examined samples
    static constexpr int kRestCheckEvery = 6;                // samples
    static constexpr float kCalibrationBorderOffset = 0.1f;  // g, half the rest band
    static constexpr float kFilterStrength = 0.025f;
    static constexpr float kNoLowPeak = 5.0f;
    static constexpr float kNoHighPeak = 1.0f;

    KVStepDetector();
    ~KVStepDetector();
    KVStepDetector(const KVStepDetector&) = delete;
    KVStepDetector& operator=(const KVStepDetector&) = delete;

    void setDelegate(std::weak_ptr<KVStepDetectorDelegate> delegate) { delegate_ = std::move(delegate); }
    // The source (Accelerometer::create() at construction).
    void setAccelerometer(std::shared_ptr<platform::sensors::Accelerometer> a);

    void startListening();
    void stopListening();
    bool isListening() const;
    void reset();      // step count and status to 0
    void calibrate();  // the next filtered sample becomes the resting magnitude
    void resetValues();

    // The parts of one update, public for tests.
    void handleUpdate(const platform::sensors::AccelerometerUpdate& update);
    float algorithmSlackWithAcceleration(const platform::sensors::Acceleration& a);
    float algorithmLowPassWithAcceleration(const platform::sensors::Acceleration& a);
    void calibrationCalc(float v);
    // The state machine for a magnitude at time `now` (seconds); true when a step was counted.
    bool pedometerAlgorithm(float v, double now);
    // The same for replayed samples: the gap to the last step is timestamp − timestampOfLastStep,
    // and the time of the last step is not written.
    bool testPedometerAlgorithm(float v, double timestamp, double timestampOfLastStep);
    static float calcPositiveLogDecay() { return static_cast<float>(kUpdateInterval / 1.5); }
    static float calcNegativeLogDecay() { return static_cast<float>(kUpdateInterval / 1.5); }
    static float sensitivityFromSettings() { return 0.2f; }

    std::int32_t stepCount() const;
    float vectorLength() const { return vectorLength_; }
    float allowedMinLength() const { return positiveStatusBorderValue_; }
    float allowedMaxLength() const { return negativeStatusBorderValue_; }
    float calibrationValue() const { return calibrationValue_; }
    std::int32_t pedometerStatus() const { return pedometerStatus_; }
    float sensitivity() const { return sensitivity_; }
    void setSensitivity(float s);
    bool useLowPass() const { return useLowPass_; }
    void setUseLowPass(bool on) { useLowPass_ = on; }
    double timeOfLastStep() const { return timeOfLastStep_; }

private:
    bool stateMachine(float v, double now, double lastStep, bool writeLastStep);
    bool stepRule(double now, double lastStep, bool writeLastStep);
    void recordLowPeak();
    void recordHighPeak();
    void driftBorders();
    void stepDetected();
    void resetValuesLocked();

    mutable std::mutex mutex_;
    std::shared_ptr<platform::sensors::Accelerometer> accelerometer_;
    std::weak_ptr<KVStepDetectorDelegate> delegate_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // steps posted after destruction go nowhere

    std::int32_t stepCount_ = 0;
    float vectorLength_ = 0;
    float positiveStatusBorderValue_ = 0.7f;  // lower border
    float negativeStatusBorderValue_ = 1.3f;  // upper border
    float minPositiveStatusBorderValueOffset_ = -1.0f;
    float minNegativeStatusBorderValueOffset_ = 0.05f;
    float tempPositivePeak_ = kNoLowPeak;
    float tempNegativePeak_ = kNoHighPeak;
    float calibrationValue_ = 1.0f;
    float calibrationBorderOffset_ = kCalibrationBorderOffset;
    float calibrationTimer_ = 0;
    std::int32_t calibrationCalcCount_ = INT_MAX;
    float filterStrength_ = kFilterStrength;
    bool calibration_ = false;
    bool statusWasPositive_ = false;
    bool useLowPass_ = false;
    std::int32_t pedometerStatus_ = 0;
    float sensitivity_ = 0;
    double timeOfLastStep_ = 0;
    double filterArray_[3] = {0, 0, 0};
    std::deque<float> vectorValues_;
    std::deque<float> positivePeaks_, negativePeaks_;
    std::deque<float> calibrationValuesArray_;
};
