// The server module's requests for rides, photos, body weights, prepared social posts and the
// diary-service link.
#include "framework/records/Competition.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVTrainingPlan.h"
#include "framework/records/Workout.h"
#include "framework/server/KVServerModule.h"
#include "framework/server/KVServerRequestSessionDetails.h"
#include "framework/server/operations/KVServerRequestAdditionalSessionInformation.h"
#include "framework/server/operations/KVServerRequestMyFitnessPal.h"
#include "framework/server/operations/KVServerRequestPostContent.h"
#include "framework/server/operations/KVServerRequestSyncronizationList.h"
#include "framework/server/operations/KVServerRequestUploadAsset.h"
#include "framework/server/operations/KVServerRequestUploadBodyMeasurements.h"
#include "framework/server/operations/KVServerRequestUploadHeartrateTrace.h"
#include "framework/server/operations/KVServerRequestUploadManualSession.h"
#include "framework/server/operations/KVServerRequestUploadSession.h"

// Wraps rides, photos, body weights, prepared posts and the diary-service link into operations and
// queues them at the default priority, so that their outcomes reach the callback later. Requests
// that upload a single ride or photo return early when it is null; nothing is queued then and the
// callback stays silent. The post requests pick an operation by the kind of ride, or reduce a
// record to the id that the operation needs. Just one method, the one for additional ride
// information, tells its caller whether a request was queued.
void KVServerModule::requestUploadSessionWithTargetSelector(const std::shared_ptr<KVSession>& session,
                                                            const KVServerCallback& callback) {
    if (!session) return;
    addOperation(std::make_shared<KVServerRequestUploadSession>(session), callback);
}

void KVServerModule::requestUploadManualSessionWithTargetSelector(const std::shared_ptr<KVSession>& session,
                                                                  const KVServerCallback& callback) {
    if (!session) return;
    addOperation(std::make_shared<KVServerRequestUploadManualSession>(session), callback);
}

// The operation is built first because it decides by itself, in sendOperation(), whether the ride
// has anything to send. On false it is dropped without being queued and the callback is not
// invoked, so a caller that chains further steps on the callback must continue from the return
// value instead. True means that the request was queued, not that it succeeded.
bool KVServerModule::requestAdditionalSessionInfoTargetAndSelector(const std::shared_ptr<KVSession>& session,
                                                                   const KVServerCallback& callback) {
    if (!session) return false;
    auto operation = std::make_shared<KVServerRequestAdditionalSessionInformation>(session);
    if (!operation->sendOperation()) return false;
    addOperation(operation, callback);
    return true;
}

void KVServerModule::requestUploadHeartrateTraceTargetAndSelector(const std::shared_ptr<KVSession>& session,
                                                                  const KVServerCallback& callback) {
    if (!session) return;
    addOperation(std::make_shared<KVServerRequestUploadHeartrateTrace>(session), callback);
}

void KVServerModule::requestUploadGeoImageTargetAndSelector(const std::shared_ptr<KVGeoImage>& geoImage,
                                                            const KVServerCallback& callback) {
    // The same rule as for rides: a null photo queues nothing and brings no callback.
    if (!geoImage) return;
    addOperation(std::make_shared<KVServerRequestUploadAsset>(geoImage), callback);
}

void KVServerModule::requestUploadBodyMeasurementsUserIdWithTargetSelector(const std::vector<KVBodyWeightEntry>& entries,
                                                                           std::uint64_t userId,
                                                                           const KVServerCallback& callback) {
    // The entries are not checked here, so an empty list still queues a request.
    addOperation(std::make_shared<KVServerRequestUploadBodyMeasurements>(entries, userId), callback);
}

void KVServerModule::requestSyncListForSessionsFromDateToDateTargetAndSelector(
    const std::vector<std::shared_ptr<KVSession>>& sessions, const platform::Date& fromDate, const platform::Date& toDate,
    const KVServerCallback& callback) {
    // The operation takes the two dates before the rides, while this method takes the rides first.
    // The dates share one type, so a swapped range would compile; the start has to stay in front
    // of the end.
    addOperation(std::make_shared<KVServerRequestSyncronizationList>(fromDate, toDate, sessions), callback);
}

void KVServerModule::
    requestSessionDetailForIncludeGPSIncludeHeartRateIncludeCadenceIncludeSpeedIncludeStepsTargetAndSelector(
        std::uint64_t sessionId, bool includeGPS, bool includeHeartRate, bool includeCadence, bool includeSpeed,
        bool includeSteps, const KVServerCallback& callback) {
    // Five flags of the same type follow each other, so the compiler cannot notice a wrong order.
    // They must stay in the sequence GPS, heart rate, cadence, speed, steps; exchanging the last
    // two, for example, would ask for steps when the caller wanted speed.
    addOperation(std::make_shared<KVServerRequestSessionDetails>(sessionId, includeGPS, includeHeartRate, includeCadence,
                                                                 includeSpeed, includeSteps),
                 callback);
}

// ---- prepared posts

void KVServerModule::requestFacebookPostContentUserMessageTargetSelector(const std::shared_ptr<KVSession>& session,
                                                                         const std::string& userMessage,
                                                                         const KVServerCallback& callback) {
    // The checks run from left to right and stop at the first that fails, so neither a null ride
    // nor a ride without a workout is dereferenced. Both cases fall through to the general request
    // below.
    if (session && session->workout() && session->workout()->isTrainingActivity()) {
        addOperation(std::make_shared<KVServerRequestFBSessionPostContent>(session), callback);
        // Without this return the ride would be queued a second time, as a general post, and the
        // callback could be answered twice.
        return;
    }
    // Also reached with a null session, which is passed on to the operation unchanged; this method
    // does not return early as the upload requests do.
    addOperation(std::make_shared<KVServerRequestFBSessionPostContentV2>(session, userMessage), callback);
}

void KVServerModule::requestFacebookRoutePostContentUserMessageTargetSelector(const std::string& routeId,
                                                                              const std::string& userMessage,
                                                                              const KVServerCallback& callback) {
    addOperation(std::make_shared<KVServerRequestFBRoutePostContent>(routeId, userMessage), callback);
}

void KVServerModule::requestFacebookCompetitionPostContentCompetitionRankUserMessageTargetSelector(
    const std::shared_ptr<KVSession>& session, const std::shared_ptr<Competition>& competition, int rank,
    const std::string& userMessage, const KVServerCallback& callback) {
    // A null competition does not stop the request: it is queued with the id 0. The server id is
    // converted to a signed number because the operation is given a signed 64-bit id here.
    const std::int64_t competitionId = competition ? static_cast<std::int64_t>(competition->globalId()) : 0;
    addOperation(std::make_shared<KVServerRequestFBCompetitionPostContent>(session, competitionId, rank, userMessage),
                 callback);
}

void KVServerModule::requestFacebookTrainingPlanPurchasedPostContentTargetSelector(
    const std::shared_ptr<KVTrainingPlan>& plan, const KVServerCallback& callback) {
    if (!plan) return;
    // The plan's reference id is read now, on the caller's thread, and just the id goes into the
    // operation; the plan itself is not handed over. The null check above is needed for this
    // access.
    addOperation(std::make_shared<KVServerRequestFBTrainingPlanPurchasedPostContent>(plan->referenceId()), callback);
}

void KVServerModule::requestTwitterPostContentTargetSelector(const std::shared_ptr<KVSession>& session,
                                                             const KVServerCallback& callback) {
    // One request serves every kind of ride here: unlike the Facebook counterpart, there is no
    // separate branch for training activities. The session is passed on without a null check.
    addOperation(std::make_shared<KVServerRequestTwitterSessionPostContent>(session), callback);
}

void KVServerModule::requestTwitterPostContentForRouteIdTargetSelector(const std::string& routeId,
                                                                       const KVServerCallback& callback) {
    addOperation(std::make_shared<KVServerRequestTwitterRoutePostContent>(routeId, std::string()), callback);
}

// ---- the diary service

void KVServerModule::requestMyFitnessPalConnectWithAuthorizationCodeTargetSelector(const std::string& authorizationCode,
                                                                                   const KVServerCallback& callback) {
    addOperation(std::make_shared<KVServerRequestMyFitnessPalConnect>(authorizationCode), callback);
}

void KVServerModule::requestMyFitnessPalDisconnectWithTargetSelector(const KVServerCallback& callback) {
    addOperation(std::make_shared<KVServerRequestMyFitnessPalDisconnect>(), callback);
}
