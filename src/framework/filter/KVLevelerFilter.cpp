/*
 * Answers each sample with a copy, so overwriting the value leaves the caller's sample and the
 * history unchanged.
 */
#include "framework/filter/KVLevelerFilter.h"

#include <stdexcept>

KVFilterDataPtr KVLevelerFilter::main(const KVFilterDataPtr& sample) {
    if (!sample) return nullptr;
    auto out = sample->copy();
    // An unset fixed value clears the value of the copy; without a predicate it passes unchanged.
    if (predicate && predicate(*sample)) out->value = value;
    return out;
}

KVFilterDataPtr KVLevelerFilter::mainArray(const std::vector<KVFilterDataPtr>&) {
    throw std::logic_error("KVLevelerFilter does not filter whole lists");
}
