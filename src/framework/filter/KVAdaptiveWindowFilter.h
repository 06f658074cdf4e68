#pragma once
#include "framework/filter/KVFilter.h"

// Wraps a filter and narrows its window when the signal changes fast: the relative change of a
// new value against the last output picks 4, 7 or 12.
class KVAdaptiveWindowFilter : public KVFilter, private KVFilterDelegate {
public:
    ~KVAdaptiveWindowFilter() override;
    const KVFilterPtr& filter() const { return filter_; }
    void setFilter(KVFilterPtr f);
    const KVFilterDataPtr& lastFilterData() const { return lastFilterData_; }

    static int windowSizeFor(double newValue, double lastOutput);

    void reset() override;
    KVFilterDataPtr incrementalFilterData(const KVFilterDataPtr& sample) override;
    KVFilterDataPtr filterDatas(const std::vector<KVFilterDataPtr>& samples) override;

private:
    void filterWillProcessFilterData(KVFilter& f, const KVFilterDataPtr& sample) override;
    void filterDidProcessFilterDataWithResultFilterData(KVFilter&, const KVFilterDataPtr&,
                                                        const KVFilterDataPtr& out) override;
    KVFilterPtr filter_;
    KVFilterDataPtr lastFilterData_;
};
