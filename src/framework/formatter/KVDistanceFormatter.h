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

private:
    float maxDistance_ = 0;
    bool showInLargeUnitOnly_ = false;
};
