#pragma once
// Blends the speed derived from two positions with the speed the receiver reports: the derived
// one at low speeds (receivers report little there), the reported one above, linearly between.
#include "framework/speed/KVInternalLocation.h"

class KVHybridSpeed {
public:
    KVHybridSpeed() = default;

    float speedFromLocation(const KVInternalLocation& location);

    const std::optional<KVInternalLocation>& lastLocation() const { return lastLocation_; }
    float lowerBoundSTSpeedOnly = 2.777778f;   // 10 km/h
    float upperBoundGPSSpeedOnly = 5.555556f;  // 20 km/h
    bool shouldUseDistanceFromSession() const { return useDistanceFromSession_; }
    void setUseDistanceFromSession(bool on) { useDistanceFromSession_ = on; }

private:
    std::optional<KVInternalLocation> lastLocation_;
    bool useDistanceFromSession_ = false;
};
