#pragma once
// The live rate of climb from metres per second: whole metres or feet per minute; "-" while
// the cell marks it invalid.
#include "app/grid/KVValueFormatter.h"

class KVValueClimbRateFormatter : public KVValueFormatter {
public:
    std::string intString() const override;
    std::optional<std::string> seperatorString() const override { return std::nullopt; }
    std::optional<std::string> fractionString() const override { return std::nullopt; }
    std::string localizedUnitString() const override;

    bool isInvalid() const { return isInvalid_; }
    void setIsInvalid(bool invalid) { isInvalid_ = invalid; }

private:
    bool isInvalid_ = false;
};
