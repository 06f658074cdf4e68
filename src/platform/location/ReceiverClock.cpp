/*
 * Maps receiver times to program times by adding one offset, and moves that offset when the two
 * clocks part. Each call to stamp depends on those before it: one doubtful fix is remembered as
 * pending, and the next fix confirms it, replaces it or clears it. A restart leaves the old offset
 * in place, as the next dated fix overwrites it.
 */
#include "platform/location/ReceiverClock.h"

#include <algorithm>
#include <cmath>

namespace platform {

void ReceiverClock::restart() {
    anchored_ = false;
    pending_ = false;
    stopped_ = false;
    lastReceiverSeconds_ = -1;
}

double ReceiverClock::stamp(double receiverSeconds, double arrival) {
    // Written as a negated comparison so that NaN is caught as well. An undated fix leaves the
    // line and any pending fix as they were.
    if (!(receiverSeconds >= 0) || !std::isfinite(receiverSeconds)) return arrival;
    const bool repeated = anchored_ && receiverSeconds == lastReceiverSeconds_;
    if (!repeated) {
        lastReceiverSeconds_ = receiverSeconds;
        firstArrivalOfTime_ = arrival;
        stopped_ = false;
    }
    if (!anchored_) {
        anchored_ = true;
        pending_ = false;
        offset_ = arrival - receiverSeconds;
        lastStamp_ = arrival;
        return arrival;
    }
    if (repeated && (stopped_ || arrival - firstArrivalOfTime_ > kAgreement)) {
        // The receiver's time stands while its fixes keep coming.
        const bool agrees = stopped_ || (pending_ && pendingReceiverSeconds_ == receiverSeconds &&
                                         arrival - pendingArrival_ > kAgreement);
        if (agrees) {
            stopped_ = true;
            pending_ = false;
            lastStamp_ = std::max(arrival, lastStamp_);
            offset_ = lastStamp_ - receiverSeconds;
            return lastStamp_;
        }
        if (!pending_ || pendingReceiverSeconds_ != receiverSeconds) {
            pending_ = true;
            pendingOffset_ = arrival - receiverSeconds;
            pendingReceiverSeconds_ = receiverSeconds;
            pendingArrival_ = arrival;
        }
        return receiverSeconds + offset_;  // its own time
    }
    double stamp = receiverSeconds + offset_;
    if (stamp > arrival + kLead) {
        stamp = std::max(arrival, lastStamp_);
        offset_ = stamp - receiverSeconds;
        pending_ = false;
    } else if (stamp < arrival - kLag) {
        const double proposed = arrival - receiverSeconds;
        // With offset 0, a fix of 100 arriving at 110 proposes 10 and keeps its stamp of 100. If
        // 101 then arrives at 111, it proposes 10 again, so the line moves and the stamp is 111.
        // If 105 arrives at 110 instead, it proposes 5, below 10 - 0.5, and becomes the new
        // pending fix.
        if (!pending_ || receiverSeconds <= pendingReceiverSeconds_ || proposed < pendingOffset_ - kAgreement) {
            pending_ = true;
            pendingOffset_ = proposed;
            pendingReceiverSeconds_ = receiverSeconds;
            pendingArrival_ = arrival;
            return stamp;  // its own time, off the line
        }
        offset_ = proposed;
        stamp = arrival;
        pending_ = false;
    } else {
        pending_ = false;
    }
    lastStamp_ = std::max(lastStamp_, stamp);
    return stamp;
}

}  // namespace platform
