/*
 * Builds the requests for prepared post texts and turns the answers into post-content records.
 * Each constructor has a helper in the unnamed namespace put its body together, except the
 * purchase request, which sends none. The helpers share the unit and map settings and the rule for
 * naming a ride. Facebook answers are converted in one common base class, while the two Twitter
 * requests convert their own because their answers differ in form.
 */
#include "framework/server/operations/KVServerRequestPostContent.h"

#include "framework/core/KVFrameworkSettings.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVTrainingDay.h"
#include "framework/records/Workout.h"
#include "framework/server/KVServerSocialPostContent.h"
#include "framework/server/KVServerTools.h"
#include "framework/server/operations/KVServerRequestBodies.h"

namespace {

// Without settings the post counts as metric.
std::string postMetric() {
    auto s = kvserver::settings();
    return KVServerTools::stringForBOOL(!s || s->isMetric());
}

// Without settings the map is shown.
std::string postShowMap() {
    auto s = kvserver::settings();
    return KVServerTools::stringForBOOL(!s || s->showMapInFacebookPosts());
}

// The cast matches "%lld" on platforms where std::int64_t is a plain long.
std::string postId(std::int64_t id) { return kvserver::format("%lld", static_cast<long long>(id)); }

// A missing ride gives -1, which fails the "above 0" tests below and so is treated like a ride the
// service does not know.
std::int64_t postServerId(const std::shared_ptr<KVSession>& session) { return session ? session->globalSessionID() : -1; }

// {"postKey", "parameters"} of the newer requests.
platform::Value postKeyed(const std::string& key, platform::Value parameters) {
    return platform::Dictionary{{"postKey", key}, {"parameters", std::move(parameters)}};
}

// Serves the Facebook and the Twitter route request alike. An empty message is left out rather
// than sent as an empty text.
platform::Value routePostBody(const std::string& routeId, const std::string& message) {
    platform::Value parameters = platform::Dictionary{{"routeId", routeId}, {"metric", postMetric()}};
    if (!message.empty()) parameters.set("message", message);
    return postKeyed("Route.share", parameters);
}

// "globalSessionId" for a ride the service knows, else "data": the summary.
void nameOrDescribeRide(platform::Value& body, const std::shared_ptr<KVSession>& session) {
    // Id 42 is sent as "globalSessionId": "42"; ids 0 and -1 lead to the summary instead. For a
    // missing ride that summary is an empty dictionary.
    if (postServerId(session) > 0) body.set("globalSessionId", postId(postServerId(session)));
    else body.set("data", KVServerRideSummary(session));
}

// Unlike nameOrDescribeRide, this sends the summary every time and adds the id to it when there is
// one, under "sportSessionId".
platform::Value sessionV2Body(const std::shared_ptr<KVSession>& session, const std::string& message) {
    platform::Value parameters = KVServerRideSummary(session);
    if (!message.empty()) parameters.set("message", message);
    if (postServerId(session) > 0) parameters.set("sportSessionId", postId(postServerId(session)));
    parameters.set("metric", postMetric());
    return postKeyed("SportSession.completed", parameters);
}

// The ride's workout leads to its training day, which tells whether the plan ends with this ride.
// If ride, workout or day is missing, "trainingPlanFinished" is sent as false.
platform::Value trainingActivityBody(const std::shared_ptr<KVSession>& session) {
    platform::Value body = platform::Dictionary{{"metric", postMetric()}, {"showMapOnPost", postShowMap()}};
    nameOrDescribeRide(body, session);
    const auto workout = session ? session->workout() : nullptr;
    const auto day = workout ? workout->trainingDay() : nullptr;
    body.set("trainingPlanFinished", KVServerTools::stringForBOOL(day && day->isLastTrainingDay()));
    return body;
}

// Becomes the last part of the request's address. A ride without a workout gives 0.
std::int64_t trainingActivityId(const std::shared_ptr<KVSession>& session) {
    return session && session->workout() ? session->workout()->workoutReferenceId() : 0;
}

// The ride is named by its id alone here, with no summary to fall back on.
platform::Value competitionBody(const std::shared_ptr<KVSession>& session, std::int64_t competitionId, int rank,
                                const std::string& message) {
    platform::Value body = platform::Dictionary{{"globalSessionId", postId(postServerId(session))},
                                                {"metric", postMetric()},
                                                {"showMapOnPost", postShowMap()},
                                                {"globalCompetitionId", postId(competitionId)}};
    // A rank of 0 or less counts as no rank and is left out.
    if (rank > 0) body.set("rank", kvserver::format("%d", rank));
    if (!message.empty()) body.set("message", message);
    return body;
}

// Follows the same id-or-summary rule as the training activity, but sends no map setting.
platform::Value twitterSessionBody(const std::shared_ptr<KVSession>& session) {
    platform::Value body = platform::Dictionary{{"metric", postMetric()}};
    nameOrDescribeRide(body, session);
    return body;
}

}  // namespace

// Used both as the "data" of a ride without a server id and as the base of the newer session
// parameters. A missing ride gives an empty dictionary, so callers can still add their own keys to
// it. The calories depend on the current user at the time of the call. Speed stays in metres per
// second with four decimals, so 5.5 is sent as "5.5000", whereas the live update sends km/h.
platform::Value KVServerRideSummary(const std::shared_ptr<KVSession>& session) {
    if (!session) return platform::Dictionary{};
    KVSession& s = *session;
    return platform::Dictionary{
        {"startTime", postId(s.startUnixTimeStampInMilliseconds())},
        {"endTime", postId(s.endUnixTimeStampInMilliseconds())},
        {"duration", kvserver::format("%d", s.durationInMilliseconds())},
        {"pause", kvserver::format("%d", s.pauseInMilliseconds())},
        {"maxSpeed", kvserver::format("%.4f", static_cast<double>(s.maxSpeedInMeterPerSecond()))},
        {"distance", kvserver::format("%.0f", static_cast<double>(s.distanceInMeter()))},
        {"calories", kvserver::format("%.0f", static_cast<double>(s.caloriesForUser(kvserver::currentUser())))},
        {"elevationGain", kvserver::format("%d", s.upwardInMeter())},
        {"elevationLoss", kvserver::format("%d", s.downwardInMeter())},
        {"sportTypeId", kvserver::format("%d", s.sportType())},
        {"totalSteps", kvserver::format("%d", s.stepCount())}};
}

// Serves all five Facebook requests, which only add a constructor of their own.
platform::Value KVServerRequestFacebookPostContentOperation::handleResponseStatusCode2xx(int, const platform::Value& answer) {
    return platform::Value::object(KVServerFacebookPostContent::contentWithDictionary(answer));
}

KVServerRequestFBSessionPostContentV2::KVServerRequestFBSessionPostContentV2(const std::shared_ptr<KVSession>& session,
                                                                             const std::string& userMessage)
    : KVServerRequestFacebookPostContentOperation("/socialMedia/v2/sportSession/facebook", "POST",
                                                  sessionV2Body(session, userMessage)) {}

// Address and body both draw on the ride's workout: a workoutReferenceId of 12 gives an address
// ending in "/activities/12", and the workout's training day fills the body's plan flag.
KVServerRequestFBSessionPostContent::KVServerRequestFBSessionPostContent(const std::shared_ptr<KVSession>& session)
    : KVServerRequestFacebookPostContentOperation(
          "/socialMedia/facebook/trainingPlans/activities/" + postId(trainingActivityId(session)), "POST",
          trainingActivityBody(session)) {}

// The rank and the message are optional: 0 and an empty text leave their keys out of the body.
KVServerRequestFBCompetitionPostContent::KVServerRequestFBCompetitionPostContent(const std::shared_ptr<KVSession>& session,
                                                                                 std::int64_t competitionId, int rankItem,
                                                                                 const std::string& userMessage)
    : KVServerRequestFacebookPostContentOperation("/socialMedia/facebook/competition", "POST",
                                                  competitionBody(session, competitionId, rankItem, userMessage)) {}

KVServerRequestFBRoutePostContent::KVServerRequestFBRoutePostContent(const std::string& routeId,
                                                                     const std::string& userMessage)
    : KVServerRequestFacebookPostContentOperation("/socialMedia/v2/route/facebook", "POST",
                                                  routePostBody(routeId, userMessage)) {}

// The plan's id in the address is all the service is given, hence a GET with no body.
KVServerRequestFBTrainingPlanPurchasedPostContent::KVServerRequestFBTrainingPlanPurchasedPostContent(
    std::int64_t trainingPlanReferenceId)
    : KVServerRequestFacebookPostContentOperation(
          "/socialMedia/facebook/trainingPlans/" + postId(trainingPlanReferenceId) + "/purchase", "GET", {}) {}

// Derives from KVServerOperation directly, since its answer becomes a KVServerTwitterPostContent
// and not the Facebook record.
KVServerRequestTwitterSessionPostContent::KVServerRequestTwitterSessionPostContent(const std::shared_ptr<KVSession>& session)
    : KVServerOperation("/socialMedia/twitter/sportSession", "POST", twitterSessionBody(session)) {}

// The answer is passed to the record as it is; the route request below has to rename a key first.
platform::Value KVServerRequestTwitterSessionPostContent::handleResponseStatusCode2xx(int, const platform::Value& answer) {
    return platform::Value::object(KVServerTwitterPostContent::contentWithDictionary(answer));
}

KVServerRequestTwitterRoutePostContent::KVServerRequestTwitterRoutePostContent(const std::string& routeId,
                                                                               const std::string& userMessage)
    : KVServerOperation("/socialMedia/v2/route/twitter", "POST", routePostBody(routeId, userMessage)) {}

// This answer holds its text under "message", so the text is wrapped again under "post" before the
// record is built from it. The null test comes first, so that a missing text gives an empty value
// and not a record without text.
platform::Value KVServerRequestTwitterRoutePostContent::handleResponseStatusCode2xx(int, const platform::Value& answer) {
    const platform::Value& message = answer["message"];
    if (message.isNull()) return {};
    return platform::Value::object(
        KVServerTwitterPostContent::contentWithDictionary(platform::Dictionary{{"post", message}}));
}
