#pragma once
// What every sample of a ride carries: the ride it belongs to, when it was taken, and the
// ride's duration (ms) and distance (m) at that moment.
#include <cstdint>
#include <utility>

#include "platform/Value.h"

class KVRideSample {
public:
    int32_t sessionId() const { return sessionId_; }
    void setSessionId(int32_t v) { sessionId_ = v; }
    const platform::Date& timestamp() const { return timestamp_; }
    void setTimestamp(platform::Date v) { timestamp_ = std::move(v); }
    int32_t duration() const { return duration_; }
    void setDuration(int32_t v) { duration_ = v; }
    float distance() const { return distance_; }
    void setDistance(float v) { distance_ = v; }

protected:
    KVRideSample() = default;
    ~KVRideSample() = default;  // samples are held by their own type

private:
    int32_t sessionId_ = 0;
    platform::Date timestamp_{};
    int32_t duration_ = 0;
    float distance_ = 0;
};
