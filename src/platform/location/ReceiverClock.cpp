#include "platform/location/ReceiverClock.h"

#include <algorithm>
#include <cmath>

namespace platform {

void ReceiverClock::restart() {
    anchored_ = false;
    pending_ = false;
}

double ReceiverClock::stamp(double receiverSeconds, double arrival) {
    if (!(receiverSeconds >= 0) || !std::isfinite(receiverSeconds)) return arrival;
    if (!anchored_) {
        anchored_ = true;
        pending_ = false;
        offset_ = arrival - receiverSeconds;
        lastStamp_ = arrival;
        return arrival;
    }
    double stamp = receiverSeconds + offset_;
    if (stamp > arrival + kLead) {
        stamp = std::max(arrival, lastStamp_);
        offset_ = stamp - receiverSeconds;
        pending_ = false;
    } else if (stamp < arrival - kLag) {
        const double proposed = arrival - receiverSeconds;
        if (!pending_ || receiverSeconds <= pendingReceiverSeconds_ || proposed < pendingOffset_ - kAgreement) {
            pending_ = true;
            pendingOffset_ = proposed;
            pendingReceiverSeconds_ = receiverSeconds;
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
