#pragma once
#include <functional>

#include "framework/filter/KVFilter.h"

// Replaces the value of every sample the predicate holds for by a fixed value.
class KVLevelerFilter : public KVFilter {
public:
    using Predicate = std::function<bool(const KVFilterData&)>;
    std::optional<double> value;
    Predicate predicate;

    // Its answer is always a copy: only a history of inputs or a delegate would keep one.
    bool mayKeepInput() const override { return filterMemory() == kMemoryInputs || delegate(); }

protected:
    KVFilterDataPtr main(const KVFilterDataPtr& sample) override;
    // Not supported: throws std::logic_error.
    KVFilterDataPtr mainArray(const std::vector<KVFilterDataPtr>& samples) override;
};
