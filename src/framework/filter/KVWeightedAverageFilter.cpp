/*
 * Turns the window that main gets from windowWith into one new sample, carrying the weighted mean
 * and the timestamp of the newest sample.
 */
#include "framework/filter/KVWeightedAverageFilter.h"

KVFilterDataPtr KVWeightedAverageFilter::average(const std::vector<KVFilterDataPtr>& list) const {
    std::vector<KVFilterDataPtr> xs;
    // Nulls are dropped before weighting, so they take up no weight.
    for (const auto& s : list)
        if (s) xs.push_back(s);
    if (xs.empty()) return nullptr;
    double sum = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) sum += static_cast<double>(i + 1) * xs[i]->valueOrZero();
    const double n = static_cast<double>(xs.size());
    auto out = KVFilterData::filterData();
    // The weights 1 to n add up to n(n+1)/2: values 10, 20, 30 give 140 / 6, about 23.3.
    out->value = sum / (n * (n + 1) / 2.0);
    out->timestamp = xs.back()->timestamp;
    return out;
}

KVFilterDataPtr KVWeightedAverageFilter::main(const KVFilterDataPtr& sample) {
    if (!sample) return nullptr;
    return average(windowWith(sample));
}
