#pragma once
// POST "/runsessions/uploadManual": a ride entered by hand (figures and additional information,
// no traces). Hands back the answer's "runSessionId" (a number above 0); an answer without one
// is a failure, as for the recorded ride.
#include <memory>

#include "framework/server/KVServerOperation.h"

class KVSession;

class KVServerRequestUploadManualSession : public KVServerOperation {
public:
    explicit KVServerRequestUploadManualSession(const std::shared_ptr<KVSession>& session);
    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& responseData) override;
};
