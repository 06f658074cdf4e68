#pragma once
// The route requests of the route manager. Route ids in paths are percent-encoded, so an id
// can never add a path segment or a query.
//
//   KVServerRequestRouteSync        POST /routes/sync {"routesUpdatedAt"}: a KVServerRouteSyncResponse (null for 204)
//   KVServerRequestRouteTrace       GET /routes/ID/trace: a KVServerRouteTraceResponse (null for 204)
//   KVServerRequestRateRoute        POST /routes/ID/ratings {"userId", "rating"}: a KVFServerRouteRating, or null
//   KVServerRequestSearchRoutes     POST /routes/search (the filter): a KVFServerRouteSearchResult
//   KVServerRequestFlagRoute        POST /routes/ID/flag or /unflag: the route it was made for
//   KVServerRequestGeolocationNames POST /geolocation/search (the caller's body): {"identifier", "results"}
// Results are shared objects (the geolocation answer a dictionary of them).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "framework/records/KVFRoutesSearchParameter.h"
#include "framework/server/KVFServerRoute.h"
#include "framework/server/KVServerOperation.h"

class KVServerRequestRouteSync : public KVServerOperation {
public:
    explicit KVServerRequestRouteSync(const std::optional<platform::Date>& lastRouteSyncCompletedAt);
    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& responseData) override;
    static std::shared_ptr<KVServerRouteSyncResponse> parseRouteSyncResponse(const platform::Value& answer);
};

class KVServerRequestRouteTrace : public KVServerOperation {
public:
    explicit KVServerRequestRouteTrace(std::shared_ptr<KVFRouteProtocol> route);
    const std::shared_ptr<KVFRouteProtocol>& requestingRoute() const { return requestingRoute_; }
    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& responseData) override;

private:
    std::shared_ptr<KVFRouteProtocol> requestingRoute_;
};

class KVServerRequestRateRoute : public KVServerOperation {
public:
    KVServerRequestRateRoute(const std::string& routeId, std::int32_t userRating, std::int64_t userId);
    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& responseData) override;
};

class KVServerRequestSearchRoutes : public KVServerOperation {
public:
    explicit KVServerRequestSearchRoutes(const KVFRoutesSearchParameter& searchParameters);
    static platform::Value bodyForSearchParameters(const KVFRoutesSearchParameter& searchParameters);
    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& responseData) override;
};

class KVServerRequestFlagRoute : public KVServerOperation {
public:
    KVServerRequestFlagRoute(std::shared_ptr<KVFRouteProtocol> route, bool flagRoute);
    const std::shared_ptr<KVFRouteProtocol>& route() const { return route_; }
    platform::Value handleResponseStatusCode2xx(int, const platform::Value&) override {
        return platform::Value::object(route_);
    }

private:
    std::shared_ptr<KVFRouteProtocol> route_;
};

class KVServerRequestGeolocationNames : public KVServerOperation {
public:
    KVServerRequestGeolocationNames(platform::Value searchParameters, std::int32_t identifier);
    std::int32_t requestIdentifier() const { return requestIdentifier_; }
    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& responseData) override;

private:
    std::int32_t requestIdentifier_;
};
