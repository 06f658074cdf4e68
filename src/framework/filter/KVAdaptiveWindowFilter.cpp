/*
 * Steers the window of a wrapped filter by registering as its delegate. Incremental samples are
 * forwarded to that filter, which calls back before its step to get a window size and afterwards
 * to hand over its output. That output is the reference for the next size.
 */
#include "framework/filter/KVAdaptiveWindowFilter.h"

#include <cmath>

KVAdaptiveWindowFilter::~KVAdaptiveWindowFilter() {
    // Clears the raw pointer before this object goes away, but leaves a delegate that someone else
    // has set since.
    if (filter_ && filter_->delegate() == this) filter_->setDelegate(nullptr);
}

void KVAdaptiveWindowFilter::setFilter(KVFilterPtr f) {
    if (filter_ && filter_->delegate() == this) filter_->setDelegate(nullptr);
    filter_ = std::move(f);
    if (filter_) filter_->setDelegate(this);
}

int KVAdaptiveWindowFilter::windowSizeFor(double newValue, double lastOutput) {
    // From last output 100, a new 200 gives 0.5 and window 4, 125 gives 0.2 and window 7, 105
    // gives about 0.05 and window 12. With no last output, a positive value gives 1 and window 4.
    const double c = std::fabs(newValue - lastOutput) / newValue;  // NaN and negatives fall through to 12
    if (c >= 0.4) return 4;
    if (c >= 0.1) return 7;
    return 12;
}

void KVAdaptiveWindowFilter::reset() {
    KVFilter::reset();
    if (filter_) filter_->reset();
    lastFilterData_.reset();
}

KVFilterDataPtr KVAdaptiveWindowFilter::incrementalFilterData(const KVFilterDataPtr& sample) {
    return filter_ ? filter_->incrementalFilterData(sample) : nullptr;
}

KVFilterDataPtr KVAdaptiveWindowFilter::filterDatas(const std::vector<KVFilterDataPtr>& samples) {
    return filter_ ? filter_->filterDatas(samples) : nullptr;
}

void KVAdaptiveWindowFilter::filterWillProcessFilterData(KVFilter& f, const KVFilterDataPtr& sample) {
    const double last = lastFilterData_ ? lastFilterData_->valueOrZero() : 0.0;
    // Set before the wrapped filter's step, so the size already applies to this sample.
    f.setWindowSize(windowSizeFor(sample->valueOrZero(), last));
}

void KVAdaptiveWindowFilter::filterDidProcessFilterDataWithResultFilterData(KVFilter&, const KVFilterDataPtr&,
                                                                            const KVFilterDataPtr& out) {
    lastFilterData_ = out;
}
