#pragma once
// Distance from metres: kilometres or miles with two decimals.
#include "app/grid/KVValueFormatter.h"

class KVValueDistanceFormatter : public KVValueFormatter {
public:
    void setSessionValue(float metres) override;
    std::string localizedUnitString() const override;
};
