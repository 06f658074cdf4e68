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
    const auto span = windowSpanWith(sample);
    if (!span) return median(windowWith(sample));
    // As median() on that window, without copying it: a stable insertion sort (the window holds
    // a few samples) picks the same sample among equal values.
    order_.clear();
    if (span->withSample) {
        for (std::size_t i = span->first; i < history_.size(); ++i)
            if (history_[i]) order_.push_back(history_[i].get());
        order_.push_back(sample.get());
    }
    if (order_.empty()) return nullptr;
    for (std::size_t i = 1; i < order_.size(); ++i) {
        const KVFilterData* x = order_[i];
        std::size_t j = i;
        for (; j > 0 && x->compare(*order_[j - 1]) < 0; --j) order_[j] = order_[j - 1];
        order_[j] = x;
    }
    const std::size_t n = order_.size();
    if (n % 2 == 1) return order_[n / 2]->copy();
    auto out = KVFilterData::filterData();
    out->value = (order_[n / 2 - 1]->valueOrZero() + order_[n / 2]->valueOrZero()) / 2.0;
    out->timestamp = order_[n / 2]->timestamp;
    return out;
}

KVFilterDataPtr KVMedianFilter::mainArray(const std::vector<KVFilterDataPtr>& samples) {
    return median(trimmedArrayWithinWindowSize(samples));
}
