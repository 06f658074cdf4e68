// Route search with its pages, rating and flags, through the route manager.
#include "RouteTestSupport.h"

#include "framework/records/KVFRoutesSearchParameter.h"

using namespace routetest;
using testsupport::FakeWebService;

namespace {

// Builds the JSON of one result page. The total is independent of the number of ids, so a test can
// claim 21 results and send only two. The ids go into the text as they are, so they must not
// contain quotes.
std::string searchAnswer(int total, const std::vector<std::string>& ids) {
    std::string routes;
    for (const auto& id : ids) routes += (routes.empty() ? "" : ",") + std::string(R"({"id": ")") + id + R"(", "name": "N"})";
    return R"({"totalCount": )" + std::to_string(total) + R"(, "routes": [)" + routes + "]}";
}

// Drives the route manager against a scripted service with a signed-in user. Each search or
// further page runs until everything is quiet and then hands back what the callbacks received, so
// the tests read as a sequence of pages.
class RouteSearch : public RouteTest {
protected:
    void SetUp() override {
        RouteTest::SetUp();
        // A fatal assertion in the base set-up only leaves that function. Without this check the
        // set-up would go on with objects that may not exist.
        if (HasFatalFailure()) return;
        signIn();
        service.loadDataJson(platform::Dictionary{
            {"routes", platform::Array{platform::Dictionary{{"id", "r1"}, {"name", "Dunes"}, {"updatedAt", 2000}}}}});
    }
    // Runs a search or a further page against a scripted answer; what the completion received.
    struct Page {
        // Stays at -1 until a completion arrives, which keeps "nothing delivered" apart from a
        // search that found 0 routes.
        int total = -1;
        std::vector<std::string> all;
        std::vector<std::string> added;
        std::vector<KVFRouteError> errors;
    };
    // The callback holds the page by reference, so the page must live until the request has ended.
    KVFRouteModule::SearchCompletionBlock into(Page& page) {
        return [&page](int total, const std::shared_ptr<KVFRouteModule::RouteList>& all,
                       const std::vector<KVFRouteModule::RouteRef>& added) {
            page.total = total;
            // Ids are copied out at once, so what a page showed stays as it was even when later
            // pages change the list.
            for (const auto& r : *all) page.all.push_back(r->globalRouteId());
            for (const auto& r : added) page.added.push_back(r->globalRouteId());
        };
    }
    KVFRouteModule::ErrorBlock errorsInto(Page& page) {
        return [&page](const KVFRouteError& e) { page.errors.push_back(e); };
    }
    Page search(const std::string& answer) {
        Page page;
        service.script("POST /routes/search", FakeWebService::Scripted::answered(200, answer));
        module->searchRoutesCompletionBlockErrorBlock(filter, into(page), errorsInto(page));
        // Waiting here is needed for more than timing: the callbacks write into the local page,
        // which is about to be returned.
        EXPECT_TRUE(quiet());
        return page;
    }
    Page more(const std::string& answer) {
        Page page;
        service.script("POST /routes/search", FakeWebService::Scripted::answered(200, answer));
        // No filter is passed. The module goes on with the parameters it kept from the last
        // search, so a search has to come first.
        module->loadMoreSearchResultsWithCompletionBlockErrorBlock(into(page), errorsInto(page));
        EXPECT_TRUE(quiet());
        return page;
    }
    // Requests to the path that were served (a first try may meet the login challenge).
    std::size_t answered(const std::string& path) {
        std::size_t n = 0;
        // The comparison adds 1 for an answer from 200 to 299 and 0 for any other, so a refused
        // first try does not count.
        for (const auto& r : service.requestsTo(path)) n += r.status >= 200 && r.status < 300;
        return n;
    }
    std::shared_ptr<KVFRoutesSearchParameter> filter = std::make_shared<KVFRoutesSearchParameter>();
};

// Both errors are checked without waiting, because they are reported within the call itself and no
// request is sent.
TEST_F(RouteSearch, TheModulesOwnErrors) {
    Page page;
    module->loadMoreSearchResultsWithCompletionBlockErrorBlock(into(page), errorsInto(page));
    ASSERT_EQ(page.errors.size(), 1u);  // at once, before any search
    EXPECT_EQ(page.errors[0].code, -2);
    EXPECT_EQ(page.errors[0].domain, "KVFRouteModuleErrorDomain");
    EXPECT_EQ(page.errors[0].localizedDescription, "current search parameters is nil or total search result count is 0");

    module->searchRoutesCompletionBlockErrorBlock(nullptr, into(page), errorsInto(page));
    ASSERT_EQ(page.errors.size(), 2u);
    EXPECT_EQ(page.errors[1].code, -1);
    EXPECT_EQ(page.errors[1].localizedDescription, "search parameter is nil");
    EXPECT_EQ(service.requestsTo("/routes/search").size(), 0u);

    // A search that finds nothing has no pages.
    Page none = search(searchAnswer(0, {}));
    EXPECT_EQ(none.total, 0);
    EXPECT_EQ(module->maxPageCount(), 0);
    EXPECT_FALSE(module->hasMoreSearchResults());
    Page after = more(searchAnswer(0, {}));
    ASSERT_EQ(after.errors.size(), 1u);
    EXPECT_EQ(after.errors[0].code, -2);
}

TEST_F(RouteSearch, PagesPileUpARouteStandsOnceAndTheLastPageIsAskedAgain) {
    // The caller's page 7 must have no effect: the module searches with parameters of its own,
    // beginning at page 1.
    filter->page = 7;
    Page first = search(searchAnswer(21, {"a", "b"}));
    EXPECT_EQ(filter->page, 7);  // the caller's filter is not changed
    EXPECT_EQ(first.total, 21);
    // With 10 results to a page, 21 results need two full pages and a third for the last one.
    EXPECT_EQ(module->maxPageCount(), 3);
    EXPECT_EQ(module->currentSearchParameters()->page, 1);
    EXPECT_TRUE(module->hasMoreSearchResults());
    EXPECT_EQ(first.added, (std::vector<std::string>{"a", "b"}));

    auto a = module->totalSearchResults()->objectForKey("a");
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->isSearchResult());
    EXPECT_EQ(routeStorage->saves, 0);  // results are not stored

    // The second page repeats a. The list keeps one entry for it and moves it behind c, giving b,
    // c, a, while only c counts as added.
    Page second = more(searchAnswer(21, {"c", "a"}));
    EXPECT_EQ(second.all, (std::vector<std::string>{"b", "c", "a"}));  // a moved to its later place
    EXPECT_EQ(second.added, (std::vector<std::string>{"c"}));
    // The repeated route must not be replaced by a new object, or a screen still holding the first
    // one would no longer show the listed route.
    EXPECT_EQ(module->totalSearchResults()->objectForKey("a"), a);  // the same object

    more(searchAnswer(21, {"d"}));
    EXPECT_EQ(module->currentSearchParameters()->page, 3);
    EXPECT_FALSE(module->hasMoreSearchResults());
    // Page 3 of 3 has been reached, so this request asks for page 3 once more and does not move on
    // to page 4.
    more(searchAnswer(21, {"d"}));
    EXPECT_EQ(module->currentSearchParameters()->page, 3);

    // A new search starts again from page 1 with an empty list.
    Page fresh = search(searchAnswer(1, {"z"}));
    EXPECT_EQ(fresh.all, (std::vector<std::string>{"z"}));
    EXPECT_EQ(module->currentSearchParameters()->page, 1);
}

TEST_F(RouteSearch, ACancelledSearchDeliversNothing) {
    Page page;
    // The delay keeps the answer back long enough for the cancellation to come first.
    service.script("POST /routes/search", FakeWebService::Scripted::delayed(0.3));
    module->searchRoutesCompletionBlockErrorBlock(filter, into(page), errorsInto(page));
    module->cancelSearchRequests();
    ASSERT_TRUE(quiet());
    EXPECT_EQ(page.total, -1);
}

// Two objects stand for the same route here: the one in the module's list and the one a screen
// holds. The rating is given through the second and must reach the first and the stored row as
// well.
TEST_F(RouteSearch, ARatingIsSentOnceStoredAndTheAnswerReachesTheListedRoute) {
    routeStorage->store("r1", true, false, false);
    module->loadLocalRoutesForCurentUser({});
    ASSERT_TRUE(quiet());
    auto listed = module->allRoutes()->objectForKey("r1");
    auto shown = route("r1");  // the detail screen's copy of the same route
    // Sharing the row id ties the screen's copy to the stored route.
    shown->setRouteId(listed->routeId());
    servertest::NotificationLog log{{kNotifyRoutesDataChanged}};
    int blocks = 0;
    module->rateRouteWithRatingNewServerRatingsReceivedBlock(shown, 4, [&](const KVFRouteModule::RouteRef& r) {
        ++blocks;
        EXPECT_EQ(r, shown);
    });
    // The rider's own rating is set within the call, before the service has answered. The average
    // and the count come with the answer.
    EXPECT_EQ(shown->ownRating(), 4);
    ASSERT_TRUE(quiet());
    EXPECT_EQ(blocks, 1);
    EXPECT_EQ(answered("/routes/r1/ratings"), 1u);
    // A single rating of 4 gives an average of 4.0 and a count of 1.
    EXPECT_FLOAT_EQ(shown->communityRating(), 4.0f);
    EXPECT_EQ(shown->ratingsCount(), 1);
    EXPECT_EQ(listed->ownRating(), 4);
    EXPECT_EQ(listed->ratingsCount(), 1);
    EXPECT_EQ(routeStorage->row("r1")->route.ownRating(), 4);
    EXPECT_EQ(log.count(kNotifyRoutesDataChanged), 1u);

    // The same rating again sends and calls nothing.
    module->rateRouteWithRatingNewServerRatingsReceivedBlock(shown, 4, [&](const KVFRouteModule::RouteRef&) { ++blocks; });
    ASSERT_TRUE(quiet());
    EXPECT_EQ(blocks, 1);
    EXPECT_EQ(answered("/routes/r1/ratings"), 1u);
}

// Observers read the lists when they are notified, so a flagged route has to be in the bookmarked
// list before the notification goes out. The sync that follows is what the test relies on for the
// stored row.
TEST_F(RouteSearch, AFlaggedRouteIsListedBeforeTheNotificationAndTheFollowingSyncStoresIt) {
    module->loadLocalRoutesForCurentUser({});
    ASSERT_TRUE(quiet());
    auto found = route("r1");
    found->setIsSearchResult(true);
    bool listedWhenNotified = false;
    platform::ObserverBag bag;
    // The observer looks at the list while the notification is being delivered. A check after the
    // call could not tell which of the two came first.
    platform::NotificationCenter::defaultCenter().observe(bag, kNotifyRoutesDataChanged, nullptr,
                                                          [&](const platform::Notification&) {
                                                              listedWhenNotified =
                                                                  module->bookmarkedRoutesForCurrentUser()->objectForKey("r1") != nullptr;
                                                          });
    // This answers the sync that flagging starts by itself. Its directory entry confirms the
    // bookmark, so the route is kept and stored.
    service.script("POST /routes/sync", FakeWebService::Scripted::answered(200, R"({"now": 5, "routes": [{"id": "r1"}],
        "routeDirectories": [{"name": "bookmarked", "entries": [{"routeId": "r1", "createdAt": 4000}]}]})"));
    int completed = 0;
    module->flagRouteCompletedError(found, [&](const KVFRouteModule::RouteRef&) { ++completed; }, nullptr);
    ASSERT_TRUE(quiet());
    EXPECT_TRUE(listedWhenNotified);
    EXPECT_EQ(completed, 1);
    EXPECT_TRUE(found->isBookmarked());
    EXPECT_EQ(answered("/routes/r1/flag"), 1u);
    EXPECT_EQ(answered("/routes/sync"), 1u);
    ASSERT_TRUE(routeStorage->row("r1"));
    EXPECT_TRUE(routeStorage->row("r1")->route.isBookmarked());

    // Unflagging takes it off the list.
    module->unflagRouteCompletedError(found, [&](const KVFRouteModule::RouteRef&) { ++completed; }, nullptr);
    ASSERT_TRUE(quiet());
    EXPECT_EQ(completed, 2);
    EXPECT_FALSE(found->isBookmarked());
    EXPECT_FALSE(found->bookmarkedAt());
    EXPECT_EQ(answered("/routes/r1/unflag"), 1u);
}

}  // namespace
