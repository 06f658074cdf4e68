#pragma once
// One step sample. Only the pedometer makes them, and this application never runs it.
#include <cstdint>
#include <memory>
#include <string>
#include "platform/Value.h"

class KVStep {
public:
    int32_t sessionId() const { return sessionId_; }
    void setSessionId(int32_t v) { sessionId_ = v; }
    const platform::Date& timestamp() const { return timestamp_; }
    void setTimestamp(platform::Date v) { timestamp_ = std::move(v); }
    int32_t duration() const { return duration_; }
    void setDuration(int32_t v) { duration_ = v; }
    float distance() const { return distance_; }
    void setDistance(float v) { distance_ = v; }

private:
    int32_t sessionId_ = 0;
    platform::Date timestamp_{};
    int32_t duration_ = 0;
    float distance_ = 0;
};
