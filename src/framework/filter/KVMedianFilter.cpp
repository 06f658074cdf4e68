#include "framework/filter/KVMedianFilter.h"

#include <algorithm>

namespace {

// Orders the samples by value, equal ones keeping their order, and answers the middle one (the
// mean of the two middle values for an even count).
KVFilterDataPtr medianOf(std::vector<const KVFilterData*>& order) {
    if (order.empty()) return nullptr;
    const auto less = [](const KVFilterData* a, const KVFilterData* b) { return a->compare(*b) < 0; };
    if (order.size() > 32) {
        std::stable_sort(order.begin(), order.end(), less);
    } else {  // a window's few samples: no buffer to allocate
        for (std::size_t i = 1; i < order.size(); ++i) {
            const KVFilterData* x = order[i];
            std::size_t j = i;
            for (; j > 0 && less(x, order[j - 1]); --j) order[j] = order[j - 1];
            order[j] = x;
        }
    }
    const std::size_t n = order.size();
    if (n % 2 == 1) return order[n / 2]->copy();
    auto out = KVFilterData::filterData();
    out->value = (order[n / 2 - 1]->valueOrZero() + order[n / 2]->valueOrZero()) / 2.0;
    out->timestamp = order[n / 2]->timestamp;
    return out;
}

}  // namespace

KVFilterDataPtr KVMedianFilter::median(std::vector<KVFilterDataPtr> list) {
    std::vector<const KVFilterData*> order;
    order.reserve(list.size());
    for (const auto& d : list)
        if (d) order.push_back(d.get());
    return medianOf(order);
}

KVFilterDataPtr KVMedianFilter::main(const KVFilterDataPtr& sample) {
    if (!sample) return nullptr;
    const auto span = windowSpanWith(sample);
    if (!span) return median(windowWith(sample));
    // The window read in place in the history, not copied.
    order_.clear();
    if (span->withSample) {
        for (std::size_t i = span->first; i < history_.size(); ++i)
            if (history_[i]) order_.push_back(history_[i].get());
        order_.push_back(sample.get());
    }
    return medianOf(order_);
}

KVFilterDataPtr KVMedianFilter::mainArray(const std::vector<KVFilterDataPtr>& samples) {
    return median(trimmedArrayWithinWindowSize(samples));
}
