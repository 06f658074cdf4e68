/*
 * Implements the shared flow of the filters: compute an output, remember input or output, then
 * trim the history. Single samples pass through main() with delegate hooks around it; lists pass
 * through mainArray() without hooks. During both, the history still holds only earlier samples, so
 * windowWith and windowSpanWith add the new one themselves. A window is measured either in seconds
 * back from the newest sample or as a number of samples.
 */
#include "framework/filter/KVFilter.h"

#include <algorithm>
#include <stdexcept>
#include <string>

void KVFilter::setWindowSize(int size) {
    // -1 is allowed because it means no limit for a window counted in samples.
    if (size < -1)
        throw std::invalid_argument("Filter window size can't be " + std::to_string(size) + ".");
    windowSize_ = size;
}

void KVFilter::reset() { history_.clear(); }

KVFilterDataPtr KVFilter::incrementalFilterData(const KVFilterDataPtr& sample) {
    if (!sample) return nullptr;
    // Called before anything reads the window, so a delegate can still change its size for this
    // sample.
    if (delegate_) delegate_->filterWillProcessFilterData(*this, sample);
    KVFilterDataPtr out;
    if (delegate_ && delegate_->canProcessFilterDataForFilter(sample, *this))
        out = delegate_->processFilterDataForFilter(sample, *this);
    else
        out = main(sample);
    if (filterMemory_ == kMemoryOutputs) {
        if (out) history_.push_back(out);
    } else if (filterMemory_ == kMemoryInputs) {
        history_.push_back(sample);
    }
    // The history already holds the new entry here but is not yet trimmed.
    if (delegate_) delegate_->filterDidProcessFilterDataWithResultFilterData(*this, sample, out);
    trimHistoryToWindowSize();
    return out;
}

KVFilterDataPtr KVFilter::filterDatas(const std::vector<KVFilterDataPtr>& samples) {
    KVFilterDataPtr out = mainArray(samples);
    if (filterMemory_ == kMemoryInputs) {
        // Nulls are skipped because trimming a seconds window reads through every history entry.
        for (const auto& s : samples)
            if (s) history_.push_back(s);
    } else if (filterMemory_ == kMemoryOutputs && out) {
        history_.push_back(out);
    }
    trimHistoryToWindowSize();
    return out;
}

std::vector<KVFilterDataPtr> KVFilter::trimmedArrayWithinWindowSize(std::vector<KVFilterDataPtr> list) const {
    if (windowType_ == kWindowSeconds) {
        // Samples arrive in time order: sorting (and its buffer) only when they did not.
        const auto earlier = [](const KVFilterDataPtr& a, const KVFilterDataPtr& b) {
            return a->secondsOrZero() < b->secondsOrZero();
        };
        // The stable sort keeps samples with equal times in their arrival order.
        if (!std::is_sorted(list.begin(), list.end(), earlier)) std::stable_sort(list.begin(), list.end(), earlier);
        if (list.empty()) return list;
        const double newest = list.back()->secondsOrZero();
        // A sample exactly windowSize_ seconds old stays: with size 10 and times 0, 5, 15, only 0
        // is dropped. The newest sample is never dropped.
        std::size_t first = 0;
        while (first + 1 < list.size() && newest - list[first]->secondsOrZero() > windowSize_) ++first;
        list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(first));
    } else if (windowType_ == kWindowSamples) {
        // Through unsigned, -1 becomes the largest unsigned value, so no list of ordinary length
        // is cut; 0 empties the list.
        const auto size = static_cast<std::size_t>(static_cast<unsigned>(windowSize_));
        if (size < list.size()) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(size));
    }
    return list;
}

void KVFilter::trimHistoryToWindowSize() {
    // In place where the history is in time order (as it is after every trim); the list form sorts.
    const std::size_t n = history_.size();
    std::size_t first = 0;
    if (windowType_ == kWindowSeconds) {
        if (n == 0) return;
        for (std::size_t i = 1; i < n; ++i)
            if (history_[i]->secondsOrZero() < history_[i - 1]->secondsOrZero()) {
                // Moving the history in avoids a copy, and the sorted, trimmed result replaces it.
                history_ = trimmedArrayWithinWindowSize(std::move(history_));
                return;
            }
        const double newest = history_.back()->secondsOrZero();
        while (first + 1 < n && newest - history_[first]->secondsOrZero() > windowSize_) ++first;
    } else if (windowType_ == kWindowSamples) {
        const auto size = static_cast<std::size_t>(static_cast<unsigned>(windowSize_));
        // Keeps the newest entries: 8 entries with size 5 give first = 3.
        if (size < n) first = n - size;
    }
    if (first > 0) history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(first));
}

KVFilterDataPtr KVFilter::main(const KVFilterDataPtr& sample) { return sample; }

KVFilterDataPtr KVFilter::mainArray(const std::vector<KVFilterDataPtr>& samples) {
    return samples.empty() ? nullptr : samples.back();
}

std::vector<KVFilterDataPtr> KVFilter::windowWith(const KVFilterDataPtr& sample) const {
    std::vector<KVFilterDataPtr> list = history_;
    if (sample) list.push_back(sample);
    return trimmedArrayWithinWindowSize(std::move(list));
}

std::optional<KVFilter::WindowSpan> KVFilter::windowSpanWith(const KVFilterDataPtr& sample) const {
    const std::size_t n = history_.size();
    if (!sample) return std::nullopt;
    if (windowType_ == kWindowSeconds) {
        const double newest = sample->secondsOrZero();
        for (std::size_t i = 0; i < n; ++i) {
            const double s = history_[i]->secondsOrZero();
            // Each entry is checked against its successor, and the last one against the new
            // sample; a late sample therefore also sends the caller to the sorting path.
            if (s > (i + 1 < n ? history_[i + 1]->secondsOrZero() : newest)) return std::nullopt;
        }
        std::size_t first = 0;
        while (first < n && newest - history_[first]->secondsOrZero() > windowSize_) ++first;
        return WindowSpan{first, true};
    }
    if (windowType_ == kWindowSamples) {
        const auto size = static_cast<std::size_t>(static_cast<unsigned>(windowSize_));
        // A size of 0 excludes even the new sample, matching the empty list from windowWith.
        if (size == 0) return WindowSpan{n, false};
        // The sample takes one place: 5 history entries with size 3 give first = 3, so entries 3
        // and 4 plus the sample. With -1 the whole history is used.
        return WindowSpan{size < n + 1 ? n + 1 - size : 0, true};
    }
    return WindowSpan{0, true};
}
