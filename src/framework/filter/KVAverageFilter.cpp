/*
 * Averages the samples in the window. Single samples are summed directly over the history when it
 * is in time order, while lists and unordered histories go through average().
 */
#include "framework/filter/KVAverageFilter.h"

KVFilterDataPtr KVAverageFilter::average(const std::vector<KVFilterDataPtr>& list) const {
    double sum = 0;
    std::size_t n = 0;
    for (const auto& s : list) {
        // Null entries are left out of the count, but a sample without a value counts as 0: 4 and
        // a missing value average to 2.
        if (!s) continue;
        sum += s->valueOrZero();
        ++n;
    }
    // An empty window gives null instead of a division by zero.
    if (n == 0) return nullptr;
    auto out = KVFilterData::filterData();
    out->value = sum / static_cast<double>(n);
    out->timestamp = list.back() ? list.back()->timestamp : std::nullopt;
    return out;
}

KVFilterDataPtr KVAverageFilter::main(const KVFilterDataPtr& sample) {
    if (!sample) return nullptr;
    const auto span = windowSpanWith(sample);
    if (!span) return average(windowWith(sample));
    // What average() gives for that window, summed in the same order, without copying it.
    if (!span->withSample) return nullptr;
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = span->first; i < history_.size(); ++i) {
        if (!history_[i]) continue;
        sum += history_[i]->valueOrZero();
        ++n;
    }
    // The sample is added separately because it enters the history only after main() returns.
    sum += sample->valueOrZero();
    ++n;
    auto out = KVFilterData::filterData();
    out->value = sum / static_cast<double>(n);
    out->timestamp = sample->timestamp;
    return out;
}

KVFilterDataPtr KVAverageFilter::mainArray(const std::vector<KVFilterDataPtr>& samples) {
    return average(trimmedArrayWithinWindowSize(samples));
}
