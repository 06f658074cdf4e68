/*
 * Implements each pure virtual operation of the storage interface, so the class can be created as
 * it is or inherited from with only some operations replaced. The interface's own defaults are not
 * overridden, and they report no failure: writeFailureOfSession gives nullopt, the reason texts
 * are empty and routeWriteFailureCount is 0. A write dropped here is therefore not told as a
 * storage failure; only the bool results show that nothing was kept. A subclass should replace
 * operations in matching groups, the write together with the reads that return its data.
 */
#pragma once
// Storage that keeps nothing: every operation does nothing and answers the empty value
// (-1 for the two counts and ids, false, null or an empty list). A base for partial storages
// (override what you keep) and the storage of a framework run without a database.
#include "framework/core/KVStorageDelegate.h"

// A new pure virtual operation in KVStorageDelegate needs an entry here too, or this class becomes
// abstract and can no longer be created. The override marks turn a changed signature in the
// interface into a compile error instead of a separate function that is never called through the
// interface.
class KVStorageAdapter : public KVStorageDelegate {
public:
    void updateLastRouteSyncCompletedAtForUser(const KVUserRef& user) override;
    std::int32_t getActiveSessionId() override;
    // countOfSessionData is inherited and takes the size of this list, so it answers 0 here and
    // follows along when a subclass overrides this method alone.
    std::vector<std::shared_ptr<KVLocation>> getFullSessionData(std::int32_t sessionId) override;
    void updateUserForSession(const KVUserRef& user, const KVSessionRef& session) override;
    // An override must write the new local id into the ride before it returns, since the calls for
    // points, steps and samples identify the ride by that id.
    void saveNewSessionForUserID(const KVSessionRef& session, std::int32_t userId) override;
    void saveNewStepForSessionID(const std::shared_ptr<KVStep>& step, std::int32_t sessionId) override;
    bool updateSessionWithWorkoutAndSportType(std::int32_t sessionId, std::int32_t workoutId, std::int32_t sportType) override;
    void storeGPSPosition(const std::shared_ptr<KVLocation>& location, std::int32_t sessionId) override;
    void updateAdditionalSessionInfo(const KVSessionRef& session) override;
    void updateSession(const KVSessionRef& session) override;
    bool deleteSession(std::int32_t sessionId) override;
    std::vector<std::int32_t> getSessionIDsFromUser(std::int32_t userId) override;
    void setTransferStateToUploadedForSession(const KVSessionRef& session) override;
    std::optional<KVSessionHasData> sessionHasData(const KVSessionRef& session) override;
    void updateLiveTrackingDataForSession(const KVSessionRef& session) override;
    bool updateGlobalSessionID(std::int32_t sessionId, std::int64_t globalSessionId) override;
    void updateGeoImageDataAfterUpload(const std::shared_ptr<KVGeoImage>& image) override;
    std::vector<std::shared_ptr<KVGeoImage>> loadGeoImageDataForSession(std::int32_t sessionId) override;
    KVSessionRef getSessionInfo(std::int32_t sessionId) override;
    std::vector<std::shared_ptr<Competition>> loadCompetitionsForLocalUserId(std::int32_t userId) override;
    bool saveCompetitions(const std::vector<std::shared_ptr<Competition>>& competitions) override;
    bool deleteAllCompetitionForLocalUserId(std::int32_t userId) override;
    bool updateCompetition(const std::shared_ptr<Competition>& competition) override;
    std::vector<std::shared_ptr<Voice>> allVoices() override;
    void setVoiceLocallyAvailable(const std::shared_ptr<Voice>& voice) override;
    std::vector<std::shared_ptr<KVHeartrate>> loadHeartrateDataForSession(std::int32_t sessionId) override;
    // Samples carry their ride id themselves, so an override gets no separate id as
    // storeGPSPosition does.
    bool insertHeartrate(const std::shared_ptr<KVHeartrate>& sample) override;
    std::vector<std::shared_ptr<KVCadence>> loadCadenceDataForSession(std::int32_t sessionId) override;
    bool insertCadence(const std::shared_ptr<KVCadence>& sample) override;
    std::vector<std::shared_ptr<KVSpeed>> loadSpeedDataForSession(std::int32_t sessionId) override;
    bool insertSpeed(const std::shared_ptr<KVSpeed>& sample) override;
    bool updateWorkout(const std::shared_ptr<Workout>& workout) override;
    bool updateWorkoutGlobalSessionId(const std::shared_ptr<Workout>& workout) override;
    std::vector<std::shared_ptr<KVTrainingPlan>> loadLocalTrainingPlans(std::int32_t userId) override;
    std::vector<std::shared_ptr<KVTrainingDay>> loadTrainingDays( const std::shared_ptr<KVTrainingPlan>& plan) override;
    void insertTrainingPlan(const std::shared_ptr<KVTrainingPlan>& plan) override;
    void insertWorkoutIntervalConstraints(const std::shared_ptr<KVWorkoutIntervalItem>& item) override;
    void updateTrainingPlanAccomplishedAtAccomplishedAt(std::int64_t planReferenceId, std::int64_t accomplishedAt) override;
    void updateTrainingDayAccomplishedAt(const std::shared_ptr<KVTrainingDay>& day) override;
    void updateAccomplishedAtForTrainingActivities( const std::vector<std::shared_ptr<Workout>>& activities) override;
    std::vector<std::int64_t> getAllAccomplishedTrainingActivityIdsForLocalUserId(std::int32_t userId) override;
    std::int32_t getNotAccomplishedTrainingDayCountForTrainingPlanReferenceId( std::int64_t planReferenceId) override;
    void saveNewRoute(const KVRouteRef& route) override;
    void updateRoute(const KVRouteRef& route) override;
    void deleteRoute(const KVRouteRef& route) override;
    // An override has to fill two kinds of result: the returned list holds all routes, and a route
    // with two flags set is also added to two of the three lists.
    KVRouteList loadBookmarkedRoutesOwnedRoutesUsedRoutesForUser(KVRouteList& bookmarked, KVRouteList& owned, KVRouteList& used, const KVUserRef& user) override;
    KVRouteRef routeForGlobalRouteId(const std::string& globalRouteId) override;
    std::optional<platform::Bytes> binaryGPSTraceDataForRoute(const KVRouteRef& route) override;
    // Goes together with binaryGPSTraceDataForRoute: a subclass that keeps traces has to override
    // both, or what it stores here is read back as nullopt.
    void updateRouteGPSTrace(const KVRouteRef& route) override;
};
