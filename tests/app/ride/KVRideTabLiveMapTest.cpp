/*
 * Runs a live map on a map view whose drawing engine is a fake, so that follow mode, enlarging,
 * the data grid and the drawn routes can be read back as plain state. The fixture wires map, live
 * map and buttons together, and the tests then call the live map the way its buttons and its map
 * delegate would. Route loading and animations finish only when the loop is turned, so those tests
 * act first, turn the loop and then check the end state. Traces are told apart by their number of
 * points and by the model ids the engine lists as drawn.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/grid/KVDataGridContainer.h"
#include "app/grid/KVDataGridView.h"
#include "app/ride/KVRideTabLiveMap.h"
#include "framework/records/KVFGoogleMapsPolylineEncoder.h"
#include "framework/records/KVFRoute.h"
#include "framework/records/KVLocation.h"
#include "support/map/FakeMapViewStrategy.h"
#include "support/ride/RideScreenFixture.h"
#include "ui/TextMeasurer.h"

namespace {

using ridetest::RideScreenTest;
using testsupport::FakeMapViewStrategy;

class LiveMap : public RideScreenTest {
protected:
    // The order matters: the map needs its engine class before a source can be chosen, and the
    // live map is made its delegate before that choice. If changeMapSourceType fails, the fatal
    // assertion in SetUp keeps the test body from running, so engine() is not reached without an
    // engine.
    void SetUp() override {
        RideScreenTest::SetUp();
        ui::TextMeasurer::install(nullptr);
        map = std::make_shared<KVUMapView>(ui::Rect(0, 215, 320, 196));
        // These six source numbers are the ones FollowModeCycle expects back from
        // supportedMapSources().
        map->setAvailableMapViewStrategies({FakeMapViewStrategy::makeClass("Painter", {0, 1, 2, 3, 4, 5}, &engines)});
        live = std::make_shared<KVRideTabLiveMap>(map);
        map->setDelegate(live);
        ASSERT_TRUE(map->changeMapSourceType(0));
        map->setMapZoomState(1);
        zoom = ui::Button::make(ui::Button::Type::Custom, ui::Rect(0, 0, 38, 38));
        options = ui::Button::make(ui::Button::Type::Custom, ui::Rect(0, 0, 44, 44));
        enlarge = ui::Button::make(ui::Button::Type::Custom, ui::Rect(0, 0, 30, 30));
        // Both buttons start hidden so that the enlarge test can see them appear, and vanish again
        // after the shrink.
        zoom->setHidden(true);
        options->setHidden(true);
        map->addSubview(zoom);
        map->addSubview(options);
        live->setButtons(zoom, options, enlarge);
    }
    void TearDown() override {
        // Live map and map are released before the base fixture takes down the surroundings they
        // were built in.
        live.reset();
        map.reset();
        RideScreenTest::TearDown();
    }
    // The cast is unchecked. It holds because SetUp offers the map no other engine class than the
    // fake one.
    std::shared_ptr<FakeMapViewStrategy> engine() const {
        return std::static_pointer_cast<FakeMapViewStrategy>(map->currentMapViewStrategy());
    }
    // Builds n points, each 0.001 degrees north and east of the one before. line(3, 45.80) gives
    // the latitudes 45.800, 45.801 and 45.802 with the longitudes 4.840, 4.841 and 4.842; n = 0
    // gives an empty track. The tests use a different n for each track, so locationCount() shows
    // which one was drawn.
    static std::vector<std::shared_ptr<KVLocation>> line(int n, double lat0) {
        std::vector<std::shared_ptr<KVLocation>> points;
        for (int i = 0; i < n; ++i) {
            auto p = std::make_shared<KVLocation>();
            p->setLatitude(float(lat0 + i * 0.001));
            p->setLongitude(float(4.84 + i * 0.001));
            points.push_back(p);
        }
        return points;
    }

    // The fake engine class gets the address of this vector, so it has to stay in place for as
    // long as the map may create engines.
    std::vector<std::shared_ptr<FakeMapViewStrategy>> engines;
    std::shared_ptr<KVUMapView> map;
    std::shared_ptr<KVRideTabLiveMap> live;
    std::shared_ptr<ui::Button> zoom, options, enlarge;
};

// 1, 2, 0, 1: each tap moves on and shows the mode's image; moving the map stops following.
TEST_F(LiveMap, FollowModeCycle) {
    // No tap has happened yet: the image for mode 1 is already there once SetUp has handed over
    // the buttons.
    EXPECT_EQ(zoom->imageForState(ui::StateNormal).name(), "map_zoomtofit_1.png");
    for (int expected : {2, 0, 1}) {
        live->zoomToFitButtonTouched();
        EXPECT_EQ(live->followMode(), expected);
        EXPECT_EQ(zoom->imageForState(ui::StateNormal).name(), "map_zoomtofit_" + std::to_string(expected) + ".png");
    }
    // One more tap goes from 1 to 2, so the region change below starts from a mode that follows.
    // Starting from 0 would prove nothing.
    live->zoomToFitButtonTouched();
    ASSERT_EQ(live->followMode(), 2);
    live->mapViewRegionWillChange(*map);
    EXPECT_EQ(live->followMode(), 0);
    EXPECT_EQ(zoom->imageForState(ui::StateNormal).name(), "map_zoomtofit_0.png");
    EXPECT_EQ(live->supportedMapSources(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

// Grid and map are animated together in both directions. isGridOpen() has to change at the call
// itself, while the frames are compared only after the loop has moved on by 1.
TEST_F(LiveMap, GridCollapseAndMapEnlargeEndStates) {
    auto container = std::make_shared<KVDataGridContainer>(live->frames().dataGridContainerFrameVisible);
    auto toggle = ui::Button::make(ui::Button::Type::Custom, live->frames().toggleDataGridButtonFrameVisible);
    live->setGrid(container, toggle);
    std::vector<std::string> tabBar;
    platform::ObserverBag bag;
    // The bag is declared after tabBar and is therefore destroyed first, while the vector its
    // callbacks write to still exists.
    for (const char* name : {kNotifyHideTabBar, kNotifyShowTabBar})
        platform::NotificationCenter::defaultCenter().observe(bag, name, nullptr,
                                                              [&tabBar](const platform::Notification& n) { tabBar.push_back(n.name); });
    ASSERT_TRUE(live->isGridOpen());

    live->hideGridViewAnimated(true);
    live->enlargeMapAnimated(true);
    EXPECT_FALSE(live->isGridOpen());
    loop().advance(1);
    EXPECT_EQ(container->frame(), live->frames().dataGridContainerFrameHidden);
    EXPECT_EQ(toggle->frame(), live->frames().toggleDataGridButtonFrameHidden);
    EXPECT_TRUE(container->dataGrid().settingsButton().isHidden());
    EXPECT_EQ(container->dataGrid().smallDatagridBackgroundView().alpha(), 1);
    EXPECT_EQ(map->frame(), live->frames().mapViewFrameLarge);
    EXPECT_TRUE(live->isMapEnlarged());
    EXPECT_FALSE(enlarge->isEnabled());
    EXPECT_FALSE(zoom->isHidden());
    EXPECT_FALSE(options->isHidden());
    // With 372 as the bottom edge and 320 as the right one, zoom lands at y = 324 with a margin of
    // 10 to the left and below, and options sits flush in the corner at (276, 328).
    EXPECT_EQ(zoom->frame(), ui::Rect(10, 372 - 38 - 10, 38, 38));
    EXPECT_EQ(options->frame(), ui::Rect(320 - 44, 372 - 44, 44, 44));
    // The whole list is compared, so a repeated hide notification would fail here too, as would an
    // early show.
    EXPECT_EQ(tabBar, (std::vector<std::string>{kNotifyHideTabBar}));

    live->zoomToFitButtonTouched();  // follow with heading
    live->showGridViewAnimated(true);
    live->shrinkMapAnimated(true);
    loop().advance(1);
    EXPECT_TRUE(live->isGridOpen());
    EXPECT_EQ(container->frame(), live->frames().dataGridContainerFrameVisible);
    EXPECT_EQ(toggle->frame(), live->frames().toggleDataGridButtonFrameVisible);
    EXPECT_FALSE(container->dataGrid().settingsButton().isHidden());
    EXPECT_EQ(map->frame(), live->frames().mapViewFrameSmall);
    EXPECT_EQ(live->followMode(), 1);  // every shrink follows again
    EXPECT_FALSE(live->isMapEnlarged());
    EXPECT_TRUE(enlarge->isEnabled());
    EXPECT_TRUE(zoom->isHidden());
    EXPECT_TRUE(options->isHidden());
    EXPECT_EQ(tabBar, (std::vector<std::string>{kNotifyHideTabBar, kNotifyShowTabBar}));
}

// A route handed over is loaded through the route module and drawn on the live map, above
// the ride; a second route replaces it, and cancelling leaves the ride's trace alone.
TEST_F(LiveMap, ARouteHandedOverIsDrawnOnTheLiveMap) {
    // The ride gets its five points before createTrace, so its trace is on the map before any
    // route arrives. The last checks rely on it being the one that remains.
    rides()->startSession();
    for (auto& p : line(5, 45.70)) rides()->curSession()->locationArray().push_back(p);
    live->createTrace(rides()->curSession());
    ASSERT_TRUE(live->sessionTrace());
    EXPECT_EQ(live->sessionTrace()->simpleTraceColor(), KVRideTabLiveMap::kRideTraceColor);
    EXPECT_TRUE(live->sessionTrace()->showStartMarker());
    EXPECT_FALSE(live->sessionTrace()->showEndMarker());

    // Routes that hold their points: the route module answers from them.
    auto route = KVFRoute::createTemporaryEntity();
    route->setName("Saône loop");
    route->setGpsTrace(line(12, 45.75));
    live->useRoute(route);
    EXPECT_FALSE(live->routeTraceModel());  // answered on the main queue
    ASSERT_TRUE(loop().runUntil([&] { return live->routeTraceModel() != nullptr; }, 20));
    auto routeTrace = live->routeTraceModel();
    ASSERT_TRUE(routeTrace);
    EXPECT_EQ(routeTrace->locationCount(), 12u);
    EXPECT_TRUE(routeTrace->highlighted());
    EXPECT_EQ(routeTrace->highlightedTraceColor(), KVRideTabLiveMap::kRouteTraceColor);
    EXPECT_FLOAT_EQ(routeTrace->lineWidthModifier(), 1.4f);
    EXPECT_FALSE(routeTrace->showStartMarker() || routeTrace->showEndMarker() || routeTrace->showDistanceMarkers());
    // This is a reference into the engine's own list, so the later checks see its current content
    // without fetching it again. It stays valid because the map keeps holding the engine after the
    // pointer returned by engine() is gone.
    const auto& drawn = engine()->drawnTraceIds;
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), routeTrace->modelId()), drawn.end());
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), live->sessionTrace()->modelId()), drawn.end());

    auto second = KVFRoute::createTemporaryEntity();
    second->setGpsTrace(line(3, 45.80));
    live->useRoute(second);
    // Waiting for any route trace would not do, since the first route's trace may still be in
    // place while the second loads. The count of 3 can only come from the second route.
    ASSERT_TRUE(loop().runUntil([&] { return live->routeTraceModel() && live->routeTraceModel()->locationCount() == 3; }, 20));
    ASSERT_TRUE(live->routeTraceModel());
    EXPECT_EQ(live->routeTraceModel()->locationCount(), 3u);
    // routeTrace still holds the first model, so its id can be looked up after the live map has
    // moved on.
    EXPECT_EQ(std::find(drawn.begin(), drawn.end(), routeTrace->modelId()), drawn.end());

    // Passing null takes the route off at once; the loop is not turned before the checks.
    live->useRoute(nullptr);
    EXPECT_FALSE(live->routeTraceModel());
    EXPECT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn.front(), live->sessionTrace()->modelId());
}

// Only loaded points are drawn, never the route's coarse encoded outline; a load that fails
// leaves the route without a trace and is not asked again, until the route is chosen anew.
TEST_F(LiveMap, ARouteIsDrawnOnlyFromItsLoadedPointsAndAFailedLoadIsNotRepeated) {
    int loads = 0;
    // Number of loads that still have to fail. The first call sees 1, fails and leaves 0; the
    // second sees 0 and delivers the nine points.
    int failures = 1;
    live->setRouteLoader([&](const std::shared_ptr<KVFRouteProtocol>&, auto done, auto failed) {
        ++loads;
        if (failures-- > 0) return failed();
        done(line(9, 45.7));
    });
    auto route = KVFRoute::createTemporaryEntity();
    // The route carries an outline of two points and no GPS trace. Were the outline drawn, a trace
    // would show up although the load failed.
    route->setEncodedTrace(*KVFGoogleMapsPolylineEncoder::encodePolylineForGoogleMaps(line(2, 45.7)));
    live->useRoute(route);
    loop().runUntilIdle();
    EXPECT_EQ(loads, 1);
    EXPECT_FALSE(live->routeTraceModel());  // no outline in its place
    // An hour on the test loop gives a retry timer the chance to fire, and runUntilIdle then works
    // off whatever it queued.
    loop().advance(3600);
    loop().runUntilIdle();
    EXPECT_EQ(loads, 1);
    EXPECT_FALSE(live->routeTraceModel());

    // Chosen again, it is loaded again and drawn from its points.
    live->useRoute(route);
    loop().runUntilIdle();
    EXPECT_EQ(loads, 2);
    ASSERT_TRUE(live->routeTraceModel());
    EXPECT_EQ(live->routeTraceModel()->locationCount(), 9u);
    // A load that succeeded is not repeated with time either.
    loop().advance(3600);
    EXPECT_EQ(loads, 2);
}

// The route is withdrawn before the loop has turned, so its answer can only come in when nobody
// wants it any more. Running the loop until idle lets it arrive, and it must not bring the route
// back.
TEST_F(LiveMap, ARouteReplacedWhileItLoadsIsNotDrawn) {
    auto slow = KVFRoute::createTemporaryEntity();
    slow->setGpsTrace(line(4, 45.7));
    live->useRoute(slow);
    live->useRoute(nullptr);
    loop().runUntilIdle();
    EXPECT_FALSE(live->routeTraceModel());
}

}  // namespace
