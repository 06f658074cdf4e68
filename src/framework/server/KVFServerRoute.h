#pragma once
// Routes as the web service describes them: a route, its rating and a page of search results,
// parsed from the service's JSON (times in milliseconds since 1970; a missing key reads 0 or
// empty). The route manager merges a server route into its own record with
// overwriteMetaDataIntoRoute; nothing here touches storage.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/records/KVFRouteProtocol.h"
#include "platform/Value.h"

class KVFServerRouteRating {
public:
    KVFServerRouteRating() = default;
    // "average", "count", "own"; an empty or missing object leaves the initial values.
    explicit KVFServerRouteRating(const platform::Value& rating);

    // the average of all ratings; -1 none
    float communityRating() const { return communityRating_; }
    void setCommunityRating(float v) { communityRating_ = v; }
    // the current user's rating, 1 to 5; below 1 is stored as -1 (none)
    std::int32_t ownRating() const { return ownRating_; }
    void setOwnRating(std::int32_t v);
    std::int32_t ratingsCount() const { return ratingsCount_; }
    void setRatingsCount(std::int32_t v) { ratingsCount_ = v; }

private:
    float communityRating_ = -1.0f;
    std::int32_t ownRating_ = -1;
    std::int32_t ratingsCount_ = 0;
};

class KVFServerRoute {
public:
    // An integer figure of an answer as sent, when it is an int32 and `fits` (if given) takes
    // it; else 0, as for a missing key. A damaged figure is refused, never wrapped or stored.
    static std::int32_t readFigure(const platform::Value& v, bool (*fits)(double) = nullptr);
    // One route object of an answer. Its length, climb and ends must be a route's
    // (KVFRouteLimits.h), its rating 0 to 5 with a count of 0 or more; any other figure reads
    // as missing.
    static std::shared_ptr<KVFServerRoute> routeWithDictionary(const platform::Value& route);
    static std::shared_ptr<KVFServerRoute> parseRoute(const platform::Value& route) { return routeWithDictionary(route); }
    // Every text of `tags` appended to `keys` (nothing for a missing list).
    static void addRouteTagKeysToArrayFromResponse(std::vector<std::string>& keys, const platform::Value& tags);
    // Every element but JSON nulls, in order.
    static std::vector<std::shared_ptr<KVFServerRoute>> parseRoutes(const platform::Value& routes);

    // Copies this route's data into the application's record of the same server id (nothing
    // for another id). Ratings only when this route has one; tag keys only when they differ,
    // so an unchanged list does not mark the record's tags as changed. Ownership, bookmarks
    // and use are the route manager's.
    void overwriteMetaDataIntoRoute(KVFRouteProtocol& route) const;

    std::string globalRouteId;
    platform::Date updatedAt;
    platform::Date traceChangedAt;
    std::int32_t sportType = 0;
    std::int32_t distance = 0;       // metres
    std::int32_t elevationGain = 0;  // metres
    std::int32_t elevationLoss = 0;  // metres
    KVFRouteCoordinate startLocation;
    KVFRouteCoordinate endLocation;
    std::shared_ptr<KVFServerRouteRating> rating;  // null unless the answer had one
    std::string name;
    std::string notes;
    std::string encodedTrace;  // encoded polyline
    std::vector<std::string> tagKeys;
    bool isSearchResult = false;
    // Not filled from answers (the sync answer's id lists carry them).
    bool isOwned = false;
    bool isUsed = false;
    bool isBookmarked = false;
    std::optional<platform::Date> bookmarkedAt;
    std::optional<platform::Date> ownedAt;
    std::optional<platform::Date> usedAt;
    std::string staticMapUrl;
};

class KVFServerRouteSearchResult {
public:
    KVFServerRouteSearchResult() = default;
    // "totalCount" and "routes" (each marked as a search result).
    explicit KVFServerRouteSearchResult(const platform::Value& answer);

    std::int32_t totalCount = 0;  // matches over all pages
    std::vector<std::shared_ptr<KVFServerRoute>> routes;
};

// The answer of a route sync.
class KVServerRouteSyncResponse {
public:
    bool isEmpty = true;  // neither routes nor route directories came
    std::optional<platform::Date> lastRouteSyncCompletedAt;
    std::vector<std::shared_ptr<KVFServerRoute>> routes;  // new or changed since the last sync
    // The "entries" of the directories "bookmarked", "owned" and "used" as received (null
    // when the answer had no such directory).
    platform::Value bookmaredRouteIds;
    platform::Value ownedRouteIds;
    platform::Value usedRouteIds;
    std::vector<std::string> routeIdsToRequestNewGPSTrace;
};

// The answer of a route-trace request: the binary route-point block and what the service says
// of it.
class KVServerRouteTraceResponse {
public:
    std::string globalRouteId;
    platform::Bytes gpsTraceData;
    std::int32_t version = 0;
    std::int32_t count = 0;
    std::int64_t traceUpdatedAt = 0;  // ms since 1970, as sent
};
