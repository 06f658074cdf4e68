/*
 * Routes each sample to one of several filters by testing predicates in insertion order, and
 * remembers the last result. Only the chosen filter sees the sample, so its own history holds just
 * what was routed to it.
 */
#include "framework/filter/KVDynamicFilter.h"

void KVDynamicFilter::setFilterForFilterPredicate(KVFilterPtr filter, Predicate predicate) {
    filterDictionary_.emplace_back(std::move(predicate), std::move(filter));
}

KVFilterPtr KVDynamicFilter::choose(const KVFilterData& sample) const {
    for (const auto& [pred, f] : filterDictionary_)
        if (pred && pred(history_, sample)) return f;
    return nullptr;
}

KVFilterDataPtr KVDynamicFilter::main(const KVFilterDataPtr& sample) {
    if (!sample) return nullptr;
    auto f = choose(*sample);
    lastFilterData_ = f ? f->incrementalFilterData(sample) : sample;
    return lastFilterData_;
}

KVFilterDataPtr KVDynamicFilter::mainArray(const std::vector<KVFilterDataPtr>& samples) {
    if (samples.empty() || !samples.back()) return nullptr;
    // The newest sample alone picks the filter for the whole list.
    auto f = choose(*samples.back());
    lastFilterData_ = f ? f->filterDatas(samples) : samples.back();
    return lastFilterData_;
}
