#pragma once
// The grade statistics of a stored ride: one record per grade zone (downhill, flat, uphill),
// filled by the split calculator's grade step and kept on the ride. Grades are angles in
// degrees; a screen shows a zone only when it is valid.
#include <cfloat>
#include <cstdint>

class KVFGradeZoneData {
public:
    static constexpr int32_t kZoneTypeNone = -1337;
    static constexpr int32_t kZoneTypeDownward = 0;
    static constexpr int32_t kZoneTypeFlat = 1;
    static constexpr int32_t kZoneTypeUpward = 2;

    KVFGradeZoneData() = default;
    explicit KVFGradeZoneData(int32_t zoneType) : zoneType_(zoneType) {}

    // Every figure set: at least one split of positive length and time, and the average given.
    bool isValid() const {
        return min_ != FLT_MAX && max_ != -FLT_MAX && average_ >= 0 && zoneType_ != kZoneTypeNone &&
               distance_ > 0 && duration_ > 0;
    }

    int32_t zoneType() const { return zoneType_; }
    void setZoneType(int32_t v) { zoneType_ = v; }
    // mean split grade, absolute for downhill, always 0 for flat; -1 until the run finished
    float average() const { return average_; }
    void setAverage(float v) { average_ = v; }
    // smallest and largest absolute split grade
    float min() const { return min_; }
    void setMin(float v) { min_ = v; }
    float max() const { return max_; }
    void setMax(float v) { max_ = v; }
    // metres and milliseconds of the zone's splits
    float distance() const { return distance_; }
    void setDistance(float v) { distance_ = v; }
    int32_t duration() const { return duration_; }
    void setDuration(int32_t v) { duration_ = v; }

private:
    int32_t zoneType_ = kZoneTypeNone;
    float average_ = -1.0f;
    float min_ = FLT_MAX;
    float max_ = -FLT_MAX;
    float distance_ = 0;
    int32_t duration_ = 0;
};

class KVFGradeData {
public:
    KVFGradeZoneData& upwardZone() { return upward_; }
    const KVFGradeZoneData& upwardZone() const { return upward_; }
    KVFGradeZoneData& flatZone() { return flat_; }
    const KVFGradeZoneData& flatZone() const { return flat_; }
    KVFGradeZoneData& downwardZone() { return downward_; }
    const KVFGradeZoneData& downwardZone() const { return downward_; }
    // The record of a zone type (0, 1, 2); null for any other.
    KVFGradeZoneData* zoneForType(int32_t zoneType) {
        switch (zoneType) {
        case KVFGradeZoneData::kZoneTypeDownward: return &downward_;
        case KVFGradeZoneData::kZoneTypeFlat: return &flat_;
        case KVFGradeZoneData::kZoneTypeUpward: return &upward_;
        default: return nullptr;
        }
    }

private:
    KVFGradeZoneData upward_{KVFGradeZoneData::kZoneTypeUpward};
    KVFGradeZoneData flat_{KVFGradeZoneData::kZoneTypeFlat};
    KVFGradeZoneData downward_{KVFGradeZoneData::kZoneTypeDownward};
};
