#pragma once
// Step frequency in whole steps per minute.
#include "app/grid/KVValueFormatter.h"

class KVValueStepFrequencyFormatter : public KVValueFormatter {
public:
    std::string intString() const override { return wholeNumberText(sessionValue_); }
    std::optional<std::string> seperatorString() const override { return std::nullopt; }
    std::optional<std::string> fractionString() const override { return std::nullopt; }
    std::string localizedUnitString() const override;
};
