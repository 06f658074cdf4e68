// The server module's live-tracking requests.
#include "framework/server/KVServerModule.h"
#include "framework/server/operations/KVServerRequestEndSession.h"
#include "framework/server/operations/KVServerRequestLiveLocationUpdate.h"
#include "framework/server/operations/KVServerRequestStartSession.h"

// Queues the start, the location updates and the end of a live-tracked ride as separate operations
// on the module's serial queue, with outcomes going to the callback. A null session makes each
// method return before it queues anything, and the callback is then not invoked.
void KVServerModule::requestStartSessionIsConnectionRetryTargetSelector(const std::shared_ptr<KVSession>& session,
                                                                        bool isConnectionRetry,
                                                                        const KVServerCallback& callback) {
    if (!session) return;
    addOperation(std::make_shared<KVServerRequestStartSession>(session, isConnectionRetry), callback);
}

void KVServerModule::requestLiveLocationUpdateWithSessionNumberOfLocationsToSendTargetSelector(
    const std::shared_ptr<KVSession>& session, int numberOfLocationsToSend, const KVServerCallback& callback) {
    if (!session) return;
    // The number of locations is handed on without a range check, so zero or a negative count
    // reaches the operation unchanged.
    addOperation(std::make_shared<KVServerRequestLiveLocationUpdate>(session, numberOfLocationsToSend), callback);
}

// The callback defaults to an empty one in the class declaration, so a caller can end a ride
// without listening for the outcome.
void KVServerModule::requestEndSessionNumberOfLocationsToSendTargetSelector(const std::shared_ptr<KVSession>& session,
                                                                            int numberOfLocationsToSend,
                                                                            const KVServerCallback& callback) {
    if (!session) return;
    addOperation(std::make_shared<KVServerRequestEndSession>(session, numberOfLocationsToSend), callback);
}
