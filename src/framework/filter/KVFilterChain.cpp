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

KVFilterDataPtr KVFilterChain::processFilterData(const KVFilterDataPtr& sample) { return run(KVFilterDataPtr(sample)); }

KVFilterDataPtr KVFilterChain::processFilterData(KVFilterDataPtr&& sample) { return run(std::move(sample)); }

KVFilterDataPtr KVFilterChain::run(KVFilterDataPtr cur) {
    // Each filter keeps its input: a sample someone else still holds is copied first, so that
    // no history shares it; a fresh output of the previous filter (or a sample handed over) is
    // passed on as it is, and so is any sample to a filter that keeps none.
    for (const auto& f : filters_)
        cur = f->incrementalFilterData(cur && cur.use_count() > 1 && f->mayKeepInput() ? cur->copy() : cur);
    if (delegate_) delegate_->filterChainDidFinishProcessingWithResultFilterData(cur);
    return cur;
}
