#pragma once
// Base of the sample filters: keeps a history window and turns each new sample (or a whole
// list) into one output sample. Subclasses override main / mainArray.
#include <memory>
#include <optional>
#include <vector>

#include "framework/filter/KVFilterData.h"

class KVFilter;

// Optional hooks around each incremental sample. The delegate is an observer: it must outlive
// the filter or clear itself.
class KVFilterDelegate {
public:
    virtual ~KVFilterDelegate() = default;
    virtual void filterWillProcessFilterData(KVFilter&, const KVFilterDataPtr&) {}
    // When this answers true, processFilterDataForFilter replaces the filter's own step.
    virtual bool canProcessFilterDataForFilter(const KVFilterDataPtr&, KVFilter&) { return false; }
    virtual KVFilterDataPtr processFilterDataForFilter(const KVFilterDataPtr&, KVFilter&) { return nullptr; }
    virtual void filterDidProcessFilterDataWithResultFilterData(KVFilter&, const KVFilterDataPtr&,
                                                                const KVFilterDataPtr&) {}
};

class KVFilter {
public:
    enum WindowType { kWindowSeconds = 1, kWindowSamples = 2 };
    enum Memory { kMemoryNone = 0, kMemoryInputs = 1, kMemoryOutputs = 2 };

    KVFilter() = default;
    virtual ~KVFilter() = default;

    template <class T = KVFilter>
    static std::shared_ptr<T> filterWithWindowSize(int size) {
        auto f = std::make_shared<T>();
        f->setWindowSize(size);
        return f;
    }

    int windowType() const { return windowType_; }
    void setWindowType(int t) { windowType_ = t; }
    int windowSize() const { return windowSize_; }
    // Throws std::invalid_argument("Filter window size can't be N.") below -1; the window then
    // keeps its previous size.
    void setWindowSize(int size);
    int filterMemory() const { return filterMemory_; }
    void setFilterMemory(int m) { filterMemory_ = m; }
    KVFilterDelegate* delegate() const { return delegate_; }
    void setDelegate(KVFilterDelegate* d) { delegate_ = d; }
    const std::vector<KVFilterDataPtr>& history() const { return history_; }
    // Whether a sample given to incrementalFilterData may outlive the call inside the filter
    // or its delegate; a chain copies a sample it hands to such a filter while others hold it.
    virtual bool mayKeepInput() const { return true; }

    virtual void reset();
    virtual KVFilterDataPtr incrementalFilterData(const KVFilterDataPtr& sample);
    virtual KVFilterDataPtr filterDatas(const std::vector<KVFilterDataPtr>& samples);

    std::vector<KVFilterDataPtr> trimmedArrayWithinWindowSize(std::vector<KVFilterDataPtr> list) const;
    void trimHistoryToWindowSize();

protected:
    virtual KVFilterDataPtr main(const KVFilterDataPtr& sample);
    virtual KVFilterDataPtr mainArray(const std::vector<KVFilterDataPtr>& samples);
    // The history plus the new sample, trimmed to the window: what main() of most members reads.
    std::vector<KVFilterDataPtr> windowWith(const KVFilterDataPtr& sample) const;
    // The same window without building it: history_[first..] followed by the sample, or nothing
    // (withSample false: the window is empty). Null when history and sample are out of time
    // order under a seconds window, where windowWith sorts.
    struct WindowSpan {
        std::size_t first;
        bool withSample;
    };
    std::optional<WindowSpan> windowSpanWith(const KVFilterDataPtr& sample) const;

    std::vector<KVFilterDataPtr> history_;
    int windowType_ = kWindowSamples;
    int windowSize_ = -1;
    int filterMemory_ = kMemoryInputs;
    KVFilterDelegate* delegate_ = nullptr;
};

using KVFilterPtr = std::shared_ptr<KVFilter>;
