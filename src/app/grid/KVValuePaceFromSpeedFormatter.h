#pragma once
// Pace from a speed in metres per second: "mm:ss" (or "hh:mm:ss") per kilometre or per mile;
// a standstill reads "00:00".
#include "app/grid/KVValueFormatter.h"

class KVValuePaceFromSpeedFormatter : public KVValueFormatter {
public:
    std::string intString() const override;
    std::optional<std::string> fractionString() const override { return std::nullopt; }
    std::string localizedUnitString() const override;
};
