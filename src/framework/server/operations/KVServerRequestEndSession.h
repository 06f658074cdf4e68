#pragma once
// POST "/runsessions/v2/<server id>/end": the live update's body, built when the request's turn
// comes (on the main thread, the worker waiting) rather than when it is queued. An update still
// in flight when the ride ends has by then been answered and confirmed, so its positions are not
// sent twice; a ride that never got a server id has nothing to end and sends nothing.
#include "framework/server/operations/KVServerRequestLiveLocationUpdate.h"

class KVServerRequestEndSession : public KVServerRequestLiveLocationUpdate {
public:
    KVServerRequestEndSession(std::shared_ptr<KVSession> session, int numberOfLocationsToSend);
    void main() override;
};
