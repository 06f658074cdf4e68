#pragma once
// The share of one zone in one ride: the time and distance attributed to it, and the ride's
// whole moving time and distance to set them against.
#include <cstdint>

class KVZoneStatistic {
public:
    int32_t durationInZone() const { return durationInZone_; }  // ms
    void setDurationInZone(int32_t v) { durationInZone_ = v; }
    float distanceInZone() const { return distanceInZone_; }    // m
    void setDistanceInZone(float v) { distanceInZone_ = v; }
    int32_t overallTraceDuration() const { return overallTraceDuration_; }
    void setOverallTraceDuration(int32_t v) { overallTraceDuration_ = v; }
    float overallTraceDistance() const { return overallTraceDistance_; }
    void setOverallTraceDistance(float v) { overallTraceDistance_ = v; }

    // Fractions from 0 to 1; 0 for a ride without time or distance.
    float zoneDurationPercentage() const {
        return overallTraceDuration_ > 0 ? static_cast<float>(durationInZone_) / static_cast<float>(overallTraceDuration_) : 0.0f;
    }
    float zoneDistancePercentage() const {
        return overallTraceDistance_ > 0 ? distanceInZone_ / overallTraceDistance_ : 0.0f;
    }

private:
    int32_t durationInZone_ = 0;
    float distanceInZone_ = 0;
    int32_t overallTraceDuration_ = 0;
    float overallTraceDistance_ = 0;
};
