#pragma once
// The route manager: follows the ride, and loads the points of a route for the screens that
// draw it. Routes are not followed yet. Main thread.
#include <functional>
#include <memory>
#include <vector>

#include "framework/core/KVModule.h"
#include "framework/core/KVSessionAwareObject.h"

class KVFRouteProtocol;
class KVLocation;

class KVFRouteModule : public KVModule, public KVSessionAwareObject {
    KV_MODULE(KVFRouteModule)
public:
    using RoutePoints = std::vector<std::shared_ptr<KVLocation>>;

    // The route's points from the local database (its stored trace, else its encoded line);
    // `completion` with the points or `error` runs on the main queue, never both. A route
    // known only to the web service reports the error: its download belongs to the route
    // screens' synchronisation.
    void loadGPSTraceForRouteCompletionBlockErrorBlock(const std::shared_ptr<KVFRouteProtocol>& route,
                                                       std::function<void(const RoutePoints&)> completion,
                                                       std::function<void()> error);
};
