#pragma once
// The storage interface: everything the framework keeps lastingly goes through it. The
// application's database implements it and runs each call on its own serial queue, answering
// synchronously. Failures are answers: null for a missing object, an empty list for a
// missing list, -1 for a missing id, false for a failed update. Nothing throws.
//
// Ride ids are local ids (KVSession::lokalSessionID, 32-bit); server ids are 64-bit.
// Callers are on the main thread, except the route manager (its own queue).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/records/KVSessionHasData.h"
#include "platform/Value.h"

class Competition;
class KVCadence;
class KVFRouteProtocol;
class KVGeoImage;
class KVHeartrate;
class KVLocation;
class KVSession;
class KVSpeed;
class KVStep;
class KVTrainingDay;
class KVTrainingPlan;
class KVUser;
class KVWorkoutIntervalItem;
class Voice;
class Workout;

using KVSessionRef = std::shared_ptr<KVSession>;
using KVUserRef = std::shared_ptr<KVUser>;
using KVRouteRef = std::shared_ptr<KVFRouteProtocol>;
using KVRouteList = std::vector<KVRouteRef>;

// A write of a ride that storage could not make (no space left, a write error): why, and whether
// the ride's last update (its end, when it was stopped) is still waiting to be written.
struct KVStorageWriteFailure {
    std::string reason;
    bool endNotStored = false;
};

class KVStorageDelegate {
public:
    virtual ~KVStorageDelegate() = default;

    // The first failed write of the ride, once everything handed over for it had its turn;
    // nullopt when all of it was stored. After a failure the ride's points, samples and saves
    // while it runs are no longer stored, so storage holds the ride up to that moment; a failed
    // end is kept and written as soon as storage takes it (the ride is then not offered as left
    // open). A failure is told once, as it happens, by "kNotifyStorageFailedForSession" on the
    // main thread (user object: "sessionId", "reason", "endNotStored").
    virtual std::optional<KVStorageWriteFailure> writeFailureOfSession(std::int32_t) { return std::nullopt; }
    // Why nothing at all can be written (a read-only folder or file, a folder in the file's
    // place), in the system's words; empty when writes can be made.
    virtual const std::string& cannotWriteReason() const {
        static const std::string none;
        return none;
    }

    // Why the last write that failed failed, in the system's words; empty while none did.
    virtual std::string lastWriteFailureReason() { return {}; }

    // Stores the user's lastRouteSyncCompletedAt.
    virtual void updateLastRouteSyncCompletedAtForUser(const KVUserRef& user) = 0;
    // Local id of a ride started and never closed, or -1.
    virtual std::int32_t getActiveSessionId() = 0;
    // The stored trace of the ride in stored order (empty when none).
    virtual std::vector<std::shared_ptr<KVLocation>> getFullSessionData(std::int32_t sessionId) = 0;
    // How many trace points a ride has stored (without loading them).
    virtual std::size_t countOfSessionData(std::int32_t sessionId) { return getFullSessionData(sessionId).size(); }
    virtual void updateUserForSession(const KVUserRef& user, const KVSessionRef& session) = 0;
    // Inserts a new ride row and writes its new local id into lokalSessionID before returning.
    virtual void saveNewSessionForUserID(const KVSessionRef& session, std::int32_t userId) = 0;
    // Why the last saveNewSessionForUserID created no ride, in the system's words (a full disk,
    // a write error); empty when it created one.
    virtual std::string newSessionFailureReason() { return {}; }
    virtual void saveNewStepForSessionID(const std::shared_ptr<KVStep>& step, std::int32_t sessionId) = 0;
    // Sets workout (-1 none) and sport type of the stored ride; false for ride id -1 or failure.
    virtual bool updateSessionWithWorkoutAndSportType(std::int32_t sessionId, std::int32_t workoutId,
                                                      std::int32_t sportType) = 0;
    // Appends one trace point to the stored trace.
    virtual void storeGPSPosition(const std::shared_ptr<KVLocation>& location, std::int32_t sessionId) = 0;
    // Temperature, heart rate and cadence figures, note, feeling, surface, weather, crank count.
    virtual void updateAdditionalSessionInfo(const KVSessionRef& session) = 0;
    // The ride record's values (times, totals, active flag, additional information, sensors,
    // route id).
    virtual void updateSession(const KVSessionRef& session) = 0;
    // Deletes the ride and its trace; false for id -1 or failure.
    virtual bool deleteSession(std::int32_t sessionId) = 0;
    // The user's rides, latest start first.
    virtual std::vector<std::int32_t> getSessionIDsFromUser(std::int32_t userId) = 0;
    // Marks the stored ride uploaded and sets the ride's transferState to 0.
    virtual void setTransferStateToUploadedForSession(const KVSessionRef& session) = 0;
    // Which traces of the stored ride hold data; nullopt on failure.
    virtual std::optional<KVSessionHasData> sessionHasData(const KVSessionRef& session) = 0;
    // isLiveTracking and the last transferred location and heart-rate indexes.
    virtual void updateLiveTrackingDataForSession(const KVSessionRef& session) = 0;
    // false for ride id -1 or failure.
    virtual bool updateGlobalSessionID(std::int32_t sessionId, std::int64_t globalSessionId) = 0;
    // Marks the photo uploaded with its server id and sets its isUploaded.
    virtual void updateGeoImageDataAfterUpload(const std::shared_ptr<KVGeoImage>& image) = 0;
    virtual std::vector<std::shared_ptr<KVGeoImage>> loadGeoImageDataForSession(std::int32_t sessionId) = 0;
    // A new ride filled from the stored row, without traces; a record with lokalSessionID -1
    // when there is no such ride; null when the read failed.
    virtual KVSessionRef getSessionInfo(std::int32_t sessionId) = 0;

    // Competitions (their module never runs in this application).
    virtual std::vector<std::shared_ptr<Competition>> loadCompetitionsForLocalUserId(std::int32_t userId) = 0;
    virtual bool saveCompetitions(const std::vector<std::shared_ptr<Competition>>& competitions) = 0;
    virtual bool deleteAllCompetitionForLocalUserId(std::int32_t userId) = 0;
    virtual bool updateCompetition(const std::shared_ptr<Competition>& competition) = 0;

    // Every voice pack known, ordered by system name.
    virtual std::vector<std::shared_ptr<Voice>> allVoices() = 0;
    // Marks the voice pack downloaded and sets the voice's isAvailableLocally.
    virtual void setVoiceLocallyAvailable(const std::shared_ptr<Voice>& voice) = 0;

    // Samples; each carries its ride id.
    virtual std::vector<std::shared_ptr<KVHeartrate>> loadHeartrateDataForSession(std::int32_t sessionId) = 0;
    virtual bool insertHeartrate(const std::shared_ptr<KVHeartrate>& sample) = 0;
    virtual std::vector<std::shared_ptr<KVCadence>> loadCadenceDataForSession(std::int32_t sessionId) = 0;
    virtual bool insertCadence(const std::shared_ptr<KVCadence>& sample) = 0;
    virtual std::vector<std::shared_ptr<KVSpeed>> loadSpeedDataForSession(std::int32_t sessionId) = 0;
    virtual bool insertSpeed(const std::shared_ptr<KVSpeed>& sample) = 0;

    // Workouts and training plans (only updateWorkout and updateTrainingDayAccomplishedAt have
    // callers in this application: the close of a ride that ran a training activity).
    virtual bool updateWorkout(const std::shared_ptr<Workout>& workout) = 0;
    virtual bool updateWorkoutGlobalSessionId(const std::shared_ptr<Workout>& workout) = 0;
    virtual std::vector<std::shared_ptr<KVTrainingPlan>> loadLocalTrainingPlans(std::int32_t userId) = 0;
    virtual std::vector<std::shared_ptr<KVTrainingDay>> loadTrainingDays(
        const std::shared_ptr<KVTrainingPlan>& plan) = 0;
    virtual void insertTrainingPlan(const std::shared_ptr<KVTrainingPlan>& plan) = 0;
    virtual void insertWorkoutIntervalConstraints(const std::shared_ptr<KVWorkoutIntervalItem>& item) = 0;
    virtual void updateTrainingPlanAccomplishedAtAccomplishedAt(std::int64_t planReferenceId,
                                                               std::int64_t accomplishedAt) = 0;
    virtual void updateTrainingDayAccomplishedAt(const std::shared_ptr<KVTrainingDay>& day) = 0;
    virtual void updateAccomplishedAtForTrainingActivities(
        const std::vector<std::shared_ptr<Workout>>& activities) = 0;
    virtual std::vector<std::int64_t> getAllAccomplishedTrainingActivityIdsForLocalUserId(std::int32_t userId) = 0;
    virtual std::int32_t getNotAccomplishedTrainingDayCountForTrainingPlanReferenceId(
        std::int64_t planReferenceId) = 0;

    // Routes.
    // Inserts the route and writes its new local id into routeId.
    virtual void saveNewRoute(const KVRouteRef& route) = 0;
    virtual void updateRoute(const KVRouteRef& route) = 0;
    virtual void deleteRoute(const KVRouteRef& route) = 0;
    // All the user's routes; each is also added to every list whose flag it has set.
    virtual KVRouteList loadBookmarkedRoutesOwnedRoutesUsedRoutesForUser(KVRouteList& bookmarked,
                                                                         KVRouteList& owned,
                                                                         KVRouteList& used,
                                                                         const KVUserRef& user) = 0;
    virtual KVRouteRef routeForGlobalRouteId(const std::string& globalRouteId) = 0;
    // The route's stored binary trace, nullopt when none.
    virtual std::optional<platform::Bytes> binaryGPSTraceDataForRoute(const KVRouteRef& route) = 0;
    // Stores the route's binary trace (an empty trace when it has none).
    virtual void updateRouteGPSTrace(const KVRouteRef& route) = 0;
    // How many of the four route writes above storage could not make since it was opened; each
    // is also told by "kNotifyStorageFailedForRoute" with the system's reason.
    virtual std::uint64_t routeWriteFailureCount() { return 0; }
};
