#pragma once
// Speed in whole km/h or mph for the small sensor values; a negative speed (no sensor) is "-".
#include "app/grid/KVValueSpeedFormatter.h"

class KVValueSpeedSmallFormatter : public KVValueSpeedFormatter {
public:
    KVValueSpeedSmallFormatter() { setWholeNumbers(); }
    std::string intString() const override;
};
