/*
 * Announces a live ride and hands back the session number the service gives it. The body is built
 * once from the ride and the current settings; a further try changes only its retry flag.
 */
#include "framework/server/operations/KVServerRequestStartSession.h"

#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/records/KVSession.h"
#include "framework/server/KVServerModule.h"
#include "framework/server/operations/KVServerRequestBodies.h"
#include "framework/social/FacebookModule.h"

namespace {

platform::Value startSessionBody(const KVSession& ride, bool retry) {
    auto server = KVServerModule::sharedKVServerModule();
    // The server module's settings come first, the framework's are the fallback. The result can
    // still be null, hence the checks below; cheering is then sent as "false".
    auto settings = server && server->settings() ? server->settings() : KVFramework::sharedKVFramework()->settings();
    platform::Value body = platform::Dictionary{};
    body.set("startTime", kvserver::format("%lld", static_cast<long long>(ride.startUnixTimeStampInMilliseconds())));
    body.set("sportTypeId", kvserver::format("%d", ride.sportType()));
    body.set("allowCheering", settings && settings->liveTrackingCheeringEnabled() ? "true" : "false");
    body.set("requestRetry", retry ? "true" : "false");
    if (!ride.globalRouteId().empty()) body.set("routeId", ride.globalRouteId());
    if (auto facebook = FacebookModule::sharedFacebookModule();
        facebook && facebook->postPermissionsGranted() && settings && settings->liveTrackingShareToSocialNetworks())
        body.set("fbAccessToken", facebook->accessToken());
    return body;
}

}  // namespace

// The ride is read for the body before the pointer moves into session_. A null ride gives a null
// body.
KVServerRequestStartSession::KVServerRequestStartSession(std::shared_ptr<KVSession> session, bool isConnectionRetry)
    : KVServerOperation("/runsessions/startSession", "POST",
                        session ? startSessionBody(*session, isConnectionRetry) : platform::Value()),
      session_(std::move(session)) {}

platform::Value KVServerRequestStartSession::handleResponseStatusCode2xx(int, const platform::Value& answer) {
    return platform::Value(answer["runSessionId"].toInt());
}

// Start time and the other fields stay as first built, so each try describes the same ride.
bool KVServerRequestStartSession::shouldRetryConnectionAttempt() {
    platform::Value body = requestHttpBody();
    body.set("requestRetry", "true");
    setRequestHttpBody(std::move(body));
    return true;
}
