#pragma once
// One cadence sample of a ride.
#include <cstdint>
#include <memory>
#include <string>
#include "framework/records/KVRideSample.h"

class KVCadence : public KVRideSample {
public:
    std::string description() const;  // for logs

    int32_t cadence() const { return cadence_; }
    void setCadence(int32_t v) { cadence_ = v; }
    // crank revolutions counted in the ride so far
    int32_t totalCrankRevolutions() const { return totalCrankRevolutions_; }
    void setTotalCrankRevolutions(int32_t v) { totalCrankRevolutions_ = v; }
    float signalStrength() const { return signalStrength_; }
    void setSignalStrength(float v) { signalStrength_ = v; }

private:
    int32_t cadence_ = 0;
    int32_t totalCrankRevolutions_ = 0;
    float signalStrength_ = 0;
};
