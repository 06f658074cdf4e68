#pragma once
// One step sample. Only the pedometer makes them, and this application never runs it.
#include <cstdint>

#include "framework/records/KVRideSample.h"

class KVStep : public KVRideSample {
public:
    // steps since the ride's start, and steps per minute at the sample
    int32_t stepCount() const { return stepCount_; }
    void setStepCount(int32_t v) { stepCount_ = v; }
    int32_t stepFrequency() const { return stepFrequency_; }
    void setStepFrequency(int32_t v) { stepFrequency_ = v; }

private:
    int32_t stepCount_ = 0;
    int32_t stepFrequency_ = 0;
};
