#pragma once
// Runs each sample through an ordered list of filters.
#include <vector>

#include "framework/filter/KVFilter.h"

class KVFilterChainDelegate {
public:
    virtual ~KVFilterChainDelegate() = default;
    virtual void filterChainDidFinishProcessingWithResultFilterData(const KVFilterDataPtr&) {}
};

class KVFilterChain {
public:
    // Ignores null; the filter keeps its inputs from now on.
    void addFilter(const KVFilterPtr& filter);
    void removeFilter(const KVFilterPtr& filter);
    void resetFilters();
    KVFilterDataPtr processFilterData(const KVFilterDataPtr& sample);
    // The same for a sample the caller hands over: not copied unless someone else holds it too.
    KVFilterDataPtr processFilterData(KVFilterDataPtr&& sample);

    const std::vector<KVFilterPtr>& filters() const { return filters_; }
    KVFilterChainDelegate* delegate() const { return delegate_; }
    void setDelegate(KVFilterChainDelegate* d) { delegate_ = d; }

private:
    KVFilterDataPtr run(KVFilterDataPtr cur);

    std::vector<KVFilterPtr> filters_;
    KVFilterChainDelegate* delegate_ = nullptr;
};
