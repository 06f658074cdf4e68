#pragma once
// Cadence in whole revolutions per minute; a negative cadence (no sensor) is "-".
#include "app/grid/KVValueFormatter.h"

class KVValueCadenceFormatter : public KVValueFormatter {
public:
    KVValueCadenceFormatter() { setWholeNumbers(); }
    std::string intString() const override;
    std::string localizedUnitString() const override;
};
