// The route requests: how their answers are read, the search body, and each request against
// the stand-in service.
#include "ServerTestSupport.h"
#include "framework/records/KVFRoute.h"
#include "framework/records/KVFServerGeolocationName.h"
#include "framework/server/KVFTraceConverter.h"
#include "framework/server/operations/KVServerRequestRoutes.h"
#include "platform/Json.h"

using namespace servertest;
using testsupport::FakeWebService;

namespace {

// Checks how route answers become objects and what route requests send. The RouteAnswers tests
// need no service: they pass JSON text to the static parse functions and inspect the object or
// request body that comes out. The RouteRequests tests queue calls on the server object, let
// settle() run them against the fake service, and read the collected results by position. What the
// fixture stores in the service therefore decides the expected counts, ids and ratings.
platform::Value parsed(const char* json) { return platform::json::parse(json).value(); }

// Directories count as content even when no route came along, so isEmpty needs both lists to be
// without entries.
TEST(RouteAnswers, ASyncAnswerIsEmptyOnlyWithoutRoutesAndDirectories) {
    // The service's "now" is in milliseconds and the parsed date in seconds, so 1500 becomes 1.5.
    auto empty = KVServerRequestRouteSync::parseRouteSyncResponse(parsed(R"({"now": 1500, "routes": [], "routeDirectories": []})"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty);
    EXPECT_EQ(empty->lastRouteSyncCompletedAt, platform::Date{1.5});
    EXPECT_TRUE(empty->bookmaredRouteIds.isNull());
    // A null value gives no response object at all, which a caller can tell apart from an answer
    // that is merely empty.
    EXPECT_FALSE(KVServerRequestRouteSync::parseRouteSyncResponse(platform::Value()));

    // "used" appears twice to show which one wins, and "favourites" is a name that fills none of
    // the three id lists checked below.
    auto dirs = KVServerRequestRouteSync::parseRouteSyncResponse(parsed(R"({"routeDirectories": [
        {"name": "used", "entries": [{"routeId": "1"}]}, {"name": "favourites", "entries": [{"routeId": "9"}]},
        {"name": "owned", "entries": [{"routeId": "2", "createdAt": 5}]}, {"name": "used", "entries": [{"routeId": "3"}]}]})"));
    ASSERT_TRUE(dirs);
    EXPECT_FALSE(dirs->isEmpty);
    EXPECT_TRUE(dirs->routes.empty());
    EXPECT_EQ(dirs->usedRouteIds, parsed(R"([{"routeId": "3"}])"));  // the later directory of that name
    EXPECT_EQ(dirs->ownedRouteIds, parsed(R"([{"routeId": "2", "createdAt": 5}])"));
    EXPECT_TRUE(dirs->bookmaredRouteIds.isNull());
    // Without "now" the date falls back to 0 instead of staying unset.
    EXPECT_EQ(dirs->lastRouteSyncCompletedAt, platform::Date{0});

    // The null entry is skipped, so three elements give two routes and the numeric id lands at
    // index 1, converted to text.
    auto routes = KVServerRequestRouteSync::parseRouteSyncResponse(
        parsed(R"({"routes": [{"id": "a"}, null, {"id": 12345}]})"));
    ASSERT_EQ(routes->routes.size(), 2u);
    EXPECT_EQ(routes->routes[0]->globalRouteId, "a");
    EXPECT_EQ(routes->routes[1]->globalRouteId, "12345");
}

TEST(RouteAnswers, ARouteIsReadKeyByKey) {
    // Numbers and strings are mixed on purpose: the id arrives as a number but is kept as text,
    // and traceChangedAt is in milliseconds, so 1600000000500 reads as 1600000000.5 seconds.
    auto r = KVFServerRoute::routeWithDictionary(parsed(R"({"id": 12345, "traceChangedAt": 1600000000500,
        "sportTypeId": 4, "distance": 23456, "elevationGain": 321, "elevationLoss": 300,
        "latitude": 52.1, "longitude": 4.2, "endLatitude": 52.3, "endLongitude": 4.4,
        "name": "Dunes", "description": "Sand", "encodedTrace": "_p~iF~ps|U",
        "additionalTagsArray": ["a"], "profileTagsArray": ["b", "c"], "rating": {}})"));
    EXPECT_EQ(r->globalRouteId, "12345");
    EXPECT_EQ(r->updatedAt, platform::Date{0});  // missing: 1970
    EXPECT_EQ(r->traceChangedAt, platform::Date{1'600'000'000.5});
    EXPECT_EQ(r->distance, 23456);
    EXPECT_EQ(r->startLocation, (KVFRouteCoordinate{52.1, 4.2}));
    EXPECT_EQ(r->endLocation, (KVFRouteCoordinate{52.3, 4.4}));
    EXPECT_EQ(r->notes, "Sand");
    // The separate tag arrays are joined into one list, here the additional tag first and then the
    // profile tags in their own order.
    EXPECT_EQ(r->tagKeys, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(r->rating);  // an empty rating object is none

    // Each expected triple is community average, count and own rating, with -1 standing for none.
    // An own rating of 0 means not rated and becomes -1, while an average of 0 is a real value;
    // averages outside the valid range become -1 without disturbing the count or own rating.
    const std::pair<const char*, std::array<double, 3>> ratings[] = {
        {R"({"average": 3.5, "count": 4, "own": 0})", {3.5, 4, -1}},
        {R"({"average": 2, "count": 1, "own": 5})", {2, 1, 5}},
        {R"({"average": 0, "count": 1, "own": 1})", {0, 1, 1}},    // an average of 0 stays 0
        {R"({"average": 99, "count": 1, "own": 1})", {-1, 1, 1}},  // no rating averages that: none
        {R"({"average": -0.5, "count": 1, "own": 1})", {-1, 1, 1}},
        {R"({"average": 1e39, "count": 1, "own": 1})", {-1, 1, 1}},  // beyond a float
    };
    for (const auto& [json, expected] : ratings) {
        KVFServerRouteRating rating(parsed(json));
        EXPECT_FLOAT_EQ(rating.communityRating(), static_cast<float>(expected[0])) << json;
        EXPECT_EQ(rating.ratingsCount(), expected[1]) << json;
        EXPECT_EQ(rating.ownRating(), expected[2]) << json;
    }
    // An empty dictionary still builds a rating object, whose values then read as none; it is the
    // route parser that drops an empty rating.
    KVFServerRouteRating none(parsed("{}"));
    EXPECT_EQ(none.communityRating(), -1.0f);
    EXPECT_EQ(none.ownRating(), -1);
}

// The dirty flag must rise only when the merge really changes the tags.
TEST(RouteAnswers, MergingTouchesOnlyTheSameRouteAndUnchangedTagsStayClean) {
    auto server = KVFServerRoute::routeWithDictionary(parsed(R"({"id": "r1", "name": "New", "distance": 9,
        "surfaceTagsArray": ["gravel"]})"));
    KVFRoute other;
    other.setGlobalRouteId("r2");
    other.setName("Old");
    // The ids differ ("r1" against "r2"), so the merge has to leave this route's name alone.
    server->overwriteMetaDataIntoRoute(other);
    EXPECT_EQ(other.name(), "Old");

    KVFRoute same;
    same.setGlobalRouteId("r1");
    same.setTagKeys({"gravel"});
    // Cleared after setting the tags, so that a raised flag later in the test can come only from
    // the merge.
    same.setTagKeysArrayIsDirty(false);
    same.setCommunityRating(4.5f);
    server->overwriteMetaDataIntoRoute(same);
    EXPECT_EQ(same.name(), "New");
    EXPECT_EQ(same.distance(), 9);
    EXPECT_FALSE(same.tagKeysArrayIsDirty());
    EXPECT_EQ(same.communityRating(), 4.5f);  // no rating in the answer: kept

    // Now the server side has one tag more than the route and also a rating, so the second merge
    // must raise the flag and replace the own rating.
    server->tagKeys.push_back("forest");
    server->rating = std::make_shared<KVFServerRouteRating>(parsed(R"({"average": 3, "count": 2, "own": 4})"));
    server->overwriteMetaDataIntoRoute(same);
    EXPECT_TRUE(same.tagKeysArrayIsDirty());
    EXPECT_EQ(same.tagKeys(), (std::vector<std::string>{"gravel", "forest"}));
    EXPECT_EQ(same.ownRating(), 4);
}

TEST(RouteAnswers, TheSearchBodyLeavesOutWhatTheFilterDoesNotLimit) {
    KVFRoutesSearchParameter filter;
    // The two corners span the search area: north-west has the higher latitude and lower
    // longitude.
    filter.nwLocation = {52.5, 4.5};
    filter.seLocation = {52.25, 4.75};
    // An otherwise untouched filter sends its corners, the point flags and the paging defaults,
    // all as text. Coordinates carry six decimals, so 52.25 is sent as "52.250000".
    EXPECT_EQ(KVServerRequestSearchRoutes::bodyForSearchParameters(filter),
              (platform::Value(platform::Dictionary{{"nwLatitude", "52.500000"},
                                                    {"nwLongitude", "4.500000"},
                                                    {"seLatitude", "52.250000"},
                                                    {"seLongitude", "4.750000"},
                                                    {"startPoint", "true"},
                                                    {"throughPoint", "false"},
                                                    {"endPoint", "true"},
                                                    {"junction", "AND"},
                                                    {"page", "1"},
                                                    {"perPage", "10"}})));
    filter.sportTypes = {3, 4};
    filter.minDistance = 5000;
    filter.maxDistance = 40000;
    filter.maxElevationGain = 800;
    filter.page = 0;
    const platform::Value b = KVServerRequestSearchRoutes::bodyForSearchParameters(filter);
    // Of the two sport types set above, only the first goes into the body.
    EXPECT_EQ(b["sportTypeId"], "3");
    EXPECT_EQ(b["distanceMin"], "5000");
    EXPECT_EQ(b["distanceMax"], "40000");
    EXPECT_EQ(b["elevationGainMax"], "800");
    // Only the maximum gain was set, so no minimum is sent; likewise a page of 0 removes the key
    // instead of sending "0".
    EXPECT_FALSE(b.contains("elevationGainMin"));
    EXPECT_FALSE(b.contains("page"));

    // The last sync date goes out as milliseconds in text: 1.5 seconds becomes "1500", and no
    // earlier sync becomes "0".
    EXPECT_EQ(KVServerRequestRouteSync(std::nullopt).requestHttpBody()["routesUpdatedAt"], "0");
    EXPECT_EQ(KVServerRequestRouteSync(platform::Date{1.5}).requestHttpBody()["routesUpdatedAt"], "1500");
}

// Signs in a user and fills the service with two routes and one place that differ just enough for
// each filter to separate them.
class RouteRequests : public ServerTest {
protected:
    // Signing in comes before loading the data because r1 names the user as its owner, which later
    // puts it in the owned list.
    void SetUp() override {
        ServerTest::SetUp();
        userId = signIn();
        // Two routes near Haarlem; the first with a trace of two points.
        platform::Bytes block = {0, 0, 0, 2};
        // The first four bytes hold the point count, 2. Resizing keeps them and appends 20 filler
        // bytes for each point, 44 bytes in total; the decoder is later expected to find two
        // points.
        block.resize(4 + 2 * 20, 1);
        // The update times of 2000 and 500 ms lie on either side of the sync date used below, and
        // the distances of 23000 and 61000 on either side of the search minimum.
        service.loadDataJson(platform::Dictionary{
            {"routes",
             platform::Array{
                 platform::Dictionary{{"id", "r1"}, {"name", "Dunes"}, {"updatedAt", 2000}, {"distance", 23000},
                                      {"latitude", 52.38}, {"longitude", 4.60}, {"endLatitude", 52.40},
                                      {"endLongitude", 4.62}, {"sportTypeId", 3}, {"ownerId", userId},
                                      {"routeTrace", platform::Dictionary{{"trace", KVFTraceConverter::base64StringForData(block)},
                                                                          {"version", 1}, {"count", 2}}},
                                      {"traceUpdatedAt", 1999}},
                 platform::Dictionary{{"id", "r2"}, {"name", "Polder"}, {"updatedAt", 500}, {"distance", 61000},
                                      {"latitude", 52.30}, {"longitude", 4.70}, {"endLatitude", 52.31},
                                      {"endLongitude", 4.71}, {"sportTypeId", 4}}}},
            {"places", platform::Array{platform::Dictionary{{"name", "Haarlem"}, {"latitude", 52.38}, {"longitude", 4.64}}}}});
    }
    // Carries nothing but the id, which is enough for the requests made here.
    std::shared_ptr<KVFRoute> route(const std::string& id) {
        auto r = std::make_shared<KVFRoute>();
        r->setGlobalRouteId(id);
        return r;
    }
    std::uint64_t userId = 0;
    NotificationLog log{{kNotifyRESTRequestFailedWithObject}};
    // Shared by the callbacks of a test, so its results list gathers the answers of different
    // requests.
    std::shared_ptr<Receiver> receiver = std::make_shared<Receiver>();
    KVServerCallback toReceiver() { return KVServerCallback::make(receiver, &Receiver::received); }
};

// Seven requests are queued before any result is read. Results are matched by index, so adding or
// moving a call shifts the checks below.
TEST_F(RouteRequests, EachRequestAgainstTheService) {
    // One second equals 1000 ms, so r1 (2000) counts as changed and r2 (500) does not.
    server->requestRouteSyncWithLastSyncCompletedAtTargetSelector(platform::Date{1.0}, toReceiver());
    server->requestRouteTraceWithQueuePriorityNormalTargetSelector(route("r1"), toReceiver());
    server->requestRouteTraceWithQueuePriorityNormalTargetSelector(route("r2"), toReceiver());  // no trace: 204
    // Queued ahead of the search so that the search result already contains this rating.
    server->requestRateRouteUserRatingForUserTargetSelector(route("r2"), 4, delegate->user, toReceiver());
    KVFRoutesSearchParameter filter;
    filter.nwLocation = {52.5, 4.5};
    filter.seLocation = {52.2, 4.8};
    // Both routes start inside the box; the minimum of 30000 drops r1 with 23000 and keeps r2 with
    // 61000.
    filter.minDistance = 30000;
    auto search = server->requestSearchRoutesTargetSelector(filter, toReceiver());
    EXPECT_TRUE(search);
    server->requestFlagRouteTargetSelector(route("r2"), toReceiver());
    server->requestGeolocationNamesWithParametersIdentifierTargetSelector(
        platform::Dictionary{{"name", "haar"}, {"language", "nl"}}, 7, toReceiver());
    ASSERT_TRUE(settle());
    EXPECT_EQ(log.count(kNotifyRESTRequestFailedWithObject), 0u);
    // An assertion, since the indexing below would run past the end if a callback were missing.
    ASSERT_EQ(receiver->results.size(), 7u);

    auto sync = receiver->results[0].asObject<KVServerRouteSyncResponse>();
    ASSERT_TRUE(sync);
    EXPECT_EQ(sync->routes.size(), 1u);  // only r1 changed after 1000 ms
    EXPECT_EQ(sync->routes.front()->name, "Dunes");
    ASSERT_EQ(sync->ownedRouteIds.size(), 1u);
    EXPECT_EQ(sync->ownedRouteIds.at(0)["routeId"], "r1");
    // The service's clock varies from run to run, so only a lower bound is checked.
    EXPECT_GT(sync->lastRouteSyncCompletedAt->secondsSince1970, 1.6e9);

    auto trace = receiver->results[1].asObject<KVServerRouteTraceResponse>();
    ASSERT_TRUE(trace);
    EXPECT_EQ(trace->globalRouteId, "r1");
    EXPECT_EQ(trace->count, 2);
    EXPECT_EQ(trace->traceUpdatedAt, 1999);
    ASSERT_TRUE(KVFTraceConverter::decodeRouteGPSTraceData(trace->gpsTraceData));
    EXPECT_EQ(KVFTraceConverter::decodeRouteGPSTraceData(trace->gpsTraceData)->size(), 2u);
    // The answer without a trace still reaches the callback, as a null value, and keeps its place
    // in the list.
    EXPECT_TRUE(receiver->results[2].isNull());

    auto rating = receiver->results[3].asObject<KVFServerRouteRating>();
    ASSERT_TRUE(rating);
    EXPECT_EQ(rating->ownRating(), 4);
    EXPECT_EQ(rating->ratingsCount(), 1);
    // Both the user id and the rating are sent as text.
    EXPECT_EQ(service.requestsTo("/routes/r2/ratings").back().json(),
              (platform::Value(platform::Dictionary{{"userId", std::to_string(userId)}, {"rating", "4"}})));

    auto found = receiver->results[4].asObject<KVFServerRouteSearchResult>();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->totalCount, 1);
    ASSERT_EQ(found->routes.size(), 1u);
    EXPECT_EQ(found->routes.front()->globalRouteId, "r2");
    EXPECT_TRUE(found->routes.front()->isSearchResult);
    ASSERT_TRUE(found->routes.front()->rating);  // rated above
    // The single rating of 4 is also the average.
    EXPECT_FLOAT_EQ(found->routes.front()->rating->communityRating(), 4.0f);

    auto flagged = receiver->results[5].asObject<KVFRouteProtocol>();
    ASSERT_TRUE(flagged);
    EXPECT_EQ(flagged->globalRouteId(), "r2");
    EXPECT_EQ(service.requestsTo("/routes/r2/flag").size(), 1u);

    const platform::Value places = receiver->results[6];
    // The identifier given with the request comes back beside the results, so a caller can match
    // an answer to its question.
    EXPECT_EQ(places["identifier"], 7);
    ASSERT_EQ(places["results"].size(), 1u);
    // The query "haar" finds "Haarlem": part of the name is enough, and case does not matter.
    EXPECT_EQ(places["results"].at(0).asObject<KVFServerGeolocationName>()->name(), "Haarlem");
}

TEST_F(RouteRequests, AnswersMissingTheirPartsReadAsNothing) {
    // Here traceUpdatedAt sits inside routeTrace, where the parser does not look, so it reads as
    // 0.
    service.script("GET /routes/r1/trace",
                   FakeWebService::Scripted::answered(200, R"({"routeTrace": {"trace": "AAAAAA==", "traceUpdatedAt": 9}})"));
    service.script("POST /geolocation/search", FakeWebService::Scripted::answered(200, "{}"));
    // An empty rating object reaches the callback as null, not as a rating without values.
    service.script("POST /routes/r1/ratings", FakeWebService::Scripted::answered(200, R"({"rating": {}})"));
    server->requestRouteTraceWithQueuePriorityNormalTargetSelector(route("r1"), toReceiver());
    server->requestGeolocationNamesWithParametersIdentifierTargetSelector(platform::Dictionary{{"name", "x"}}, 3, toReceiver());
    server->requestRateRouteUserRatingForUserTargetSelector(route("r1"), 2, delegate->user, toReceiver());
    ASSERT_TRUE(settle());
    ASSERT_EQ(receiver->results.size(), 3u);
    EXPECT_EQ(receiver->results[0].asObject<KVServerRouteTraceResponse>()->traceUpdatedAt, 0);  // only at the top level
    // Even without any places the answer keeps its identifier and an empty array, so callers need
    // no null check on the results.
    EXPECT_EQ(receiver->results[1], (platform::Value(platform::Dictionary{{"identifier", 3}, {"results", platform::Array{}}})));
    EXPECT_TRUE(receiver->results[2].isNull());
}

TEST_F(RouteRequests, LowPriorityTracesWaitForNormalRequests) {
    service.script("GET /settings/apps", FakeWebService::Scripted::delayed(0.3));
    server->requestSettings();  // keeps the worker busy while the rest is queued
    // Waits until the settings request has arrived. Otherwise the idle worker could take the trace
    // before the search is queued, and the order would prove nothing.
    ASSERT_TRUE(service.waitForRequests(1, 5));
    // Queued before the geolocation search yet expected after it, which shows that priority
    // outranks order of arrival.
    server->requestRouteTraceWithQueuePriorityLowTargetSelector(route("r1"), toReceiver());
    server->requestGeolocationNamesWithParametersIdentifierTargetSelector(platform::Dictionary{{"name", "h"}}, 1, toReceiver());
    ASSERT_TRUE(settle());
    std::vector<std::string> paths;
    for (auto& r : service.requests()) paths.push_back(r.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/settings/apps", "/geolocation/search", "/routes/r1/trace"}));
}

}  // namespace
