#pragma once
// Pace from seconds per metre: "mm:ss" per kilometre or per mile, without fraction.
#include "app/grid/KVValueFormatter.h"
#include "framework/formatter/PaceFormatter.h"

class KVValuePaceFormatter : public KVValueFormatter {
public:
    std::string intString() const override;
    std::optional<std::string> fractionString() const override { return std::nullopt; }
    std::string localizedUnitString() const override;

private:
    mutable PaceFormatter paceformatter_;  // follows the unit system at each text
};
