#pragma once
// Durations in whole seconds: clock (style 0), clock with hours (1) or words (2).
#include "framework/formatter/KVFormatterProtocol.h"

class KVDurationFormatter : public KVUnitFormatter {
public:
    KVDurationFormatter() = default;
    KVDurationFormatter(int style, bool isMetric) : KVUnitFormatter(style, isMetric) {}
    std::optional<std::string> stringForObjectValue(const platform::Value& value) const override;
    std::optional<std::string> unit(const platform::Value& value) const override;
    // [hours, minutes, seconds]; nothing for a negative value.
    std::optional<std::vector<std::int64_t>> components(const platform::Value& value) const override;
};
