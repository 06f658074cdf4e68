#pragma once
// The result of one split run: the splits in ride order, the ride-wide extremes over them, the
// fastest and slowest split, the ride's grade statistics, and the bounds a coloured map trace
// is scaled to.
//
// Extremes start beyond any value (the largest float and its negative, the int32 range without
// its lowest value) and stay so while nothing was measured.
#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/analysis/KVFSplitItem.h"
#include "framework/records/KVFGradeData.h"

class KVFSplitCalculatorModel {
public:
    static constexpr int32_t kIntExtreme = 2147483647;

    // Appends a non-null item; with enableNotifications also posts
    // "kSplitCalculatorNewSplitAvailable" (no sender, the item as user object) on this thread.
    void addSplitItem(std::shared_ptr<KVFSplitItem> item);

    bool enableNotifications() const { return enableNotifications_; }
    void setEnableNotifications(bool v) { enableNotifications_ = v; }
    const std::vector<std::shared_ptr<KVFSplitItem>>& splitItems() const { return splitItems_; }

    const std::shared_ptr<KVFSplitItem>& fastestSplitItem() const { return fastestSplitItem_; }
    void setFastestSplitItem(std::shared_ptr<KVFSplitItem> v) { fastestSplitItem_ = std::move(v); }
    const std::shared_ptr<KVFSplitItem>& slowestSplitItem() const { return slowestSplitItem_; }
    void setSlowestSplitItem(std::shared_ptr<KVFSplitItem> v) { slowestSplitItem_ = std::move(v); }

    // m/s, s/m, m, bpm, rpm
    float minSpeed() const { return minSpeed_; }
    void setMinSpeed(float v) { minSpeed_ = v; }
    float maxSpeed() const { return maxSpeed_; }
    void setMaxSpeed(float v) { maxSpeed_ = v; }
    float minPace() const { return minPace_; }
    void setMinPace(float v) { minPace_ = v; }
    float maxPace() const { return maxPace_; }
    void setMaxPace(float v) { maxPace_ = v; }
    float minElevation() const { return minElevation_; }
    void setMinElevation(float v) { minElevation_ = v; }
    float maxElevation() const { return maxElevation_; }
    void setMaxElevation(float v) { maxElevation_ = v; }
    int32_t minHeartRate() const { return minHeartRate_; }
    void setMinHeartRate(int32_t v) { minHeartRate_ = v; }
    int32_t maxHeartRate() const { return maxHeartRate_; }
    void setMaxHeartRate(int32_t v) { maxHeartRate_ = v; }
    int32_t minCadence() const { return minCadence_; }
    void setMinCadence(int32_t v) { minCadence_ = v; }
    int32_t maxCadence() const { return maxCadence_; }
    void setMaxCadence(int32_t v) { maxCadence_ = v; }

    // The run's grade statistics; the calculator hands the same object to the ride.
    const std::shared_ptr<KVFGradeData>& gradeData() const { return gradeData_; }
    void setGradeData(std::shared_ptr<KVFGradeData> v) { gradeData_ = std::move(v); }

    // Colour-scale bounds. The altitude scale spans at least 100 m; the grade scale runs from
    // flat to a 20 % climb (in degrees).
    float minElevationForColoredTrace() const { return minElevation_; }
    float maxElevationForColoredTrace() const;
    static float minGradeInDegreeForColoredTrace() { return 0.0f; }
    static float maxGradeInDegreeForColoredTrace() { return 11.309933f; }
    float minCadenceForColoredTrace() const { return static_cast<float>(minCadence_); }
    float maxCadenceForColoredTrace() const { return static_cast<float>(maxCadence_); }

private:
    bool enableNotifications_ = false;
    std::vector<std::shared_ptr<KVFSplitItem>> splitItems_;
    std::shared_ptr<KVFSplitItem> fastestSplitItem_;
    std::shared_ptr<KVFSplitItem> slowestSplitItem_;
    float minSpeed_ = FLT_MAX;
    float maxSpeed_ = -FLT_MAX;
    float minPace_ = FLT_MAX;
    float maxPace_ = -FLT_MAX;
    float minElevation_ = FLT_MAX;
    float maxElevation_ = -FLT_MAX;
    int32_t minHeartRate_ = kIntExtreme;
    int32_t maxHeartRate_ = -kIntExtreme;
    int32_t minCadence_ = kIntExtreme;
    int32_t maxCadence_ = -kIntExtreme;
    std::shared_ptr<KVFGradeData> gradeData_ = std::make_shared<KVFGradeData>();
};
