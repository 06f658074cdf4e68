#pragma once
// The one place where distance is added to the current ride. GPS increments (type 0) are
// dropped while a wheel-speed sensor is connected, so no metre is counted twice.
#include <cstdint>

#include "framework/core/KVModule.h"

class KVDistanceModule : public KVModule {
    KV_MODULE(KVDistanceModule)
public:
    static constexpr int32_t kTypeGps = 0;
    static constexpr int32_t kTypeWheelSensor = 1;

    void newDistanceDeltaForType(float metres, int32_t type);
};
