#pragma once
// The ride-detail answer of the web service turned into a ride object: values, additional
// information, and the position, heart-rate, cadence and wheel-speed traces.
#include <memory>

#include "platform/Value.h"

class KVSession;

class KVServerRequestSessionDetails {
public:
    // `answer` is the parsed answer, a dictionary whose "runSessions" holds one ride object.
    // A new ride (through the framework delegate's newSession when there is one), transfer
    // state 0; null when the answer holds no ride object.
    std::shared_ptr<KVSession> handleResponseStatusCode2xx(int statusCode, const platform::Value& answer) const;
};
