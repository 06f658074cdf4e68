// Every wait on a route request ends, and is told once: with no network, a service that
// accepts and never answers, a 500, and a refusal the service layer drops without its failure
// broadcast, the sync ends (finished notification never), a search calls its error block or the
// broadcast tells it, and a trace load calls its error block, all within the requests' time
// limits (shortened here).
#include "RouteTestSupport.h"

#include "framework/records/KVFRoutesSearchParameter.h"

using namespace routetest;
using testsupport::FakeWebService;

namespace {

enum class Failure { NoNetwork, NeverAnswers, ServerError, RefusedSilently };

std::string nameOf(const testing::TestParamInfo<Failure>& info) {
    switch (info.param) {
    case Failure::NoNetwork: return "NoNetwork";
    case Failure::NeverAnswers: return "NeverAnswers";
    case Failure::ServerError: return "ServerError";
    case Failure::RefusedSilently: return "RefusedSilently";
    }
    return "";
}

class RouteWaits : public RouteTest, public testing::WithParamInterface<Failure> {
protected:
    void SetUp() override {
        RouteTest::SetUp();
        if (HasFatalFailure()) return;
        signIn();
        // A try that hears nothing ends after this; three tries per request.
        KVServerOperation::setTimeoutForTesting(0.3);
    }
    // The next requests to "METHOD /path" fail as the test's case says.
    void failing(const std::string& request) {
        switch (GetParam()) {
        case Failure::NoNetwork:
            KVFramework::sharedKVFramework()->setServerBaseUrl("http://127.0.0.1:9/webapps/services");
            break;
        case Failure::NeverAnswers:
            for (int i = 0; i < KVServerOperation::kMaxRetryCount; ++i)
                service.script(request, FakeWebService::Scripted::delayed(60));
            break;
        case Failure::ServerError: service.script(request, FakeWebService::Scripted::answered(500)); break;
        case Failure::RefusedSilently: service.script(request, FakeWebService::Scripted::answered(402)); break;
        }
    }
    // Every try's time limit, with room for a busy machine: the wait was told, and nothing runs.
    // (A request that ends unanswered tells so when the service layer lets it go, a moment
    // after its queue counts it done.)
    bool ended(const std::function<bool()>& told) { return pumpUntil(told, 10) && quiet(10); }
    std::size_t broadcasts() const { return log.count(kNotifyRESTRequestFailedWithObject); }

    servertest::NotificationLog log{{kNotifyRouteSyncForCurrentUserWillStart, kNotifyRouteSyncForCurrentUserFinished,
                                     kNotifyRouteSyncForCurrentUserFailed, kNotifyRESTRequestFailedWithObject}};
};

TEST_P(RouteWaits, TheSyncEndsAndItsFailureIsToldOnce) {
    failing("POST /routes/sync");
    module->syncRoutesForCurrentUser();
    ASSERT_TRUE(ended([&] { return broadcasts() + log.count(kNotifyRouteSyncForCurrentUserFailed) > 0; }));
    EXPECT_FALSE(module->isSyncing());
    EXPECT_EQ(log.count(kNotifyRouteSyncForCurrentUserWillStart), 1u);
    EXPECT_EQ(log.count(kNotifyRouteSyncForCurrentUserFinished), 0u);
    EXPECT_EQ(log.count(kNotifyRESTRequestFailedWithObject) + log.count(kNotifyRouteSyncForCurrentUserFailed), 1u);
    for (const auto& n : log.all())
        if (n.name == kNotifyRouteSyncForCurrentUserFailed) EXPECT_EQ(n.userObject().toString(), "No Connection");

    // The next sync is not refused as one still under way.
    KVFramework::sharedKVFramework()->setServerBaseUrl(service.baseUrl());
    service.clearScripts();
    service.script("POST /routes/sync", FakeWebService::Scripted::answered(200, R"({"now": 5, "routes": [], "routeDirectories": []})"));
    module->syncRoutesForCurrentUser();
    ASSERT_TRUE(ended([&] { return log.count(kNotifyRouteSyncForCurrentUserFinished) > 0; }));
    EXPECT_EQ(log.count(kNotifyRouteSyncForCurrentUserFinished), 1u);
}

TEST_P(RouteWaits, ASearchAndItsNextPageEndTheirWaitOnce) {
    auto filter = std::make_shared<KVFRoutesSearchParameter>();
    int completions = 0;
    std::vector<KVFRouteError> errors;
    auto completion = [&](int, const std::shared_ptr<KVFRouteModule::RouteList>&, const std::vector<KVFRouteModule::RouteRef>&) {
        ++completions;
    };
    auto error = [&](const KVFRouteError& e) { errors.push_back(e); };

    failing("POST /routes/search");
    module->searchRoutesCompletionBlockErrorBlock(filter, completion, error);
    ASSERT_TRUE(ended([&] { return errors.size() + broadcasts() > 0; }));
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(errors.size() + log.count(kNotifyRESTRequestFailedWithObject), 1u);
    for (const auto& e : errors) {
        EXPECT_EQ(e.code, kKVFRouteModuleErrorNoAnswer);
        EXPECT_EQ(e.localizedDescription, "search request ended without an answer");
    }

    // A first page that came, then a next page that fails.
    KVFramework::sharedKVFramework()->setServerBaseUrl(service.baseUrl());
    service.clearScripts();
    service.script("POST /routes/search",
                   FakeWebService::Scripted::answered(200, R"({"totalCount": 25, "routes": [{"id": "a", "name": "A"}]})"));
    module->searchRoutesCompletionBlockErrorBlock(filter, completion, error);
    ASSERT_TRUE(ended([&] { return completions > 0; }));
    ASSERT_EQ(completions, 1);
    errors.clear();
    const std::size_t broadcastsBefore = log.count(kNotifyRESTRequestFailedWithObject);
    failing("POST /routes/search");
    module->loadMoreSearchResultsWithCompletionBlockErrorBlock(completion, error);
    ASSERT_TRUE(ended([&] { return errors.size() + broadcasts() > broadcastsBefore; }));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(errors.size() + log.count(kNotifyRESTRequestFailedWithObject) - broadcastsBefore, 1u);
}

TEST_P(RouteWaits, ATraceLoadEndsWithANetworkError) {
    auto r = std::make_shared<KVFRoute>();
    r->setGlobalRouteId("r1");
    r->setRouteId(routeStorage->store("r1", true, false, false));
    int completions = 0;
    std::vector<KVFRouteError> errors;
    failing("GET /routes/r1/trace");
    module->loadGPSTraceForRouteCompletionBlockErrorBlock(
        r, [&](const KVFRouteModule::RoutePoints&) { ++completions; }, [&](const KVFRouteError& e) { errors.push_back(e); });
    ASSERT_TRUE(ended([&] { return completions + errors.size() > 0; }));
    EXPECT_EQ(completions, 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, kKVFRouteTraceErrorNetwork);
    EXPECT_EQ(errors[0].localizedDescription, "Network error");
}

INSTANTIATE_TEST_SUITE_P(Failures, RouteWaits,
                         testing::Values(Failure::NoNetwork, Failure::NeverAnswers, Failure::ServerError,
                                         Failure::RefusedSilently),
                         nameOf);

// A cancelled search answers nobody, not even with a failure: the caller has moved on.
TEST_F(RouteTest, ACancelledSearchEndsNoWaitOfTheNextOne) {
    signIn();
    service.script("POST /routes/search", FakeWebService::Scripted::answered(402));
    service.script("POST /routes/search", FakeWebService::Scripted::answered(200, R"({"totalCount": 1, "routes": [{"id": "a"}]})"));
    auto filter = std::make_shared<KVFRoutesSearchParameter>();
    std::vector<std::string> outcomes;
    module->searchRoutesCompletionBlockErrorBlock(
        filter, [&](int, const auto&, const auto&) { outcomes.push_back("first answered"); },
        [&](const KVFRouteError&) { outcomes.push_back("first failed"); });
    ASSERT_TRUE(service.waitForRequests(1, 10));  // the first is on its way and meets the refusal
    module->searchRoutesCompletionBlockErrorBlock(
        filter, [&](int, const auto&, const auto&) { outcomes.push_back("second answered"); },
        [&](const KVFRouteError&) { outcomes.push_back("second failed"); });
    ASSERT_TRUE(pumpUntil([&] { return !outcomes.empty(); }, 10) && quiet());
    // The first one's silent end is not the second's failure.
    EXPECT_EQ(outcomes, std::vector<std::string>{"second answered"});
}

}  // namespace
