#pragma once
// Number conversions the analysis shares: a double into an integer field without undefined
// behaviour for values the field cannot hold (a damaged ride can carry any number).
#include <cstdint>
#include <limits>

namespace kvanalysis {

// Cut toward zero and held within the int32 range; not a number gives 0.
inline std::int32_t saturatedInt32(double v) {
    if (v != v) return 0;
    if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// The same for int64 (milliseconds since 1970).
inline std::int64_t saturatedInt64(double v) {
    if (v != v) return 0;
    if (v >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

}  // namespace kvanalysis
