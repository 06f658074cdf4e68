#pragma once
// One split of a stored ride: a stretch of the split length (100 m in this application) with
// its speed, pace, altitude, grade, heart rate and cadence. The split calculator fills it.
//
// -1337 marks a missing zone or grade, -1 a missing sensor value; the altitude starts at the
// framework's undefined value -32768.
#include <cstdint>
#include <memory>
#include <string>

class KVLocation;

class KVFSplitItem {
public:
    static constexpr int32_t kNoZone = -1337;
    static constexpr float kNoGrade = -1337.0f;
    static constexpr float kNoElevation = -32768.0f;

    // One line for logs.
    std::string description() const;

    // metres: this split's length, and the ride's distance at its end
    float splitDistance() const { return splitDistance_; }
    void setSplitDistance(float v) { splitDistance_ = v; }
    float overallDistance() const { return overallDistance_; }
    void setOverallDistance(float v) { overallDistance_ = v; }
    // ms of moving time: within this split, and the ride's at its end
    int32_t splitDuration() const { return splitDuration_; }
    void setSplitDuration(int32_t v) { splitDuration_ = v; }
    int32_t overallDuration() const { return overallDuration_; }
    void setOverallDuration(int32_t v) { overallDuration_ = v; }
    // mean altitude of the positions inside the split, and the climb and descent within it (m)
    float elevation() const { return elevation_; }
    void setElevation(float v) { elevation_ = v; }
    float elevationGain() const { return elevationGain_; }
    void setElevationGain(float v) { elevationGain_ = v; }
    float elevationLoss() const { return elevationLoss_; }
    void setElevationLoss(float v) { elevationLoss_ = v; }
    // s/m and m/s
    float pace() const { return pace_; }
    void setPace(float v) { pace_ = v; }
    float speed() const { return speed_; }
    void setSpeed(float v) { speed_ = v; }
    bool isFastestSplit() const { return isFastestSplit_; }
    void setIsFastestSplit(bool v) { isFastestSplit_ = v; }
    bool isSlowestSplit() const { return isSlowestSplit_; }
    void setIsSlowestSplit(bool v) { isSlowestSplit_ = v; }
    // bpm, its zone (0..4, -1 outside the borders) and the last heart-rate sample visited
    int32_t heartRate() const { return heartRate_; }
    void setHeartRate(int32_t v) { heartRate_ = v; }
    int32_t heartRateZone() const { return heartRateZone_; }
    void setHeartRateZone(int32_t v) { heartRateZone_ = v; }
    int32_t heartRateTraceIndex() const { return heartRateTraceIndex_; }
    void setHeartRateTraceIndex(int32_t v) { heartRateTraceIndex_ = v; }
    // rpm, its zone (0..3, -1 outside), the last cadence sample used, crank turns in the split
    int32_t cadence() const { return cadence_; }
    void setCadence(int32_t v) { cadence_ = v; }
    int32_t cadenceZone() const { return cadenceZone_; }
    void setCadenceZone(int32_t v) { cadenceZone_ = v; }
    int32_t cadenceTraceIndex() const { return cadenceTraceIndex_; }
    void setCadenceTraceIndex(int32_t v) { cadenceTraceIndex_ = v; }
    int32_t splitCrankRevolutions() const { return splitCrankRevolutions_; }
    void setSplitCrankRevolutions(int32_t v) { splitCrankRevolutions_ = v; }
    // degrees, and the grade zone (0 downhill, 1 flat, 2 uphill)
    float grade() const { return grade_; }
    void setGrade(float v) { grade_ = v; }
    int32_t gradeZone() const { return gradeZone_; }
    void setGradeZone(int32_t v) { gradeZone_ = v; }
    // index in the ride's position trace of the point that closed the split
    int32_t gpsTraceIndex() const { return gpsTraceIndex_; }
    void setGpsTraceIndex(int32_t v) { gpsTraceIndex_ = v; }
    // the split point itself
    const std::shared_ptr<KVLocation>& referenceLocation() const { return referenceLocation_; }
    void setReferenceLocation(std::shared_ptr<KVLocation> v) { referenceLocation_ = std::move(v); }

private:
    float splitDistance_ = 0;
    float overallDistance_ = 0;
    int32_t splitDuration_ = 0;
    int32_t overallDuration_ = 0;
    float elevation_ = kNoElevation;
    float elevationGain_ = 0;
    float elevationLoss_ = 0;
    float pace_ = 0;
    float speed_ = 0;
    bool isFastestSplit_ = false;
    bool isSlowestSplit_ = false;
    int32_t heartRate_ = -1;
    int32_t heartRateZone_ = kNoZone;
    int32_t heartRateTraceIndex_ = -1;
    int32_t cadence_ = -1;
    int32_t cadenceZone_ = kNoZone;
    int32_t cadenceTraceIndex_ = -1;
    int32_t splitCrankRevolutions_ = -1;
    float grade_ = kNoGrade;
    int32_t gradeZone_ = kNoZone;
    int32_t gpsTraceIndex_ = 0;
    std::shared_ptr<KVLocation> referenceLocation_;
};
