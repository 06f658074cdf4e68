// The tile-map engine behind a map view: sources (online tiles from a stand-in server, the
// offline tile database), traces as path layers, live extension, markers, zooming, heading,
// and the user's moves reported to the owner.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "app/map/KVUMapAnnotation.h"
#include "app/map/KVUMapTraceModel.h"
#include "app/map/KVUMapView.h"
#include "app/map/offline/KVMapDownloader.h"
#include "app/map/offline/KVMapTile.h"
#include "app/map/offline/KVOfflineTileDatabase.h"
#include "app/map/mapkit/KVUMapKitMapViewStrategy.h"
#include "app/map/tilemap/KVUTileMapViewStrategy.h"
#include "framework/records/KVLocation.h"
#include "platform/ApplicationEvents.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/location/LocationManager.h"
#include "support/map/MapTestWorld.h"
#include "support/map/StandInTileConfig.h"
#include "support/map/TileServer.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/RecordingContext.h"

// Named, not anonymous: the fixture derives the tests, which live outside it.
namespace tile_engine_test {

using testsupport::TileServer;

// Positions northwards from 48 N 16 E, `metres` along the ride.
std::shared_ptr<KVLocation> tileRideAt(float metres, float east = 0) {
    auto l = std::make_shared<KVLocation>();
    // One degree of latitude is taken as 111195 m and one of longitude, at 48 N, as 74400 m. The
    // results are floats, which step by about 0.4 m in latitude here, so positions carry that much
    // rounding and comparisons need a tolerance.
    l->setLatitude(static_cast<float>(48.0 + metres / 111195.0));
    l->setLongitude(static_cast<float>(16.0 + east / 74400.0));
    l->setDistanceInMeter(metres);
    return l;
}

// With `list` given, the caller gets the very list that was handed to the trace. The live tests
// append to that list and then call locationUpdated, so a copy here would leave them extending
// something the trace was never given.
std::shared_ptr<KVUMapTraceModel> tileRideOver(std::initializer_list<float> metres, std::shared_ptr<KVULocationList>* list = nullptr) {
    auto positions = std::make_shared<KVULocationList>();
    for (float m : metres) positions->push_back(tileRideAt(m));
    auto t = std::make_shared<KVUMapTraceModel>();
    t->setUseMetricUnits(true);
    t->setLocationArray(positions);
    if (list) *list = positions;
    return t;
}

// The callers pass as many colours as the trace has positions, one for each. The live test passes
// fewer than the ride ends up with, to leave its later points uncoloured.
KVUColorList colorsOf(std::size_t n, const ui::Color& c) { return std::make_shared<const std::vector<ui::Color>>(n, c); }

// Owner that offers the sources 0 to 5 and records what the map view tells it. Regions are stored
// by value in order of arrival, so a test can check both how often a move was reported and what
// was reported.
class TileOwner : public testsupport::PlatformMapOwner {
public:
    int willChange = 0;
    std::vector<KVUMapRegion> didChange;
    std::vector<std::shared_ptr<KVUMapAnnotation>> selected;
    TileOwner() { sources = {0, 1, 2, 3, 4, 5}; }
    void mapViewRegionWillChange(KVUMapView&) override { ++willChange; }
    void mapViewRegionDidChange(KVUMapView&, const KVUMapRegion& region) override { didChange.push_back(region); }
    void didSelectAnnotation(const std::shared_ptr<KVUMapAnnotation>& a) override { selected.push_back(a); }
};

// Each test starts with a 320 x 200 map view already showing source 3 through the tile engine.
// `view`, `engine` and `map` are three levels of the same thing: tests act on one of them and
// check the effect on another.
class KVUTileMapViewStrategyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test world and the tile configuration come before the view, because choosing source
        // 3 below already builds the engine and reads the configured URL template.
        world = std::make_unique<testsupport::MapTestWorld>("tilemap");
        config = std::make_unique<testsupport::StandInTileConfig>(tiles);
        ui::Application::shared().setApplicationState(ui::Application::State::Active);
        view = std::make_shared<KVUMapView>(ui::Rect(0, 0, 320, 200));
        view->setDelegate(owner);
        view->setUseMetricUnits(true);
        // The delegate is set before this first change of source. The cast below then proves that
        // source 3 brought up the tile engine, and `map` is taken from that engine, so it belongs
        // to the view under test.
        ASSERT_TRUE(view->changeMapSourceType(3));
        engine = std::dynamic_pointer_cast<KVUTileMapViewStrategy>(view->currentMapViewStrategy());
        ASSERT_TRUE(engine);
        map = engine->tileMapView();
    }
    void TearDown() override {
        // Alerts are kept by the application rather than by the fixture. One left open would be
        // counted by the next test that looks at visibleAlerts.
        for (const auto& alert : ui::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        ui::Application::shared().resetForTests();
        // The map, engine and view go before the configuration and the world they were built on.
        // GoogleTest runs TearDown even after a failed assertion in SetUp; resetting a pointer
        // that was never filled does nothing.
        map.reset();
        engine.reset();
        view.reset();
        config.reset();
        world.reset();
    }
    // An offline database with tiles of zoom 12 to 15 around 48 N 16 E.
    void downloadOfflineTiles() {
        // A failed ASSERT returns from this helper only, not from the test that called it. The
        // test would go on and then fail on its own checks of the offline source.
        auto db = KVOfflineTileDatabase::openForWriting(KVMapDownloader::databaseFile(), nullptr);
        ASSERT_TRUE(db);
        for (int z = 12; z <= 15; ++z) {
            // One tile for each level, the one containing 48 N 16 E, so four in all. A test that
            // looks at another place in offline mode finds no tile there.
            const int x = KVMapTile::columnForLongitude(16.0, z), y = KVMapTile::rowForLatitude(48.0, z);
            ASSERT_TRUE(db->insertTile(KVMapTile::keyFor(x, y, z), TileServer::tilePng({"offline", z, x, y, {}})));
        }
    }
    // Paints the map into a recording: what its path layers draw.
    ui::RecordingContext paintOverlays() {
        ui::RecordingContext ctx;
        // Layers are drawn in the order of the list, bottom to top, and hidden ones are skipped.
        // The recording therefore holds only what path layers draw, not tiles or markers.
        for (const auto& overlay : map->overlays())
            if (!overlay->isHidden()) overlay->drawInMap(ctx, *map);
        return ctx;
    }
    std::shared_ptr<KVUMapTraceModel> startLiveRide(std::initializer_list<float> metres, std::shared_ptr<KVULocationList>* positions) {
        auto ride = tileRideOver(metres, positions);
        ride->setShowDistanceMarkers(true);
        view->setUpdateTraceWithNewLocations(true);
        // The free state leaves the zoom and centre to the test. Following the ride would move the
        // map with each new position and upset the checks on zoom, thinning and reported moves.
        view->setMapZoomState(KVUMapView::kZoomStateFree);
        view->setSessionTrace(ride);
        return ride;
    }

    std::unique_ptr<testsupport::MapTestWorld> world;
    // Declared before `config`, which is built on it, and so destroyed after it.
    TileServer tiles;
    std::unique_ptr<testsupport::StandInTileConfig> config;
    std::shared_ptr<TileOwner> owner = std::make_shared<TileOwner>();
    std::shared_ptr<KVUMapView> view;
    std::shared_ptr<KVUTileMapViewStrategy> engine;
    std::shared_ptr<ui::TileMapView> map;
};

}  // namespace tile_engine_test

using namespace tile_engine_test;

// ---- sources ----

TEST_F(KVUTileMapViewStrategyTest, ShowsTheTileSourcesAndStartsOnTheStreetMapOtherwise) {
    // The range reaches one past the owner's sources at both ends: -1 and 6 must be refused like
    // the platform map's 0 to 2, and only 3, 4 and 5 accepted.
    for (int s = -1; s <= 6; ++s) EXPECT_EQ(KVUTileMapViewStrategy::supportsMapSourceType(s), s >= 3 && s <= 5) << s;
    const auto classes = KVUMapViewStrategyClass::availableMapViewStrategies();
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_EQ(classes[1].name, KVUTileMapViewStrategy::kClassName) << "tried after the platform map";

    // Source 1 is not one of the engine's own. Made with it directly, the engine falls back to
    // source 4 instead of failing, and is usable at once with its delegate enabled and its frame
    // set.
    auto other = KVUTileMapViewStrategy::initWithMapSourceTypeAndFrame(1, ui::Rect(0, 0, 320, 200));
    EXPECT_EQ(other->currentMapSourceType(), 4);
    EXPECT_EQ(other->tileMapView()->tileSource().urlTemplate, tiles.urlTemplate("streetmap"));
    EXPECT_TRUE(other->mapViewDelegateEnabled());
    EXPECT_EQ(other->tileMapView()->frame(), ui::Rect(0, 0, 320, 200));

    EXPECT_EQ(map->tileSource().urlTemplate, tiles.urlTemplate("cyclemap") + "?apikey=" + testsupport::StandInTileConfig::kApiKey);
    EXPECT_EQ(map->minZoom(), 0);
    EXPECT_EQ(map->maxZoom(), 17);
    // Asked directly, the engine refuses a source that belongs to the platform map. Switching
    // engines is the view's work, as the change to source 0 in a later test shows.
    EXPECT_FALSE(engine->changeMapSourceType(2));
    EXPECT_TRUE(view->changeMapSourceType(4));
    EXPECT_EQ(view->currentMapViewStrategy(), engine) << "one engine shows both online maps";
    EXPECT_EQ(map->tileSource().urlTemplate, tiles.urlTemplate("streetmap"));
    EXPECT_EQ(map->attributionLabel()->text(), "Stand-in street map");
}

// The tiles' attribution goes where the owner keeps a legal mark clear, as on the platform map,
// and is read whole in a map too narrow for its one line.
TEST_F(KVUTileMapViewStrategyTest, TheAttributionTakesTheOwnersCornerAndShowsWhole) {
    // A reference to the map's label, not a copy, so the checks below read its current text and
    // frame after each change of corner, source and size.
    const auto& mark = map->attributionLabel();
    const float h = mark->frame().height();
    EXPECT_EQ(mark->frame().origin, (ui::Point{ui::TileMapView::kAttributionLeft, 200 - h - ui::TileMapView::kAttributionBottom}));
    view->positionLegalHintAtXMarginYMargin(KVUMapViewStrategy::kLegalHintTopRight, 5, 12);
    // The left edge is cut to a whole point, so the gap on the right can be up to one point wider
    // than the margin. A mark 100.4 wide starts at trunc(214.6) = 214 and ends 5.6 from the edge.
    EXPECT_EQ(mark->frame().origin, (ui::Point{std::trunc(320 - mark->frame().width() - 5), 12}));
    // Another source and another frame keep the corner.
    ASSERT_TRUE(view->changeMapSourceType(4));
    EXPECT_EQ(mark->text(), "Stand-in street map");
    EXPECT_EQ(mark->frame().maxX(), std::trunc(320 - mark->frame().width() - 5) + mark->frame().width());
    // In a map 100 wide with a margin of 5 on each side, the mark may take at most 90 points, from
    // 5 to 95. The top margin of 12 stays as it was.
    view->setFrame(ui::Rect(0, 0, 100, 100));
    const ui::Rect thumb = mark->frame();
    EXPECT_EQ(thumb.y(), 12);
    EXPECT_GE(thumb.x(), 5);
    EXPECT_LE(thumb.maxX(), 95) << "fitted within the narrow map";
}

// Past what the owner lays over the map: the mark keeps its side and its corner's margin from
// each control it would lie under, down from a top corner, up from a bottom one, past a second
// control it meets on the way; a control beside it moves nothing.
TEST_F(KVUTileMapViewStrategyTest, TheAttributionMovesPastTheOwnersControls) {
    const auto& mark = map->attributionLabel();
    struct Case {
        const char* name;
        int corner;
        std::vector<ui::Rect> controls;
        float top;  // NAN: from the bottom, `bottom` points up
        float bottom;
    };
    // In each case exactly one of `top` and `bottom` is a number. Expected values are the far edge
    // of the last control passed plus the margin of 12: below a bar ending at 30 the mark starts
    // at 42, and below a button ending at 60 it starts at 72.
    const Case cases[] = {
        {"none", KVUMapViewStrategy::kLegalHintTopRight, {}, 12, NAN},
        {"a bar across the top", KVUMapViewStrategy::kLegalHintTopRight, {{0, 0, 320, 30}}, 30 + 12, NAN},
        {"a bar, then a button below it", KVUMapViewStrategy::kLegalHintTopRight, {{250, 40, 70, 20}, {0, 0, 320, 30}}, 60 + 12, NAN},
        {"a button beside it", KVUMapViewStrategy::kLegalHintTopRight, {{5, 5, 38, 38}}, 12, NAN},
        {"a bar across the bottom", KVUMapViewStrategy::kLegalHintBottomLeft, {{0, 160, 320, 40}}, NAN, 40 + 12},
    };
    // The cases share one view, so each sets both the controls and the corner and leaves nothing
    // over from the case before. The button is listed ahead of the bar on purpose: the mark meets
    // the button only after the bar has pushed it down to 42, so one pass through the list in
    // order would miss it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->setLegalMarkKeepClear(c.controls);
        view->positionLegalHintAtXMarginYMargin(c.corner, 5, 12);
        const ui::Rect r = mark->frame();
        if (std::isnan(c.top))
            EXPECT_EQ(200 - r.maxY(), c.bottom);
        else
            EXPECT_EQ(r.y(), c.top);
        EXPECT_EQ(c.corner == KVUMapViewStrategy::kLegalHintTopRight ? 320 - r.maxX() : r.x(), 5) << "its side kept";
        for (const ui::Rect& control : c.controls) EXPECT_FALSE(control.intersects(r));
    }
    // The platform map, taking over, places its own mark past them too.
    view->setLegalMarkKeepClear({{0, 0, 320, 30}});
    // The corner and the controls are given to the view while the tile engine is showing. The
    // platform map made by the next line must receive both from the view to end up at 30 + 12 =
    // 42.
    view->positionLegalHintAtXMarginYMargin(KVUMapViewStrategy::kLegalHintTopRight, 5, 12);
    ASSERT_TRUE(view->changeMapSourceType(0));
    auto platformMap = std::dynamic_pointer_cast<KVUMapKitMapViewStrategy>(view->currentMapViewStrategy());
    ASSERT_TRUE(platformMap);
    EXPECT_EQ(KVUMapKitMapViewStrategy::attributionView(*platformMap->mapKitMapView())->frame().y(), 42);
}

TEST_F(KVUTileMapViewStrategyTest, AskingForTheShownSourceKeepsItsTiles) {
    map->setZoom(3);
    map->moveToCoordinate({48, 16});
    // Loading goes on across turns of the main loop, so prepareContent is called again on each
    // pass until no work is pending. Without the wait the cache could still be empty and the
    // checks below would prove nothing.
    ASSERT_TRUE(platform::MainLoop::main().runUntil([&] {
        map->prepareContent();
        return map->pendingWorkCount() == 0;
    }, 20));
    const platform::TileKey key{3, KVMapTile::columnForLongitude(16, 3), KVMapTile::rowForLatitude(48, 3)};
    ASSERT_FALSE(map->tileLayer().cachedTile(key).isNull());
    // The same source again succeeds without touching the cache, while a different source must
    // empty it. The key holds only zoom, column and row, so a leftover tile would be taken for one
    // of the new map.
    EXPECT_TRUE(engine->changeMapSourceType(3));
    EXPECT_FALSE(map->tileLayer().cachedTile(key).isNull());
    EXPECT_TRUE(engine->changeMapSourceType(4));
    EXPECT_TRUE(map->tileLayer().cachedTile(key).isNull()) << "no tile of the cycle map is shown for the street map";
}

TEST_F(KVUTileMapViewStrategyTest, TheOfflineSourceWithoutADatabaseSaysSoOnceAndIsRefused) {
    // A refused change leaves everything as it was: the view still reports source 3 and the map
    // keeps its URL template and its highest zoom of 17.
    EXPECT_FALSE(view->changeMapSourceType(5));
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    const auto alert = ui::AlertView::visibleAlerts().front();
    EXPECT_EQ(alert->title(), "Offline Maps Not Downloaded");
    EXPECT_EQ(alert->message(), "You have to download an area for offline use first. You can do this on the offline maps tab.");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
    EXPECT_TRUE(engine->dialogVisible());
    // While the alert is up a second request is refused quietly. dialogVisible follows the alert,
    // so pressing the button lets the next request raise a new one.
    EXPECT_FALSE(engine->changeMapSourceType(5));
    EXPECT_EQ(ui::AlertView::visibleAlerts().size(), 1u) << "no second alert while one is up";
    EXPECT_EQ(view->mapSourceType(), 3);
    EXPECT_EQ(map->tileSource().urlTemplate, tiles.urlTemplate("cyclemap") + "?apikey=" + testsupport::StandInTileConfig::kApiKey);
    EXPECT_EQ(map->maxZoom(), 17);

    alert->pressButton(0);
    EXPECT_FALSE(engine->dialogVisible());
    EXPECT_FALSE(view->changeMapSourceType(5));
    EXPECT_EQ(ui::AlertView::visibleAlerts().size(), 1u) << "asked again after the first was dismissed";
}

TEST_F(KVUTileMapViewStrategyTest, TheOfflineSourceShowsTheDatabasesTilesWithinItsZoomLevels) {
    downloadOfflineTiles();
    // Zoom 8 lies below the database's range of 12 to 15, so the change of source must itself
    // raise the zoom to 12; the later setZoom(20) shows the upper end held at 15.
    map->setZoom(8);
    ASSERT_TRUE(view->changeMapSourceType(5));
    EXPECT_EQ(map->minZoom(), 12);
    EXPECT_EQ(map->maxZoom(), 15);
    EXPECT_EQ(map->zoom(), 12) << "the database's lowest level";
    map->moveToCoordinate({48, 16});
    map->setZoom(14.2);
    // Counted after the switch to the offline source, so requests made earlier for the cycle map
    // do not matter. Zoom 14.2 is drawn from the tiles of level 14, which the database holds.
    const std::size_t requests = tiles.requestCount();
    ASSERT_TRUE(platform::MainLoop::main().runUntil([&] {
        map->prepareContent();
        return map->pendingWorkCount() == 0;
    }, 20));
    const platform::TileKey key{14, KVMapTile::columnForLongitude(16.0, 14), KVMapTile::rowForLatitude(48.0, 14)};
    EXPECT_FALSE(map->tileLayer().cachedTile(key).isNull()) << "read from the database";
    EXPECT_EQ(tiles.requestCount(), requests) << "no server asked";
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
    map->setZoom(20);
    EXPECT_EQ(map->zoom(), 15);

    // Going back widens the limits to 0 and 17 again. Zoom 15 lies within them, so nothing forces
    // it to change.
    ASSERT_TRUE(view->changeMapSourceType(3));
    EXPECT_EQ(map->minZoom(), 0);
    EXPECT_EQ(map->maxZoom(), 17);
    EXPECT_EQ(map->zoom(), 15) << "the zoom stays";
}

// ---- traces ----

TEST_F(KVUTileMapViewStrategyTest, DrawsTracesAsPathLayersColouredOnesOverAVeil) {
    auto route = tileRideOver({0, 500, 1000});
    route->setSimpleTraceColor(ui::Color(0, 0, 1, 1));
    auto ride = tileRideOver({0, 300, 600, 900});
    ride->setShowColoredTrace(true);
    ride->setColoredTraceColorArray(colorsOf(4, ui::Color(1, 0, 0, 1)));
    // Highlighting and colouring are both on. The path keeps the highlight colour as its line
    // colour and the colour array beside it, so neither setting replaces the other.
    ride->setHighlighted(true);
    ride->setLineWidthModifier(1.5f);
    view->addTrace(route);
    view->setSessionTrace(ride);

    const auto routePath = engine->tracePathForModelId(route->modelId());
    const auto ridePath = engine->tracePathForModelId(ride->modelId());
    ASSERT_TRUE(routePath && ridePath);
    EXPECT_EQ(routePath->pointCount(), 3u);
    EXPECT_EQ(routePath->lineColor(), ui::Color(0, 0, 1, 1));
    EXPECT_FALSE(routePath->colors());
    EXPECT_EQ(ridePath->colors(), ride->coloredTraceColorArray());
    EXPECT_EQ(ridePath->lineColor(), ride->highlightedTraceColor());
    // The standard width is 4, so a modifier of 1.5 gives 6, and the route, whose modifier was
    // never set, stays at 4.
    EXPECT_FLOAT_EQ(ridePath->lineWidth(), 6.0f) << "4 x the modifier";
    EXPECT_FLOAT_EQ(routePath->lineWidth(), 4.0f);
    ASSERT_TRUE(engine->coloredTraceUnderlay());
    EXPECT_FALSE(engine->coloredTraceUnderlay()->isHidden());
    // Bottom to top: the route, the veil, the ride.
    const auto& layers = map->overlays();
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0], routePath);
    EXPECT_EQ(layers[1], engine->coloredTraceUnderlay());
    EXPECT_EQ(layers[2], ridePath);
    EXPECT_TRUE(engine->observes(ride->modelId()));

    // Removing the only coloured trace must also hide the veil, which is a layer of its own and
    // would otherwise go on dimming the map, and must end the engine's observation of the model.
    view->removeTrace(ride);
    EXPECT_FALSE(engine->tracePathForModelId(ride->modelId()));
    EXPECT_TRUE(engine->coloredTraceUnderlay()->isHidden());
    EXPECT_FALSE(engine->observes(ride->modelId()));
}

TEST_F(KVUTileMapViewStrategyTest, EachPathKeepsItsOwnColours) {
    // A coloured route next to the ride: renewing the paths must not hand the ride's colours to
    // the route, whose points they do not belong to.
    auto ride = tileRideOver({0, 300, 600, 900});
    ride->setShowColoredTrace(true);
    ride->setColoredTraceColorArray(colorsOf(4, ui::Color(1, 0, 0, 1)));
    auto route = tileRideOver({0, 500});
    route->setShowColoredTrace(true);
    route->setColoredTraceColorArray(colorsOf(2, ui::Color(0, 1, 0, 1)));
    view->setSessionTrace(ride);
    view->addTrace(route);
    // Renews all the paths in one pass, the step where colours could be carried over from one
    // trace to the next. The arrays differ in length, 4 and 2, so a mix-up would also pair colours
    // with the wrong number of points.
    engine->updateTracePaths();
    EXPECT_EQ(engine->tracePathForModelId(route->modelId())->colors(), route->coloredTraceColorArray());
    EXPECT_EQ(engine->tracePathForModelId(ride->modelId())->colors(), ride->coloredTraceColorArray());

    // The view's colouring type governs the session trace only. Going to 1 and back to 0 removes
    // the ride's colours, while the added route keeps the ones its own model asks for.
    view->setColoredTraceType(1);
    view->setColoredTraceType(0);  // colouring off for the ride: a plain line again
    EXPECT_FALSE(engine->tracePathForModelId(ride->modelId())->colors());
    EXPECT_EQ(engine->tracePathForModelId(route->modelId())->colors(), route->coloredTraceColorArray());
}

TEST_F(KVUTileMapViewStrategyTest, ALiveTraceGrowsWithItsMarkersAndNoColourOfAnotherPoint) {
    map->setZoom(13);
    map->moveToCoordinate({48.01, 16});
    std::shared_ptr<KVULocationList> positions;
    auto ride = startLiveRide({0, 400}, &positions);
    // Coloured once for its two first points, then extended.
    ride->setShowColoredTrace(true);
    // The array is never extended below, so it stays at two colours while the path grows to seven
    // points. Of the six segments only the first has a colour at both ends, which is why exactly
    // one gradient is expected at the end.
    ride->setColoredTraceColorArray(colorsOf(2, ui::Color(1, 0, 0, 1)));
    engine->updateTracePathForModel(ride);
    for (float m = 800; m <= 2400; m += 400) {
        // The position goes into the shared list before the view is told of it. The loop adds 800,
        // 1200, 1600, 2000 and 2400 m, which with the first two makes seven points and passes the
        // 1 and 2 km marks.
        positions->push_back(tileRideAt(m));
        view->locationUpdated(positions->back());
    }
    const auto path = engine->tracePathForModelId(ride->modelId());
    EXPECT_EQ(path->pointCount(), 7u);
    // Start, end and the markers of 1 and 2 km, all on the tile map.
    EXPECT_EQ(ride->annotations().size(), 4u);
    for (const auto& a : ride->annotations()) EXPECT_TRUE(map->viewForMarker(a)) << a->type();
    const auto endView = map->viewForMarker(ride->endMarker());
    ASSERT_TRUE(endView);
    // The end marker has to move with each new position. Comparing its view with the marker's own
    // coordinate, projected by the map, shows that the view was moved along with the model.
    const ui::Point end = map->pointForCoordinate(ride->endMarker()->coordinate());
    EXPECT_NEAR(endView->center().x, end.x, 1);
    // The one coloured segment gets a gradient; the others only the band.
    const ui::RecordingContext ctx = paintOverlays();
    EXPECT_EQ(ctx.count(ui::DrawOp::Kind::Gradient), 1u);
    EXPECT_GE(ctx.count(ui::DrawOp::Kind::Stroke), 1u);
}

// ---- markers ----

TEST_F(KVUTileMapViewStrategyTest, MarkersHideInPlaceWhenTheirFlagChanges) {
    map->setZoom(14);  // close enough for every kilometre to show
    auto ride = tileRideOver({0, 1200, 2500});
    ride->setShowEndMarker(true);
    ride->setShowDistanceMarkers(true);
    view->setSessionTrace(ride);
    ASSERT_EQ(ride->annotations().size(), 4u);
    std::shared_ptr<KVUMapAnnotation> kilometre;
    // Either kilometre marker would serve; the loop keeps the last one it finds. The ride of 2500
    // m has two of them, which with the start and the end makes four annotations.
    for (const auto& a : ride->annotations())
        if (a->type() == KVUMapAnnotation::kTypeDistance) kilometre = a;
    ASSERT_TRUE(kilometre);
    EXPECT_EQ(map->viewForMarker(kilometre), kilometre->annotationView()) << "the owner's dressed marker";
    EXPECT_GT(kilometre->visibleRect().size.width, 0) << "as wide as what draws it";

    // Hiding goes through the model's flag alone, with no call to the view or engine: the engine
    // observes the model and hides the marker in place. Keeping it on the map lets the same marker
    // come back when the flag is set again.
    ride->setShowDistanceMarkers(false);
    EXPECT_TRUE(map->isMarkerHidden(kilometre));
    EXPECT_TRUE(kilometre->hidden());
    EXPECT_EQ(map->markers().size(), 4u) << "still on the map, undrawn";
    ride->setShowStartMarker(false);
    EXPECT_TRUE(map->isMarkerHidden(ride->startMarker()));
    ride->setShowDistanceMarkers(true);
    EXPECT_FALSE(map->isMarkerHidden(kilometre));

    // Selection runs one way, from a tap on the map to the owner. Selecting from code must not
    // reach the owner.
    map->tapAt(map->viewForMarker(ride->endMarker())->center());
    ASSERT_EQ(owner->selected.size(), 1u);
    EXPECT_EQ(owner->selected[0], ride->endMarker());
    engine->selectAnnotation(ride->endMarker());
    EXPECT_EQ(owner->selected.size(), 1u) << "selecting from code does nothing";
}

// ---- zooming and heading ----

TEST_F(KVUTileMapViewStrategyTest, ZoomsToAPositionOnlyFromFarAwayAndOnlyWhileActive) {
    auto at = std::make_shared<platform::Location>();
    at->latitude = 48.2;
    at->longitude = 16.4;
    // About 600 metres per point: fitted to 0.005 degrees around it.
    map->moveToCoordinate({48.2, 16.4});
    // Metres per map point are those of zoom 20 and double with each level further out. Solving
    // for 600 m gives 20 + log2(about 0.0995 / 600), or roughly zoom 7.4; the 400 m used further
    // down comes to about 8.0. The limit between fitting and merely moving lies between the two.
    const double far = std::log2(ui::metersPerMapPointAtLatitude(48.2) / 600.0) + 20;
    map->setZoom(far);
    ASSERT_NEAR(map->metersPerPixel(), 600, 1);
    engine->zoomToLocation(at);
    const auto box = map->screenBoundingBox();
    EXPECT_NEAR((box.northEast.latitude + box.southWest.latitude) / 2, 48.2, 1e-4);
    EXPECT_LT(map->metersPerPixel(), 10);
    EXPECT_EQ(engine->visibleRegion().northEast, box.northEast);

    // About 400 metres per point: only moved.
    const double near = std::log2(ui::metersPerMapPointAtLatitude(48.2) / 400.0) + 20;
    map->setZoom(near);
    // The map is first moved away, so that reaching 48.2 shows zoomToLocation did move it while
    // the zoom stayed as it was.
    map->moveToCoordinate({47, 15});
    engine->zoomToLocation(at);
    EXPECT_NEAR(map->zoom(), near, 1e-9);
    EXPECT_NEAR(map->centerCoordinate().latitude, 48.2, 1e-6);

    ui::Application::shared().setApplicationState(ui::Application::State::Background);
    map->moveToCoordinate({47, 15});
    engine->zoomToLocation(at);
    EXPECT_NEAR(map->centerCoordinate().latitude, 47, 1e-6) << "not while in the background";
}

TEST_F(KVUTileMapViewStrategyTest, AskedForARegionItShowsIt) {
    // The north-east corner comes first, then the south-west. 0.04 degrees of latitude is about
    // 4450 m over 200 points, some 22 m per point, while 0.04 of longitude needs only about 9 m
    // per point over 320, so the height decides the zoom.
    const KVUMapRegion region{{48.22, 16.42}, {48.18, 16.38}};
    view->zoomToRegion(region);
    // visibleRegion returns the region as asked for, not the box the map ends up showing, which is
    // wider because the map's proportions differ. Exact equality holds only for that reason.
    EXPECT_EQ(engine->visibleRegion(), region) << "the region asked for";
    const auto online = map->screenBoundingBox();
    // The region fills the map in its narrower direction (latitude, on a 320 x 200 map).
    EXPECT_NEAR(online.northEast.latitude - online.southWest.latitude, 0.04, 0.002);
    EXPECT_NEAR(map->centerCoordinate().longitude, 16.40, 1e-6);

    downloadOfflineTiles();
    ASSERT_TRUE(view->changeMapSourceType(5));
    // The offline source stops at zoom 12, where the 200 points of height cover about 0.046
    // degrees. Fitting 0.04 degrees with room around it may need to go further out, and the limit
    // would then spoil the measurement.
    map->setMinZoom(0);  // let the map show the whole region
    engine->zoomToRegion(region);
    const auto offline = map->screenBoundingBox();
    EXPECT_NEAR(offline.northEast.latitude - offline.southWest.latitude, 0.04 * KVUTileMapViewStrategy::kRegionZoomFactor, 0.003)
        << "with room around it: no extra zoom for the offline map";
}

TEST_F(KVUTileMapViewStrategyTest, TurnsTheMapForTheHeadingWithMarkersUpright) {
    auto ride = tileRideOver({0, 400});
    view->setSessionTrace(ride);
    engine->updateHeading(90);
    // The map turns against the heading: facing east, 90 degrees, it turns by minus a quarter turn
    // so that east points up.
    EXPECT_FLOAT_EQ(map->rotation(), static_cast<float>(-std::numbers::pi / 2));
    const auto marker = map->viewForMarker(ride->startMarker());
    // The marker's transform is applied first and the map's after it, as on the screen. An upward
    // vector that comes out as upward again shows that the two turns cancel.
    const ui::Point up = marker->transform().apply(ui::Point{0, -1});
    EXPECT_NEAR(map->transform().apply(up).y, -1, 1e-5) << "upright on the screen";
    engine->resetHeading();
    EXPECT_EQ(map->rotation(), 0);
    EXPECT_TRUE(map->transform().isIdentity());

    view->setMapZoomState(KVUMapView::kZoomStateFollowWithHeading);
    // The diagonal of 320 x 200 is about 377.4, rounded up to 378. A square of that side covers
    // the view at every angle, so turning the map leaves no empty corners.
    EXPECT_EQ(map->frame().size, (ui::Size{378, 378}));
}

TEST_F(KVUTileMapViewStrategyTest, TheUsersPositionFollowsTheApplicationIntoAndOutOfTheBackground) {
    ASSERT_TRUE(map->showsUserLocation());
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(platform::kApplicationDidEnterBackground);
    EXPECT_FALSE(map->showsUserLocation());
    center.post(platform::kApplicationWillEnterForeground);
    EXPECT_TRUE(map->showsUserLocation());
    // With the owner's flag off, returning to the foreground must not switch the position back on:
    // the engine restores what the owner asked for, not simply "shown".
    view->setShowUserLocation(false);
    center.post(platform::kApplicationDidEnterBackground);
    center.post(platform::kApplicationWillEnterForeground);
    EXPECT_FALSE(map->showsUserLocation()) << "only when its owner shows it";
}

// ---- the user's moves ----

TEST_F(KVUTileMapViewStrategyTest, AMoveIsReportedOnceHalfASecondAfterItEnds) {
    auto& loop = platform::MainLoop::main();
    map->setZoom(10);
    map->panBy({30, 0});
    EXPECT_EQ(owner->willChange, 1);
    EXPECT_TRUE(engine->regionReportPending());
    // The clock moves only by advance. The first pan is due for report at 0.5 s; the second, at
    // 0.3 s, puts that off to 0.8 s. So at 0.6 s nothing has arrived, and at 0.9 s there is one
    // report for both moves, though each announced its own start.
    loop.advance(0.3);
    map->panBy({0, 20});  // a new move before the report: the report waits for it
    EXPECT_EQ(owner->willChange, 2);
    loop.advance(0.3);
    EXPECT_TRUE(owner->didChange.empty());
    loop.advance(0.3);
    ASSERT_EQ(owner->didChange.size(), 1u);
    EXPECT_EQ(owner->didChange[0], engine->visibleRegion());
    const auto box = map->screenBoundingBox();
    EXPECT_EQ(owner->didChange[0].northEast, box.northEast);

    // The map view's own zooms are never reported.
    view->zoomToRegion({{48.3, 16.5}, {48.1, 16.3}});
    view->zoomToFitLastPosition();
    // One second is twice the delay, so a report wrongly scheduled by either zoom would have
    // arrived by now.
    loop.advance(1);
    EXPECT_EQ(owner->willChange, 2);
    EXPECT_EQ(owner->didChange.size(), 1u);
}

TEST_F(KVUTileMapViewStrategyTest, ADoubleTapZoomsToTheNextLevelAndRenewsThePaths) {
    auto& loop = platform::MainLoop::main();
    map->setZoom(10.5);
    auto ride = tileRideOver({0, 400});
    view->setSessionTrace(ride);
    map->doubleTapAt({160, 100});
    EXPECT_TRUE(map->isZoomAnimating());
    // After 0.4 s the animation has ended but the report has not necessarily come; the further 0.6
    // s below covers the half second of waiting. From 10.5 the next whole level is 11, not 11.5.
    loop.advance(0.4);
    EXPECT_FALSE(map->isZoomAnimating());
    EXPECT_NEAR(map->zoom(), 11, 1e-9);
    EXPECT_FALSE(engine->mapDidZoom()) << "the paths were renewed";
    loop.advance(0.6);
    EXPECT_EQ(owner->didChange.size(), 1u);
    // 17 is the source's highest level, so there is no next level: the factor is 0 and the double
    // tap starts no animation.
    map->setZoom(17);
    EXPECT_EQ(map->nextNativeZoomFactor(), 0);
    map->doubleTapAt({160, 100});
    EXPECT_FALSE(map->isZoomAnimating()) << "no deeper than the source goes";
}

TEST_F(KVUTileMapViewStrategyTest, AfterEveryMoveTheMarkersDrawnAreExactlyTheUnhiddenOnes) {
    // A live ride with the rider dragging and zooming the map: the markers follow the thinning
    // of each zoom and their flags after each move, however little the engine looks at again.
    std::shared_ptr<KVULocationList> positions;
    auto ride = startLiveRide({0}, &positions);
    ride->setShowEndMarker(true);
    struct Stretch {
        int until;
        double zoom;
        bool distanceMarkers;
    };
    // `until` is inclusive, and the last one matches the loop's end, so the index never passes the
    // array. The stretches change the zoom and the flag separately and together, which includes
    // turning markers on again at a zoom where they were last seen thinned.
    const Stretch stretches[] = {{100, 14, true}, {180, 8, true}, {240, 8, false}, {300, 14, false}, {360, 14, true}, {420, 6, true}};
    std::size_t stretch = 0;
    int thinnedOut = 0;
    for (int i = 1; i <= 420; ++i) {
        if (i > stretches[stretch].until) ++stretch;
        const Stretch& s = stretches[stretch];
        // Set only when the value differs, so each change happens once at the start of a stretch.
        // Afterwards only new positions and small pans follow, and the markers must stay right
        // without a fresh zoom or flag to prompt the engine.
        if (ride->showDistanceMarkers() != s.distanceMarkers) ride->setShowDistanceMarkers(s.distanceMarkers);
        if (map->zoom() != s.zoom) map->setZoom(s.zoom);
        positions->push_back(tileRideAt(100.0f * float(i)));
        view->locationUpdated(positions->back());
        map->panBy({0, 1});
        for (const auto& a : ride->annotations()) {
            ASSERT_EQ(map->isMarkerHidden(a), a->hidden()) << "position " << i << ", marker type " << a->type() << " " << a->title();
            // Counts a marker again for each position at which it is hidden although its flag is
            // on, so the total is far above the number of markers. Without this count the
            // comparison above would also pass if thinning never hid anything.
            if (a->type() == KVUMapAnnotation::kTypeDistance && s.distanceMarkers && a->hidden()) ++thinnedOut;
        }
    }
    // 420 steps of 100 m make 42 km, with the last marker falling on the last position, plus the
    // start and the end.
    EXPECT_EQ(ride->annotations().size(), 2u + 42u);
    EXPECT_GT(thinnedOut, 500) << "far out, most kilometres are thinned out";
}

TEST_F(KVUTileMapViewStrategyTest, EachZoomThinsTheRideOnceAndAZoomBackDrawsTheSameLine) {
    // A winding ride of 3 000 positions: each zoom's line is thinned once and then only
    // extended; an animated zoom draws its frames from whole levels instead of thinning the
    // ride again at each frame, and a zoom back draws exactly the line it drew before.
    auto positions = std::make_shared<KVULocationList>();
    // The positions swing 300 m to each side, one full wave in about 251 positions or 1.26 km. A
    // straight line could be thinned to almost nothing; the bends keep more than 100 points in it.
    for (int i = 0; i < 3000; ++i) positions->push_back(tileRideAt(5.0f * float(i), 300.0f * std::sin(float(i) / 40.0f)));
    auto ride = std::make_shared<KVUMapTraceModel>();
    ride->setLocationArray(positions);
    map->setZoom(13);
    view->setSessionTrace(ride);
    map->moveToCoordinate({48.0 + 7500 / 111195.0, 16.0});
    const auto path = engine->tracePathForModelId(ride->modelId());
    ASSERT_TRUE(path);
    auto strokedPoints = [&] {
        std::vector<ui::Point> points;
        // Looping over a data member of the returned recording keeps the whole temporary alive
        // until the loop ends. Reaching it through a function that returns a reference would not
        // do so in every language version.
        for (const auto& op : paintOverlays().ops)
            if (op.kind == ui::DrawOp::Kind::Stroke)
                for (const auto& e : op.path.elements()) points.push_back(e.p[0]);
        return points;
    };
    // Thinning looks at each position after the first once, so a full pass over 3000 positions
    // costs 2999. The checks count these passes: 2999 at zoom 13, 5998 after zoom 15, and still
    // 5998 back at 13.
    const std::size_t ride1 = 2999;  // positions after the first
    const auto atThirteen = strokedPoints();
    ASSERT_GT(atThirteen.size(), 100u);
    EXPECT_LT(atThirteen.size(), 3000u) << "thinned";
    EXPECT_EQ(path->thinningScans(), ride1);
    map->setZoom(15);
    strokedPoints();
    EXPECT_EQ(path->thinningScans(), 2 * ride1);
    map->setZoom(13);
    EXPECT_EQ(strokedPoints(), atThirteen) << "the same line as before";
    EXPECT_EQ(path->thinningScans(), 2 * ride1) << "nothing thinned again";

    // The ride grows by a position: each line drawn looks at it once.
    positions->push_back(tileRideAt(15000, 0));
    view->setUpdateTraceWithNewLocations(true);
    // Set before the new position arrives, so that the map stays at zoom 13. A change of zoom here
    // would thin another line and add thousands of scans instead of one.
    view->setMapZoomState(KVUMapView::kZoomStateFree);
    view->locationUpdated(positions->back());
    strokedPoints();
    EXPECT_EQ(path->thinningScans(), 2 * ride1 + 1);

    // A factor of 2 is one level, from 13 to 14. The ride now has 3001 positions, so the new line
    // costs 3000 scans: 5999 + 3000 = 8999, which is 3 x 2999 + 2. Thinning anew in each frame
    // would multiply that.
    map->zoomByFactorNear(2, {160, 100}, true);
    ASSERT_TRUE(map->isZoomAnimating());
    int frames = 0;
    while (map->isZoomAnimating()) {
        platform::MainLoop::main().advance(1.0 / 60);
        strokedPoints();
        ++frames;
    }
    EXPECT_GT(frames, 10);
    EXPECT_NEAR(map->zoom(), 14, 1e-9);
    EXPECT_EQ(path->thinningScans(), 3 * ride1 + 2) << "the frames and the end share zoom 14's line, thinned once";
    EXPECT_LE(path->thinnedLineCount(), 4u);
}

TEST_F(KVUTileMapViewStrategyTest, AnOutAndBackRideDrawsBothEndsThatAreOnTheMap) {
    // 10 000 positions 5 m apart, out north and back 200 m further east: close in at the start,
    // the map shows the first and the last stretch while the middle lies far off it. Every
    // position on the map is a point of the drawn line, whatever stretches the path passed over.
    auto positions = std::make_shared<KVULocationList>();
    for (int i = 0; i < 10000; ++i) {
        // Outbound runs from 0 to 24995 m north; the way back mirrors it, so position 9999 is
        // level with the start again, 200 m to the east.
        const float along = i < 5000 ? 5.0f * float(i) : 5.0f * float(9999 - i);
        auto at = tileRideAt(along, i < 5000 ? 0.0f : 200.0f);
        // Replaces the distance set by tileRideAt, which is the position's northing and would fall
        // on the way back. Distance along the ride has to keep growing, here up to 49995 m.
        at->setDistanceInMeter(5.0f * float(i));
        positions->push_back(at);
    }
    auto ride = std::make_shared<KVUMapTraceModel>();
    ride->setLocationArray(positions);
    map->setZoom(16);
    view->setSessionTrace(ride);
    // At zoom 16 a point is about 1.6 m, so the map shows some 510 x 320 m. Centred 100 m north
    // and 100 m east of the start, it holds both legs, at 0 and 200 m east, up to about 260 m
    // north.
    map->moveToCoordinate({48.0 + 100 / 111195.0, 16.0 + 100 / 74400.0});
    std::vector<ui::Point> stroked;
    for (const auto& op : paintOverlays().ops)
        if (op.kind == ui::DrawOp::Kind::Stroke)
            for (const auto& e : op.path.elements()) stroked.push_back(e.p[0]);
    int onMap = 0, outbound = 0, back = 0;
    for (std::size_t i = 0; i < positions->size(); ++i) {
        const auto& l = *(*positions)[i];
        const ui::Point p = map->pointForCoordinate({l.latitude(), l.longitude()});
        if (!map->bounds().contains(p)) continue;
        ++onMap;
        (i < 5000 ? outbound : back) += 1;
        // Positions 5 m apart are about 3 points apart on the screen, so the tolerance of 0.01
        // cannot take a neighbour for the position itself.
        const bool drawn = std::any_of(stroked.begin(), stroked.end(), [&](ui::Point s) { return std::hypot(s.x - p.x, s.y - p.y) < 1e-2; });
        ASSERT_TRUE(drawn) << "position " << i << " at " << p.x << "," << p.y;
    }
    // About 52 positions of each leg fall on the map. Checking the legs separately matters: a path
    // that stopped at the first stretch to leave the map would lose the way back, and these counts
    // ensure that the loop has tested both.
    EXPECT_GT(outbound, 50);
    EXPECT_GT(back, 50);
    EXPECT_LT(std::size_t(onMap) + 100, positions->size()) << "most of the ride lies off the map";
}
