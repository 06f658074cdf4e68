#include "framework/filter/KVMedianFilter.h"

#include <algorithm>

KVFilterDataPtr KVMedianFilter::median(std::vector<KVFilterDataPtr> list) {
    std::erase(list, nullptr);
    if (list.empty()) return nullptr;
    std::stable_sort(list.begin(), list.end(),
                     [](const KVFilterDataPtr& a, const KVFilterDataPtr& b) { return a->compare(*b) < 0; });
    const std::size_t n = list.size();
    if (n % 2 == 1) return list[n / 2]->copy();
    auto out = KVFilterData::filterData();
    out->value = (list[n / 2 - 1]->valueOrZero() + list[n / 2]->valueOrZero()) / 2.0;
    out->timestamp = list[n / 2]->timestamp;
    return out;
}

KVFilterDataPtr KVMedianFilter::main(const KVFilterDataPtr& sample) {
    if (!sample) return nullptr;
    return median(windowWith(sample));
}

KVFilterDataPtr KVMedianFilter::mainArray(const std::vector<KVFilterDataPtr>& samples) {
    return median(trimmedArrayWithinWindowSize(samples));
}
