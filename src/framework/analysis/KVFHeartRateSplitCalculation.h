#pragma once
// Split heart rate: the time-weighted mean of the heart-rate samples over the split (each
// sample weighs the time since the sample before it) and its zone. Each split resumes at the
// sample where the previous one stopped, so a run visits the trace once.
#include "framework/analysis/KVFSplitCalculationProtocol.h"

class KVFHeartRateSplitCalculation : public KVFSplitCalculationProtocol {
public:
    void splitCalculatorCalculateSplitItemValuesWithLastLocationNewSplitLocationForSplitItem(
        KVFSplitCalculator& calculator, const std::shared_ptr<KVLocation>& lastLocation,
        const std::shared_ptr<KVLocation>& newSplitLocation, const std::shared_ptr<KVFSplitItem>& item) override;
};
