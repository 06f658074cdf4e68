#pragma once
// One speed sample of a ride, m/s.
#include <cstdint>
#include <memory>
#include <string>
#include "framework/records/KVRideSample.h"

class KVSpeed : public KVRideSample {
public:
    static constexpr int32_t kSourceGps = 1;
    static constexpr int32_t kSourceWheelSensor = 2;

    std::string description() const;  // for logs

    float speed() const { return speed_; }
    void setSpeed(float v) { speed_ = v; }
    // 1 the position's speed, 2 the wheel-speed sensor
    int32_t sourceType() const { return sourceType_; }
    void setSourceType(int32_t v) { sourceType_ = v; }
    float signalStrength() const { return signalStrength_; }
    void setSignalStrength(float v) { signalStrength_ = v; }

private:
    float speed_ = 0;
    int32_t sourceType_ = 0;
    float signalStrength_ = 0;
};
