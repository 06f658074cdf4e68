/*
 * Reads the ride once, in the constructor, to fix the path, the JSON body and the send flag, so
 * later changes to the ride don't reach a request already built.
 */
#include "framework/server/operations/KVServerRequestAdditionalSessionInformation.h"

#include "framework/records/KVSession.h"
#include "framework/server/operations/KVServerRequestBodies.h"

namespace {

platform::Value additionalInformationBody(const std::shared_ptr<KVSession>& session) {
    if (!session) return platform::Dictionary{};
    const KVSession& s = *session;
    platform::Value body = kvserver::additionalInfo(s);
    // A value of -1 means not measured and leaves its key out: average 142 with maximum -1 adds
    // only "pulseAvg".
    if (s.avgHeartRate() != -1) body.set("pulseAvg", s.avgHeartRate());
    if (s.maxHeartRate() != -1) body.set("pulseMax", s.maxHeartRate());
    if (s.avgCadence() != -1) body.set("cadenceAvg", static_cast<double>(s.avgCadence()));
    if (s.maxCadence() != -1) body.set("cadenceMax", static_cast<double>(s.maxCadence()));
    return body;
}

std::string additionalInformationPath(const std::shared_ptr<KVSession>& session) {
    return kvserver::format("/runsessions/%lld/additionalInfo",
                            static_cast<long long>(session ? session->globalSessionID() : -1));
}

}  // namespace

KVServerRequestAdditionalSessionInformation::KVServerRequestAdditionalSessionInformation(
    const std::shared_ptr<KVSession>& session)
    : KVServerOperation(additionalInformationPath(session), "POST", additionalInformationBody(session)) {
    // Without a ride or any set value the body has no entries, so the flag stays false until
    // setSendOperation overrides it.
    sendOperation_ = requestHttpBody().size() > 0;
}
