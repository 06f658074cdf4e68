#pragma once
// Heart rate in whole beats per minute; below 10 there is no reading ("-").
#include "app/grid/KVValueFormatter.h"

class KVValueHeartrateFormatter : public KVValueFormatter {
public:
    KVValueHeartrateFormatter() { setWholeNumbers(); }
    static constexpr float kLowestReading = 10;  // beats per minute

    std::string intString() const override;
    std::string localizedUnitString() const override;
};
