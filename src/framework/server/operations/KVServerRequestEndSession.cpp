/*
 * Ends a ride on the service by rebuilding path and body at run time, then letting the live
 * update's main send them.
 */
#include "framework/server/operations/KVServerRequestEndSession.h"

#include "framework/records/KVSession.h"

KVServerRequestEndSession::KVServerRequestEndSession(std::shared_ptr<KVSession> session, int numberOfLocationsToSend)
    : KVServerRequestLiveLocationUpdate(std::move(session), numberOfLocationsToSend, true) {}

void KVServerRequestEndSession::main() {
    // Holds the operation alive until main returns.
    auto keep = shared_from_this();
    if (isCancelled() || !session()) return;
    bool known = false;
    const bool built = performOnMainAndWait([&] {
        // Tested on the main thread together with building the body, so both see the same ride
        // state.
        known = session()->globalSessionID() > 0;
        if (!known) return;
        setRequestURL(pathFor("/runsessions/v2/%lld/end", *session()));
        setRequestHttpBody(bodyForSessionAndNumberOfLocationsToSend(*session(), numberOfLocationsToSend()));
    });
    if (!built || !known) return;
    KVServerRequestLiveLocationUpdate::main();
}
