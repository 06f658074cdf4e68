/*
 * Reads stored values for the formatters. A value that is no number yields nothing, and the
 * integer reader also holds its result to 32 bits, which leaves room for later arithmetic in long
 * long.
 */
#include "framework/formatter/KVFormatterProtocol.h"

#include <climits>
#include <cmath>

std::optional<std::vector<std::int64_t>> KVFormatterProtocol::components(const platform::Value&) const {
    return std::nullopt;
}

std::optional<double> KVReadDouble(const platform::Value& value) {
    if (!value.isNumber()) return std::nullopt;
    return value.toDouble();
}

std::optional<float> KVReadFloat(const platform::Value& value) {
    if (!value.isNumber()) return std::nullopt;
    return static_cast<float>(value.toDouble());
}

std::optional<std::int32_t> KVReadInt(const platform::Value& value) {
    if (!value.isNumber()) return std::nullopt;
    if (const std::int64_t* i = value.asInt()) {
        if (*i > INT32_MAX) return INT32_MAX;
        if (*i < INT32_MIN) return INT32_MIN;
        return static_cast<std::int32_t>(*i);
    }
    double d = value.toDouble();
    // NaN has to go first: it fails both range tests and would reach the cast, which is undefined
    // for it. The range tests keep 1e10 from that cast as well and give 2147483647.
    if (std::isnan(d)) return std::nullopt;
    if (d >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    if (d <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    return static_cast<std::int32_t>(d);
}
