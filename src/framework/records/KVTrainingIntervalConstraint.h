#pragma once
// A target bound of a training plan's interval: a pace range in milliseconds per kilometre.
#include <cstdint>
#include <string>

class KVTrainingIntervalConstraint {
public:
    static constexpr int32_t kTypePace = 0;
    static constexpr int32_t kTypeNotSet = -1;

    int64_t constraintGlobalId() const { return constraintGlobalId_; }
    void setConstraintGlobalId(int64_t v) { constraintGlobalId_ = v; }
    // ms per kilometre; -1 when absent
    float minValue() const { return minValue_; }
    void setMinValue(float v) { minValue_ = v; }
    float maxValue() const { return maxValue_; }
    void setMaxValue(float v) { maxValue_ = v; }
    // 0 pace, -1 not set; anything else is unknown
    int32_t constraintType() const { return constraintType_; }
    void setConstraintType(int32_t v) { constraintType_ = v; }

    // "Target Pace: 05:00 - 05:30 min/km" and its one-bound forms in the rider's units.
    std::string descriptionForMetric(bool metric) const;

private:
    int64_t constraintGlobalId_ = 0;
    float minValue_ = -1;
    float maxValue_ = -1;
    int32_t constraintType_ = kTypeNotSet;
};
