#pragma once
// The result of splitting a ride: its split items in ride order and the ride-wide extremes,
// with the bounds the coloured map trace and the ride detail's legend use.
#include <cfloat>
#include <memory>
#include <vector>

#include "framework/analysis/KVFSplitItem.h"

class KVFSplitCalculatorModel {
public:
    const std::vector<std::shared_ptr<KVFSplitItem>>& splitItems() const { return splitItems_; }
    // Appends an item (a null one is ignored).
    void addSplitItem(std::shared_ptr<KVFSplitItem> item);

    // Extremes over the splits, m/s and m; they start inverted so that the first split sets them.
    float minSpeed() const { return minSpeed_; }
    void setMinSpeed(float v) { minSpeed_ = v; }
    float maxSpeed() const { return maxSpeed_; }
    void setMaxSpeed(float v) { maxSpeed_ = v; }
    float minElevation() const { return minElevation_; }
    void setMinElevation(float v) { minElevation_ = v; }
    float maxElevation() const { return maxElevation_; }
    void setMaxElevation(float v) { maxElevation_ = v; }

    // Colour-scale bounds: the altitude scale spans at least 100 m; grades run from flat to
    // the angle of a 20 % climb.
    float minElevationForColoredTrace() const { return minElevation_; }
    float maxElevationForColoredTrace() const;
    float minGradeInDegreeForColoredTrace() const { return 0.0f; }
    float maxGradeInDegreeForColoredTrace() const { return 11.309933f; }

private:
    std::vector<std::shared_ptr<KVFSplitItem>> splitItems_;
    float minSpeed_ = FLT_MAX;
    float maxSpeed_ = -FLT_MAX;
    float minElevation_ = FLT_MAX;
    float maxElevation_ = -FLT_MAX;
};
