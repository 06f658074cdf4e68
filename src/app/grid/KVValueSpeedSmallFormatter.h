#pragma once
// Speed in whole km/h or mph for the small sensor values; a negative speed (no sensor) is "-".
#include "app/grid/KVValueSpeedFormatter.h"

class KVValueSpeedSmallFormatter : public KVValueSpeedFormatter {
public:
    std::string intString() const override;
    std::optional<std::string> seperatorString() const override { return std::nullopt; }
    std::optional<std::string> fractionString() const override { return std::nullopt; }
};
