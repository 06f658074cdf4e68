// The route list says how far away each route starts. The rider reads it on the Routes tab, away
// from the ride tab, so the distance must come from where the rider is now, not from the last
// position the ride tab had.
#include <gtest/gtest.h>

#include "RideTabTestSupport.h"
#include "app/routes/KVURouteCell.h"
#include "app/routes/KVURoutesListViewController.h"
#include "app/routes/KVURoutesMainViewController.h"
#include "framework/gps/GPSModule.h"
#include "framework/modules/KVFRouteModule.h"
#include "framework/records/KVFRoute.h"
#include "platform/location/LocationManager.h"
#include "platform/location/ReplayLocationSource.h"
#include "ui/NavigationController.h"
#include "ui/TabBar.h"

namespace ridetab {
namespace {

constexpr double kStartLat = 52.3874, kStartLon = 4.6462;

// The rider's flagged route, the only one stored.
class FlaggedRouteStorage : public KVMemoryStorage {
public:
    KVRouteList loadBookmarkedRoutesOwnedRoutesUsedRoutesForUser(KVRouteList& bookmarked, KVRouteList&, KVRouteList&,
                                                                 const KVUserRef&) override {
        auto route = std::make_shared<KVFRoute>();
        route->setRouteId(1);
        route->setGlobalRouteId("dunes");
        route->setName("Along the dunes");
        route->setStartLocation({kStartLat, kStartLon});
        route->setIsBookmarked(true);
        route->setBookmarkedAt(platform::Date{1'599'000'000});
        bookmarked.push_back(route);
        return {route};
    }
};

class RouteListDistance : public RideTabTest {
protected:
    void SetUp() override {
        RideTabTest::SetUp();
        if (HasFatalFailure()) return;
        signIn();
        settings->setIsMetric(false);
        // From the route's start northwards at some 4.5 m/s, a fix a second.
        platform::Track track;
        for (int i = 0; i <= 600; ++i) {
            platform::TrackPoint p;
            p.latitude = kStartLat + i * 0.00004;
            p.longitude = kStartLon;
            p.time = kStartMs / 1000.0 + i;
            p.elevation = 5.0;
            track.points.push_back(p);
        }
        replay = platform::ReplayLocationSource::make(std::move(track));
        replay->installAsFactory();
        storage = std::make_shared<FlaggedRouteStorage>();
        extraModules = {GPSModule::moduleClass(), KVFRouteModule::moduleClass()};
        KVFramework::resetForTesting();
        startFramework();
    }
    void TearDown() override {
        if (replay) replay->stop();
        platform::LocationManager::setFactory({});
        RideTabTest::TearDown();
    }
    void tapTab(int index) {
        ui::TabBar& bar = root->mainTabBarController().tabBar();
        const ui::Rect r = bar.convertRectTo(bar.itemRect(index), nullptr);
        window->tap({r.midX(), r.midY()});
        loop().runUntilIdle();
    }
    // The distance line of the list's first row, as shown.
    std::string firstRowDistance() {
        auto* nav = dynamic_cast<ui::NavigationController*>(root->mainTabBarController().selectedViewController());
        auto main = nav ? std::dynamic_pointer_cast<KVURoutesMainViewController>(nav->viewControllers().front()) : nullptr;
        if (!main || !main->listViewController()) return "no route list";
        auto table = main->listViewController()->tableView();
        table->layoutIfNeeded();
        auto* cell = dynamic_cast<KVURouteCell*>(table->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
        return cell ? cell->locationLabel()->text() : "no row";
    }
    std::shared_ptr<platform::ReplayLocationSource> replay;
};

TEST_F(RouteListDistance, TheListMeasuresFromWhereTheRiderIsNowNotWhereTheRideTabLastSawThem) {
    showRoot();  // the ride tab: positions on
    replay->start();
    settle(2);
    tapTab(2);
    // The stored routes come from the route manager's own queue.
    ASSERT_TRUE(loop().runUntil([&] { return firstRowDistance() != "no row"; }, 10));
    EXPECT_EQ(firstRowDistance(), "26 ft away");  // just off the start
    EXPECT_EQ(count["kNotifyGpsEnable"], 1);      // the route list keeps positions coming

    settle(560);  // some 2.5 km north
    EXPECT_EQ(firstRowDistance(), "1.5 mi away");
    auto gps = GPSModule::sharedGPSModule();
    ASSERT_TRUE(gps && gps->mostRecentLocation());
    EXPECT_GT(gps->mostRecentLocation()->latitude, kStartLat + 0.02);

    // Other tabs still switch positions off.
    tapTab(1);
    EXPECT_EQ(count["kNotifyGpsDisable"], 1);
}

}  // namespace
}  // namespace ridetab
