// Every wait the Routes tab shows ends, and says why: the refresh of My Routes (at load and
// pulled by the finger), the route search's loading and the route detail's trace overlay, in the
// phone's window, against the stand-in web service with no network, a service that accepts and
// never answers, a 500, and a refusal the service layer drops without its failure broadcast.
#include "RoutesTestSupport.h"

#include "app/routes/KVUPullToRefreshView.h"
#include "app/routes/KVURoutesDetailViewController.h"
#include "app/routes/KVURoutesListViewController.h"
#include "app/routes/KVURoutesMainViewController.h"
#include "app/routes/KVUNoRouteViewController.h"
#include "app/routes/search/KVURoutesSearchViewController.h"
#include "framework/modules/KVFRouteModule.h"
#include "framework/server/KVFTraceConverter.h"
#include "framework/server/ServerTestSupport.h"
#include "ui/ActivityOverlayView.h"

namespace {

using testsupport::FakeWebService;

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

class RouteWaitsOnScreen : public servertest::ServerTest, public testing::WithParamInterface<Failure> {
protected:
    void SetUp() override {
        storage = std::make_shared<KVMemoryStorage>();
        startService();
        if (HasFatalFailure()) return;
        ui::Animation::resetAll();
        platform::UserDefaults::standard().reload();
        startFramework({KVFInternetReachabilityModule::moduleClass(), KVServerModule::moduleClass(),
                        GPSModule::moduleClass(), KVFRouteModule::moduleClass()});
        signIn();
        // A try that hears nothing ends after this; three tries per request.
        KVServerOperation::setTimeoutForTesting(0.3);
    }
    void TearDown() override {
        window.reset();
        ui::Animation::resetAll();
        ServerTest::TearDown();
    }
    // The next requests to "METHOD /path" fail as the case says.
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
    void serving() {
        service.clearScripts();
        KVFramework::sharedKVFramework()->setServerBaseUrl(service.baseUrl());
    }
    // Every try's time limit, with room for a busy machine.
    bool within(const std::function<bool()>& done) { return platform::MainLoop::main().runUntil(done, 10); }
    std::shared_ptr<ui::ActivityOverlayView> errorOver(const ui::View& v) const {
        auto overlay = ui::ActivityOverlayView::overlayIn(v);
        return overlay && overlay->kind() == ui::ActivityOverlayView::Kind::Error ? overlay : nullptr;
    }
    // A finger pulling the view down by `by` points from its top, in small steps.
    void pullDown(const ui::View& v, float by) {
        window->layoutIfNeeded();
        const ui::Point a = v.convertPointTo({v.bounds().width() / 2, 40}, nullptr);
        window->sendTouch(ui::TouchPhase::Began, a);
        for (int i = 1; i <= 6; ++i) {
            platform::MainLoop::main().advance(0.02);
            window->sendTouch(ui::TouchPhase::Moved, {a.x, a.y + by * float(i) / 6});
        }
        window->sendTouch(ui::TouchPhase::Ended, {a.x, a.y + by});
    }

    std::shared_ptr<routes_test::RoutesSettings> routesSettings = std::make_shared<routes_test::RoutesSettings>();
    std::shared_ptr<ui::Window> window;
};

// My Routes syncs when it loads and when the rider pulls the list: either refresh stops with the
// reason over the screen, and the next pull is not refused as a sync still under way.
TEST_P(RouteWaitsOnScreen, MyRoutesRefreshEndsWithTheReason) {
    failing("POST /routes/sync");
    auto screen = std::make_shared<KVURoutesMainViewController>();
    screen->setRoutesSettings(routesSettings);
    window = routes_test::showInRoutesTab(screen);
    auto refresh = screen->listViewController()->pullToRefreshView();
    ASSERT_TRUE(refresh);
    EXPECT_TRUE(refresh->isAnimating());
    ASSERT_TRUE(within([&] { return !refresh->isAnimating() && errorOver(*screen->view()); }));
    EXPECT_EQ(errorOver(*screen->view())->text(), "No Connection");
    platform::MainLoop::main().advance(3);  // the message fades
    EXPECT_FALSE(errorOver(*screen->view()));

    auto table = screen->listViewController()->tableView();
    failing("POST /routes/sync");
    pullDown(*table, 200);
    EXPECT_TRUE(refresh->isAnimating());
    EXPECT_EQ(refresh->titleLabel()->text(), "Loading...");
    EXPECT_FLOAT_EQ(table->contentOffset().y, -KVUPullToRefreshView::kHeight);  // the strip in sight
    ASSERT_TRUE(within([&] { return !refresh->isAnimating() && errorOver(*screen->view()); }));
    EXPECT_EQ(errorOver(*screen->view())->text(), "No Connection");
    platform::MainLoop::main().advance(1);
    EXPECT_FLOAT_EQ(table->contentOffset().y, 0);

    serving();
    service.script("POST /routes/sync", FakeWebService::Scripted::answered(200, R"({"now": 5, "routes": [], "routeDirectories": []})"));
    pullDown(*table, 200);
    ASSERT_TRUE(within([&] { return !refresh->isAnimating() && refresh->lastUpdatedDate(); }));
}

// The search the screen starts when it appears: the list's loading footer ends, the empty list
// shows its placeholder, and the reason stands over the screen. On the map, a search the rider
// starts from the search bar brings the no-routes banner back even when it failed before the
// banner had slid away.
TEST_P(RouteWaitsOnScreen, ARouteSearchEndsWithTheReason) {
    failing("POST /routes/search");
    platform::UserDefaults::standard().setBool(KVURoutesSearchViewController::kListVisibleKey, true);
    auto screen = std::make_shared<KVURoutesSearchViewController>();
    screen->setRoutesSettings(routesSettings);
    auto nav = std::make_shared<ui::NavigationController>(screen);
    window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    auto list = screen->listViewController();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isWaitingForData());
    ASSERT_TRUE(within([&] { return !list->isWaitingForData() && errorOver(*screen->view()); }));
    EXPECT_FALSE(list->shouldShowFooter());
    EXPECT_EQ(errorOver(*screen->view())->text(), "No Connection");
    ASSERT_TRUE(screen->noRouteView()->isViewLoaded());
    EXPECT_TRUE(screen->noRouteView()->view()->superview());
    EXPECT_EQ(screen->noRouteView()->noRouteHeadText()->text(), "No routes found");

    // To the map, then a search from the bar: the banner shown slides away and comes back.
    window->layoutIfNeeded();
    const auto& toMap = *screen->mapOrListToolbarButton();
    window->tap(toMap.convertPointTo(toMap.bounds().center(), nullptr));
    platform::MainLoop::main().advance(3);
    ASSERT_FALSE(screen->isShowingListSearch());
    ASSERT_FALSE(screen->noRouteViewMap()->isHidden());
    failing("POST /routes/search");
    window->layoutIfNeeded();
    window->tap(screen->searchBar()->convertPointTo(screen->searchBar()->bounds().center(), nullptr));
    window->sendKey(ui::Key::Return);
    ASSERT_TRUE(within([&] { return errorOver(*screen->view()) != nullptr; }));
    platform::MainLoop::main().advance(1);
    EXPECT_FALSE(screen->noRouteViewMap()->isHidden());
    EXPECT_EQ(screen->noRoutesLabelMap()->text(), "No routes found");
}

// The route's points from the service: the overlay stays over the map with the reason in place of
// the spinner and Use Route stays off; the next appearance loads again and shows the route.
TEST_P(RouteWaitsOnScreen, ARouteTraceLoadEndsWithTheReasonAndTheNextAppearanceTriesAgain) {
    platform::Bytes trace = {0, 0, 0, 3};  // three points
    trace.resize(4 + 3 * KVFTraceConverter::kRoutePointRecordSize, 1);
    service.loadDataJson(platform::Dictionary{
        {"routes", platform::Array{platform::Dictionary{
                       {"id", "r1"}, {"updatedAt", 2000},
                       {"routeTrace", platform::Dictionary{{"trace", KVFTraceConverter::base64StringForData(trace)},
                                                           {"version", 1}, {"count", 3}}}}}}});
    failing("GET /routes/r1/trace");
    auto route = routes_test::makeRoute("Col", 4000, 300, 45.0, 5.0);
    route->setGlobalRouteId("r1");
    auto screen = std::make_shared<KVURoutesDetailViewController>();
    screen->setRoutesSettings(routesSettings);
    screen->setRoute(route);
    window = routes_test::showInRoutesTab(screen);
    EXPECT_TRUE(screen->traceIndicator()->isAnimating());
    ASSERT_TRUE(within([&] { return !screen->traceIndicator()->isAnimating(); }));
    EXPECT_TRUE(screen->mapOverlay()->superview());
    EXPECT_FALSE(screen->traceFailureLabel()->isHidden());
    EXPECT_EQ(screen->traceFailureLabel()->text(), "No Connection");
    EXPECT_FALSE(screen->useRouteButton()->isEnabled());

    serving();
    auto nav = screen->navigationController();
    ASSERT_TRUE(nav);
    nav->pushViewController(std::make_shared<ui::ViewController>(), false);
    nav->popViewController(false);
    EXPECT_TRUE(screen->traceFailureLabel()->isHidden());
    EXPECT_TRUE(screen->traceIndicator()->isAnimating());
    ASSERT_TRUE(within([&] { return route->gpsTrace().size() == 3u && !screen->traceIndicator()->isAnimating(); }));
    platform::MainLoop::main().advance(1);  // the map fades in
    EXPECT_FALSE(screen->mapOverlay()->superview());
    EXPECT_TRUE(screen->useRouteButton()->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Failures, RouteWaitsOnScreen,
                         testing::Values(Failure::NoNetwork, Failure::NeverAnswers, Failure::ServerError,
                                         Failure::RefusedSilently),
                         nameOf);

}  // namespace
