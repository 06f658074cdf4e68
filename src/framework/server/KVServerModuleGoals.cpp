// The server module's competition, friends and training-plan requests.
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/goals/CompetitionModule.h"
#include "framework/records/KVUser.h"
#include "framework/server/KVServerModule.h"
#include "framework/server/operations/KVServerRequestCompetitions.h"
#include "framework/server/operations/KVServerRequestTrainingPlans.h"

namespace {

// Turns competition, friends and training-plan calls into operations and hands them to
// addOperation, so a method returns without waiting for an answer and the outcome arrives through
// the callback. Values that depend on the current user are read through the delegate at the time
// of the call, not when the operation runs, so a change of user while the request waits does not
// alter them. Operation fields are filled in before addOperation, because the worker thread may
// start an operation as soon as it is queued. The two ranking-list requests queue nothing for a
// null competition.
std::shared_ptr<KVUser> currentUserOf(const std::shared_ptr<KVFrameworkDelegate>& delegate) {
    return delegate ? delegate->currentUser() : nullptr;
}

// The current user's local id; -1 without a user, as the storage knows no such user.
std::int32_t currentLocalUserId(const std::shared_ptr<KVFrameworkDelegate>& delegate) {
    // The local shared pointer keeps the user alive between the null check and the call of
    // userId(), even if the delegate's current user changes meanwhile on another thread.
    auto user = currentUserOf(delegate);
    return user ? user->userId() : -1;
}

}  // namespace

void KVServerModule::requestCompetitionListWithTargetAndSelector(const KVServerCallback& callback) {
    auto operation = std::make_shared<KVServerRequestCompetitionListOperation>();
    operation->localUserId = currentLocalUserId(delegate());
    addOperation(operation, callback);
}

// The request is queued even when the competition module does not exist; the operation's
// dictionary then keeps its default value. The module is looked up here, on the caller's thread,
// not when the operation runs.
void KVServerModule::requestCompetitionDetailListWithTargetAndSelector(const KVServerCallback& callback) {
    auto operation = std::make_shared<KVServerRequestCompetitionDetailListOperation>();
    if (auto competitions = CompetitionModule::sharedCompetitionModule())
        operation->dict = competitions->competitionsDictionary();
    operation->localUserId = currentLocalUserId(delegate());
    addOperation(operation, callback);
}

void KVServerModule::requestCompetitionDetailsRunSessionIdWithTargetAndSelector(
    const std::shared_ptr<Competition>& competition, std::uint64_t runSessionId, const KVServerCallback& callback) {
    auto operation = std::make_shared<KVServerRequestCompetitionDetailsOperation>(runSessionId);
    // The constructor takes just the ride id, so the competition that receives the segments has to
    // be attached separately, before the operation is queued.
    operation->competitionObject = competition;
    addOperation(operation, callback);
}

void KVServerModule::requestCompetitionRankingListWithTargetAndSelector(const std::shared_ptr<Competition>& competition,
                                                                        const KVServerCallback& callback) {
    // A null competition ends the call silently: no request is queued and the callback is not
    // invoked, so a caller that waits for an answer must check the competition first.
    if (!competition) return;
    addOperation(std::make_shared<KVServerRequestCompetitionRankingOperation>(competition), callback);
}

// Same operation as the request without a context, and the same silent return for a null
// competition. The context travels with the operation, which lets a caller with several ranking
// requests under way tell their answers apart.
void KVServerModule::requestCompetitionRankingListWithTargetSelectorAndContext(
    const std::shared_ptr<Competition>& competition, const KVServerCallback& callback, const platform::Value& context) {
    if (!competition) return;
    auto operation = std::make_shared<KVServerRequestCompetitionRankingOperation>(competition);
    // Has to come before addOperation, as the operation may already be running once it is queued.
    operation->setTheContext(context);
    addOperation(operation, callback);
}

void KVServerModule::requestFriendsListWithTargetAndSelector(const KVServerCallback& callback) {
    auto user = currentUserOf(delegate());
    // Without a current user the request still goes into the queue, carrying KVUser::kNoGlobalId.
    // This is the user's server id, unlike the local id that the competition lists use.
    const std::uint64_t serverId = user ? user->globalId() : KVUser::kNoGlobalId;
    addOperation(std::make_shared<KVServerRequestFriendsListOperation>(serverId), callback);
}

void KVServerModule::requestCompetitorsListWithCompetitionIdTargetAndSelector(std::uint64_t competitionId,
                                                                              const KVServerCallback& callback) {
    addOperation(std::make_shared<KVServerRequestCompetitionCompetitors>(competitionId), callback);
}

void KVServerModule::requestCreateCompetitionForSessionWithIdWithCompetitionTypeTargetAndSelector(
    std::uint64_t runSessionId, std::int32_t competitionType, const KVServerCallback& callback) {
    // Keep the order ride id, then type: both are integers that convert into each other
    // implicitly, so swapped arguments could compile unnoticed.
    addOperation(std::make_shared<KVServerRequestCreateCompetition>(runSessionId, competitionType), callback);
}

void KVServerModule::requestInviteUsersToCompetitionTargetAndSelector(const std::vector<std::uint64_t>& users,
                                                                      std::uint64_t competitionId,
                                                                      const KVServerCallback& callback) {
    // The operation takes the competition first and the users second, the reverse of this method's
    // parameters. An empty user list is not filtered out here and still queues a request.
    addOperation(std::make_shared<KVServerRequestInviteUsersToCompetition>(competitionId, users), callback);
}

void KVServerModule::requestHideCompetitionTargetAndSelector(std::uint64_t competitionId,
                                                             const KVServerCallback& callback) {
    addOperation(std::make_shared<KVServerRequestHideCompetition>(competitionId), callback);
}

void KVServerModule::requestAttendCompetitionWithRunSessionTargetAndSelector(std::uint64_t competitionId,
                                                                             std::uint64_t runSessionId,
                                                                             const KVServerCallback& callback) {
    // Both ids have the same type, so the compiler cannot catch a swap: the competition comes
    // first, then the ride.
    addOperation(std::make_shared<KVServerRequestAttendCompetition>(competitionId, runSessionId), callback);
}

void KVServerModule::requestRankingItemTargetAndSelector(std::uint64_t attendanceId, const KVServerCallback& callback) {
    addOperation(std::make_shared<KVServerRequestCompetitionRankingItem>(attendanceId), callback);
}

void KVServerModule::requestCreateGhostCompetitionForSessionWithIdWithCompetitionTypeTargetAndSelector(
    std::uint64_t runSessionId, std::int32_t competitionType, const KVServerCallback& callback) {
    auto operation = std::make_shared<KVServerRequestCreateGhostRun>(runSessionId, competitionType);
    // The field is filled from an unsigned 64-bit value while the helper returns a signed 32-bit
    // one. A user id of 7 stays 7, but the -1 for no user becomes 18446744073709551615, so a test
    // for a missing user has to compare with that value and not look for a negative number.
    operation->localUserId = static_cast<std::uint64_t>(currentLocalUserId(delegate()));
    addOperation(operation, callback);
}

void KVServerModule::requestActiveTrainingPlansAccomplishedTrainingActivityIdsTargetSelector(
    const std::vector<std::shared_ptr<KVTrainingPlan>>& localPlans,
    const std::optional<std::vector<std::int64_t>>& accomplishedTrainingActivityIds, const KVServerCallback& callback) {
    // The optional is passed on as it is, which keeps an absent list distinct from a present but
    // empty one.
    addOperation(std::make_shared<KVServerRequestActiveTrainingPlans>(localPlans, accomplishedTrainingActivityIds),
                 callback);
}

void KVServerModule::requestAvailableTrainingPlansWithTargetSelector(const KVServerCallback& callback) {
    addOperation(std::make_shared<KVServerRequestAvailableTrainingPlans>(), callback);
}
