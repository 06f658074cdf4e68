#pragma once
// Body heights from centimetres: centimetres, or feet and inches.
#include "framework/formatter/KVFormatterProtocol.h"

class KVHeightFormatter : public KVUnitFormatter {
public:
    using KVUnitFormatter::KVUnitFormatter;
    std::optional<std::string> stringForObjectValue(const platform::Value& value) const override;
    std::optional<std::string> unit(const platform::Value& value) const override;
    // [feet, inches] in imperial units; nothing in metric.
    std::optional<std::vector<std::int64_t>> components(const platform::Value& value) const override;
};
