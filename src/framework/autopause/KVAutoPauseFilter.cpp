/*
 * Keeps the first sample of the current standing or moving phase, never both at once, and measures
 * the phase's length from it. A sample first passes the warm-up and activation checks, then
 * updates the phase, then may switch the pause on or off.
 */
#include "framework/autopause/KVAutoPauseFilter.h"

#include <cmath>
#include <limits>

namespace {
double secondsBetween(const KVFilterData& a, const KVFilterData& b) { return std::fabs(a.secondsOrZero() - b.secondsOrZero()); }
}  // namespace

KVAutoPauseFilter::KVAutoPauseFilter()
    : minimumTimeIntervalBetweenFilterDatasInSeconds(std::numeric_limits<double>::max()) {}

void KVAutoPauseFilter::reset() {
    KVFilter::reset();
    autopause_ = false;
    firstMovingFilterData_.reset();
    firstNonMovingFilterData_.reset();
    lastFilterData_.reset();
    filterDataBelowLevelCount_ = 0;
}

KVFilterDataPtr KVAutoPauseFilter::main(const KVFilterDataPtr& s) {
    if (!s) return nullptr;
    struct Last {
        KVAutoPauseFilter& f;
        const KVFilterDataPtr& s;
        // Runs after every return below, so the gap check still compares with the sample before
        // this one.
        ~Last() { f.lastFilterData_ = s; }
    } last{*this, s};

    if (!firstFilterData_) {
        firstFilterData_ = s;
        return s;
    }
    if (secondsBetween(*s, *firstFilterData_) < warmupTimeInSeconds) {
        autopause_ = false;
        return s;
    }
    if (!autoPauseActivationEnabled_) return s;

    if (s->valueOrZero() <= speedThresholdInMPS) {
        // One sample on the other side of the threshold restarts the phase, so only an unbroken
        // stretch counts.
        if (!firstNonMovingFilterData_) {
            firstNonMovingFilterData_ = s;
            firstMovingFilterData_.reset();
            filterDataBelowLevelCount_ = 0;
        }
        ++filterDataBelowLevelCount_;
    } else if (!firstMovingFilterData_) {
        firstMovingFilterData_ = s;
        firstNonMovingFilterData_.reset();
    }

    if (autopause_) {
        if (firstMovingFilterData_ && secondsBetween(*s, *firstMovingFilterData_) >= guardIntervalInSeconds) autopause_ = false;
        return s;
    }
    // With a 4 s guard, a count of 2 and one sample a second, standing from 20 s on starts the
    // pause at 24 s, with the fifth slow sample.
    if (firstNonMovingFilterData_ && secondsBetween(*s, *firstNonMovingFilterData_) >= guardIntervalInSeconds &&
        filterDataBelowLevelCount_ >= filterDataCountLevel && lastFilterData_ &&
        secondsBetween(*s, *lastFilterData_) <= minimumTimeIntervalBetweenFilterDatasInSeconds)
        autopause_ = true;
    return s;
}
