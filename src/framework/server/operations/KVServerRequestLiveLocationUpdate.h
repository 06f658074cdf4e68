#pragma once
// POST "/runsessions/v2/<server id>/live/location": the ride's totals and the positions and
// sensor samples recorded since the service last confirmed (the ride's lastTransfered...
// counts), at most `numberOfLocationsToSend` of each list. The body is built when the request
// is made, on the main thread, from the ride as it is then. The parsed answer ("updateInterval",
// "maxNumberOfLocations", "cheerings") is handed back unchanged.
//
// Thinning: with P entries pending and a batch size M, every ceil(P / M)-th entry is taken,
// counting back from the newest, so a batch holds at most M entries, always the newest, spread
// evenly over the pending span and never one the service already has. M <= 0 sends only the
// newest pending entry.
#include <cstddef>
#include <memory>
#include <vector>

#include "framework/server/KVServerOperation.h"

class KVSession;

class KVServerRequestLiveLocationUpdate : public KVServerOperation {
public:
    KVServerRequestLiveLocationUpdate(std::shared_ptr<KVSession> session, int numberOfLocationsToSend);

    const std::shared_ptr<KVSession>& session() const { return session_; }
    int numberOfLocationsToSend() const { return numberOfLocationsToSend_; }
    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& responseData) override;

    // The indexes of a list of `length` entries that a batch takes, oldest first, when the
    // first `start` are confirmed.
    static std::vector<std::size_t> partialIndexesWithMaxLocationsStartIndexLength(int maxLocations, std::size_t start,
                                                                                  std::size_t length);
    // The body described above; the current user's calories from the framework's delegate.
    static platform::Value bodyForSessionAndNumberOfLocationsToSend(KVSession& session, int numberOfLocationsToSend);

protected:
    // For the end request, which builds its address and body when its turn comes.
    KVServerRequestLiveLocationUpdate(std::shared_ptr<KVSession> session, int numberOfLocationsToSend, bool deferred);
    static std::string pathFor(const char* format, const KVSession& session);

private:
    std::shared_ptr<KVSession> session_;
    int numberOfLocationsToSend_;
};
