#pragma once
// The web-service client: one request method per kind of request, each queuing one request
// operation on a single serial operation queue (one request at a time, on a worker thread);
// results reach the caller's target on the main thread. It also reacts to three broadcasts:
// a logout sends the logout request, a failed request cancels every request queued at that
// moment (whoever queued them starts again; their no-answer handlers hear the failure's
// message), and reachability changes are read without effect.
//
// Request methods may be called from any thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/KVModule.h"
#include "framework/server/KVServerCallback.h"
#include "platform/NotificationCenter.h"
#include "platform/SerialQueue.h"
#include "platform/Value.h"

class Competition;
class KVFRouteProtocol;
class KVFRoutesSearchParameter;
class KVGeoImage;
class KVServerLoginDelegate;
class KVServerOperation;
class KVSession;
class KVTrainingPlan;
struct KVBodyWeightEntry;
class KVServerResetPasswordDelegate;
class KVUser;

class KVServerModule : public KVModule, public std::enable_shared_from_this<KVServerModule> {
    KV_MODULE(KVServerModule)
public:
    KVServerModule();
    ~KVServerModule() override;

    bool detailedKVDisplayLogs() const { return detailedLogs_; }
    void setDetailedKVDisplayLogs(bool on) { detailedLogs_ = on; }
    bool delayKVResponses() const { return delayResponses_; }
    void setDelayKVResponses(bool on) { delayResponses_ = on; }

    // Cancels every queued request (they never start) and the running one (it stops at its
    // next check).
    void cancelAllOperations();
    // Queues an operation for a callback at a queue priority (platform::QueuePriority).
    void addOperation(const std::shared_ptr<KVServerOperation>& operation, const KVServerCallback& callback = {},
                      int priority = platform::QueuePriority::Normal);
    // Requests queued or running.
    std::size_t operationCount() const { return queue_.count(); }
    void waitUntilAllOperationsAreFinished() { queue_.waitUntilAllFinished(); }

    // Account, settings and application events.
    void requestLogoutAndSelector(const KVServerCallback& callback);
    void requestSettings();
    void requestSettingsWithTargetAndSelector(const KVServerCallback& callback);
    void requestAppEvent(const std::string& eventName);
    void requestRegisterUserWithTargetSelectorEmailPasswordFirstNameLastNameHeightInMWeightInKgGenderIsMaleBirthday(
        const KVServerCallback& callback, const std::string& email, const std::string& password,
        const std::string& firstName, const std::string& lastName, float heightInM, float weightInKg,
        bool genderIsMale, std::optional<platform::Date> birthday);
    void
    requestRegisterUserWithTargetSelectorEmailPasswordFirstNameLastNameHeightInMWeightInKgGenderIsMaleBirthdayAccessToken(
        const KVServerCallback& callback, const std::string& email, const std::string& password,
        const std::string& firstName, const std::string& lastName, float heightInM, float weightInKg,
        bool genderIsMale, std::optional<platform::Date> birthday, const std::string& accessToken);
    void requestCheckUserExistWithTargetSelectorEmailOrFacebookUserId(const KVServerCallback& callback,
                                                                      const std::string& email,
                                                                      const std::string& facebookUserId);
    void requestUpdateUserInfoWithTargetSelector(const std::shared_ptr<KVUser>& user, const KVServerCallback& callback);
    void requestLoginWithEmailAndPasswordDelegate(const std::string& email, const std::string& password,
                                                  const std::shared_ptr<KVServerLoginDelegate>& delegate);
    void requestLoginWithFacebookAccessTokenDelegate(const std::string& accessToken,
                                                     const std::shared_ptr<KVServerLoginDelegate>& delegate);
    // The user-info request; the operation reads the current user's server id itself.
    void updateUserFromServerTargetSelector(std::uint64_t userServerId, const KVServerCallback& callback);
    // The "me" request: of the application for a local user, else of the user; posts
    // "kNotifyWillRequestAppsMe" or "kNotifyWillRequestUsersMe" on the caller's thread first.
    void requestMeWithTargetSelector(const KVServerCallback& callback);
    void requestResetPasswordForEmailDelegate(const std::string& email,
                                              const std::shared_ptr<KVServerResetPasswordDelegate>& delegate);

    // Rides, photos and body weights (in KVServerModuleRides.cpp). Results: the server id of
    // an uploaded ride or photo; the server ids to download; a downloaded ride.
    void requestUploadSessionWithTargetSelector(const std::shared_ptr<KVSession>& session, const KVServerCallback& callback);
    void requestUploadManualSessionWithTargetSelector(const std::shared_ptr<KVSession>& session,
                                                      const KVServerCallback& callback);
    // Queued only when the ride has additional information to send; answers whether it was.
    bool requestAdditionalSessionInfoTargetAndSelector(const std::shared_ptr<KVSession>& session,
                                                       const KVServerCallback& callback);
    void requestUploadHeartrateTraceTargetAndSelector(const std::shared_ptr<KVSession>& session,
                                                      const KVServerCallback& callback);
    void requestUploadGeoImageTargetAndSelector(const std::shared_ptr<KVGeoImage>& geoImage,
                                                const KVServerCallback& callback);
    void requestUploadBodyMeasurementsUserIdWithTargetSelector(const std::vector<KVBodyWeightEntry>& entries,
                                                               std::uint64_t userId, const KVServerCallback& callback);
    void requestSyncListForSessionsFromDateToDateTargetAndSelector(const std::vector<std::shared_ptr<KVSession>>& sessions,
                                                                   const platform::Date& fromDate,
                                                                   const platform::Date& toDate,
                                                                   const KVServerCallback& callback);
    void requestSessionDetailForIncludeGPSIncludeHeartRateIncludeCadenceIncludeSpeedIncludeStepsTargetAndSelector(
        std::uint64_t sessionId, bool includeGPS, bool includeHeartRate, bool includeCadence, bool includeSpeed,
        bool includeSteps, const KVServerCallback& callback);

    // Prepared social posts and the diary-service link (in KVServerModuleRides.cpp).
    // A ride of a training-plan activity goes through the activity's request, without message.
    void requestFacebookPostContentUserMessageTargetSelector(const std::shared_ptr<KVSession>& session,
                                                             const std::string& userMessage,
                                                             const KVServerCallback& callback);
    void requestFacebookRoutePostContentUserMessageTargetSelector(const std::string& routeId,
                                                                  const std::string& userMessage,
                                                                  const KVServerCallback& callback);
    void requestFacebookCompetitionPostContentCompetitionRankUserMessageTargetSelector(
        const std::shared_ptr<KVSession>& session, const std::shared_ptr<Competition>& competition, int rank,
        const std::string& userMessage, const KVServerCallback& callback);
    void requestFacebookTrainingPlanPurchasedPostContentTargetSelector(const std::shared_ptr<KVTrainingPlan>& plan,
                                                                       const KVServerCallback& callback);
    void requestTwitterPostContentTargetSelector(const std::shared_ptr<KVSession>& session,
                                                 const KVServerCallback& callback);
    void requestTwitterPostContentForRouteIdTargetSelector(const std::string& routeId, const KVServerCallback& callback);
    void requestMyFitnessPalConnectWithAuthorizationCodeTargetSelector(const std::string& authorizationCode,
                                                                       const KVServerCallback& callback);
    void requestMyFitnessPalDisconnectWithTargetSelector(const KVServerCallback& callback);

    // Routes (in KVServerModuleRoutes.cpp).
    void requestRouteSyncWithLastSyncCompletedAtTargetSelector(const std::optional<platform::Date>& lastSyncCompletedAt,
                                                               const KVServerCallback& callback);
    void requestRouteTraceWithQueuePriorityLowTargetSelector(const std::shared_ptr<KVFRouteProtocol>& route,
                                                             const KVServerCallback& callback);
    void requestRouteTraceWithQueuePriorityNormalTargetSelector(const std::shared_ptr<KVFRouteProtocol>& route,
                                                                const KVServerCallback& callback);
    void requestRateRouteUserRatingForUserTargetSelector(const std::shared_ptr<KVFRouteProtocol>& route,
                                                         std::int32_t rating, const std::shared_ptr<KVUser>& user,
                                                         const KVServerCallback& callback);
    // Answers the queued request, so that the caller can cancel it.
    std::shared_ptr<KVServerOperation> requestSearchRoutesTargetSelector(const KVFRoutesSearchParameter& parameters,
                                                                         const KVServerCallback& callback);
    void requestFlagRouteTargetSelector(const std::shared_ptr<KVFRouteProtocol>& route, const KVServerCallback& callback);
    void requestUnflagRouteTargetSelector(const std::shared_ptr<KVFRouteProtocol>& route,
                                          const KVServerCallback& callback);
    void requestGeolocationNamesWithParametersIdentifierTargetSelector(const platform::Value& parameters,
                                                                       std::int32_t identifier,
                                                                       const KVServerCallback& callback);
    // Competitions, rankings and friends (KVServerModuleGoals.cpp). Results: lists of
    // Competition, RankingItem or User; a competition with its segments or ranking; the
    // attendance answer {"statusCode", "rank"}; the new competition's id; a ghost ride's
    // {"competition", "opponentRankingItem"}.
    void requestCompetitionListWithTargetAndSelector(const KVServerCallback& callback);
    // Updates the competition module's own competitions in place (when the module runs).
    void requestCompetitionDetailListWithTargetAndSelector(const KVServerCallback& callback);
    // The opponent's ride segments, set on the competition.
    void requestCompetitionDetailsRunSessionIdWithTargetAndSelector(const std::shared_ptr<Competition>& competition,
                                                                    std::uint64_t runSessionId,
                                                                    const KVServerCallback& callback);
    void requestCompetitionRankingListWithTargetAndSelector(const std::shared_ptr<Competition>& competition,
                                                            const KVServerCallback& callback);
    // The result comes back as {"response", "context"}.
    void requestCompetitionRankingListWithTargetSelectorAndContext(const std::shared_ptr<Competition>& competition,
                                                                   const KVServerCallback& callback,
                                                                   const platform::Value& context);
    void requestFriendsListWithTargetAndSelector(const KVServerCallback& callback);
    void requestCompetitorsListWithCompetitionIdTargetAndSelector(std::uint64_t competitionId,
                                                                  const KVServerCallback& callback);
    void requestCreateCompetitionForSessionWithIdWithCompetitionTypeTargetAndSelector(std::uint64_t runSessionId,
                                                                                      std::int32_t competitionType,
                                                                                      const KVServerCallback& callback);
    // users: the server ids of the users to invite.
    void requestInviteUsersToCompetitionTargetAndSelector(const std::vector<std::uint64_t>& users,
                                                          std::uint64_t competitionId, const KVServerCallback& callback);
    void requestHideCompetitionTargetAndSelector(std::uint64_t competitionId, const KVServerCallback& callback);
    void requestAttendCompetitionWithRunSessionTargetAndSelector(std::uint64_t competitionId, std::uint64_t runSessionId,
                                                                 const KVServerCallback& callback);
    void requestRankingItemTargetAndSelector(std::uint64_t attendanceId, const KVServerCallback& callback);
    void requestCreateGhostCompetitionForSessionWithIdWithCompetitionTypeTargetAndSelector(
        std::uint64_t runSessionId, std::int32_t competitionType, const KVServerCallback& callback);

    // Training plans (KVServerModuleGoals.cpp). accomplishedTrainingActivityIds: none leaves
    // the key out of the body. Results: {"trainingPlans", "trainingActivities"}; the catalogue
    // as a list of KVTrainingPlanCategory.
    void requestActiveTrainingPlansAccomplishedTrainingActivityIdsTargetSelector(
        const std::vector<std::shared_ptr<KVTrainingPlan>>& localPlans,
        const std::optional<std::vector<std::int64_t>>& accomplishedTrainingActivityIds,
        const KVServerCallback& callback);
    void requestAvailableTrainingPlansWithTargetSelector(const KVServerCallback& callback);

    // Live tracking (KVServerModuleLiveTracking.cpp): the start answers the ride's server id as
    // a number, the update the service's answer; the end hands back nothing.
    void requestStartSessionIsConnectionRetryTargetSelector(const std::shared_ptr<KVSession>& session,
                                                            bool isConnectionRetry, const KVServerCallback& callback);
    void requestLiveLocationUpdateWithSessionNumberOfLocationsToSendTargetSelector(
        const std::shared_ptr<KVSession>& session, int numberOfLocationsToSend, const KVServerCallback& callback);
    void requestEndSessionNumberOfLocationsToSendTargetSelector(const std::shared_ptr<KVSession>& session,
                                                                int numberOfLocationsToSend,
                                                                const KVServerCallback& callback = {});

private:
    void handleLogout();
    // Any failed request: every request queued at that moment is dropped.
    void networkConnectingFailed(const std::string& message);
    void reassessInternetReachability();

    bool detailedLogs_ = false;
    bool delayResponses_ = false;
    platform::OperationQueue queue_{1};
    mutable std::mutex liveMutex_;
    std::vector<std::weak_ptr<KVServerOperation>> live_;  // queued or running
    platform::ObserverBag observers_;
};
