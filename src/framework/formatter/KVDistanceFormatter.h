#pragma once
// Distances: metres or kilometres, feet or miles by the value, optionally always in the large
// unit and capped ("> 200.0 km") at a maximum distance.
#include "framework/formatter/KVFormatterProtocol.h"

class KVDistanceFormatter : public KVUnitFormatter {
public:
    using KVUnitFormatter::KVUnitFormatter;

    float maxDistance() const { return maxDistance_; }  // metres; 0: no cap
    void setMaxDistance(float metres) { maxDistance_ = metres; }
    bool showInLargeUnitOnly() const { return showInLargeUnitOnly_; }
    void setShowInLargeUnitOnly(bool large) { showInLargeUnitOnly_ = large; }

    std::optional<std::string> stringForObjectValue(const platform::Value& value) const override;
    std::optional<std::string> unit(const platform::Value& value) const override;
    // Whether a distance of this size reads in the large unit (km, mi) rather than the small one
    // (m, ft), whatever showInLargeUnitOnly says; unit() answers by it too.
    bool usesLargeUnit(float metres) const;

private:
    float maxDistance_ = 0;
    bool showInLargeUnitOnly_ = false;
};
