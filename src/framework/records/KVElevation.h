#pragma once
// One elevation sample of a ride, metres.
#include <cstdint>
#include <memory>
#include <string>
#include "platform/Value.h"

class KVElevation {
public:
    static constexpr int32_t kSourcePosition = 0;
    static constexpr int32_t kSourceTile = 11;

    std::string description() const;  // for logs

    int32_t sessionId() const { return sessionId_; }
    void setSessionId(int32_t v) { sessionId_ = v; }
    const platform::Date& timestamp() const { return timestamp_; }
    void setTimestamp(platform::Date v) { timestamp_ = std::move(v); }
    float elevation() const { return elevation_; }
    void setElevation(float v) { elevation_ = v; }
    // 11 taken from an elevation tile, 0 the position's own altitude
    int32_t sourceType() const { return sourceType_; }
    void setSourceType(int32_t v) { sourceType_ = v; }
    int32_t tileSetId() const { return tileSetId_; }
    void setTileSetId(int32_t v) { tileSetId_ = v; }
    int32_t duration() const { return duration_; }
    void setDuration(int32_t v) { duration_ = v; }
    float distance() const { return distance_; }
    void setDistance(float v) { distance_ = v; }

private:
    int32_t sessionId_ = 0;
    platform::Date timestamp_{};
    float elevation_ = 0;
    int32_t sourceType_ = 0;
    int32_t tileSetId_ = 0;
    int32_t duration_ = 0;
    float distance_ = 0;
};
