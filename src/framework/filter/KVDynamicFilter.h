#pragma once
#include <functional>
#include <utility>

#include "framework/filter/KVFilter.h"

// Chooses, per sample, the filter of the first predicate (in the order they were set) that holds
// for the history and the sample; without a match the sample passes unchanged.
class KVDynamicFilter : public KVFilter {
public:
    using Predicate = std::function<bool(const std::vector<KVFilterDataPtr>& history, const KVFilterData& sample)>;
    void setFilterForFilterPredicate(KVFilterPtr filter, Predicate predicate);
    const KVFilterDataPtr& lastFilterData() const { return lastFilterData_; }

protected:
    KVFilterDataPtr main(const KVFilterDataPtr& sample) override;
    KVFilterDataPtr mainArray(const std::vector<KVFilterDataPtr>& samples) override;

private:
    KVFilterPtr choose(const KVFilterData& sample) const;
    std::vector<std::pair<Predicate, KVFilterPtr>> filterDictionary_;
    KVFilterDataPtr lastFilterData_;
};
