#pragma once
// Speeds from m/s in km/h or mph, with 0, 1 or 2 decimals by style.
#include "framework/formatter/KVFormatterProtocol.h"

class KVSpeedFormatter : public KVUnitFormatter {
public:
    using KVUnitFormatter::KVUnitFormatter;
    std::optional<std::string> stringForObjectValue(const platform::Value& value) const override;
    std::optional<std::string> unit(const platform::Value& value) const override;

private:
    std::string unitText() const;
};
