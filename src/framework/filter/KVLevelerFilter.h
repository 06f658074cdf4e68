#pragma once
#include <functional>

#include "framework/filter/KVFilter.h"

// Replaces the value of every sample the predicate holds for by a fixed value.
class KVLevelerFilter : public KVFilter {
public:
    using Predicate = std::function<bool(const KVFilterData&)>;
    std::optional<double> value;
    Predicate predicate;

protected:
    KVFilterDataPtr main(const KVFilterDataPtr& sample) override;
    // Not supported: throws std::logic_error.
    KVFilterDataPtr mainArray(const std::vector<KVFilterDataPtr>& samples) override;
};
