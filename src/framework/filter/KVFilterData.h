#pragma once
// One sample of a filter: a number and the moment it belongs to; both may be missing.
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/Value.h"

class KVFilterData;
using KVFilterDataPtr = std::shared_ptr<KVFilterData>;

class KVFilterData {
public:
    std::optional<double> value;
    std::optional<platform::Date> timestamp;

    static KVFilterDataPtr filterData();
    static KVFilterDataPtr filterDataWithValueTimestamp(double value, platform::Date timestamp);
    static KVFilterDataPtr filterDataWithIntegerValue(std::int64_t value);

    KVFilterDataPtr copy() const;
    // Orders by value (a missing value counts as 0): -1, 0 or 1.
    int compare(const KVFilterData& other) const;

    double valueOrZero() const { return value.value_or(0.0); }
    double secondsOrZero() const { return timestamp ? timestamp->secondsSince1970 : 0.0; }
};
