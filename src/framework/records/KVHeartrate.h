#pragma once
// One heart-rate sample of a ride.
#include <cstdint>
#include <memory>
#include <string>
#include "platform/Value.h"

class KVHeartrate {
public:
    // "[date] session Id = %d, HR = %d, sig = %f, duration = %d, distance = %f", for logs.
    std::string description() const;

    int32_t sessionId() const { return sessionId_; }
    void setSessionId(int32_t v) { sessionId_ = v; }
    const platform::Date& timestamp() const { return timestamp_; }
    void setTimestamp(platform::Date v) { timestamp_ = std::move(v); }
    int32_t heartrate() const { return heartrate_; }
    void setHeartrate(int32_t v) { heartrate_ = v; }
    float signalStrength() const { return signalStrength_; }
    void setSignalStrength(float v) { signalStrength_ = v; }
    int32_t duration() const { return duration_; }
    void setDuration(int32_t v) { duration_ = v; }
    float distance() const { return distance_; }
    void setDistance(float v) { distance_ = v; }

private:
    int32_t sessionId_ = 0;
    platform::Date timestamp_{};
    int32_t heartrate_ = 0;
    float signalStrength_ = 0;
    int32_t duration_ = 0;
    float distance_ = 0;
};
