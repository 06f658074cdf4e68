#pragma once
#include "framework/filter/KVFilter.h"

// Median of the window; an even count gives the mean of the two middle values.
class KVMedianFilter : public KVFilter {
public:
    static KVFilterDataPtr median(std::vector<KVFilterDataPtr> list);

protected:
    KVFilterDataPtr main(const KVFilterDataPtr& sample) override;
    KVFilterDataPtr mainArray(const std::vector<KVFilterDataPtr>& samples) override;

private:
    // The window's samples being ordered, kept between samples for its capacity.
    std::vector<const KVFilterData*> order_;
};
