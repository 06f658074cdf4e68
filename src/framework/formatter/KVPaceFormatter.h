#pragma once
// Paces from seconds per metre: per kilometre or per mile, as "mm:ss" (style 0) or in short
// (1) or long (2) words.
#include "framework/formatter/KVFormatterProtocol.h"

class KVPaceFormatter : public KVUnitFormatter {
public:
    KVPaceFormatter() = default;
    KVPaceFormatter(int style, bool isMetric) : KVUnitFormatter(style, isMetric) {}
    std::optional<std::string> stringForObjectValue(const platform::Value& value) const override;
    std::optional<std::string> unit(const platform::Value& value) const override;
    // [minutes, seconds] of the converted pace; nothing for a negative value.
    std::optional<std::vector<std::int64_t>> components(const platform::Value& value) const override;

private:
    std::optional<std::pair<long long, long long>> minutesSeconds(const platform::Value& value) const;
};
