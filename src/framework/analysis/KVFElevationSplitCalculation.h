#pragma once
// Split altitude: the mean altitude of the positions inside the split (those with an
// altitude), and the climb and descent between the split's two ends.
#include "framework/analysis/KVFSplitCalculationProtocol.h"

class KVFElevationSplitCalculation : public KVFSplitCalculationProtocol {
public:
    void splitCalculatorCalculateSplitItemValuesWithLastLocationNewSplitLocationForSplitItem(
        KVFSplitCalculator& calculator, const std::shared_ptr<KVLocation>& lastLocation,
        const std::shared_ptr<KVLocation>& newSplitLocation, const std::shared_ptr<KVFSplitItem>& item) override;
};
