#pragma once
// Cadence in whole revolutions per minute; a negative cadence (no sensor) is "-".
#include "app/grid/KVValueFormatter.h"

class KVValueCadenceFormatter : public KVValueFormatter {
public:
    std::string intString() const override;
    std::optional<std::string> seperatorString() const override { return std::nullopt; }
    std::optional<std::string> fractionString() const override { return std::nullopt; }
    std::string localizedUnitString() const override;
};
