// The route manager's lists: loading, the route sync's merge, the ride hooks, the return to the
// foreground, logout and failures.
#include "RouteTestSupport.h"

#include "framework/records/KVSession.h"
#include "platform/ApplicationEvents.h"
#include "platform/Json.h"

using namespace routetest;
using testsupport::FakeWebService;

namespace {

class RouteSync : public RouteTest {
protected:
    void SetUp() override {
        RouteTest::SetUp();
        if (HasFatalFailure()) return;
        signIn();
    }
    void answerSync(const std::string& json) { service.script("POST /routes/sync", FakeWebService::Scripted::answered(200, json)); }
    bool sync() {
        module->syncRoutesForCurrentUser();
        return quiet();
    }
    static std::vector<std::string> ids(const std::shared_ptr<KVFRouteModule::RouteList>& list) {
        std::vector<std::string> out;
        if (list)
            for (const auto& r : *list) out.push_back(r->globalRouteId());
        return out;
    }
    servertest::NotificationLog log{{kNotifyRouteSyncForCurrentUserWillStart, kNotifyRouteSyncForCurrentUserFinished,
                                     kNotifyRoutesDataChanged, kNotifyRESTRequestFailedWithObject}};
};

TEST_F(RouteSync, StoredRoutesFillTheListsByTheirFlagsAndRoutesWithoutServerIdStayOut) {
    routeStorage->store("b", true, false, false);
    routeStorage->store("ou", false, true, true);
    routeStorage->store("", true, true, true);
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
    EXPECT_EQ(sameMs->usedAt(), platform::Date{5});
    auto zero = module->allRoutes()->objectForKey("zero");
    ASSERT_TRUE(zero);
    EXPECT_TRUE(zero->isUsed());
    EXPECT_FALSE(zero->usedAt());
    EXPECT_TRUE(routeStorage->row("zero")->route.isUsed());
    // Not used any more and in no other list: gone from the lists and from storage.
    EXPECT_FALSE(module->allRoutes()->objectForKey("deleted"));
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
    EXPECT_EQ(stored->route.usedAt(), platform::Date{1});
    EXPECT_TRUE(ids(module->usedRoutesForCurrentUser()).empty());
}

TEST_F(RouteSync, OnlyALaterTraceChangeReloadsTheTraceAndOnlyAfterTheSync) {
    // Stored with trace changes at 100 s and stored traces.
    routeStorage->store("same", true, false, false, traceBlock(2));
    routeStorage->store("later", true, false, false, traceBlock(2));
    module->loadLocalRoutesForCurentUser({});
    ASSERT_TRUE(quiet());
    module->allRoutes()->objectForKey("same")->setShouldReloadStaticMap(false);
    module->allRoutes()->objectForKey("later")->setShouldReloadStaticMap(false);
    answerSync(R"({"now": 5, "routes": [{"id": "same", "traceChangedAt": 100000}, {"id": "later", "traceChangedAt": 101000}]})");
    service.script("GET /routes/later/trace", FakeWebService::Scripted::delayed(0));

    bool traceRequestedBeforeFinish = false;
    platform::ObserverBag bag;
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
    EXPECT_EQ(routeStorage->row("same")->trace, traceBlock(2));
}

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
    EXPECT_EQ(routeStorage->saves, 2);
    EXPECT_EQ(routeStorage->deletes, 1);
}

TEST_F(RouteSync, EmptyAndContentlessAnswersFinishTheSync) {
    answerSync(R"({"now": 1700000000000, "routes": [], "routeDirectories": []})");
    ASSERT_TRUE(sync());
    EXPECT_EQ(delegate->user->lastRouteSyncCompletedAt(), platform::Date{1'700'000'000});
    EXPECT_EQ(routeStorage->syncTimeWrites, 1);
    EXPECT_EQ(log.count(kNotifyRouteSyncForCurrentUserFinished), 1u);

    // The service has no routes: it answers without content.
    ASSERT_TRUE(sync());
    EXPECT_EQ(service.requestsTo("/routes/sync").back().status, 204);
    EXPECT_EQ(log.count(kNotifyRouteSyncForCurrentUserFinished), 2u);
    EXPECT_EQ(routeStorage->syncTimeWrites, 1);  // the last sync time stays
    EXPECT_EQ(service.requestsTo("/routes/sync").back().json()["routesUpdatedAt"], "1700000000000");
    EXPECT_EQ(log.count(kNotifyRouteSyncForCurrentUserWillStart), 2u);
}

TEST_F(RouteSync, TheOfflineUserNeverSyncs) {
    delegate->user->setIsLocal(true);
    ASSERT_TRUE(sync());
    EXPECT_EQ(service.requestsTo("/routes/sync").size(), 0u);
    EXPECT_TRUE(log.all().empty());
}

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

TEST_F(RouteSync, TheForegroundResyncsOnlyAfterTwelveHours) {
    answerSync(R"({"now": 5, "routes": [], "routeDirectories": []})");
    ASSERT_TRUE(sync());
    const struct {
        double after;
        std::size_t syncs;
    } cases[] = {{43200, 1}, {1, 2}};  // 43200 s after the sync, then 43201 s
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
    EXPECT_FALSE(module->bookmarkedRoutesForCurrentUser());
    EXPECT_FALSE(module->allRoutes());
    EXPECT_EQ(module->lastTimeRouteSyncFinished(), 0);
    module->loadLocalRoutesForCurentUser({});
    ASSERT_TRUE(quiet());
    EXPECT_EQ(ids(module->bookmarkedRoutesForCurrentUser()), (std::vector<std::string>{"b"}));
}

TEST_F(RouteSync, ARideWithAStoredSearchResultReusesItsRowAndEndingRidesListTheRouteOnce) {
    const int rowId = routeStorage->store("r", true, false, false);
    module->loadLocalRoutesForCurentUser({});
    ASSERT_TRUE(quiet());
    auto found = route("r");
    found->setIsSearchResult(true);
    auto session = std::make_shared<KVSession>();
    session->setRoute(found);
    SessionModule::sharedSessionModule()->setCurSession(session);

    for (int ride = 0; ride < 2; ++ride) {
        module->sessionDidStart();
        EXPECT_EQ(found->routeId(), rowId);
        EXPECT_TRUE(found->isBookmarked());
        module->sessionWillStop();
        ASSERT_TRUE(quiet());
    }
    EXPECT_EQ(routeStorage->rows.size(), 1u);
    EXPECT_TRUE(routeStorage->row("r")->route.isUsed());
    EXPECT_EQ(ids(module->usedRoutesForCurrentUser()), (std::vector<std::string>{"r"}));
    EXPECT_EQ(log.count(kNotifyRoutesDataChanged), 2u);

    // A search result the rider does not have becomes a stored route.
    auto fresh = route("new");
    fresh->setIsSearchResult(true);
    session->setRoute(fresh);
    module->sessionDidStart();
    EXPECT_GT(fresh->routeId(), rowId);
    EXPECT_TRUE(routeStorage->row("new"));
}

}  // namespace
