/*
 * Builds the requests for syncing, tracing, rating, searching and flagging routes and for place
 * names, and turns their answers into record objects. Each constructor prepares path and body for
 * the base operation; the 2xx handlers then wrap the parsed record in a platform::Value.
 * Constructors that keep a route read its id for the path before moving the pointer into their
 * member, which works because the base is initialised first. A sync without an earlier completion
 * time sends "0".
 */
#include "framework/server/operations/KVServerRequestRoutes.h"

#include "framework/records/KVFServerGeolocationName.h"
#include "framework/server/KVFTraceConverter.h"
#include "framework/server/KVServerTools.h"
#include "framework/server/operations/KVServerRequestBodies.h"

namespace {

constexpr int kRouteNoContent = 204;

// The tail brings its own slash: id "12" with "/trace" gives "/routes/12/trace".
std::string routePath(const std::string& routeId, const char* tail) {
    return "/routes/" + KVServerTools::pathSegment(routeId) + tail;
}

// Lets a null route through as an empty id, so that building a path never dereferences it.
std::string routeIdOf(const std::shared_ptr<KVFRouteProtocol>& route) { return route ? route->globalRouteId() : ""; }

}  // namespace

// ---- sync

KVServerRequestRouteSync::KVServerRequestRouteSync(const std::optional<platform::Date>& lastRouteSyncCompletedAt)
    : KVServerOperation(
          "/routes/sync", "POST",
          platform::Dictionary{
              {"routesUpdatedAt",
               kvserver::format("%lld", static_cast<long long>(
                                            lastRouteSyncCompletedAt ? lastRouteSyncCompletedAt->secondsSince1970 * 1000.0 : 0))}}) {}

// A 204 is answered with a null value before parsing, so the caller can tell it from a response
// whose lists are empty.
platform::Value KVServerRequestRouteSync::handleResponseStatusCode2xx(int statusCode, const platform::Value& answer) {
    if (statusCode == kRouteNoContent) return {};
    return platform::Value::object(parseRouteSyncResponse(answer));
}

// Static and free of request state, so an answer can also be parsed without a running request. A
// null answer gives a null pointer.
std::shared_ptr<KVServerRouteSyncResponse> KVServerRequestRouteSync::parseRouteSyncResponse(const platform::Value& answer) {
    if (answer.isNull()) return nullptr;
    auto response = std::make_shared<KVServerRouteSyncResponse>();
    // The service's clock comes in milliseconds and the date holds seconds: 1500 becomes 1.5.
    response->lastRouteSyncCompletedAt = platform::Date{static_cast<double>(answer["now"].toInt()) * 0.001};
    const platform::Value& routes = answer["routes"];
    const platform::Value& directories = answer["routeDirectories"];
    // With both lists empty the response carries just the completion time, and isEmpty keeps its
    // initial value; it is set to false only past this point.
    if (routes.size() == 0 && directories.size() == 0) return response;
    response->isEmpty = false;
    response->routes = KVFServerRoute::parseRoutes(routes);
    if (const platform::Array* list = directories.asArray())
        for (const auto& directory : *list) {
            // Directories are told apart by exact name, and an unknown name is skipped. Should a
            // name occur twice, the later entries replace the earlier ones. The entries are stored
            // as they came, without conversion.
            const std::string name = directory["name"].toString();
            if (name == "bookmarked") response->bookmaredRouteIds = directory["entries"];
            else if (name == "owned") response->ownedRouteIds = directory["entries"];
            else if (name == "used") response->usedRouteIds = directory["entries"];
        }
    return response;
}

// ---- trace

KVServerRequestRouteTrace::KVServerRequestRouteTrace(std::shared_ptr<KVFRouteProtocol> route)
    : KVServerOperation(routePath(routeIdOf(route), "/trace"), "GET", {}), requestingRoute_(std::move(route)) {}

// Combines the decoded trace with the id of the route that was asked for, as the id is not read
// from the answer.
platform::Value KVServerRequestRouteTrace::handleResponseStatusCode2xx(int statusCode, const platform::Value& answer) {
    if (statusCode == kRouteNoContent) return {};
    auto response = std::make_shared<KVServerRouteTraceResponse>();
    response->globalRouteId = routeIdOf(requestingRoute_);
    const platform::Value& trace = answer["routeTrace"];
    // The trace arrives as base64 text, and the converter turns it into the stored data.
    response->gpsTraceData = KVFTraceConverter::dataForBase64String(trace["trace"].toString());
    response->version = KVFServerRoute::readFigure(trace["version"]);
    response->count = KVFServerRoute::readFigure(trace["count"]);
    // The update time sits beside "routeTrace" in the answer, not inside it like version and
    // count.
    response->traceUpdatedAt = answer["traceUpdatedAt"].toInt();
    return platform::Value::object(response);
}

// ---- rating

KVServerRequestRateRoute::KVServerRequestRateRoute(const std::string& routeId, std::int32_t userRating,
                                                   std::int64_t userId)
    : KVServerOperation(routePath(routeId, "/ratings"), "POST",
                        platform::Dictionary{{"userId", kvserver::format("%lld", static_cast<long long>(userId))},
                                             {"rating", kvserver::format("%d", userRating)}}) {}

// A missing, empty or non-dictionary rating gives a null value, so a rating object is made only
// when there are fields to read.
platform::Value KVServerRequestRateRoute::handleResponseStatusCode2xx(int, const platform::Value& answer) {
    const platform::Value& rating = answer["rating"];
    if (!rating.isDictionary() || rating.size() == 0) return {};
    return platform::Value::object(std::make_shared<KVFServerRouteRating>(rating));
}

// ---- search

KVServerRequestSearchRoutes::KVServerRequestSearchRoutes(const KVFRoutesSearchParameter& searchParameters)
    : KVServerOperation("/routes/search", "POST", bodyForSearchParameters(searchParameters)) {}

// Turns the filter into the request body. The corners, the three point switches and the junction
// are sent in every case; paging, limits and sport type only when they are set.
platform::Value KVServerRequestSearchRoutes::bodyForSearchParameters(const KVFRoutesSearchParameter& p) {
    platform::Value body = platform::Dictionary{};
    // Coordinates become texts with six decimals: 47.5 is sent as "47.500000".
    body.set("nwLatitude", kvserver::format("%f", p.nwLocation.latitude));
    body.set("nwLongitude", kvserver::format("%f", p.nwLocation.longitude));
    body.set("seLatitude", kvserver::format("%f", p.seLocation.latitude));
    body.set("seLongitude", kvserver::format("%f", p.seLocation.longitude));
    body.set("startPoint", KVServerTools::stringForBOOL(p.startPoint));
    body.set("throughPoint", KVServerTools::stringForBOOL(p.throughPoint));
    body.set("endPoint", KVServerTools::stringForBOOL(p.endPoint));
    body.set("junction", p.junction);
    // Zero or a negative number means unset here and for the limits below, and leaves the key out.
    if (p.page > 0) body.set("page", kvserver::format("%d", p.page));
    if (p.resultsPerPage > 0) body.set("perPage", kvserver::format("%d", p.resultsPerPage));
    if (p.minDistance > 0) body.set("distanceMin", kvserver::format("%d", p.minDistance));
    // An upper limit has two ways of being unset: not above zero, or equal to kNoUpperLimit.
    // Neither may reach the service as a number.
    if (p.maxDistance > 0 && p.maxDistance != KVFRoutesSearchParameter::kNoUpperLimit)
        body.set("distanceMax", kvserver::format("%d", p.maxDistance));
    if (p.minElevationGain > 0) body.set("elevationGainMin", kvserver::format("%d", p.minElevationGain));
    if (p.maxElevationGain > 0 && p.maxElevationGain != KVFRoutesSearchParameter::kNoUpperLimit)
        body.set("elevationGainMax", kvserver::format("%d", p.maxElevationGain));
    // The key takes a single id, so the first sport type in the list is the one sent.
    if (!p.sportTypes.empty()) body.set("sportTypeId", kvserver::format("%d", p.sportTypes.front()));
    return body;
}

platform::Value KVServerRequestSearchRoutes::handleResponseStatusCode2xx(int, const platform::Value& answer) {
    return platform::Value::object(std::make_shared<KVFServerRouteSearchResult>(answer));
}

// ---- flag

KVServerRequestFlagRoute::KVServerRequestFlagRoute(std::shared_ptr<KVFRouteProtocol> route, bool flagRoute)
    : KVServerOperation(routePath(routeIdOf(route), flagRoute ? "/flag" : "/unflag"), "POST", {}),
      route_(std::move(route)) {}

// ---- place names

KVServerRequestGeolocationNames::KVServerRequestGeolocationNames(platform::Value searchParameters,
                                                                 std::int32_t identifier)
    : KVServerOperation("/geolocation/search", "POST", std::move(searchParameters)), requestIdentifier_(identifier) {}

// Place names keep the order of the answer, and a missing list gives an empty array. The
// identifier given at construction goes back with them, so the caller can match the names to its
// request.
platform::Value KVServerRequestGeolocationNames::handleResponseStatusCode2xx(int, const platform::Value& answer) {
    platform::Value results = platform::Array{};
    if (const platform::Array* list = answer["results"].asArray())
        for (const auto& place : *list)
            results.append(platform::Value::object(KVFServerGeolocationName::geoLocationNameWithInfoDict(place)));
    return platform::Dictionary{{"identifier", requestIdentifier_}, {"results", results}};
}
