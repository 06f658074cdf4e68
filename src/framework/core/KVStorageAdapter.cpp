/*
 * Answers every storage call at once without reading an argument, keeping state or changing an
 * object passed in. Empty braces take their meaning from the return type: an empty list, a null
 * pointer or nullopt. The answers agree with each other: no ride is open, none is listed, and a
 * write that can report a result reports false. The record classes can stay forward declarations
 * here, since null shared pointers and empty lists of them need no full definition.
 */
#include "framework/core/KVStorageAdapter.h"

void KVStorageAdapter::updateLastRouteSyncCompletedAtForUser(const KVUserRef&) {}
std::int32_t KVStorageAdapter::getActiveSessionId() { return -1; }
std::vector<std::shared_ptr<KVLocation>> KVStorageAdapter::getFullSessionData(std::int32_t) { return {}; }
void KVStorageAdapter::updateUserForSession(const KVUserRef&, const KVSessionRef&) {}
// The ride keeps whatever lokalSessionID it came with, as no row exists to number; a caller has to
// look at that id rather than take the return as success.
void KVStorageAdapter::saveNewSessionForUserID(const KVSessionRef&, std::int32_t) {}
void KVStorageAdapter::saveNewStepForSessionID(const std::shared_ptr<KVStep>&, std::int32_t) {}
bool KVStorageAdapter::updateSessionWithWorkoutAndSportType(std::int32_t, std::int32_t, std::int32_t) { return false; }
void KVStorageAdapter::storeGPSPosition(const std::shared_ptr<KVLocation>&, std::int32_t) {}
void KVStorageAdapter::updateAdditionalSessionInfo(const KVSessionRef&) {}
void KVStorageAdapter::updateSession(const KVSessionRef&) {}
bool KVStorageAdapter::deleteSession(std::int32_t) { return false; }
std::vector<std::int32_t> KVStorageAdapter::getSessionIDsFromUser(std::int32_t) { return {}; }
// Leaves the ride's transferState as it was, because no stored row was marked.
void KVStorageAdapter::setTransferStateToUploadedForSession(const KVSessionRef&) {}
// This is nullopt, the interface's answer for a failed look-up, and not a KVSessionHasData that
// says the ride has no traces.
std::optional<KVSessionHasData> KVStorageAdapter::sessionHasData(const KVSessionRef&) { return {}; }
void KVStorageAdapter::updateLiveTrackingDataForSession(const KVSessionRef&) {}
bool KVStorageAdapter::updateGlobalSessionID(std::int32_t, std::int64_t) { return false; }
void KVStorageAdapter::updateGeoImageDataAfterUpload(const std::shared_ptr<KVGeoImage>&) {}
std::vector<std::shared_ptr<KVGeoImage>> KVStorageAdapter::loadGeoImageDataForSession(std::int32_t) { return {}; }
// Null is the interface's answer for a failed read; a missing ride would be a record with id -1.
// Callers must therefore test the pointer before they read lokalSessionID.
KVSessionRef KVStorageAdapter::getSessionInfo(std::int32_t) { return {}; }
std::vector<std::shared_ptr<Competition>> KVStorageAdapter::loadCompetitionsForLocalUserId(std::int32_t) { return {}; }
bool KVStorageAdapter::saveCompetitions(const std::vector<std::shared_ptr<Competition>>&) { return false; }
bool KVStorageAdapter::deleteAllCompetitionForLocalUserId(std::int32_t) { return false; }
bool KVStorageAdapter::updateCompetition(const std::shared_ptr<Competition>&) { return false; }
std::vector<std::shared_ptr<Voice>> KVStorageAdapter::allVoices() { return {}; }
void KVStorageAdapter::setVoiceLocallyAvailable(const std::shared_ptr<Voice>&) {}
std::vector<std::shared_ptr<KVHeartrate>> KVStorageAdapter::loadHeartrateDataForSession(std::int32_t) { return {}; }
bool KVStorageAdapter::insertHeartrate(const std::shared_ptr<KVHeartrate>&) { return false; }
std::vector<std::shared_ptr<KVCadence>> KVStorageAdapter::loadCadenceDataForSession(std::int32_t) { return {}; }
bool KVStorageAdapter::insertCadence(const std::shared_ptr<KVCadence>&) { return false; }
std::vector<std::shared_ptr<KVSpeed>> KVStorageAdapter::loadSpeedDataForSession(std::int32_t) { return {}; }
bool KVStorageAdapter::insertSpeed(const std::shared_ptr<KVSpeed>&) { return false; }
bool KVStorageAdapter::updateWorkout(const std::shared_ptr<Workout>&) { return false; }
bool KVStorageAdapter::updateWorkoutGlobalSessionId(const std::shared_ptr<Workout>&) { return false; }
std::vector<std::shared_ptr<KVTrainingPlan>> KVStorageAdapter::loadLocalTrainingPlans(std::int32_t) { return {}; }
std::vector<std::shared_ptr<KVTrainingDay>> KVStorageAdapter::loadTrainingDays(const std::shared_ptr<KVTrainingPlan>&) { return {}; }
void KVStorageAdapter::insertTrainingPlan(const std::shared_ptr<KVTrainingPlan>&) {}
void KVStorageAdapter::insertWorkoutIntervalConstraints(const std::shared_ptr<KVWorkoutIntervalItem>&) {}
void KVStorageAdapter::updateTrainingPlanAccomplishedAtAccomplishedAt(std::int64_t, std::int64_t) {}
void KVStorageAdapter::updateTrainingDayAccomplishedAt(const std::shared_ptr<KVTrainingDay>&) {}
void KVStorageAdapter::updateAccomplishedAtForTrainingActivities(const std::vector<std::shared_ptr<Workout>>&) {}
std::vector<std::int64_t> KVStorageAdapter::getAllAccomplishedTrainingActivityIdsForLocalUserId(std::int32_t) { return {}; }
// Answers -1 and not 0, since 0 would say that the plan has no open days left.
std::int32_t KVStorageAdapter::getNotAccomplishedTrainingDayCountForTrainingPlanReferenceId(std::int64_t) { return -1; }
void KVStorageAdapter::saveNewRoute(const KVRouteRef&) {}
void KVStorageAdapter::updateRoute(const KVRouteRef&) {}
void KVStorageAdapter::deleteRoute(const KVRouteRef&) {}
// The three list parameters are not cleared: a list handed in with two routes still holds two
// afterwards, while the returned list is empty.
KVRouteList KVStorageAdapter::loadBookmarkedRoutesOwnedRoutesUsedRoutesForUser(KVRouteList&, KVRouteList&, KVRouteList&, const KVUserRef&) { return {}; }
KVRouteRef KVStorageAdapter::routeForGlobalRouteId(const std::string&) { return {}; }
// nullopt means no stored trace, which differs from a stored trace of zero bytes.
std::optional<platform::Bytes> KVStorageAdapter::binaryGPSTraceDataForRoute(const KVRouteRef&) { return {}; }
void KVStorageAdapter::updateRouteGPSTrace(const KVRouteRef&) {}
