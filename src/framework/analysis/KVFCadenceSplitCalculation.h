#pragma once
// Split cadence: crank turns counted over the split's moving time, and its zone. A result of
// 160 rpm or more is a sensor glitch and yields the previous split's cadence. Each split
// resumes at the sample where the previous one stopped.
#include <cstdint>

#include "framework/analysis/KVFSplitCalculationProtocol.h"

class KVFCadenceSplitCalculation : public KVFSplitCalculationProtocol {
public:
    static constexpr int32_t kImplausibleCadence = 160;  // rpm: at or above, a glitch of the sensor

    void splitCalculatorCalculateSplitItemValuesWithLastLocationNewSplitLocationForSplitItem(
        KVFSplitCalculator& calculator, const std::shared_ptr<KVLocation>& lastLocation,
        const std::shared_ptr<KVLocation>& newSplitLocation, const std::shared_ptr<KVFSplitItem>& item) override;
};
