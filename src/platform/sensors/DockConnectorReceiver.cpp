/*
 * Turns a receiver's connect, disconnect and heart-rate calls into notifications sent from the
 * shared instance. A call made while the library is not started is dropped, not kept for later.
 */
#include "platform/sensors/DockConnectorReceiver.h"

#include "platform/NotificationCenter.h"

namespace platform::sensors {

std::shared_ptr<DockConnectorReceiver> DockConnectorReceiver::shared() {
    // The pointer is never deleted, so the instance still exists for callers that run during
    // static destruction.
    static auto* receiver = new std::shared_ptr<DockConnectorReceiver>(std::make_shared<DockConnectorReceiver>());
    return *receiver;
}

void DockConnectorReceiver::receiverConnected() {
    if (started_) NotificationCenter::defaultCenter().post(kDockReceiverConnect, this);
}

void DockConnectorReceiver::receiverDisconnected() {
    if (started_) NotificationCenter::defaultCenter().post(kDockReceiverDisconnect, this);
}

void DockConnectorReceiver::receivedHeartRate(unsigned beatsPerMinute) {
    if (started_) NotificationCenter::defaultCenter().postWithUserObject(kDockReceiverHasData, this, Value(beatsPerMinute));
}

}  // namespace platform::sensors
