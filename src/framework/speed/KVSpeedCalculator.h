#pragma once
// Turns positions into a filtered speed: hybrid speed, then a chain of filters chosen by the
// phone model, ending in a leveler that reads anything below 2 km/h as standing still.
#include <string>

#include "framework/filter/KVFilterChain.h"
#include "framework/speed/KVHybridSpeed.h"

class KVSpeedCalculator {
public:
    // The hardware model identifier of the device chooses the chain; older phones average over
    // 4 s, all others take a median and an adaptive average.
    explicit KVSpeedCalculator(const std::string& hardwareModel = {});

    static bool isOlderPhone(const std::string& hardwareModel);
    static constexpr float kLevelBelow = 0.5555556f;  // 2 km/h

    float speedFromLocation(const KVInternalLocation& location);
    void reset();
    void setUseDistanceFromSession(bool on) { hybridSpeed_.setUseDistanceFromSession(on); }
    void setSpeedLowerBoundUpperBound(float lower, float upper) {
        hybridSpeed_.lowerBoundSTSpeedOnly = lower;
        hybridSpeed_.upperBoundGPSSpeedOnly = upper;
    }

    KVFilterChain& filterChain() { return filterChain_; }
    KVHybridSpeed& hybridSpeed() { return hybridSpeed_; }

private:
    KVFilterChain filterChain_;
    KVHybridSpeed hybridSpeed_;
};
