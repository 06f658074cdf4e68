// The stand-in service's routes: sync, trace, rating, search, flags and the place search.
//
// A kept route is a route object of the answers ("id", "name", "latitude", ...) with a few
// keys of the service's own, never answered: "routeTrace" ({"trace", "version", "count"}, the
// base64 route-point block) and "traceUpdatedAt", "ownerId", "bookmarkedBy" and "usedBy" (user
// ids), "ratings" (user id -> 1..5); a flag is a bookmark.
#include <algorithm>
#include <cctype>
#include <chrono>

#include "FakeWebService.h"

namespace testsupport {

namespace {

// routeAnswer erases these keys, so sync and search answers go out without them. A new key meant
// only for the service has to be listed here too, or those answers would carry it.
const char* const kRouteServiceKeys[] = {"routeTrace", "traceUpdatedAt", "ownerId", "bookmarkedBy",
                                         "usedBy",     "ratings"};

std::int64_t routeServiceNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A value that is not an array counts as an empty list, so a route without the key holds nobody.
bool listHolds(const platform::Value& list, std::uint64_t userId) {
    if (const platform::Array* a = list.asArray())
        for (const auto& v : *a)
            if (v.toUInt() == userId) return true;
    return false;
}

// Gives an empty dictionary when nobody has rated, which routeAnswer takes as the sign to leave
// "rating" out. "own" is 0 for a user without a rating. With ratings {"7": 4, "9": 5}, user 7 gets
// average 4.5, count 2, own 4, and user 8 the same average and count with own 0.
platform::Value ratingFor(const platform::Value& route, std::uint64_t userId) {
    const platform::Dictionary* ratings = route["ratings"].asDictionary();
    if (!ratings || ratings->empty()) return platform::Dictionary{};
    double sum = 0;
    for (const auto& [user, r] : *ratings) sum += r.toDouble();
    const std::string own = std::to_string(userId);
    return platform::Dictionary{{"average", sum / static_cast<double>(ratings->size())},
                                {"count", static_cast<std::int64_t>(ratings->size())},
                                {"own", ratings->count(own) ? ratings->at(own).toInt() : 0}};
}

// The route as answered to this user.
platform::Value routeAnswer(platform::Value route, std::uint64_t userId) {
    // Worked out before the loop below, which erases the "ratings" it is computed from.
    platform::Value rating = ratingFor(route, userId);
    for (const char* k : kRouteServiceKeys) route.asDictionary()->erase(k);
    if (rating.size() > 0) route.set("rating", rating);
    return route;
}

// Looks up the id captured from the path. The pointer leads into the store itself, so what the
// rating and flag handlers set through it stays kept; null means an unknown id, which callers
// answer with 406.
platform::Value* keptRoute(FakeWebService::Call& call) {
    auto it = call.store.routes.find(call.match(1));
    return it == call.store.routes.end() ? nullptr : &it->second;
}

// The north-west corner gives the highest latitude and lowest longitude, the south-east corner the
// opposite bounds. Points on an edge count as inside.
bool inBox(double lat, double lon, const platform::Value& body) {
    return lat <= body["nwLatitude"].toDouble() && lat >= body["seLatitude"].toDouble() &&
           lon >= body["nwLongitude"].toDouble() && lon <= body["seLongitude"].toDouble();
}

// Place conditions are joined by "junction", where anything but "OR" means that all must hold. The
// distance, gain and sport limits must hold in either case.
bool matchesSearch(const platform::Value& route, const platform::Value& body) {
    std::vector<bool> conditions;
    if (body["startPoint"].toString() == "true")
        conditions.push_back(inBox(route["latitude"].toDouble(), route["longitude"].toDouble(), body));
    if (body["endPoint"].toString() == "true")
        conditions.push_back(inBox(route["endLatitude"].toDouble(), route["endLongitude"].toDouble(), body));
    if (body["throughPoint"].toString() == "true")  // the points between are not kept: start or end
        conditions.push_back(inBox(route["latitude"].toDouble(), route["longitude"].toDouble(), body) ||
                             inBox(route["endLatitude"].toDouble(), route["endLongitude"].toDouble(), body));
    const bool any = body["junction"].toString() == "OR";
    // The starting value must be neutral for the loop: false for OR, true for AND. With OR and
    // conditions {false, true} it goes false, false, true. When no condition was asked for, the
    // loop does not run and placed stays true, so the place rules out no route.
    bool placed = !any || conditions.empty();
    for (bool c : conditions) placed = any ? placed || c : placed && c;
    const std::int64_t distance = route["distance"].toInt(), gain = route["elevationGain"].toInt();
    // Both limits are inclusive. A maximum counts only if the body contains it, because a default
    // of 0 would shut out every route with a length.
    return placed && distance >= body["distanceMin"].toInt(0) &&
           (!body.contains("distanceMax") || distance <= body["distanceMax"].toInt()) &&
           gain >= body["elevationGainMin"].toInt(0) &&
           (!body.contains("elevationGainMax") || gain <= body["elevationGainMax"].toInt()) &&
           (!body.contains("sportTypeId") || route["sportTypeId"].toInt() == body["sportTypeId"].toInt());
}

std::string lowered(std::string s) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes of non-ASCII text can be where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

void FakeWebService::installRouteEndpoints() {
    route("POST", "/routes/sync", [](Call& call) {
        const std::int64_t since = call.body["routesUpdatedAt"].toInt();
        // The handlers registered with a final true use sessionUser unchecked; search, registered
        // without it, tests for null first.
        const std::uint64_t user = call.sessionUser->id;
        platform::Value routes = platform::Array{};
        platform::Value bookmarked = platform::Array{}, owned = platform::Array{}, used = platform::Array{};
        for (const auto& [id, r] : call.store.routes) {
            // Strictly later, so a route stamped exactly at the client's time is not sent again.
            if (r["updatedAt"].toInt() > since) routes.append(routeAnswer(r, user));
            // Entries are built for unchanged routes too, so each directory list is complete in
            // every answer. "createdAt" is the route's own update time, not the moment of the
            // bookmark or use.
            const platform::Value entry = platform::Dictionary{{"routeId", id}, {"createdAt", r["updatedAt"].toInt()}};
            if (r["ownerId"].toUInt() == user) owned.append(entry);
            if (listHolds(r["bookmarkedBy"], user)) bookmarked.append(entry);
            if (listHolds(r["usedBy"], user)) used.append(entry);
        }
        // An empty answer needs both no changed route and no directory entry. A user who owns one
        // old route still gets the full answer, with an empty "routes" list.
        if (routes.size() == 0 && owned.size() + bookmarked.size() + used.size() == 0) {
            call.status = 204;
            return;
        }
        call.answer = platform::Dictionary{
            {"now", routeServiceNowMs()},
            {"routes", routes},
            {"routeDirectories", platform::Array{platform::Dictionary{{"name", "bookmarked"}, {"entries", bookmarked}},
                                                 platform::Dictionary{{"name", "owned"}, {"entries", owned}},
                                                 platform::Dictionary{{"name", "used"}, {"entries", used}}}}};
    }, true);

    route("GET", R"(/routes/([^/]+)/trace)", [](Call& call) {
        platform::Value* r = keptRoute(call);
        if (!r) {
            call.status = 406;
            return;
        }
        // A known route without a trace is told apart from an unknown id: 204 here, 406 above.
        if (!(*r)["routeTrace"].isDictionary()) {
            call.status = 204;
            return;
        }
        call.answer = platform::Dictionary{{"routeTrace", (*r)["routeTrace"]}, {"traceUpdatedAt", (*r)["traceUpdatedAt"]}};
    });

    route("POST", R"(/routes/([^/]+)/ratings)", [](Call& call) {
        platform::Value* r = keptRoute(call);
        const std::int64_t rating = call.body["rating"].toInt();
        // The user named in the body must be the one of the session, so nobody can rate in
        // another's name.
        if (!r || rating < 1 || rating > 5 || call.body["userId"].toUInt() != call.sessionUser->id) {
            call.status = 406;
            return;
        }
        // Starts from an empty dictionary on the first rating. As the key is the user id, rating
        // again replaces the earlier value: if 7 gave 4 and 9 gave 5, a new 2 from user 7 makes
        // the average 3.5 with the count still 2.
        platform::Value ratings = (*r)["ratings"].isDictionary() ? (*r)["ratings"] : platform::Value(platform::Dictionary{});
        ratings.set(std::to_string(call.sessionUser->id), rating);
        r->set("ratings", ratings);
        call.answer = platform::Dictionary{{"rating", ratingFor(*r, call.sessionUser->id)}};
    }, true);

    route("POST", "/routes/search", [](Call& call) {
        std::vector<const platform::Value*> found;
        for (const auto& [id, r] : call.store.routes)
            if (matchesSearch(r, call.body)) found.push_back(&r);
        const std::int64_t perPage = std::max<std::int64_t>(1, call.body["perPage"].toInt(10));
        // Raising both numbers to at least 1 keeps the first index below from going negative; page
        // 0 is answered as page 1.
        const std::int64_t page = std::max<std::int64_t>(1, call.body["page"].toInt(1));
        platform::Value routes = platform::Array{};
        const std::uint64_t user = call.sessionUser ? call.sessionUser->id : 0;
        // With 13 matches and 10 per page, page 2 covers indexes 10 to 12, and page 3 starts at 20
        // and stays empty. "totalCount" is 13 on each of them.
        for (std::int64_t i = (page - 1) * perPage; i < page * perPage && i < static_cast<std::int64_t>(found.size()); ++i)
            routes.append(routeAnswer(*found[static_cast<std::size_t>(i)], user));
        call.answer = platform::Dictionary{{"totalCount", static_cast<std::int64_t>(found.size())}, {"routes", routes}};
    });

    for (const bool flag : {true, false}) {
        // The flag is captured by value, since the handler runs long after the loop variable is
        // gone.
        route("POST", flag ? R"(/routes/([^/]+)/flag)" : R"(/routes/([^/]+)/unflag)", [flag](Call& call) {
            platform::Value* r = keptRoute(call);
            if (!r) {
                call.status = 406;
                return;
            }
            // The service keeps a flag as the user's bookmark, which the next sync answers.
            platform::Value flagged = platform::Array{};
            // The user is first left out of the list and then added back only for a flag, so
            // flagging twice keeps one entry and unflagging without a bookmark changes nothing.
            // From {7, 9}, user 7 flagging gives {9, 7}, unflagging {9}.
            if (const platform::Array* list = (*r)["bookmarkedBy"].asArray())
                for (const auto& u : *list)
                    if (u.toUInt() != call.sessionUser->id) flagged.append(u);
            if (flag) flagged.append(call.sessionUser->id);
            r->set("bookmarkedBy", flagged);
        }, true);
    }

    route("POST", "/geolocation/search", [](Call& call) {
        const std::string typed = lowered(call.body["name"].toString());
        platform::Value results = platform::Array{};
        if (const platform::Array* places = call.store.places.asArray())
            for (const auto& p : *places)
                if (!typed.empty() && lowered(p["name"].toString()).rfind(typed, 0) == 0) results.append(p);
        call.answer = platform::Dictionary{{"results", results}};
    });
}

}  // namespace testsupport
