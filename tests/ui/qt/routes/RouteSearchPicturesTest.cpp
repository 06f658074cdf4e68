// Pictures of the route search screen with routes made from real rides, in list mode and with
// a filter panel open, for a person to look at next to the screen's layout.
#include <gtest/gtest.h>

#include <QImage>

#include "app/routes/RoutesTestSupport.h"
#include "app/routes/search/KVURoutesSearchViewController.h"
#include "framework/modules/KVFRouteModule.h"
#include "framework/records/KVFGoogleMapsPolylineEncoder.h"
#include "framework/server/KVFInternetReachabilityModule.h"
#include "framework/server/ServerTestSupport.h"
#include "framework/storage/KVMemoryStorage.h"
#include "support/PixelChecks.h"
#include "ui/Animation.h"
#include "ui/NavigationController.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"

namespace {

class RouteSearchPictures : public servertest::ServerTest {
protected:
    void SetUp() override {
        ui::qt::ensureApplication();
        storage = std::make_shared<KVMemoryStorage>();
        startService();
        if (HasFatalFailure()) return;
        ui::Animation::resetAll();
        platform::UserDefaults::standard().reload();
        platform::UserDefaults::standard().setBool(KVURoutesSearchViewController::kListVisibleKey, true);
        startFramework({KVFInternetReachabilityModule::moduleClass(), KVServerModule::moduleClass(),
                        GPSModule::moduleClass(), KVFRouteModule::moduleClass()});
        signIn();
        // Three real rides as routes of the service.
        platform::Array routes;
        const char* rides[] = {"ride-10km.gpx", "ride-19km-hr.gpx", "ride-45km-cadence.gpx"};
        const char* names[] = {"Evening loop", "Hills with heart", "Long cadence day"};
        for (int i = 0; i < 3; ++i) {
            auto trace = routes_test::rideTrace(rides[i]);
            ASSERT_FALSE(trace.empty());
            if (!first) first = trace.front();
            routes.push_back(platform::Dictionary{
                {"id", std::string("ride") + std::to_string(i)}, {"name", names[i]}, {"updatedAt", 10},
                {"latitude", trace.front()->latitude()}, {"longitude", trace.front()->longitude()},
                {"endLatitude", trace.back()->latitude()}, {"endLongitude", trace.back()->longitude()},
                {"distance", int(trace.back()->distanceInMeter())}, {"elevationGain", 120 * (i + 1)},
                {"sportTypeId", i == 2 ? 4 : 3},
                {"encodedTrace", *KVFGoogleMapsPolylineEncoder::encodePolylineForGoogleMaps(trace)}});
        }
        service.loadDataJson(platform::Dictionary{{"routes", routes}});
    }
    void TearDown() override {
        nav.reset();
        screen.reset();
        ui::Animation::resetAll();
        ServerTest::TearDown();
    }
    QImage paint(ui::View& view, const std::string& name) {
        const std::string path = pixels::picturePath(name);
        EXPECT_TRUE(ui::qt::renderToPng(view, path, 2)) << path;
        return QImage(QString::fromStdString(path));
    }
    bool quiet() {
        auto& loop = platform::MainLoop::main();
        return loop.runUntil([&] { return server->operationCount() == 0 && loop.pendingTaskCount() == 0; }, 20) &&
               (loop.runUntilIdle(), true);
    }

    std::shared_ptr<KVLocation> first;
    std::shared_ptr<KVURoutesSearchViewController> screen;
    std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(RouteSearchPictures, ListOfFoundRoutesAndTheDistancePanel) {
    screen = std::make_shared<KVURoutesSearchViewController>();
    nav = std::make_shared<ui::NavigationController>(screen);
    nav->view()->setFrame({0, 0, 320, 460});
    auto centre = std::make_shared<platform::Location>();
    centre->latitude = first->latitude();
    centre->longitude = first->longitude();
    screen->view();
    screen->setSearchBoundingBoxFromLocation(centre);
    screen->currentFilter().minElevationGain = 0;
    screen->viewWillAppear(false);
    ASSERT_TRUE(quiet());
    ASSERT_FALSE(screen->listOfRoutes().empty());
    nav->view()->layoutIfNeeded();
    QImage list = paint(*nav->view(), "route-search-list");
    ASSERT_FALSE(list.isNull());

    screen->filterButtonTapped(KVURoutesSearchViewController::FilterButton::Distance);
    platform::MainLoop::main().advance(0.6);
    QImage panel = paint(*nav->view(), "route-search-distance-panel");
    ASSERT_FALSE(panel.isNull());
}

}  // namespace
