#include "framework/filter/KVFilterChain.h"

#include <algorithm>

void KVFilterChain::addFilter(const KVFilterPtr& filter) {
    if (!filter) return;
    filter->setFilterMemory(KVFilter::kMemoryInputs);
    filters_.push_back(filter);
}

void KVFilterChain::removeFilter(const KVFilterPtr& filter) {
    if (!filter) return;
    std::erase(filters_, filter);
}

void KVFilterChain::resetFilters() {
    for (const auto& f : filters_) f->reset();
}

KVFilterDataPtr KVFilterChain::processFilterData(const KVFilterDataPtr& sample) {
    KVFilterDataPtr cur = sample;
    for (const auto& f : filters_) cur = f->incrementalFilterData(cur ? cur->copy() : nullptr);
    if (delegate_) delegate_->filterChainDidFinishProcessingWithResultFilterData(cur);
    return cur;
}
