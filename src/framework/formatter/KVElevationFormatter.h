#pragma once
// Elevations in whole metres or feet, optionally rounded to tens or fifties; the undefined
// altitude (-32768) gives no text.
#include "framework/formatter/KVFormatterProtocol.h"

class KVElevationFormatter : public KVUnitFormatter {
public:
    using KVUnitFormatter::KVUnitFormatter;
    std::optional<std::string> stringForObjectValue(const platform::Value& value) const override;
    std::optional<std::string> unit(const platform::Value& value) const override;
};
