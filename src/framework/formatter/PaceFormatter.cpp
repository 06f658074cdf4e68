#include "framework/formatter/PaceFormatter.h"

#include <cmath>

#include "framework/common/KVUnitConverter.h"
#include "framework/formatter/KVFormatterLocale.h"
#include "framework/formatter/KVFormatterProtocol.h"

std::optional<std::string> PaceFormatter::stringForObjectValue(const platform::Value& value) const {
    auto v = KVReadFloat(value);
    if (!v) return std::nullopt;
    float t = isMetric_ ? *v * 1000.0f : KVUnitConverter::pacePerMeterToPacePerMile(*v);
    // No pace to show for a standstill's infinity or nonsense; the integer fields would overflow.
    if (!std::isfinite(t) || std::fabs(t) > 1.0e9f) return std::nullopt;
    std::string out;
    KVAppendPadded(out, static_cast<long long>(std::floor(t / 60.0f)));
    out += ':';
    KVAppendPadded(out, static_cast<long long>(t) % 60);
    return out;
}
