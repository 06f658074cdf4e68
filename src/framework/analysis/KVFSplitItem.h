#pragma once
// One split of a ride: a stretch of fixed length (100 m in this application) with its speed,
// pace, altitude, grade, heart rate and cadence. Made by the split calculator; the coloured map
// trace and the ride detail read it, and the map merges neighbours into coarser items.
//
// -1337 marks a missing zone or grade; -1 a missing integer sensor value; -32768 (the
// framework's undefined value) an altitude without data.
#include <cstdint>
#include <memory>

class KVLocation;

class KVFSplitItem {
public:
    static constexpr std::int32_t kNoZone = -1337;
    static constexpr float kNoGrade = -1337.0f;
    static constexpr float kNoElevation = -32768.0f;

    // m, length of this split
    float splitDistance() const { return splitDistance_; }
    void setSplitDistance(float v) { splitDistance_ = v; }
    // m, ride distance at the split's end
    float overallDistance() const { return overallDistance_; }
    void setOverallDistance(float v) { overallDistance_ = v; }
    // ms of moving time covered by the split
    std::int32_t splitDuration() const { return splitDuration_; }
    void setSplitDuration(std::int32_t v) { splitDuration_ = v; }
    // ms, ride duration at the split's end
    std::int32_t overallDuration() const { return overallDuration_; }
    void setOverallDuration(std::int32_t v) { overallDuration_ = v; }
    // m, mean altitude of the points inside the split
    float elevation() const { return elevation_; }
    void setElevation(float v) { elevation_ = v; }
    float elevationGain() const { return elevationGain_; }
    void setElevationGain(float v) { elevationGain_ = v; }
    float elevationLoss() const { return elevationLoss_; }
    void setElevationLoss(float v) { elevationLoss_ = v; }
    // s/m
    float pace() const { return pace_; }
    void setPace(float v) { pace_ = v; }
    // m/s
    float speed() const { return speed_; }
    void setSpeed(float v) { speed_ = v; }
    bool isFastestSplit() const { return isFastestSplit_; }
    void setIsFastestSplit(bool v) { isFastestSplit_ = v; }
    bool isSlowestSplit() const { return isSlowestSplit_; }
    void setIsSlowestSplit(bool v) { isSlowestSplit_ = v; }
    // bpm
    std::int32_t heartRate() const { return heartRate_; }
    void setHeartRate(std::int32_t v) { heartRate_ = v; }
    // 0 to 4, -1 outside the zone borders
    std::int32_t heartRateZone() const { return heartRateZone_; }
    void setHeartRateZone(std::int32_t v) { heartRateZone_ = v; }
    // last heart-rate sample visited
    std::int32_t heartRateTraceIndex() const { return heartRateTraceIndex_; }
    void setHeartRateTraceIndex(std::int32_t v) { heartRateTraceIndex_ = v; }
    // rpm
    std::int32_t cadence() const { return cadence_; }
    void setCadence(std::int32_t v) { cadence_ = v; }
    // 0 to 3, -1 outside the zone borders
    std::int32_t cadenceZone() const { return cadenceZone_; }
    void setCadenceZone(std::int32_t v) { cadenceZone_ = v; }
    // last cadence sample used
    std::int32_t cadenceTraceIndex() const { return cadenceTraceIndex_; }
    void setCadenceTraceIndex(std::int32_t v) { cadenceTraceIndex_ = v; }
    std::int32_t splitCrankRevolutions() const { return splitCrankRevolutions_; }
    void setSplitCrankRevolutions(std::int32_t v) { splitCrankRevolutions_ = v; }
    // degrees
    float grade() const { return grade_; }
    void setGrade(float v) { grade_ = v; }
    // 0 downhill, 1 flat, 2 uphill
    std::int32_t gradeZone() const { return gradeZone_; }
    void setGradeZone(std::int32_t v) { gradeZone_ = v; }
    // index of the trace point that closed the split
    std::int32_t gpsTraceIndex() const { return gpsTraceIndex_; }
    void setGpsTraceIndex(std::int32_t v) { gpsTraceIndex_ = v; }
    // that point itself
    const std::shared_ptr<KVLocation>& referenceLocation() const { return referenceLocation_; }
    void setReferenceLocation(std::shared_ptr<KVLocation> v) { referenceLocation_ = std::move(v); }

private:
    float splitDistance_{0};
    float overallDistance_{0};
    std::int32_t splitDuration_{0};
    std::int32_t overallDuration_{0};
    float elevation_{kNoElevation};
    float elevationGain_{0};
    float elevationLoss_{0};
    float pace_{0};
    float speed_{0};
    bool isFastestSplit_{false};
    bool isSlowestSplit_{false};
    std::int32_t heartRate_{-1};
    std::int32_t heartRateZone_{kNoZone};
    std::int32_t heartRateTraceIndex_{-1};
    std::int32_t cadence_{-1};
    std::int32_t cadenceZone_{kNoZone};
    std::int32_t cadenceTraceIndex_{-1};
    std::int32_t splitCrankRevolutions_{-1};
    float grade_{kNoGrade};
    std::int32_t gradeZone_{kNoZone};
    std::int32_t gpsTraceIndex_{0};
    std::shared_ptr<KVLocation> referenceLocation_;
};
