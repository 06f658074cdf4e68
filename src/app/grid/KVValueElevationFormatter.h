#pragma once
// Altitude or height in whole metres or feet; the undefined altitude -32768 is "-".
#include "app/grid/KVValueFormatter.h"

class KVValueElevationFormatter : public KVValueFormatter {
public:
    static constexpr float kUndefined = -32768.0f;  // the framework's undefined value

    void setSessionValue(float metres) override;
    std::string intString() const override;
    std::optional<std::string> seperatorString() const override { return std::nullopt; }
    std::optional<std::string> fractionString() const override { return std::nullopt; }
    std::string localizedUnitString() const override;
};
