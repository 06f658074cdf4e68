// The route manager's lists: loading, the route sync's merge, the ride hooks, the return to the
// foreground, logout and failures.
#include "RouteTestSupport.h"

#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "platform/ApplicationEvents.h"
#include "platform/Json.h"

#include <array>
#include <limits>

using namespace routetest;
using testsupport::FakeWebService;

namespace {

// Runs the route manager's sync against scripted answers and stored routes. The usual course of a
// test is to fill the storage, set the answer, run the sync until quiet, and then compare lists,
// rows and notifications.
class RouteSync : public RouteTest {
protected:
    void SetUp() override {
        RouteTest::SetUp();
        if (HasFatalFailure()) return;
        me = signIn();
    }
    void answerSync(const std::string& json) { service.script("POST /routes/sync", FakeWebService::Scripted::answered(200, json)); }
    // Returns whether everything came to rest, so callers assert the result before they look at
    // the lists.
    bool sync() {
        module->syncRoutesForCurrentUser();
        return quiet();
    }
    // Keeps the order of the list. A missing list also gives an empty result, so tests that care
    // about the difference check the pointer itself.
    static std::vector<std::string> ids(const std::shared_ptr<KVFRouteModule::RouteList>& list) {
        std::vector<std::string> out;
        if (list)
            for (const auto& r : *list) out.push_back(r->globalRouteId());
        return out;
    }
    std::uint64_t me = 0;
    // The log exists from the start of each test, so notifications sent at the very beginning of a
    // sync are counted too.
    servertest::NotificationLog log{{kNotifyRouteSyncForCurrentUserWillStart, kNotifyRouteSyncForCurrentUserFinished,
                                     kNotifyRoutesDataChanged, kNotifyRESTRequestFailedWithObject}};
};

// The three values after the id are the bookmarked, owned and used flags. Routes are listed by
// their server id, so the row without one stays out of every list although all its flags are set.
TEST_F(RouteSync, StoredRoutesFillTheListsByTheirFlagsAndRoutesWithoutServerIdStayOut) {
    routeStorage->store("b", true, false, false);
    routeStorage->store("ou", false, true, true);
    routeStorage->store("", true, true, true);
    // Before loading there is no list at all, which differs from a loaded list without routes.
    EXPECT_FALSE(module->bookmarkedRoutesForCurrentUser());
    bool called = false;
    module->loadLocalRoutesForCurentUser([&] { called = true; });
    ASSERT_TRUE(quiet());
    EXPECT_TRUE(called);
    EXPECT_EQ(ids(module->allRoutes()), (std::vector<std::string>{"b", "ou"}));
    EXPECT_EQ(ids(module->bookmarkedRoutesForCurrentUser()), (std::vector<std::string>{"b"}));
    EXPECT_EQ(ids(module->ownedRoutesForCurrentUser()), (std::vector<std::string>{"ou"}));
    EXPECT_EQ(ids(module->usedRoutesForCurrentUser()), (std::vector<std::string>{"ou"}));
    // One object per route in every list.
    EXPECT_EQ(module->ownedRoutesForCurrentUser()->objectForKey("ou"), module->usedRoutesForCurrentUser()->objectForKey("ou"));
}

// An entry counts as live unless it was deleted after it was created. So 1000 and 2000 clear the
// flag, while 5000 and 5000 leave it set. An entry for a route that nobody knows is passed over,
// and "kept" stays bookmarked because the answer has no bookmarked directory.
TEST_F(RouteSync, DirectoryEntriesSetFlagsDatesAndListsAndTheCleanupDeletesWhatNoListHolds) {
    routeStorage->store("deleted", false, false, true);
    routeStorage->store("sameMs", false, false, false);
    routeStorage->store("zero", false, false, false);
    routeStorage->store("kept", true, false, false);
    answerSync(R"({"now": 1700000000000, "routes": [], "routeDirectories": [
        {"name": "used", "entries": [
            {"routeId": "deleted", "createdAt": 1000, "deletedAt": 2000},
            {"routeId": "sameMs", "createdAt": 5000, "deletedAt": 5000},
            {"routeId": "zero", "createdAt": 0},
            {"routeId": "unknown", "createdAt": 9000}]}]})");
    ASSERT_TRUE(sync());

    EXPECT_EQ(ids(module->usedRoutesForCurrentUser()), (std::vector<std::string>{"sameMs", "zero"}));
    EXPECT_EQ(ids(module->bookmarkedRoutesForCurrentUser()), (std::vector<std::string>{"kept"}));
    auto sameMs = module->allRoutes()->objectForKey("sameMs");
    ASSERT_TRUE(sameMs);
    EXPECT_TRUE(sameMs->isUsed());
    // The service counts in milliseconds and dates here in seconds, so 5000 becomes 5.
    EXPECT_EQ(sameMs->usedAt(), platform::Date{5});
    auto zero = module->allRoutes()->objectForKey("zero");
    ASSERT_TRUE(zero);
    EXPECT_TRUE(zero->isUsed());
    // A creation time of 0 means no date. The entry still sets the used flag, so the flag must not
    // be derived from the date.
    EXPECT_FALSE(zero->usedAt());
    EXPECT_TRUE(routeStorage->row("zero")->route.isUsed());
    // Not used any more and in no other list: gone from the lists and from storage.
    EXPECT_FALSE(module->allRoutes()->objectForKey("deleted"));
    // The cleanup has to remove the row as well. Otherwise the route would come back the next time
    // the stored routes are loaded.
    EXPECT_FALSE(routeStorage->row("deleted"));
    EXPECT_EQ(routeStorage->storedSyncTime, platform::Date{1'700'000'000});
    EXPECT_EQ(log.count(kNotifyRouteSyncForCurrentUserFinished), 1u);
    EXPECT_FALSE(module->isSyncing());
}

TEST_F(RouteSync, AnEntryThatIsNotLiveIsStoredWithItsDateBeforeTheRouteGoes) {
    // Owned keeps the route, so the cleared used flag and its date can be read back.
    routeStorage->store("r", false, true, true);
    answerSync(R"({"now": 5, "routeDirectories": [{"name": "used", "entries": [
        {"routeId": "r", "createdAt": 1000, "deletedAt": 2000}]}]})");
    ASSERT_TRUE(sync());
    auto stored = routeStorage->row("r");
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->route.isUsed());
    // The date comes from the creation time, 1000 ms, and not from the deletion time of 2000 ms,
    // even though the flag is cleared.
    EXPECT_EQ(stored->route.usedAt(), platform::Date{1});
    EXPECT_TRUE(ids(module->usedRoutesForCurrentUser()).empty());
}

// Reloading a trace costs a request for each route, so an equal time of change must not cause one.
// Traces that did change wait until the sync is over.
TEST_F(RouteSync, OnlyALaterTraceChangeReloadsTheTraceAndOnlyAfterTheSync) {
    // Stored with trace changes at 100 s and stored traces.
    routeStorage->store("same", true, false, false, traceBlock(2));
    routeStorage->store("later", true, false, false, traceBlock(2));
    module->loadLocalRoutesForCurentUser({});
    ASSERT_TRUE(quiet());
    // Both marks are cleared first, so a mark found set afterwards can only come from this sync.
    module->allRoutes()->objectForKey("same")->setShouldReloadStaticMap(false);
    module->allRoutes()->objectForKey("later")->setShouldReloadStaticMap(false);
    // 100000 ms is exactly the stored 100 s and changes nothing. 101000 ms is one second later and
    // makes the trace and the map out of date.
    answerSync(R"({"now": 5, "routes": [{"id": "same", "traceChangedAt": 100000}, {"id": "later", "traceChangedAt": 101000}]})");
    service.script("GET /routes/later/trace", FakeWebService::Scripted::delayed(0));

    bool traceRequestedBeforeFinish = false;
    platform::ObserverBag bag;
    // Checks the loader's queue at the moment the sync reports its end: an operation still waiting
    // there shows that the trace request had not gone ahead of the notification.
    platform::NotificationCenter::defaultCenter().observe(bag, kNotifyRouteSyncForCurrentUserFinished, nullptr,
                                                          [&](const platform::Notification&) {
                                                              traceRequestedBeforeFinish =
                                                                  module->routeTraceLoader()->queuedOperationCount() == 0;
                                                          });
    ASSERT_TRUE(sync());
    EXPECT_FALSE(traceRequestedBeforeFinish);  // still held back when the sync finished
    EXPECT_FALSE(module->allRoutes()->objectForKey("same")->shouldReloadStaticMap());
    EXPECT_TRUE(module->allRoutes()->objectForKey("later")->shouldReloadStaticMap());
    EXPECT_EQ(service.requestsTo("/routes/same/trace").size(), 0u);
    EXPECT_EQ(service.requestsTo("/routes/later/trace").size(), 1u);
    // The stored trace of the unchanged route must be left as it was.
    EXPECT_EQ(routeStorage->row("same")->trace, traceBlock(2));
}

// Routes are inserted before the directories are read, because an entry can only be applied to a
// route that is known. Whether a route is kept is decided only after that.
TEST_F(RouteSync, ANewRouteIsInsertedThenStoredWithItsDataAndWithoutAnEntryItGoesAgain) {
    answerSync(R"({"now": 5, "routes": [{"id": "listed", "name": "Dunes", "distance": 23000},
                                        {"id": "loose", "name": "Polder"}],
                   "routeDirectories": [{"name": "owned", "entries": [{"routeId": "listed", "createdAt": 3000}]}]})");
    ASSERT_TRUE(sync());
    auto listed = routeStorage->row("listed");
    ASSERT_TRUE(listed);
    EXPECT_GT(listed->route.routeId(), 0);
    EXPECT_EQ(listed->route.name(), "Dunes");
    EXPECT_EQ(listed->route.distance(), 23000);
    EXPECT_TRUE(listed->route.isOwned());
    EXPECT_EQ(ids(module->ownedRoutesForCurrentUser()), (std::vector<std::string>{"listed"}));
    EXPECT_FALSE(routeStorage->row("loose"));
    // Both new routes are saved and "loose" is deleted again because no directory names it: two
    // saves and one delete.
    EXPECT_EQ(routeStorage->saves, 2);
    EXPECT_EQ(routeStorage->deletes, 1);
}

TEST_F(RouteSync, EmptyAndContentlessAnswersFinishTheSync) {
    answerSync(R"({"now": 1700000000000, "routes": [], "routeDirectories": []})");
    ASSERT_TRUE(sync());
    EXPECT_EQ(delegate->user->lastRouteSyncCompletedAt(), platform::Date{1'700'000'000});
    // The time is written once for this answer, even though the answer holds neither routes nor
    // entries.
    EXPECT_EQ(routeStorage->syncTimeWrites, 1);
    EXPECT_EQ(log.count(kNotifyRouteSyncForCurrentUserFinished), 1u);

    // The service has no routes: it answers without content.
    ASSERT_TRUE(sync());
    EXPECT_EQ(service.requestsTo("/routes/sync").back().status, 204);
    EXPECT_EQ(log.count(kNotifyRouteSyncForCurrentUserFinished), 2u);
    EXPECT_EQ(routeStorage->syncTimeWrites, 1);  // the last sync time stays
    // The request carries the last sync time in milliseconds and as text. It is the "now" of the
    // first answer, so the next sync starts from the service's clock and not from the device's.
    EXPECT_EQ(service.requestsTo("/routes/sync").back().json()["routesUpdatedAt"], "1700000000000");
    EXPECT_EQ(log.count(kNotifyRouteSyncForCurrentUserWillStart), 2u);
}

// An answer storage could not take whole (a full disk) leaves the user's last sync time as it
// was, so the next sync asks for the same changes again and stores them once there is room.
TEST_F(RouteSync, AnAnswerStorageDidNotTakeIsAskedForAgainFromTheSameTime) {
    const std::string answer =
        R"({"now": 1700000000000, "routes": [{"id": "r1", "name": "Lake loop", "updatedAt": 1000}],
            "routeDirectories": [{"name": "owned", "entries": [{"routeId": "r1", "createdAt": 1000}]}]})";
    // From here the storage takes no rows. The sync still ends with its notification, so nobody is
    // left waiting, but the last sync time must not move forward.
    routeStorage->full = true;
    answerSync(answer);
    ASSERT_TRUE(sync());
    EXPECT_FALSE(routeStorage->row("r1"));
    EXPECT_EQ(log.count(kNotifyRouteSyncForCurrentUserFinished), 1u);
    // With the time moved on, the service would not send r1 again, and the route would be missing
    // for good.
    EXPECT_FALSE(delegate->user->lastRouteSyncCompletedAt());
    EXPECT_EQ(routeStorage->syncTimeWrites, 0);

    routeStorage->full = false;
    answerSync(answer);
    ASSERT_TRUE(sync());
    const auto asked = service.requestsTo("/routes/sync");
    ASSERT_EQ(asked.size(), 2u);
    // Both requests must name the same starting time. That makes the service send the change a
    // second time, when there is room for it.
    EXPECT_EQ(asked[1].json()["routesUpdatedAt"], asked[0].json()["routesUpdatedAt"]) << "from the same time";
    auto stored = routeStorage->row("r1");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->route.isOwned());
    EXPECT_EQ(delegate->user->lastRouteSyncCompletedAt(), platform::Date{1'700'000'000});
    EXPECT_EQ(routeStorage->syncTimeWrites, 1);
}

TEST_F(RouteSync, TheOfflineUserNeverSyncs) {
    // A local user has no account to sync with. Not even the notification about a starting sync
    // may go out, or a screen would wait for an end that does not come.
    delegate->user->setIsLocal(true);
    ASSERT_TRUE(sync());
    EXPECT_EQ(service.requestsTo("/routes/sync").size(), 0u);
    EXPECT_TRUE(log.all().empty());
}

// All three answers fail, so repeated tries within one sync fail as well. However many are made,
// only one failure is reported and the last sync time is not written.
TEST_F(RouteSync, AFailedSyncEndsSyncingWithoutTheFinishedNotification) {
    service.script("POST /routes/sync", FakeWebService::Scripted::answered(500));
    service.script("POST /routes/sync", FakeWebService::Scripted::answered(500));
    service.script("POST /routes/sync", FakeWebService::Scripted::answered(500));
    ASSERT_TRUE(sync());
    EXPECT_FALSE(module->isSyncing());
    EXPECT_EQ(log.count(kNotifyRESTRequestFailedWithObject), 1u);
    EXPECT_EQ(log.count(kNotifyRouteSyncForCurrentUserFinished), 0u);
    EXPECT_EQ(routeStorage->syncTimeWrites, 0);
}

// The limit itself is not enough: the lists are synced again only when more than 43200 seconds
// have passed.
TEST_F(RouteSync, TheForegroundResyncsOnlyAfterTwelveHours) {
    answerSync(R"({"now": 5, "routes": [], "routeDirectories": []})");
    ASSERT_TRUE(sync());
    const struct {
        double after;
        std::size_t syncs;
    } cases[] = {{43200, 1}, {1, 2}};  // 43200 s after the sync, then 43201 s
    // The steps add up, since the clock is not set back in between. The expected number includes
    // the first sync, so 1 means that the return to the foreground sent nothing.
    for (const auto& c : cases) {
        platform::MainLoop::main().advance(c.after);
        answerSync(R"({"now": 5, "routes": [], "routeDirectories": []})");
        platform::NotificationCenter::defaultCenter().post(platform::kApplicationWillEnterForeground);
        ASSERT_TRUE(quiet());
        EXPECT_EQ(service.requestsTo("/routes/sync").size(), c.syncs) << c.after;
    }
}

TEST_F(RouteSync, AfterLogoutTheListsAreGoneUntilLoadedAgain) {
    routeStorage->store("b", true, false, false);
    module->loadLocalRoutesForCurentUser({});
    ASSERT_TRUE(quiet());
    ASSERT_TRUE(module->bookmarkedRoutesForCurrentUser());
    platform::NotificationCenter::defaultCenter().post(kNotifyLogout);
    // After logout there is no list, as before the first load. An empty list would look like a
    // user without routes.
    EXPECT_FALSE(module->bookmarkedRoutesForCurrentUser());
    EXPECT_FALSE(module->allRoutes());
    // A time left from the last user could hold back the first sync of the next one for twelve
    // hours.
    EXPECT_EQ(module->lastTimeRouteSyncFinished(), 0);
    module->loadLocalRoutesForCurentUser({});
    ASSERT_TRUE(quiet());
    // Logout clears only what is held in memory. The row is still in storage, and loading brings
    // it back.
    EXPECT_EQ(ids(module->bookmarkedRoutesForCurrentUser()), (std::vector<std::string>{"b"}));
}

TEST_F(RouteSync, ARideWithAStoredSearchResultReusesItsRowAndEndingRidesListTheRouteOnce) {
    const int rowId = routeStorage->store("r", true, false, false);
    module->loadLocalRoutesForCurentUser({});
    ASSERT_TRUE(quiet());
    // This object is separate from the stored route and only shares its server id, as a search
    // result does.
    auto found = route("r");
    found->setIsSearchResult(true);
    auto session = std::make_shared<KVSession>();
    session->setRoute(found);
    // The ride hooks take no arguments. The route they work on is the one of the current session,
    // so it has to be set before they are called.
    SessionModule::sharedSessionModule()->setCurSession(session);

    for (int ride = 0; ride < 2; ++ride) {
        module->sessionDidStart();
        // The search result takes over the row id and the bookmark of the stored route. Saved as a
        // new route it would give a second row for the same server id.
        EXPECT_EQ(found->routeId(), rowId);
        EXPECT_TRUE(found->isBookmarked());
        module->sessionWillStop();
        ASSERT_TRUE(quiet());
    }
    // Two rides leave one row and one entry in the used list, but each ride sends its own
    // notification.
    EXPECT_EQ(routeStorage->rows.size(), 1u);
    EXPECT_TRUE(routeStorage->row("r")->route.isUsed());
    EXPECT_EQ(ids(module->usedRoutesForCurrentUser()), (std::vector<std::string>{"r"}));
    EXPECT_EQ(log.count(kNotifyRoutesDataChanged), 2u);

    // A search result the rider does not have becomes a stored route.
    auto fresh = route("new");
    fresh->setIsSearchResult(true);
    session->setRoute(fresh);
    module->sessionDidStart();
    // A route unknown to storage is saved when the ride starts, so it receives a new row id,
    // higher than the one handed out before.
    EXPECT_GT(fresh->routeId(), rowId);
    EXPECT_TRUE(routeStorage->row("new"));
}

// The stand-in service's route-point block of (longitude, latitude, altitude, metres along) points.
std::string routeTraceText(std::initializer_list<std::array<float, 4>> points) {
    // The block begins with the number of points. Each point then has three floats, two shorts
    // that are 0 here, and the metres along as an integer; a reader has to follow the same order.
    platform::Bytes block = Converter::dataForInt(static_cast<std::int32_t>(points.size()));
    for (const auto& [lon, lat, alt, along] : points) {
        for (float f : {lon, lat, alt}) Converter::appendFloat(block, f);
        Converter::appendShort(block, 0);
        Converter::appendShort(block, 0);
        Converter::appendInt(block, static_cast<std::int32_t>(along));
    }
    return KVFTraceConverter::base64StringForData(block);
}

// Damaged values must not stop the sync or spoil their neighbours: each one is replaced or left
// out where it is read, and the rest of the route is kept.
TEST_F(RouteSync, DamagedFiguresAndPointsFromTheServiceAreRefusedWhereTheyAreRead) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // A route the rider created, with these keys of the service's route object replaced.
    auto crafted = [&](const std::string& id, platform::Dictionary damage, std::string trace = {}) {
        platform::Value r = platform::Dictionary{{"id", id}, {"name", id}, {"updatedAt", 2000}, {"ownerId", me},
                                                 {"distance", 23000}, {"elevationGain", 131}, {"elevationLoss", 129},
                                                 {"latitude", 52.38}, {"longitude", 4.60}, {"endLatitude", 52.40},
                                                 {"endLongitude", 4.64}};
        // The damage is written over a good route, so each case has one wrong figure and all the
        // others must come through unchanged.
        for (auto& [key, value] : damage) r.set(key, value);
        if (!trace.empty())
            r.set("routeTrace", platform::Dictionary{{"trace", trace}, {"version", 1}, {"count", 6}});
        return r;
    };
    const KVFRouteCoordinate start{52.38, 4.60}, end{52.40, 4.64}, none{};
    // The columns after the damage are what must be stored. A refused length or climb becomes 0. A
    // refused latitude or longitude empties the whole coordinate, since half a position is of no
    // use.
    const struct {
        const char* id;
        platform::Dictionary damage;
        std::int32_t distance, gain, loss;
        KVFRouteCoordinate start, end;
    } cases[] = {
        {"whole", {}, 23000, 131, 129, start, end},
        {"lengthBelowZero", {{"distance", -5}}, 0, 131, 129, start, end},
        {"lengthBeyondAnyNumber", {{"distance", 1e300}}, 0, 131, 129, start, end},
        {"lengthRoundTheEarthTwice", {{"distance", 80150000}}, 0, 131, 129, start, end},
        {"ascentBeyond32Bits", {{"elevationGain", -99999999999}}, 23000, 0, 129, start, end},
        {"descentBeyond32Bits", {{"elevationLoss", 5000000000}}, 23000, 131, 0, start, end},
        {"endOffTheEarth", {{"endLatitude", 1e300}}, 23000, 131, 129, start, none},
        {"startPastTheDateLine", {{"longitude", -200}}, 23000, 131, 129, none, end},
    };
    platform::Value routes = platform::Array{};
    for (const auto& c : cases) routes.append(crafted(c.id, c.damage));
    // A rating of 99 is no rating of 1 to 5.
    routes.append(crafted("ratedNinetyNine", {{"ratings", platform::Dictionary{{std::to_string(me), 99}}}}));
    // Points off the earth between good ones, and a trace of nothing but damage.
    routes.append(crafted("damagedPoints", {},
                          routeTraceText({{4.60f, 52.38f, 5, 0},
                                          {4.61f, nan, 6, 100},
                                          {inf, 52.39f, 7, 200},
                                          {4.62f, 52.39f, 3e38f, 300},
                                          {4.63f, -3e38f, 8, 400},
                                          {4.64f, 52.40f, 9, 500}})));
    // The second point has a valid position, but its distance of -70 metres rules it out. Together
    // with the first, which is not a number, nothing is left.
    routes.append(crafted("onlyDamage", {}, routeTraceText({{nan, nan, nan, 0}, {4.6f, 52.4f, 5, -70}})));
    // The routes are loaded into the service instead of a fixed sync answer, so it can also serve
    // the trace requests that follow.
    ASSERT_TRUE(service.loadDataJson(platform::Dictionary{{"routes", routes}}));
    ASSERT_TRUE(sync());  // the traces of the new routes come after the sync
    // Damaged content is not a failed request, so no failure may be reported for any of these
    // routes.
    EXPECT_EQ(log.count(kNotifyRESTRequestFailedWithObject), 0u);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto stored = routeStorage->row(c.id);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->route.distance(), c.distance);
        EXPECT_EQ(stored->route.elevationGain(), c.gain);
        EXPECT_EQ(stored->route.elevationLoss(), c.loss);
        EXPECT_EQ(stored->route.startLocation(), c.start);
        EXPECT_EQ(stored->route.endLocation(), c.end);
    }
    auto rated = routeStorage->row("ratedNinetyNine");
    ASSERT_TRUE(rated);
    // A rating of 99 is used neither for the average nor as the rider's own, so both stay at their
    // "none" value of -1, although the count still includes it.
    EXPECT_EQ(rated->route.communityRating(), -1.0f);  // no average of a rating: none
    EXPECT_EQ(rated->route.ownRating(), -1);
    EXPECT_EQ(rated->route.ratingsCount(), 1);

    auto damaged = module->allRoutes()->objectForKey("damagedPoints");
    ASSERT_TRUE(damaged);
    std::vector<float> along, altitudes;
    for (const auto& p : damaged->gpsTrace()) {
        along.push_back(p->distanceInMeter());
        altitudes.push_back(p->altitude());
    }
    // Of six points three remain. Those at 100, 200 and 400 metres have an impossible position and
    // are dropped. The one at 300 metres has only a wrong altitude, so it stays, with the altitude
    // marked as unknown.
    EXPECT_EQ(along, (std::vector<float>{0, 300, 500}));
    EXPECT_EQ(altitudes, (std::vector<float>{5, -32768, 9}));  // an altitude no place has is unknown
    ASSERT_TRUE(routeStorage->row("damagedPoints")->trace);  // stored as served, read through the same check
    // The block is stored unchanged with all six points, so reading it later has to go through the
    // same check and arrive at the same three.
    EXPECT_EQ(KVFTraceConverter::decodeRouteGPSTraceData(*routeStorage->row("damagedPoints")->trace)->size(), 3u);

    // Nothing left to draw: the screens get an empty trace, not an error.
    bool answered = false;
    module->loadGPSTraceForRouteCompletionBlockErrorBlock(
        module->allRoutes()->objectForKey("onlyDamage"),
        [&](const KVFRouteModule::RoutePoints& points) {
            answered = true;
            EXPECT_TRUE(points.empty());
        },
        [](const KVFRouteError&) { ADD_FAILURE() << "a damaged trace is no network error"; });
    // The callbacks refer to the local flag, so everything must be at rest before the test ends.
    ASSERT_TRUE(quiet());
    EXPECT_TRUE(answered);
}

}  // namespace
