#pragma once
// Speed from metres per second: km/h or mph with two decimals.
#include "app/grid/KVValueFormatter.h"

class KVValueSpeedFormatter : public KVValueFormatter {
public:
    void setSessionValue(float metresPerSecond) override;
    std::string localizedUnitString() const override;
};
