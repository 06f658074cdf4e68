#pragma once
// Step frequency in whole steps per minute.
#include "app/grid/KVValueFormatter.h"

class KVValueStepFrequencyFormatter : public KVValueFormatter {
public:
    KVValueStepFrequencyFormatter() { setWholeNumbers(); }
    std::string intString() const override { return wholeNumberText(sessionValue_); }
    std::string localizedUnitString() const override;
};
