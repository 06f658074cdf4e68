// The web service's answers to the route, download-list, post and diary requests: any JSON
// gives results or nothing, never a crash or an overread.
#include <cstdint>
#include <string>

#include "framework/records/KVFRoute.h"
#include "framework/server/KVFServerRoute.h"
#include "framework/server/KVServerSocialPostContent.h"
#include "framework/server/operations/KVServerRequestMyFitnessPal.h"
#include "framework/server/operations/KVServerRequestRoutes.h"
#include "framework/server/operations/KVServerRequestSyncronizationList.h"
#include "platform/Json.h"

// There is no selector byte: the whole input is one JSON text, parsed once, and the same value
// goes through each reader in turn. A seed shaped for one reader therefore also reaches the others
// as an answer of the wrong shape.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto answer = platform::json::parse(text);
    if (!answer) return 0;
    if (auto sync = KVServerRequestRouteSync::parseRouteSyncResponse(*answer)) {
        // One route serves all entries, so each overwrite after the first lands on a route that
        // already carries an earlier entry's data.
        KVFRoute route;
        for (const auto& r : sync->routes) {
            // The entry's own id is set first, so the overwrite meets a route that goes by the
            // same id.
            route.setGlobalRouteId(r->globalRouteId);
            r->overwriteMetaDataIntoRoute(route);
        }
    }
    (void)KVFServerRouteSearchResult(*answer);
    (void)KVServerRequestRouteTrace(nullptr).handleResponseStatusCode2xx(200, *answer);
    (void)KVServerRequestRateRoute("r", 3, 1).handleResponseStatusCode2xx(200, *answer);
    (void)KVServerRequestGeolocationNames({}, 1).handleResponseStatusCode2xx(200, *answer);
    (void)KVServerRequestSyncronizationList({}, {}, {}).handleResponseStatusCode2xx(200, *answer);
    (void)KVServerFacebookPostContent::contentWithDictionary(*answer);
    (void)KVServerTwitterPostContent::contentWithDictionary(*answer);
    (void)KVServerRequestMyFitnessPalConnect("c").handleResponseStatusCode2xx(200, *answer);
    return 0;
}
