/*
 * Writes the figures of a hand-entered ride as JSON texts, all read while the constructor runs, so
 * later edits to the ride need a new request.
 */
#include "framework/server/operations/KVServerRequestUploadManualSession.h"

#include "framework/records/KVSession.h"
#include "framework/server/operations/KVServerRequestBodies.h"

namespace {

platform::Value manualSessionBody(const std::shared_ptr<KVSession>& session) {
    platform::Value body = platform::Dictionary{};
    // Without a ride the body is an empty dictionary, and the request is still made.
    if (!session) return body;
    KVSession& s = *session;
    // This key is always sent, with "0" for a ride that has no server id above 0; the upload of a
    // recorded ride leaves it out instead.
    body.set("oldSessionId",
             kvserver::format("%lld", static_cast<long long>(s.globalSessionID() > 0 ? s.globalSessionID() : 0)));
    body.set("sportTypeId", kvserver::format("%d", s.sportType()));
    body.set("startTime", kvserver::format("%lld", static_cast<long long>(s.startUnixTimeStampInMilliseconds())));
    body.set("duration", kvserver::format("%d", s.durationInMilliseconds()));
    // Rounded to whole metres: 12345.6 is sent as "12346".
    body.set("distance", kvserver::format("%.0f", static_cast<double>(s.distanceInMeter())));
    body.set("calories", kvserver::format("%.0f", static_cast<double>(s.caloriesForUser(kvserver::currentUser()))));
    // Pulse and cadence join the shared additional information in one section. -1 means not known
    // and is left out, but 0 is sent. The section is set only if something is in it.
    platform::Value info = kvserver::additionalInfo(s);
    if (s.avgHeartRate() != -1) info.set("pulseAvg", kvserver::format("%d", s.avgHeartRate()));
    if (s.maxHeartRate() != -1) info.set("pulseMax", kvserver::format("%d", s.maxHeartRate()));
    if (s.avgCadence() != -1) info.set("cadenceAvg", kvserver::format("%d", s.avgCadence()));
    if (s.maxCadence() != -1) info.set("cadenceMax", kvserver::format("%d", s.maxCadence()));
    if (info.size() > 0) body.set("additionalInfoData", info);
    return body;
}

}  // namespace

KVServerRequestUploadManualSession::KVServerRequestUploadManualSession(const std::shared_ptr<KVSession>& session)
    : KVServerOperation("/runsessions/uploadManual", "POST", manualSessionBody(session)) {}

platform::Value KVServerRequestUploadManualSession::handleResponseStatusCode2xx(int, const platform::Value& answer) {
    return positiveIdOrFailure(answer, "runSessionId");
}
