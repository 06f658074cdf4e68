#pragma once
// Weights from kilograms in kilograms or pounds, with 0, 1 or 2 decimals by style.
#include "framework/formatter/KVFormatterProtocol.h"

class KVWeightFormatter : public KVUnitFormatter {
public:
    using KVUnitFormatter::KVUnitFormatter;
    std::optional<std::string> stringForObjectValue(const platform::Value& value) const override;
    std::optional<std::string> unit(const platform::Value& value) const override;

private:
    std::string unitText() const;
};
