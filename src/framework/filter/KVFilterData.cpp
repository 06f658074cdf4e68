/*
 * Creates, copies and compares samples, each held in its own shared object so that changing a copy
 * leaves the source alone.
 */
#include "framework/filter/KVFilterData.h"

KVFilterDataPtr KVFilterData::filterData() { return std::make_shared<KVFilterData>(); }

KVFilterDataPtr KVFilterData::filterDataWithValueTimestamp(double v, platform::Date t) {
    auto d = std::make_shared<KVFilterData>();
    d->value = v;
    d->timestamp = t;
    return d;
}

// Leaves the timestamp unset, so secondsOrZero() gives 0; integers beyond 2^53 may be rounded.
KVFilterDataPtr KVFilterData::filterDataWithIntegerValue(std::int64_t v) {
    auto d = std::make_shared<KVFilterData>();
    d->value = static_cast<double>(v);
    return d;
}

KVFilterDataPtr KVFilterData::copy() const { return std::make_shared<KVFilterData>(*this); }

int KVFilterData::compare(const KVFilterData& other) const {
    const double a = valueOrZero(), b = other.valueOrZero();
    return a < b ? -1 : (a > b ? 1 : 0);
}
