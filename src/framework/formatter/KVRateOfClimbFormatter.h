#pragma once
// Rate of climb from m/s: whole metres or feet per minute.
#include "framework/formatter/KVFormatterProtocol.h"

class KVRateOfClimbFormatter : public KVUnitFormatter {
public:
    using KVUnitFormatter::KVUnitFormatter;
    std::optional<std::string> stringForObjectValue(const platform::Value& value) const override;
    std::optional<std::string> unit(const platform::Value& value) const override;

private:
    std::string unitText() const;
};
