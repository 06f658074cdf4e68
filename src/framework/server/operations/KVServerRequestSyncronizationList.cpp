/*
 * Tells the service which rides the phone has in a date range and hands back the ids it names in
 * return. The constructor builds the body from the rides, and the 2xx handler brings the answer
 * into list form so callers can loop over it without checking its type.
 */
#include "framework/server/operations/KVServerRequestSyncronizationList.h"

#include "framework/records/KVSession.h"
#include "framework/server/operations/KVServerRequestBodies.h"

namespace {

// Seconds become whole milliseconds: 1.5 gives "1500", and any smaller fraction is cut off.
std::string syncListTime(const platform::Date& date) {
    return kvserver::format("%lld", static_cast<long long>(date.secondsSince1970 * 1000.0));
}

platform::Value syncListBody(const platform::Date& from, const platform::Date& to,
                             const std::vector<std::shared_ptr<KVSession>>& rides) {
    platform::Value list = platform::Array{};
    for (const auto& ride : rides) {
        // Null rides are skipped, so the sent list can be shorter than the given one.
        if (!ride) continue;
        list.append(platform::Dictionary{
            {"id", kvserver::format("%lld", static_cast<long long>(ride->globalSessionID()))},
            {"lastUpdatedAt", kvserver::format("%lld", static_cast<long long>(ride->updatedOnServerAt()))}});
    }
    return platform::Dictionary{{"runSessions", list}, {"dateFrom", syncListTime(from)}, {"dateTo", syncListTime(to)}};
}

}  // namespace

KVServerRequestSyncronizationList::KVServerRequestSyncronizationList(
    const platform::Date& dateFrom, const platform::Date& dateTo, const std::vector<std::shared_ptr<KVSession>>& runSessions)
    : KVServerOperation("/runsessions/synclist", "POST", syncListBody(dateFrom, dateTo, runSessions)) {}

platform::Value KVServerRequestSyncronizationList::handleResponseStatusCode2xx(int, const platform::Value& answer) {
    const platform::Value& ids = answer["runSessions"];
    if (ids.isArray()) return ids;
    if (ids.isString()) return platform::Array{ids};
    return platform::Array{};
}
