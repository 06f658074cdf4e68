#pragma once
#include "framework/filter/KVFilter.h"

// Arithmetic mean of the window, stamped with its newest sample.
class KVAverageFilter : public KVFilter {
protected:
    KVFilterDataPtr main(const KVFilterDataPtr& sample) override;
    KVFilterDataPtr mainArray(const std::vector<KVFilterDataPtr>& samples) override;
    virtual KVFilterDataPtr average(const std::vector<KVFilterDataPtr>& list) const;
};
