#pragma once
// One step record of a step-based ride (the pedometer's; this application's delegate makes none):
// the ride's step count at that step, its moving time (duration, ms) and distance, and the speed
// and step frequency over the last steps.
#include <cstdint>

#include "framework/records/KVRideSample.h"

class KVStep : public KVRideSample {
public:
    // steps since the ride's start
    int32_t stepCount() const { return stepCount_; }
    void setStepCount(int32_t v) { stepCount_ = v; }
    // steps per minute at the sample
    float stepFrequency() const { return stepFrequency_; }
    void setStepFrequency(float v) { stepFrequency_ = v; }
    // metres per second at the sample
    float speed() const { return speed_; }
    void setSpeed(float v) { speed_ = v; }

private:
    int32_t stepCount_ = 0;
    float stepFrequency_ = 0;
    float speed_ = 0;
};
