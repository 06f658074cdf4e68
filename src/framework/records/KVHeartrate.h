#pragma once
// One heart-rate sample of a ride.
#include <cstdint>
#include <memory>
#include <string>
#include "framework/records/KVRideSample.h"

class KVHeartrate : public KVRideSample {
public:
    // "[date] session Id = %d, HR = %d, sig = %f, duration = %d, distance = %f", for logs.
    std::string description() const;

    int32_t heartrate() const { return heartrate_; }
    void setHeartrate(int32_t v) { heartrate_ = v; }
    float signalStrength() const { return signalStrength_; }
    void setSignalStrength(float v) { signalStrength_ = v; }

private:
    int32_t heartrate_ = 0;
    float signalStrength_ = 0;
};
