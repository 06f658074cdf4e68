#pragma once
// One cadence sample of a ride.
#include <cstdint>
#include <memory>
#include <string>
#include "platform/Value.h"

class KVCadence {
public:
    std::string description() const;  // for logs

    int32_t sessionId() const { return sessionId_; }
    void setSessionId(int32_t v) { sessionId_ = v; }
    const platform::Date& timestamp() const { return timestamp_; }
    void setTimestamp(platform::Date v) { timestamp_ = std::move(v); }
    int32_t cadence() const { return cadence_; }
    void setCadence(int32_t v) { cadence_ = v; }
    // crank revolutions counted in the ride so far
    int32_t totalCrankRevolutions() const { return totalCrankRevolutions_; }
    void setTotalCrankRevolutions(int32_t v) { totalCrankRevolutions_ = v; }
    float signalStrength() const { return signalStrength_; }
    void setSignalStrength(float v) { signalStrength_ = v; }
    int32_t duration() const { return duration_; }
    void setDuration(int32_t v) { duration_ = v; }
    float distance() const { return distance_; }
    void setDistance(float v) { distance_ = v; }

private:
    int32_t sessionId_ = 0;
    platform::Date timestamp_{};
    int32_t cadence_ = 0;
    int32_t totalCrankRevolutions_ = 0;
    float signalStrength_ = 0;
    int32_t duration_ = 0;
    float distance_ = 0;
};
