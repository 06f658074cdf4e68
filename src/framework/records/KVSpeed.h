#pragma once
// One speed sample of a ride, m/s.
#include <cstdint>
#include <memory>
#include <string>
#include "platform/Value.h"

class KVSpeed {
public:
    static constexpr int32_t kSourceGps = 1;
    static constexpr int32_t kSourceWheelSensor = 2;

    std::string description() const;  // for logs

    int32_t sessionId() const { return sessionId_; }
    void setSessionId(int32_t v) { sessionId_ = v; }
    const platform::Date& timestamp() const { return timestamp_; }
    void setTimestamp(platform::Date v) { timestamp_ = std::move(v); }
    float speed() const { return speed_; }
    void setSpeed(float v) { speed_ = v; }
    // 1 the position's speed, 2 the wheel-speed sensor
    int32_t sourceType() const { return sourceType_; }
    void setSourceType(int32_t v) { sourceType_ = v; }
    float signalStrength() const { return signalStrength_; }
    void setSignalStrength(float v) { signalStrength_ = v; }
    int32_t duration() const { return duration_; }
    void setDuration(int32_t v) { duration_ = v; }
    float distance() const { return distance_; }
    void setDistance(float v) { distance_ = v; }

private:
    int32_t sessionId_ = 0;
    platform::Date timestamp_{};
    float speed_ = 0;
    int32_t sourceType_ = 0;
    float signalStrength_ = 0;
    int32_t duration_ = 0;
    float distance_ = 0;
};
