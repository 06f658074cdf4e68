#pragma once
// POST "/runsessions/%lld/additionalInfo" with the ride's server id: weather, feeling, surface,
// note, pulse, temperature and cadence of a ride already on the service. Only sent when there
// is something to send (sendOperation). Hands back nothing.
#include <memory>

#include "framework/server/KVServerOperation.h"

class KVSession;

class KVServerRequestAdditionalSessionInformation : public KVServerOperation {
public:
    explicit KVServerRequestAdditionalSessionInformation(const std::shared_ptr<KVSession>& session);
    bool sendOperation() const { return sendOperation_; }
    void setSendOperation(bool v) { sendOperation_ = v; }

private:
    bool sendOperation_ = false;
};
