#pragma once
// The live rate of climb from metres per second: whole metres or feet per minute; "-" while
// the cell marks it invalid.
#include "app/grid/KVValueFormatter.h"

class KVValueClimbRateFormatter : public KVValueFormatter {
public:
    KVValueClimbRateFormatter() { setWholeNumbers(); }
    std::string intString() const override;
    std::string localizedUnitString() const override;

    bool isInvalid() const { return isInvalid_; }
    void setIsInvalid(bool invalid) override {
        if (invalid == isInvalid_) return;
        isInvalid_ = invalid;
        textsChanged();
    }

private:
    bool isInvalid_ = false;
};
