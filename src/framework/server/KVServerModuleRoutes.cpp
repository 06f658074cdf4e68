// The server module's route requests.
#include "framework/records/KVUser.h"
#include "framework/server/KVServerModule.h"
#include "framework/server/operations/KVServerRequestRoutes.h"

// Queues the request with the date as given. An empty optional is passed on too, so a caller
// without an earlier sync still gets a request.
void KVServerModule::requestRouteSyncWithLastSyncCompletedAtTargetSelector(
    const std::optional<platform::Date>& lastSyncCompletedAt, const KVServerCallback& callback) {
    addOperation(std::make_shared<KVServerRequestRouteSync>(lastSyncCompletedAt), callback);
}

// Queues the trace request at low priority; the Normal twin below differs in the priority alone.
void KVServerModule::requestRouteTraceWithQueuePriorityLowTargetSelector(const std::shared_ptr<KVFRouteProtocol>& route,
                                                                         const KVServerCallback& callback) {
    // A null route ends here: nothing is queued and the callback is dropped unused, so neither its
    // selector nor its no-answer handlers run.
    if (!route) return;
    addOperation(std::make_shared<KVServerRequestRouteTrace>(route), callback, platform::QueuePriority::Low);
}

void KVServerModule::requestRouteTraceWithQueuePriorityNormalTargetSelector(const std::shared_ptr<KVFRouteProtocol>& route,
                                                                            const KVServerCallback& callback) {
    if (!route) return;
    addOperation(std::make_shared<KVServerRequestRouteTrace>(route), callback, platform::QueuePriority::Normal);
}

// Hands the operation the route's global id, not the route object, together with the rating as
// given.
void KVServerModule::requestRateRouteUserRatingForUserTargetSelector(const std::shared_ptr<KVFRouteProtocol>& route,
                                                                     std::int32_t rating,
                                                                     const std::shared_ptr<KVUser>& user,
                                                                     const KVServerCallback& callback) {
    if (!route) return;
    // Without a user the id becomes -1; a user whose global id is 42 gives 42.
    const std::int64_t userId = user ? static_cast<std::int64_t>(user->globalId()) : -1;
    addOperation(std::make_shared<KVServerRequestRateRoute>(route->globalRouteId(), rating, userId), callback);
}

// Returns the queued operation so that the caller can cancel it. The no-answer handlers run from
// the operation's destructor, so a caller that keeps this pointer holds them back until it lets
// go.
std::shared_ptr<KVServerOperation> KVServerModule::requestSearchRoutesTargetSelector(
    const KVFRoutesSearchParameter& parameters, const KVServerCallback& callback) {
    auto operation = std::make_shared<KVServerRequestSearchRoutes>(parameters);
    addOperation(operation, callback);
    return operation;
}

// Shares its operation class with the unflag request below; the flag true or false tells the two
// apart.
void KVServerModule::requestFlagRouteTargetSelector(const std::shared_ptr<KVFRouteProtocol>& route,
                                                    const KVServerCallback& callback) {
    if (!route) return;
    addOperation(std::make_shared<KVServerRequestFlagRoute>(route, true), callback);
}

void KVServerModule::requestUnflagRouteTargetSelector(const std::shared_ptr<KVFRouteProtocol>& route,
                                                      const KVServerCallback& callback) {
    if (!route) return;
    addOperation(std::make_shared<KVServerRequestFlagRoute>(route, false), callback);
}

// Both arguments go to the operation unchanged, and no check stops the request here.
void KVServerModule::requestGeolocationNamesWithParametersIdentifierTargetSelector(const platform::Value& parameters,
                                                                                   std::int32_t identifier,
                                                                                   const KVServerCallback& callback) {
    addOperation(std::make_shared<KVServerRequestGeolocationNames>(parameters, identifier), callback);
}
