#pragma once
// Altitude or height in whole metres or feet; the undefined altitude -32768 is "-".
#include "app/grid/KVValueFormatter.h"

class KVValueElevationFormatter : public KVValueFormatter {
public:
    KVValueElevationFormatter() { setWholeNumbers(); }
    static constexpr float kUndefined = -32768.0f;  // the framework's undefined value

    void setSessionValue(float metres) override;
    std::string intString() const override;
    std::string localizedUnitString() const override;
};
