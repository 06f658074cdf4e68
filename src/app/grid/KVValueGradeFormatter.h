#pragma once
// The live grade from an angle in degrees: whole percent, clamped to +-999; "-" while the
// cell marks it invalid (no valid ride, or no grade yet).
#include "app/grid/KVValueFormatter.h"

class KVValueGradeFormatter : public KVValueFormatter {
public:
    KVValueGradeFormatter() { setWholeNumbers(); }
    std::string intString() const override;
    std::string localizedUnitString() const override;

    bool isInvalid() const { return isInvalid_; }
    void setIsInvalid(bool invalid) override {
        if (invalid == isInvalid_) return;
        isInvalid_ = invalid;
        textsChanged();
    }
    bool validData() const { return validData_; }
    void setValidData(bool valid) { validData_ = valid; }

private:
    bool isInvalid_ = false;
    bool validData_ = false;
};
