#pragma once
// One elevation sample of a ride, metres.
#include <cstdint>
#include <memory>
#include <string>
#include "framework/records/KVRideSample.h"

class KVElevation : public KVRideSample {
public:
    static constexpr int32_t kSourcePosition = 0;
    static constexpr int32_t kSourceTile = 11;

    std::string description() const;  // for logs

    float elevation() const { return elevation_; }
    void setElevation(float v) { elevation_ = v; }
    // 11 taken from an elevation tile, 0 the position's own altitude
    int32_t sourceType() const { return sourceType_; }
    void setSourceType(int32_t v) { sourceType_ = v; }
    int32_t tileSetId() const { return tileSetId_; }
    void setTileSetId(int32_t v) { tileSetId_ = v; }

private:
    float elevation_ = 0;
    int32_t sourceType_ = 0;
    int32_t tileSetId_ = 0;
};
