#include "framework/server/KVFServerRoute.h"

#include "framework/common/KVHelper.h"

namespace {

platform::Date serverRouteDate(const platform::Value& ms) {
    return platform::Date{static_cast<double>(ms.toInt()) * 0.001};
}

std::int32_t serverRouteInt(const platform::Value& v) { return static_cast<std::int32_t>(v.toInt()); }

}  // namespace

KVFServerRouteRating::KVFServerRouteRating(const platform::Value& rating) {
    if (rating.size() == 0) return;
    communityRating_ = static_cast<float>(rating["average"].toDouble());
    ratingsCount_ = serverRouteInt(rating["count"]);
    setOwnRating(serverRouteInt(rating["own"]));
}

void KVFServerRouteRating::setOwnRating(std::int32_t v) { ownRating_ = v < 1 ? -1 : v; }

std::shared_ptr<KVFServerRoute> KVFServerRoute::routeWithDictionary(const platform::Value& r) {
    auto route = std::make_shared<KVFServerRoute>();
    route->globalRouteId = r["id"].toString();  // sent as a number or a text
    route->updatedAt = serverRouteDate(r["updatedAt"]);
    route->traceChangedAt = serverRouteDate(r["traceChangedAt"]);
    route->sportType = serverRouteInt(r["sportTypeId"]);
    route->distance = serverRouteInt(r["distance"]);
    route->elevationGain = serverRouteInt(r["elevationGain"]);
    route->elevationLoss = serverRouteInt(r["elevationLoss"]);
    route->startLocation = {r["latitude"].toDouble(), r["longitude"].toDouble()};
    route->endLocation = {r["endLatitude"].toDouble(), r["endLongitude"].toDouble()};
    if (r["rating"].isDictionary() && r["rating"].size() > 0)
        route->rating = std::make_shared<KVFServerRouteRating>(r["rating"]);
    route->name = r["name"].toString();
    route->notes = r["description"].toString();
    route->encodedTrace = r["encodedTrace"].toString();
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

std::vector<std::shared_ptr<KVFServerRoute>> KVFServerRoute::parseRoutes(const platform::Value& routes) {
    std::vector<std::shared_ptr<KVFServerRoute>> out;
    if (const platform::Array* list = routes.asArray())
        for (const auto& r : *list)
            if (!r.isNull()) out.push_back(routeWithDictionary(r));
    return out;
}

void KVFServerRoute::overwriteMetaDataIntoRoute(KVFRouteProtocol& route) const {
    if (route.globalRouteId() != globalRouteId) return;
    route.setUpdatedAt(updatedAt);
    route.setTraceChangedAt(traceChangedAt);
    route.setSportType(sportType);
    route.setDistance(distance);
    route.setElevationGain(elevationGain);
    route.setElevationLoss(elevationLoss);
    route.setStartLocation(startLocation);
    route.setEndLocation(endLocation);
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
    : totalCount(serverRouteInt(answer["totalCount"])), routes(KVFServerRoute::parseRoutes(answer["routes"])) {
    for (auto& r : routes) r->isSearchResult = true;
}
