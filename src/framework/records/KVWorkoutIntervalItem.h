#pragma once
// One interval of an interval workout. Only intensity, base and value are stored.
#include <cstdint>

class KVWorkoutIntervalItem {
public:
    static constexpr int32_t kBaseDistance = 0;
    static constexpr int32_t kBaseDuration = 1;

    // 0 an ordinary interval, 1 cool-down, 2 warm-up
    int32_t type() const { return type_; }
    void setType(int32_t v) { type_ = v; }
    // 0 slow, 1 steady, 2 fast, 5 active break, 6 and 7 race, 8 walk, 9 run, 10 test race
    int32_t intensity() const { return intensity_; }
    void setIntensity(int32_t v) { intensity_ = v; }
    // 0: value is a distance in metres; 1: value is a duration in milliseconds
    int32_t base() const { return base_; }
    void setBase(int32_t v) { base_ = v; }
    double value() const { return value_; }
    void setValue(double v) { value_ = v; }
    double secondaryValue() const { return secondaryValue_; }
    void setSecondaryValue(double v) { secondaryValue_ = v; }

private:
    int32_t type_ = 0;
    int32_t intensity_ = 1;
    int32_t base_ = 0;
    double value_ = 0;
    double secondaryValue_ = 0;
};
