#pragma once
// Split speed and pace, and the ride's fastest and slowest split. A split without moving
// time has no speed to measure: it keeps speed and pace 0 and stays out of the extremes.
#include "framework/analysis/KVFSplitCalculationProtocol.h"

class KVFSpeedAndPaceSplitCalculation : public KVFSplitCalculationProtocol {
public:
    void splitCalculatorCalculateSplitItemValuesWithLastLocationNewSplitLocationForSplitItem(
        KVFSplitCalculator& calculator, const std::shared_ptr<KVLocation>& lastLocation,
        const std::shared_ptr<KVLocation>& newSplitLocation, const std::shared_ptr<KVFSplitItem>& item) override;
};
