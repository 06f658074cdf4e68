#pragma once
// POST "/runsessions/synclist": which of the user's rides in a date range the service holds
// that the phone should fetch. Sends the phone's rides (server id and last change on the
// service) and the range (milliseconds since 1970 as texts); hands back the answer's
// "runSessions" as a list of server ids (numbers or decimal texts), a lone text as a list of
// one, anything else as an empty list.
#include <memory>
#include <vector>

#include "framework/server/KVServerOperation.h"

class KVSession;

class KVServerRequestSyncronizationList : public KVServerOperation {
public:
    KVServerRequestSyncronizationList(const platform::Date& dateFrom, const platform::Date& dateTo,
                                      const std::vector<std::shared_ptr<KVSession>>& runSessions);
    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& responseData) override;
};
