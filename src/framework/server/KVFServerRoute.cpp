/*
 * Builds route objects from the web service's JSON and copies them into the application's records.
 * A search answer goes through parseRoutes to routeWithDictionary, which reads numbers with
 * readFigure and places with serverRouteCoordinate, so that impossible values turn into "missing"
 * before they are stored. overwriteMetaDataIntoRoute then carries the result into a record with
 * the same server id.
 */
#include "framework/server/KVFServerRoute.h"

#include <limits>

#include "framework/common/KVHelper.h"
#include "framework/records/KVFRouteLimits.h"

namespace {

constexpr double kLowestRating = 0, kHighestRating = 5;

// Milliseconds to seconds: 1500 becomes 1.5. A missing time reads 0 and so becomes the start of
// 1970.
platform::Date serverRouteDate(const platform::Value& ms) {
    return platform::Date{static_cast<double>(ms.toInt()) * 0.001};
}

// Both ends count as valid. Not-a-number fails both comparisons and is refused as well.
bool serverRouteRating(double v) { return v >= kLowestRating && v <= kHighestRating; }
bool serverRouteCount(double v) { return v >= 0; }

// Both ends of a coordinate or neither: half a place is no place.
KVFRouteCoordinate serverRouteCoordinate(const platform::Value& latitude, const platform::Value& longitude) {
    const double lat = latitude.toDouble(), lon = longitude.toDouble();
    return KVFRouteLimits::isEarthCoordinate(lat, lon) ? KVFRouteCoordinate{lat, lon} : KVFRouteCoordinate{};
}

}  // namespace

// Reads 64 bits first so that the range can be tested before narrowing: 3000000000 does not fit an
// int32 and gives 0 instead of a negative number.
std::int32_t KVFServerRoute::readFigure(const platform::Value& v, bool (*fits)(double)) {
    const std::int64_t i = v.toInt();
    if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max()) return 0;
    if (fits && !fits(static_cast<double>(i))) return 0;
    return static_cast<std::int32_t>(i);
}

KVFServerRouteRating::KVFServerRouteRating(const platform::Value& rating) {
    // Leaves the initial values: -1 for both ratings and a count of 0.
    if (rating.size() == 0) return;
    // An average no rating can have is no average: none, as when the service sends no rating.
    const double average = rating["average"].toDouble();
    communityRating_ = serverRouteRating(average) ? static_cast<float>(average) : -1.0f;
    ratingsCount_ = KVFServerRoute::readFigure(rating["count"], serverRouteCount);
    // An own rating of 7 is refused by readFigure as 0, which setOwnRating then stores as -1, the
    // same as no rating.
    setOwnRating(KVFServerRoute::readFigure(rating["own"], serverRouteRating));
}

void KVFServerRouteRating::setOwnRating(std::int32_t v) { ownRating_ = v < 1 ? -1 : v; }

std::shared_ptr<KVFServerRoute> KVFServerRoute::routeWithDictionary(const platform::Value& r) {
    auto route = std::make_shared<KVFServerRoute>();
    route->globalRouteId = r["id"].toString();  // sent as a number or a text
    route->updatedAt = serverRouteDate(r["updatedAt"]);
    route->traceChangedAt = serverRouteDate(r["traceChangedAt"]);
    route->sportType = readFigure(r["sportTypeId"]);
    route->distance = readFigure(r["distance"], KVFRouteLimits::isRouteLength);
    route->elevationGain = readFigure(r["elevationGain"], KVFRouteLimits::isRouteClimb);
    route->elevationLoss = readFigure(r["elevationLoss"], KVFRouteLimits::isRouteClimb);
    route->startLocation = serverRouteCoordinate(r["latitude"], r["longitude"]);
    route->endLocation = serverRouteCoordinate(r["endLatitude"], r["endLongitude"]);
    // An empty rating object leaves the pointer null, and overwriteMetaDataIntoRoute then keeps
    // the record's ratings instead of replacing them with -1.
    if (r["rating"].isDictionary() && r["rating"].size() > 0)
        route->rating = std::make_shared<KVFServerRouteRating>(r["rating"]);
    route->name = r["name"].toString();
    route->notes = r["description"].toString();
    route->encodedTrace = r["encodedTrace"].toString();
    // The groups end up in one list, in this order; which group a key came from is not kept, and a
    // key sent in two groups appears twice.
    for (const char* group : {"additionalTagsArray", "frequentedTagsArray", "profileTagsArray", "recommendedTagsArray",
                              "surfaceTagsArray"})
        addRouteTagKeysToArrayFromResponse(route->tagKeys, r[group]);
    return route;
}

void KVFServerRoute::addRouteTagKeysToArrayFromResponse(std::vector<std::string>& keys, const platform::Value& tags) {
    if (const platform::Array* list = tags.asArray())
        for (const auto& tag : *list)
            if (tag.isString()) keys.push_back(tag.toString());
}

// Something other than a list gives an empty result, not an error.
std::vector<std::shared_ptr<KVFServerRoute>> KVFServerRoute::parseRoutes(const platform::Value& routes) {
    std::vector<std::shared_ptr<KVFServerRoute>> out;
    if (const platform::Array* list = routes.asArray())
        for (const auto& r : *list)
            if (!r.isNull()) out.push_back(routeWithDictionary(r));
    return out;
}

void KVFServerRoute::overwriteMetaDataIntoRoute(KVFRouteProtocol& route) const {
    // The id is the guard against writing one route's data over another's, so it is compared
    // before any setter runs.
    if (route.globalRouteId() != globalRouteId) return;
    route.setUpdatedAt(updatedAt);
    route.setTraceChangedAt(traceChangedAt);
    route.setSportType(sportType);
    route.setDistance(distance);
    route.setElevationGain(elevationGain);
    route.setElevationLoss(elevationLoss);
    route.setStartLocation(startLocation);
    route.setEndLocation(endLocation);
    // Without a rating the record's three rating fields stay untouched; the other fields are
    // overwritten even when this route's values are empty or 0.
    if (rating) {
        route.setCommunityRating(rating->communityRating());
        route.setOwnRating(rating->ownRating());
        route.setRatingsCount(rating->ratingsCount());
    }
    route.setName(name);
    route.setNotes(notes);
    route.setEncodedTrace(encodedTrace);
    route.setIsSearchResult(isSearchResult);
    if (!KVHelper::isSameStringArrayArray(&route.tagKeys(), &tagKeys)) route.setTagKeys(tagKeys);
}

KVFServerRouteSearchResult::KVFServerRouteSearchResult(const platform::Value& answer)
    : totalCount(KVFServerRoute::readFigure(answer["totalCount"])), routes(KVFServerRoute::parseRoutes(answer["routes"])) {
    // The mark is set after parsing because routeWithDictionary leaves it false;
    // overwriteMetaDataIntoRoute copies it on into the record.
    for (auto& r : routes) r->isSearchResult = true;
}
