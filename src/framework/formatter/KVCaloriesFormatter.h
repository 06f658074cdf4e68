#pragma once
// Kilocalories: plain in style 0, grouped whole numbers otherwise.
#include "framework/formatter/KVFormatterProtocol.h"

class KVCaloriesFormatter : public KVUnitFormatter {
public:
    using KVUnitFormatter::KVUnitFormatter;
    std::optional<std::string> stringForObjectValue(const platform::Value& value) const override;
    std::optional<std::string> unit(const platform::Value& value) const override;
};
