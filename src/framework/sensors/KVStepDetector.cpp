/*
 * Counts steps from the length of the acceleration vector, whatever way the device is held. Each
 * update is smoothed by one of two filters, which also track the resting magnitude, and then goes
 * through a three-state machine: between the borders, in a dip, or in a high phase. A dip followed
 * by a rise above the upper border is a step, reported to the delegate through the main loop. Both
 * borders adapt to recent peaks and drift between them. mutex_ guards this shared state, and the
 * filter and the state machine each take it separately.
 */
#include "framework/sensors/KVStepDetector.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/MainLoop.h"

namespace ps = platform::sensors;

KVStepDetector::KVStepDetector() {
    resetValues();
    // The three weights add up to 1 (a quarter and three quarters of the strength, plus the rest),
    // so a steady magnitude passes through the low-pass filter unchanged.
    filterArray_[0] = kFilterStrength * 0.25;
    filterArray_[1] = kFilterStrength * 0.25 * 3;
    filterArray_[2] = 1.0 - kFilterStrength;
    accelerometer_ = ps::Accelerometer::create();
    accelerometer_->setUpdateInterval(kUpdateInterval);
}

KVStepDetector::~KVStepDetector() {
    *alive_ = false;
    if (accelerometer_) accelerometer_->stopUpdates();
}

void KVStepDetector::setAccelerometer(std::shared_ptr<ps::Accelerometer> a) {
    // The old source is stopped because its callback points at this detector. The new one stays
    // idle until startListening() is called.
    if (accelerometer_) accelerometer_->stopUpdates();
    accelerometer_ = std::move(a);
    if (accelerometer_) accelerometer_->setUpdateInterval(kUpdateInterval);
}

void KVStepDetector::startListening() {
    if (!accelerometer_) return;
    accelerometer_->startUpdates([this](const ps::AccelerometerUpdate& u) { handleUpdate(u); });
}

void KVStepDetector::stopListening() {
    if (accelerometer_) accelerometer_->stopUpdates();
}

bool KVStepDetector::isListening() const { return accelerometer_ && accelerometer_->isActive(); }

void KVStepDetector::reset() {
    std::lock_guard lock(mutex_);
    // The count and the phase go back to zero, while the learned borders, the resting magnitude
    // and a dip already seen are kept. resetValues() is the fuller reset.
    stepCount_ = 0;
    pedometerStatus_ = 0;
}

void KVStepDetector::calibrate() {
    std::lock_guard lock(mutex_);
    // Just a request: the next filtered sample becomes the resting magnitude and clears the flag.
    calibration_ = true;
}

std::int32_t KVStepDetector::stepCount() const {
    std::lock_guard lock(mutex_);
    return stepCount_;
}

void KVStepDetector::setSensitivity(float s) {
    std::lock_guard lock(mutex_);
    // The gap kept by driftBorders() follows at once, but the starting borders are derived from
    // the sensitivity only at the next full reset.
    sensitivity_ = s;
}

void KVStepDetector::resetValues() {
    std::lock_guard lock(mutex_);
    resetValuesLocked();
}

// The caller must hold mutex_, as stateMachine() does when it finds a NaN. With a sensitivity of
// 0.2 the borders start at 0.65 and 1.35.
void KVStepDetector::resetValuesLocked() {
    stepCount_ = 0;
    positiveStatusBorderValue_ = static_cast<float>(0.7 - sensitivity_ * 0.25);
    negativeStatusBorderValue_ = static_cast<float>(1.3 + sensitivity_ * 0.25);
    minPositiveStatusBorderValueOffset_ = -1.0f;
    minNegativeStatusBorderValueOffset_ = sensitivity_ + 0.05f;
    calibrationTimer_ = 0;
    calibrationValue_ = 1.0f;
    calibrationBorderOffset_ = kCalibrationBorderOffset;
    // The largest count makes calibrationCalc() examine the very next sample instead of skipping
    // some first.
    calibrationCalcCount_ = INT_MAX;
    filterStrength_ = kFilterStrength;
    pedometerStatus_ = 0;
    calibration_ = false;
    useLowPass_ = false;
    statusWasPositive_ = false;
    timeOfLastStep_ = platform::MainLoop::main().now();
    // The filtered magnitude and its history go too: a not-a-number there would never leave.
    vectorLength_ = 0;
    vectorValues_.clear();
}

// ---- one update

void KVStepDetector::handleUpdate(const ps::AccelerometerUpdate& update) {
    // An update without a value counts as zero acceleration, so the filter and the state machine
    // still run for it.
    ps::Acceleration a = update.value.value_or(ps::Acceleration{});
    // A value that is not a number is no data: it would stay in the smoothing for good.
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.z)) a = ps::Acceleration{};
    const float v = useLowPass_ ? algorithmLowPassWithAcceleration(a) : algorithmSlackWithAcceleration(a);
    pedometerAlgorithm(v, update.time);
}

float KVStepDetector::algorithmSlackWithAcceleration(const ps::Acceleration& a) {
    std::lock_guard lock(mutex_);
    const double m = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    // Exponential smoothing: the strength is the share kept from the previous result. After a
    // reset the result climbs from 0 towards the real magnitude over several samples.
    vectorLength_ = static_cast<float>(filterStrength_ * static_cast<double>(vectorLength_) + (1.0 - filterStrength_) * m);
    if (calibration_) {
        calibrationValue_ = vectorLength_;
        calibration_ = false;
    }
    calibrationCalc(vectorLength_);
    return vectorLength_;
}

float KVStepDetector::algorithmLowPassWithAcceleration(const ps::Acceleration& a) {
    std::lock_guard lock(mutex_);
    const double m = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    vectorLength_ = static_cast<float>(m);
    while (vectorValues_.size() > 2) vectorValues_.pop_front();
    // The history holds earlier results, not raw magnitudes, so each output feeds the next two.
    // The first two samples after a reset pass unfiltered because there is not enough history yet.
    if (vectorValues_.size() == 2)
        vectorLength_ = static_cast<float>(vectorValues_[0] * filterArray_[0] + vectorValues_[1] * filterArray_[1] +
                                           m * filterArray_[2]);
    vectorValues_.push_back(vectorLength_);
    if (calibration_) {
        calibrationValue_ = vectorLength_;
        calibration_ = false;
    }
    calibrationCalc(vectorLength_);
    return vectorLength_;
}

// The resting magnitude: every sixth sample is examined; a run of examined samples within the
// rest band that lasts more than 2 s (of samples) becomes the new resting magnitude.
void KVStepDetector::calibrationCalc(float v) {
    if (calibrationCalcCount_ < kRestCheckEvery - 1) {
        ++calibrationCalcCount_;
        return;
    }
    calibrationCalcCount_ = 0;
    // The band is centred on the current resting magnitude, and one examined sample outside it
    // discards the whole run. Movement therefore cannot be averaged into the rest value piece by
    // piece.
    if (v > calibrationValue_ - calibrationBorderOffset_ && v < calibrationValue_ + calibrationBorderOffset_) {
        calibrationValuesArray_.push_back(v);
        // Skipped samples add nothing here; each examined one adds a single update interval.
        calibrationTimer_ += static_cast<float>(kUpdateInterval);
        if (calibrationTimer_ > kRestRunSeconds) {
            const float sum = std::accumulate(calibrationValuesArray_.begin(), calibrationValuesArray_.end(), 0.0f);
            calibrationValue_ = sum / static_cast<float>(calibrationValuesArray_.size());
            calibrationValuesArray_.clear();
            calibrationTimer_ = 0;
            calibrationCalcCount_ = INT_MAX;
        }
    } else {
        calibrationValuesArray_.clear();
        calibrationTimer_ = 0;
    }
}

bool KVStepDetector::pedometerAlgorithm(float v, double now) {
    std::lock_guard lock(mutex_);
    return stateMachine(v, now, timeOfLastStep_, true);
}

bool KVStepDetector::testPedometerAlgorithm(float v, double timestamp, double timestampOfLastStep) {
    std::lock_guard lock(mutex_);
    // Leaves timeOfLastStep_ alone and takes the caller's time instead, but still moves the phase,
    // the borders and the step count, and tells the delegate about a step.
    return stateMachine(v, timestamp, timestampOfLastStep, false);
}

bool KVStepDetector::stateMachine(float v, double now, double lastStep, bool writeLastStep) {
    bool step = false;
    // The borders are read afresh at every comparison: peaks move them.
    switch (pedometerStatus_) {
        case 0:
            if (v < positiveStatusBorderValue_) {
                pedometerStatus_ = 1;
                statusWasPositive_ = true;
            } else if (v > negativeStatusBorderValue_) {
                pedometerStatus_ = 2;
                // A step can also start from the middle band: statusWasPositive_ outlives the dip,
                // so dip, middle, high counts just like dip straight to high.
                step = stepRule(now, lastStep, writeLastStep);
            }
            break;
        case 1:
            if (v < positiveStatusBorderValue_) {
                tempPositivePeak_ = std::min(tempPositivePeak_, v);
            } else {
                if (v > negativeStatusBorderValue_) {
                    pedometerStatus_ = 2;
                    step = stepRule(now, lastStep, writeLastStep);
                } else {
                    pedometerStatus_ = 0;
                }
                // Called after the new phase is chosen, because it may move the border that the
                // choice was compared with.
                recordLowPeak();
                tempPositivePeak_ = kNoLowPeak;
            }
            break;
        case 2:
            if (v > negativeStatusBorderValue_) {
                tempNegativePeak_ = std::max(tempNegativePeak_, v);
            } else {
                if (v < positiveStatusBorderValue_) {
                    pedometerStatus_ = 1;
                    statusWasPositive_ = true;
                }
                // A value exactly on a border meets neither condition, so the phase stays high
                // until the next sample decides.
                if (v > positiveStatusBorderValue_ && v < negativeStatusBorderValue_) pedometerStatus_ = 0;
                recordHighPeak();
                tempNegativePeak_ = kNoHighPeak;
            }
            break;
        default: break;
    }
    driftBorders();
    // Comparisons with NaN are false, so a NaN border would stop the phases from working and
    // survive every later update. The full reset also sets the step count back to 0.
    if (std::isnan(positiveStatusBorderValue_) || std::isnan(negativeStatusBorderValue_) || std::isnan(calibrationValue_) ||
        std::isnan(filterStrength_) || std::isnan(vectorLength_))
        resetValuesLocked();
    return step;
}

// On every rise into the high phase: a step when a dip came first and the last step is more
// than 0.3 s ago. A rise within 0.3 s uses the dip up without counting.
bool KVStepDetector::stepRule(double now, double lastStep, bool writeLastStep) {
    if (!statusWasPositive_) return false;
    statusWasPositive_ = false;
    // With the last step at 10.0, a rise at 10.25 is refused, and the next rise needs a new dip
    // before it. A gap of exactly the minimum is refused too.
    if (now - lastStep <= static_cast<double>(kMinStepGapSeconds)) return false;
    if (writeLastStep) timeOfLastStep_ = now;
    ++stepCount_;
    stepDetected();
    return true;
}

namespace {
// The newest peak weighs half and the weights add up to 1: 0.5, 0.6, 0.7 give 0.1 + 0.18 + 0.35 =
// 0.63. The caller must supply three peaks.
float weighted(const std::deque<float>& p) { return p[0] * 0.2f + p[1] * 0.3f + p[2] * 0.5f; }
}  // namespace

void KVStepDetector::recordLowPeak() {
    // The sample that enters a dip is not recorded as a peak, so a dip of one sample leaves the
    // marker in place and teaches nothing.
    if (tempPositivePeak_ == kNoLowPeak) return;
    positivePeaks_.push_back(tempPositivePeak_);
    if (positivePeaks_.size() > 3) positivePeaks_.pop_front();
    if (positivePeaks_.size() < 3) return;
    const float base = positiveStatusBorderValue_ > calibrationValue_ ? negativeStatusBorderValue_ : calibrationValue_;
    // With weighted peaks of 0.63 and a resting magnitude of 1.0 the border becomes 0.4095 + 0.315
    // = 0.7245, between the usual dip and just below rest.
    positiveStatusBorderValue_ = weighted(positivePeaks_) * 0.65f + (base - 0.1f) * 0.35f;
}

void KVStepDetector::recordHighPeak() {
    if (tempNegativePeak_ == kNoHighPeak) return;
    negativePeaks_.push_back(tempNegativePeak_);
    if (negativePeaks_.size() > 3) negativePeaks_.pop_front();
    if (negativePeaks_.size() < 3) return;
    // Mirrors the lower border, aiming just above rest: weighted peaks of 1.53 and a rest of 1.0
    // give 0.9945 + 0.385 = 1.3795.
    negativeStatusBorderValue_ = weighted(negativePeaks_) * 0.65f + (calibrationValue_ + 0.1f) * 0.35f;
}

void KVStepDetector::driftBorders() {
    const float d = calcPositiveLogDecay(), e = calcNegativeLogDecay();
    float& lower = positiveStatusBorderValue_;
    float& upper = negativeStatusBorderValue_;
    if (pedometerStatus_ == 1) {
        lower -= d;
    } else if (lower < upper - sensitivity_) {
        // Outside a dip the lower border moves the other way, but stops sensitivity_ below the
        // upper one so that the two cannot meet.
        lower = std::min(lower + d, upper - sensitivity_);
    }
    if (pedometerStatus_ == 2) {
        upper += e;
    } else if (upper > calibrationValue_ + minNegativeStatusBorderValueOffset_) {
        // The upper border falls no further than the resting magnitude plus the offset set at the
        // last reset, for example 1.0 + 0.25 when the sensitivity was 0.2.
        upper = std::max(upper - e, calibrationValue_ + minNegativeStatusBorderValueOffset_);
        // A falling upper border pushes the lower one down ahead of it. The offset is -1 after a
        // reset, making the last term upper + 1, so with a sensitivity of zero or more the second
        // term sets the limit.
        lower = std::min({lower, upper - sensitivity_, upper - minPositiveStatusBorderValueOffset_});
    }
}

void KVStepDetector::stepDetected() {
    std::weak_ptr<KVStepDetectorDelegate> delegate = delegate_;
    // Posted because the caller holds mutex_, which stepCount() also takes; a direct call would
    // run the delegate under that lock. The closure carries copies of the weak delegate and the
    // alive flag, so it never touches a detector that has gone.
    platform::MainLoop::main().post([delegate, alive = alive_] {
        if (!*alive) return;
        if (auto d = delegate.lock()) d->stepDidOccur();
    });
}
