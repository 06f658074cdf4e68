#pragma once
// Split grade in degrees from the split's climb and descent, its grade zone, and the ride's
// grade statistics per zone. Needs the elevation calculation before it.
#include "framework/analysis/KVFSplitCalculationProtocol.h"

class KVFGradeSplitCalculation : public KVFSplitCalculationProtocol {
public:
    void splitCalculatorCalculateSplitItemValuesWithLastLocationNewSplitLocationForSplitItem(
        KVFSplitCalculator& calculator, const std::shared_ptr<KVLocation>& lastLocation,
        const std::shared_ptr<KVLocation>& newSplitLocation, const std::shared_ptr<KVFSplitItem>& item) override;
    std::optional<std::vector<KVFSplitCalculationClass>> dependencyClasses() const override;
    // The zones' average grades once every split is known.
    void splitCalculatorDidFinishCalculationWithSplitItems(
        KVFSplitCalculator& calculator, const std::vector<std::shared_ptr<KVFSplitItem>>& splitItems) override;
};
