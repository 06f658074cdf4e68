#pragma once
// Counts a ride's ascent and descent from a stream of altitudes.
#include <cstdint>

// The undefined altitude of positions, samples and tiles.
constexpr int32_t kUndefinedValue = -32768;

// Elevation sources.
constexpr int32_t kElevationSourceGPS = 0;
constexpr int32_t kElevationSourceTiles = 11;
constexpr int32_t kElevationSourceNone = 100;

class KVElevationCalculatorProtocol {
public:
    virtual ~KVElevationCalculatorProtocol() = default;
    virtual void addElevationFromSource(float elevation, int32_t source) = 0;
    virtual float elevationGain() const = 0;
    virtual void setElevationGain(float metres) = 0;
    virtual float elevationLoss() const = 0;
    virtual void setElevationLoss(float metres) = 0;
};
