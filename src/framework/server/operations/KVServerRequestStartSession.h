#pragma once
// POST "/runsessions/startSession": announces a ride that others may follow live. Body (texts):
// "startTime" (ms, "%lld"), "sportTypeId", "allowCheering" and "requestRetry" ("true"/"false"),
// "routeId" when the ride follows a route, and the social network's "fbAccessToken" when the
// rider granted posting and shares live rides. The answer's "runSessionId" comes back as a
// number (0 when absent). Every further try of the same request is flagged as a retry.
#include <memory>

#include "framework/server/KVServerOperation.h"

class KVSession;

class KVServerRequestStartSession : public KVServerOperation {
public:
    KVServerRequestStartSession(std::shared_ptr<KVSession> session, bool isConnectionRetry);

    const std::shared_ptr<KVSession>& session() const { return session_; }
    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& responseData) override;
    bool shouldRetryConnectionAttempt() override;

private:
    std::shared_ptr<KVSession> session_;
};
