#pragma once
#include "framework/filter/KVAverageFilter.h"

// Linearly weighted mean: the oldest sample of the window weighs 1, the newest n.
class KVWeightedAverageFilter : public KVAverageFilter {
protected:
    KVFilterDataPtr main(const KVFilterDataPtr& sample) override;
    KVFilterDataPtr average(const std::vector<KVFilterDataPtr>& list) const override;
};
