/*
 * Drives a map view with fake engines and checks what reaches them when the source, the traces,
 * the zoom state, the frame or reachability change. A source change passes the owner's list of
 * allowed sources and then picks an engine class, whose engine is cached by name and takes over
 * the content of the one before it. The fakes log their calls, so a typical test prepares a state,
 * clears the log, acts and compares the calls in order. The main loop, the framework and the last
 * known location are shared by the process, so the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/map/KVUMapColoredTraceCalculator.h"
#include "app/map/KVUMapTraceModel.h"
#include "app/map/KVUMapView.h"
#include "framework/analysis/KVFSplitCalculatorModel.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVNotifications.h"
#include "framework/server/KVFInternetReachabilityModule.h"
#include "platform/reachability/NetworkReachability.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "platform/MainLoop.h"
#include "platform/location/LocationManager.h"
#include "support/map/FakeMapViewStrategy.h"
#include "ui/Label.h"

using testsupport::FakeMapViewStrategy;

namespace {

// Owner with adjustable answers: tests narrow the allowed sources to bring about a refusal, and
// set hint to replace the built-in offline label. While hint is null the map view shows its own
// label.
class FakeMapOwner : public KVUMapViewDelegate {
public:
    std::vector<int> sources{0, 1, 2, 3, 4, 5};
    ui::View::Ptr hint;  // answered for the offline hint when set
    std::vector<ui::Rect> hintFramesAsked;

    std::vector<int> supportedMapSources() override { return sources; }
    bool supportsActiveSessionLocationUpdate() override { return true; }
    void resetMap() override {}
    ui::View::Ptr viewForInternetNotReachableForMapFrame(const ui::Rect& frame) override {
        hintFramesAsked.push_back(frame);
        return hint;
    }
};

std::shared_ptr<KVLocation> point(float metres) {
    auto l = std::make_shared<KVLocation>();
    l->setLatitude(static_cast<float>(48.0 + metres / 111195.0));
    l->setLongitude(16.0f);
    l->setDistanceInMeter(metres);
    return l;
}

// Leaves units and marker flags at their defaults, since the map view passes its own units to a
// trace it is given.
std::shared_ptr<KVUMapTraceModel> traceOver(std::initializer_list<float> metres) {
    auto list = std::make_shared<KVULocationList>();
    for (float m : metres) list->push_back(point(m));
    auto t = std::make_shared<KVUMapTraceModel>();
    t->setLocationArray(list);
    return t;
}

class KVUMapViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::MainLoop::main().reset();
        platform::MainLoop::main().adoptCurrentThreadAsMain();
        KVFramework::resetForTesting();
        platform::LocationManager::setLastKnownLocation(nullptr);
        map = make(ui::Rect(0, 0, 320, 200));
    }
    void TearDown() override {
        // The map goes first, while the process-wide objects it was built with are still in place.
        map.reset();
        platform::LocationManager::setLastKnownLocation(nullptr);
        KVFramework::resetForTesting();
        platform::MainLoop::main().reset();
    }

    // A map view with the two fake engines: "Platform" for sources 0-2, "Tile" for 3-5 (which
    // refuses the offline source unless told otherwise).
    std::shared_ptr<KVUMapView> make(const ui::Rect& frame, std::set<int> tileRefuses = {5}) {
        auto m = std::make_shared<KVUMapView>(frame);
        // Both classes get the address of made, where engines are recorded in the order they are
        // built. Tile lists source 5 as its own but declines it when asked, so a Tile engine is
        // built for that source before the refusal comes.
        m->setAvailableMapViewStrategies({FakeMapViewStrategy::makeClass("Platform", {0, 1, 2}, &made),
                                          FakeMapViewStrategy::makeClass("Tile", {3, 4, 5}, &made, tileRefuses)});
        m->setDelegate(owner);
        return m;
    }
    // Needs a successful changeMapSourceType() first, as it dereferences the current engine. The
    // static cast holds because the registered classes all come from FakeMapViewStrategy.
    FakeMapViewStrategy& engine() { return *std::static_pointer_cast<FakeMapViewStrategy>(map->currentMapViewStrategy()); }

    // Gives following a place to zoom to; the tests that expect zoomToLocation call this first.
    static void knownPosition() {
        auto here = std::make_shared<platform::Location>();
        here->latitude = 48.2;
        here->longitude = 16.4;
        platform::LocationManager::setLastKnownLocation(here);
    }
    static std::shared_ptr<KVFInternetReachabilityModule> reachability() {
        KVFInternetReachabilityModule::activateModule();
        auto module = KVFInternetReachabilityModule::sharedKVFInternetReachabilityModule();
        // Evaluated once, reachable, as at the framework's start on a connected machine.
        platform::NetworkReachability::setFactory([] { return std::make_shared<platform::ScriptedReachability>(); });
        module->initializeWithSettings(nullptr);
        platform::NetworkReachability::setFactory(nullptr);
        return module;
    }

    std::shared_ptr<FakeMapOwner> owner = std::make_shared<FakeMapOwner>();
    // Declared before map, so it is destroyed after it: the engine classes hold this vector's
    // address. It also keeps engines alive once the map view drops them, which lets tests go on
    // inspecting them.
    std::vector<std::shared_ptr<FakeMapViewStrategy>> made;
    std::shared_ptr<KVUMapView> map;
};

}  // namespace

TEST_F(KVUMapViewTest, TheFirstSourceBuildsAnEngineAndRefusalsChangeNothing) {
    EXPECT_EQ(map->metersPerPixel(), 0.0f);
    EXPECT_EQ(map->visibleRegion(), KVUMapRegion{});
    map->setDelegate({});
    EXPECT_FALSE(map->changeMapSourceType(0));  // no owner
    map->setDelegate(owner);
    owner->sources = {0, 1, 2};
    EXPECT_FALSE(map->changeMapSourceType(3));  // not the owner's
    EXPECT_TRUE(made.empty());

    // Source 0 is already the map view's current value, yet the call succeeds because no engine
    // shows it. The same call fails further down, once one does.
    ASSERT_TRUE(map->changeMapSourceType(0));  // the initial source, with no engine yet
    ASSERT_EQ(made.size(), 1u);
    auto& e = engine();
    EXPECT_EQ(e.name, "Platform");
    // The new engine hears of the change before its source is set, and again when the hand-over is
    // done.
    EXPECT_EQ(e.calls, (std::vector<std::string>{"init 0", "showUserLocation on", "willChangeToNewStrategyFromOld none",
                                                 "changeMapSourceType 0", "didChangeToNewStrategy"}));
    EXPECT_EQ(e.strategyOwner(), map);
    EXPECT_EQ(e.mapViewModel(), map->model());
    EXPECT_EQ(e.mapFrame(), ui::Rect(0, 0, 320, 200));
    EXPECT_TRUE(e.mapViewDelegateEnabled());
    ASSERT_FALSE(map->subviews().empty());
    EXPECT_EQ(map->subviews().front(), e.mapView());  // the engine's map lies at the bottom
    EXPECT_EQ(map->metersPerPixel(), 10.0f);

    EXPECT_FALSE(map->changeMapSourceType(0));  // the source already shown
    EXPECT_TRUE(map->changeMapSourceType(2));   // within the same engine
    EXPECT_EQ(map->mapSourceType(), 2);
    EXPECT_EQ(made.size(), 1u);
    EXPECT_EQ(e.currentSource, 2);
}

TEST_F(KVUMapViewTest, SwitchingEnginesHandsOverTracesAnnotationsRegionAndFrame) {
    auto session = traceOver({0, 500, 1500});
    auto route = traceOver({0, 800});
    auto second = traceOver({0, 300});
    auto pin = std::make_shared<KVUMapAnnotation>(7, KVUMapCoordinate{48.1, 16.1});
    map->setSessionTrace(session);
    map->addTrace(route);
    map->addTrace(second);
    map->addAnnotation(pin);
    ASSERT_TRUE(map->changeMapSourceType(1));
    auto platformEngine = made.at(0);
    EXPECT_TRUE(platformEngine->draws(session) && platformEngine->draws(route) && platformEngine->draws(second));
    // Traces are inserted at index 0, in front of those already there: session alone, then route
    // and session, then second, route and session. The ride's own trace therefore stays last.
    EXPECT_EQ(platformEngine->drawnTraceIds, (std::vector<std::string>{second->modelId(), route->modelId(), session->modelId()}));
    EXPECT_TRUE(platformEngine->shows(pin));
    // These values are set on the engine, not on the map view, so finding them on the next engine
    // shows that the hand-over carries them across.
    platformEngine->setVisibleRegion({{48.3, 16.5}, {48.0, 16.0}});
    platformEngine->setZoomScale(0.25f);
    platformEngine->setLegalHintPosition(KVUMapViewStrategy::kLegalHintTopRight);
    platformEngine->calls.clear();

    ASSERT_TRUE(map->changeMapSourceType(3));
    ASSERT_EQ(made.size(), 2u);
    auto tile = made.at(1);
    EXPECT_EQ(map->currentMapViewStrategy(), tile);
    EXPECT_EQ(tile->calls, (std::vector<std::string>{
                               "init 3", "showUserLocation on", "willChangeToNewStrategyFromOld Platform",
                               "changeMapSourceType 3", "addTracePath " + session->modelId(),
                               "addTracePathAtIndex 0 " + route->modelId(), "addTracePathAtIndex 0 " + second->modelId(),
                               "addAnnotation", "didChangeToNewStrategy"}));
    EXPECT_EQ(tile->visibleRegion(), platformEngine->visibleRegion());
    EXPECT_EQ(tile->zoomScale(), 0.25f);
    EXPECT_EQ(tile->legalHintPosition(), KVUMapViewStrategy::kLegalHintTopRight);
    EXPECT_EQ(tile->mapFrame(), ui::Rect(0, 0, 320, 200));
    EXPECT_TRUE(tile->mapViewDelegateEnabled());
    EXPECT_TRUE(tile->shows(session->startMarker()));  // the traces' markers came along
    EXPECT_TRUE(tile->shows(pin));
    EXPECT_TRUE(tile->observes(session));
    // The old engine gave up its content and its map, and waits in the cache.
    EXPECT_EQ(platformEngine->calls, (std::vector<std::string>{"resetHeading", "removeMapContent",
                                                              "removeTracePath " + route->modelId(),
                                                              "removeTracePath " + second->modelId(),
                                                              "removeTracePath " + session->modelId(), "cleanup"}));
    EXPECT_TRUE(platformEngine->drawnTraceIds.empty());
    EXPECT_TRUE(platformEngine->annotationsOnMap.empty());
    EXPECT_FALSE(platformEngine->observes(session));
    EXPECT_EQ(platformEngine->mapView()->superview(), nullptr);
    EXPECT_EQ(map->subviews().front(), tile->mapView());
    EXPECT_EQ(map->cachedStrategy("Platform"), platformEngine);

    // Source 2 belongs to Platform, whose engine is found in the cache under its class name.
    ASSERT_TRUE(map->changeMapSourceType(2));  // back: the cached engine, nothing built
    EXPECT_EQ(made.size(), 2u);
    EXPECT_EQ(map->currentMapViewStrategy(), platformEngine);
    EXPECT_TRUE(platformEngine->draws(session));

    map->cleanupStrategyCache();  // the current engine stays in use; the other is built anew
    EXPECT_EQ(map->currentMapViewStrategy(), platformEngine);
    ASSERT_TRUE(map->changeMapSourceType(4));
    // The third build is another Tile engine, since the emptied cache no longer holds the first.
    EXPECT_EQ(made.size(), 3u);
}

TEST_F(KVUMapViewTest, AnEngineThatRefusesTheSourceLeavesTheCurrentOneInPlace) {
    ASSERT_TRUE(map->changeMapSourceType(0));
    auto platformEngine = made.at(0);
    // The new engine is asked before the old one gives anything up: Platform's removeMapContent
    // count stays 0 and the map view still reports source 0. With the opposite order a refusal
    // would leave the map without its content.
    EXPECT_FALSE(map->changeMapSourceType(5));  // the tile engine has no offline database
    EXPECT_EQ(map->currentMapViewStrategy(), platformEngine);
    EXPECT_EQ(map->mapSourceType(), 0);
    ASSERT_EQ(made.size(), 2u);  // built, asked, refused and cached
    EXPECT_TRUE(made[1]->mapViewDelegateEnabled());
    EXPECT_EQ(made[1]->count("changeMapSourceType 5"), 1u);
    EXPECT_EQ(platformEngine->count("removeMapContent"), 0u);

    // With a second class for the source, the next one is tried.
    auto other = make(ui::Rect(0, 0, 320, 200));
    // Both classes serve source 5. The first one declines, so the search goes on to Offline in
    // list order.
    other->setAvailableMapViewStrategies({FakeMapViewStrategy::makeClass("Tile", {3, 4, 5}, &made, {5}),
                                          FakeMapViewStrategy::makeClass("Offline", {5}, &made)});
    EXPECT_TRUE(other->changeMapSourceType(5));
    EXPECT_EQ(std::static_pointer_cast<FakeMapViewStrategy>(other->currentMapViewStrategy())->name, "Offline");
}

TEST_F(KVUMapViewTest, HeadingModeTurnsTheMapOnASquareAndLeavingItRestoresNorthUp) {
    knownPosition();
    ASSERT_TRUE(map->changeMapSourceType(0));
    auto& e = engine();
    e.calls.clear();
    map->setMapZoomState(KVUMapView::kZoomStateFollowWithHeading);
    // The square must cover the view at every angle, so its side is the diagonal rounded up: the
    // root of 320 * 320 + 200 * 200 is about 377.4, hence 378. Centring gives (320 - 378) / 2 =
    // -29 and (200 - 378) / 2 = -89.
    EXPECT_EQ(e.mapView()->frame(), ui::Rect(-29, -89, 378, 378));
    ASSERT_TRUE(map->locationManager());
    EXPECT_TRUE(map->locationManager()->isUpdatingHeading());
    EXPECT_EQ(e.calls, (std::vector<std::string>{"updateOverlayViews", "zoomToLocation"}));  // reports off

    auto heading = [&](double degrees, double accuracy) {
        auto h = std::make_shared<platform::Heading>();
        h->magneticHeading = degrees;
        h->headingAccuracy = accuracy;
        map->locationManager()->deliverHeading(h);
    };
    heading(90, 5);
    // A negative accuracy marks a heading as unusable, so the map stays at 90.
    heading(180, -1);  // invalid: ignored
    EXPECT_EQ(e.count("updateHeading"), 1u);
    EXPECT_EQ(e.heading, 90.0f);

    e.calls.clear();
    // Leaving heading mode stops the heading updates and turns the map back to 0 first, so the
    // overlay update and the zoom that follow work on a map with north up.
    map->setMapZoomState(KVUMapView::kZoomStateFollow);
    EXPECT_FALSE(map->locationManager()->isUpdatingHeading());
    EXPECT_EQ(e.heading, 0.0f);
    EXPECT_EQ(e.mapView()->frame(), ui::Rect(0, 0, 320, 200));
    EXPECT_EQ(e.calls, (std::vector<std::string>{"resetHeading", "updateOverlayViews", "zoomToLocation"}));
    e.calls.clear();
    map->setMapZoomState(KVUMapView::kZoomStateFollow);  // the same state does nothing
    EXPECT_TRUE(e.calls.empty());
}

TEST_F(KVUMapViewTest, ANewFrameReachesTheEngineWithoutRegionReports) {
    ASSERT_TRUE(map->changeMapSourceType(0));
    auto& e = engine();
    e.calls.clear();
    map->setFrame(ui::Rect(0, 50, 300, 400));
    // The view's own origin (0, 50) is left out: the engine's map is placed in the map view's
    // coordinates, which start at 0.
    EXPECT_EQ(e.mapFrame(), ui::Rect(0, 0, 300, 400));
    EXPECT_EQ(e.calls, (std::vector<std::string>{"updateOverlayViews"}));
    // Reports are off during the resize and have to be on again after it.
    EXPECT_TRUE(e.mapViewDelegateEnabled());
    map->setMapZoomState(KVUMapView::kZoomStateFollowWithHeading);
    map->setFrame(ui::Rect(0, 0, 320, 200));
    // In heading mode a new frame is made square again, 378 being the rounded-up diagonal of 320
    // by 200. mapFrame() starts at 0 here; the centring offset in the heading test is read from
    // the engine's view instead.
    EXPECT_EQ(e.mapFrame(), ui::Rect(0, 0, 378, 378));
}

TEST_F(KVUMapViewTest, TheOfflineHintFollowsReachabilityWidthAndSource) {
    // The module starts out reachable, so no hint may appear until it announces a change.
    auto module = reachability();
    ASSERT_TRUE(map->changeMapSourceType(0));
    EXPECT_EQ(map->internetNotReachableView(), nullptr);

    module->setInternetReachable(false);  // announced: the map view shows the built-in hint
    ASSERT_TRUE(map->internetNotReachableView());
    EXPECT_EQ(map->internetNotReachableView(), map->mapOfflineLabel());
    EXPECT_EQ(map->mapOfflineLabel()->text(), "Internet not reachable");
    const ui::Rect hint = map->mapOfflineLabel()->frame();
    EXPECT_EQ(hint.origin, (ui::Point{0, 60}));
    EXPECT_EQ(hint.size.height, 20);
    EXPECT_GT(hint.size.width, 20);
    EXPECT_EQ(map->mapOfflineLabel()->superview(), map.get());
    EXPECT_EQ(map->subviews().back(), map->mapOfflineLabel());  // above the engine's map

    // 149 and 150 lie on the two sides of the minimum width. The way back needs no new
    // announcement: a wider frame alone brings the hint back while the module is still offline.
    map->setFrame(ui::Rect(0, 0, 149, 200));  // too narrow
    EXPECT_EQ(map->internetNotReachableView(), nullptr);
    EXPECT_EQ(map->mapOfflineLabel()->superview(), nullptr);
    map->setFrame(ui::Rect(0, 0, 150, 200));  // wide enough again while still offline
    EXPECT_TRUE(map->internetNotReachableView());

    owner->sources = {0, 5};
    // The empty refusal set lets the Tile engine take source 5, which the default set does not.
    auto offline = make(ui::Rect(0, 0, 320, 200), {});
    offline->setDelegate(owner);
    ASSERT_TRUE(offline->changeMapSourceType(5));
    EXPECT_EQ(offline->internetNotReachableView(), nullptr);  // offline tiles need no internet

    module->setInternetReachable(true);
    EXPECT_EQ(map->internetNotReachableView(), nullptr);
    EXPECT_EQ(map->mapOfflineLabel()->superview(), nullptr);

    // An owner's own hint view takes the built-in one's place.
    owner->hint = std::make_shared<ui::View>(ui::Rect(10, 10, 100, 30));
    // Having been reachable in between, the module announces the loss anew, and the owner is then
    // asked for its view.
    module->setInternetReachable(false);
    EXPECT_EQ(map->internetNotReachableView(), owner->hint);
    EXPECT_EQ(owner->hintFramesAsked.back(), map->frame());
}

TEST_F(KVUMapViewTest, OneNewPositionExtendsTheLiveTraceOnceWithoutARedraw) {
    knownPosition();
    auto ride = std::make_shared<KVSession>();
    ride->locationArray().push_back(point(0));
    auto live = std::make_shared<KVUMapTraceModel>();
    // The trace reads the ride's own list, so the appends below reach it without a copy.
    live->setLocationArray(KVUMapTraceModel::sharedLocationsOf(ride));
    map->setUseMetricUnits(true);
    map->setUpdateTraceWithNewLocations(true);
    map->setSessionTrace(live);
    ASSERT_TRUE(map->changeMapSourceType(0));
    live->setShowDistanceMarkers(true);
    auto& e = engine();
    e.calls.clear();

    ride->locationArray().push_back(point(1200));  // the recording engine appends
    // Comes after the append, as the trace extends itself from the shared list. The log then holds
    // one path update for the new position and no updateTracePathForModel, which would redraw the
    // whole path.
    map->locationUpdated(ride->locationArray().back());
    EXPECT_EQ(e.calls, (std::vector<std::string>{"updateTracePathForModelWithLocation " + live->modelId(), "zoomToLocation"}));
    // Following uses the device's last known position, not the ride position passed in.
    EXPECT_EQ(e.lastZoomLocation, platform::LocationManager::lastKnownLocation());
    // The new kilometre marker reached the map through the engine.
    ASSERT_EQ(live->annotations().size(), 3u);
    EXPECT_TRUE(e.shows(live->annotations().back()));

    e.calls.clear();
    map->setMapZoomState(KVUMapView::kZoomStateFree);
    // Cleared after the state change, so calls made by that change do not count.
    e.calls.clear();
    ride->locationArray().push_back(point(1300));
    map->locationUpdated(ride->locationArray().back());
    EXPECT_EQ(e.calls, (std::vector<std::string>{"updateTracePathForModelWithLocation " + live->modelId()}));

    map->setUpdateTraceWithNewLocations(false);  // a static map only follows
    map->setMapZoomState(KVUMapView::kZoomStateFollow);
    e.calls.clear();
    // This position is not in the ride's list. With live updates off the trace is left alone and
    // only the following happens.
    map->locationUpdated(point(1400));
    EXPECT_EQ(e.calls, (std::vector<std::string>{"zoomToLocation"}));
}

TEST_F(KVUMapViewTest, ColouringByAMeasureRedrawsOnceAndRecoloursOnlyWhenTheMergingChanges) {
    auto ride = std::make_shared<KVSession>();
    ride->setDistanceInMeter(1200);
    ride->setDurationInMilliseconds(240'000);
    auto splits = std::make_shared<KVFSplitCalculatorModel>();
    for (int i = 0; i < 12; ++i) {
        auto s = std::make_shared<KVFSplitItem>();
        s->setSplitDistance(100);
        // Speeds repeat 3, 4, 5, 6, 7 over the twelve splits and so span exactly the minimum and
        // maximum set below.
        s->setSpeed(3.0f + static_cast<float>(i % 5));
        splits->addSplitItem(s);
    }
    splits->setMinSpeed(3);
    splits->setMaxSpeed(7);
    auto trace = traceOver({0, 200, 400, 600, 800, 1000, 1200});
    trace->setSplitCalculatorModel(splits);
    trace->setColoredTraceCalculator(std::make_shared<KVUMapColoredTraceCalculator>(ride, trace));
    map->setSessionTrace(trace);
    ASSERT_TRUE(map->changeMapSourceType(0));
    auto& e = engine();
    map->updateTracesAndAnnotations();  // as an engine does after its first zoom
    e.calls.clear();

    map->setColoredTraceType(0);  // not coloured: neither recoloured nor redrawn
    // count() matches the start of a logged call. The trailing space keeps
    // updateTracePathForModelWithLocation out of the number.
    EXPECT_EQ(e.count("updateTracePathForModel "), 0u);

    map->setColoredTraceType(KVUMapColoredTraceCalculator::kSpeed);
    EXPECT_TRUE(trace->showColoredTrace());
    EXPECT_TRUE(trace->highlighted());
    ASSERT_TRUE(trace->coloredTraceColorArray());
    // Seven colours match the trace's seven positions, not its twelve splits.
    EXPECT_EQ(trace->coloredTraceColorArray()->size(), 7u);
    EXPECT_EQ(e.count("updateTracePathForModel "), 1u);
    EXPECT_EQ(map->nrOfCurrentlyShownSplits(), 12u);

    // Zooming out merges the splits: one recolour and redraw; within the bucket none.
    e.calls.clear();
    // Holding the old array keeps it alive, so a new one cannot take the same address by chance.
    const auto before = trace->coloredTraceColorArray();
    // A scale of 40 merges in threes, so 12 splits become 4, and 45 falls in the same bucket. The
    // redraw count of 1 below covers both updates.
    e.metersPerPixelValue = 40;
    map->updateTracesAndAnnotations();
    EXPECT_EQ(map->nrOfCurrentlyShownSplits(), 4u);
    EXPECT_NE(trace->coloredTraceColorArray(), before);
    e.metersPerPixelValue = 45;
    map->updateTracesAndAnnotations();
    EXPECT_EQ(e.count("updateTracePathForModel "), 1u);

    e.calls.clear();
    map->setColoredTraceType(0);  // back to one colour
    EXPECT_FALSE(trace->showColoredTrace());
    EXPECT_FALSE(trace->highlighted());
    EXPECT_EQ(e.count("updateTracePathForModel "), 1u);
}

TEST_F(KVUMapViewTest, TracesTakeTheUnitsAndMarkerFlagsReachTheEngine) {
    map->setUseMetricUnits(true);
    auto session = traceOver({0, 2500});
    auto route = traceOver({0, 100});
    map->setSessionTrace(session);
    map->addTrace(route);
    EXPECT_TRUE(session->useMetricUnits());
    EXPECT_TRUE(route->useMetricUnits());
    ASSERT_TRUE(map->changeMapSourceType(0));
    auto& e = engine();
    e.calls.clear();

    map->setShowDistanceMarkers(true);
    EXPECT_TRUE(session->showDistanceMarkers());
    EXPECT_TRUE(route->showDistanceMarkers());
    // One notice per trace: the map view sets the flag on the session trace and on the route, and
    // the engine observes both.
    EXPECT_EQ(e.count("observe showDistanceMarkers"), 2u);
    EXPECT_EQ(e.count("observe showDistanceMarkers " + session->modelId()), 1u);

    map->removeTrace(route);
    EXPECT_TRUE(map->model()->traces().empty());
    EXPECT_FALSE(e.draws(route));
    // The route's count stays at the 1 from before, since removing the trace ended the engine's
    // observation.
    route->setShowDistanceMarkers(false);  // no longer observed
    EXPECT_EQ(e.count("observe showDistanceMarkers " + route->modelId()), 1u);

    auto replacement = traceOver({0, 50});
    map->setSessionTrace(replacement);
    EXPECT_FALSE(e.draws(session));
    EXPECT_TRUE(e.draws(replacement));
    // removeTrace() also accepts the session trace and then empties that place in the model.
    map->removeTrace(replacement);
    EXPECT_EQ(map->model()->sessionTrace(), nullptr);
}

TEST_F(KVUMapViewTest, FreeAnnotationsReachAnEngineOnlyWithTheNextHandOver) {
    ASSERT_TRUE(map->changeMapSourceType(0));
    auto pin = std::make_shared<KVUMapAnnotation>(7, KVUMapCoordinate{48.1, 16.1});
    map->addAnnotation(pin);
    // Even with an engine present, the annotation goes only into the model; the next change of
    // engine passes it on. Removal, by contrast, reaches the engine at once.
    EXPECT_FALSE(made[0]->shows(pin));
    ASSERT_TRUE(map->changeMapSourceType(3));
    EXPECT_TRUE(made[1]->shows(pin));
    map->selectAnnotation(pin);
    EXPECT_EQ(made[1]->count("selectAnnotation"), 1u);
    map->removeAnnotation(pin);
    EXPECT_FALSE(made[1]->shows(pin));
    EXPECT_TRUE(map->model()->annotations().empty());

    map->addAnnotation(pin);
    map->setSessionTrace(traceOver({0, 100}));
    // Drops the session trace and cleans up the engine but spares free annotations, which go with
    // removeAllAnnotations().
    map->resetMap();
    EXPECT_EQ(map->model()->sessionTrace(), nullptr);
    EXPECT_EQ(made[1]->count("cleanup"), 1u);
    EXPECT_EQ(map->model()->annotations().size(), 1u);  // free annotations stay
    map->removeAllAnnotations();
    EXPECT_TRUE(map->model()->annotations().empty());
    EXPECT_EQ(made[1]->count("removeAllAnnotations"), 1u);
}

TEST_F(KVUMapViewTest, ZoomingToFitDependsOnLiveMapFollowModeAndTraces) {
    knownPosition();
    ASSERT_TRUE(map->changeMapSourceType(0));
    auto& e = engine();
    auto session = traceOver({0, 500});
    auto route = traceOver({0, 900});

    // A live map zooms only when it follows. A static one fits the ride if there is one, otherwise
    // the route, and without either goes to the location, even though its state is 0 and not
    // following.
    struct Case {
        const char* name;
        bool live;
        int state;
        bool withSession, withRoute;
        std::string expected;  // "" for no call
    } cases[] = {
        {"live and free", true, 0, true, false, ""},
        {"live and following", true, 1, true, false, "zoomToLocation"},
        {"static with the ride", false, 0, true, true, "zoomToFitTrace " + session->modelId()},
        {"static with a route only", false, 0, false, true, "zoomToFitTrace " + route->modelId() + " animated"},
        {"static and empty", false, 0, false, false, "zoomToLocation"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        map->removeAllTraces();
        map->setUpdateTraceWithNewLocations(c.live);
        map->setMapZoomState(c.state);
        if (c.withSession) map->setSessionTrace(session);
        if (c.withRoute) map->addTrace(route);
        // Setting the state and adding traces can log calls of their own, so the log is cleared
        // just before the zoom.
        e.calls.clear();
        // The route-only case is logged as animated although false is passed here; the ride's zoom
        // takes the argument as given.
        map->zoomToFitAnimated(false);
        EXPECT_EQ(e.calls, c.expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.expected});
    }
    e.calls.clear();
    // Makes no call, because a single position gives a box without extent. The log therefore holds
    // the region zoom alone.
    map->zoomToFitTraceAnimated(traceOver({0}), true);  // one position: no box to show
    map->zoomToRegion({{48.3, 16.5}, {48.0, 16.0}});
    EXPECT_EQ(e.calls, (std::vector<std::string>{"zoomToRegion"}));
}

TEST_F(KVUMapViewTest, TheMapSourceNotificationSwitchesEveryMap) {
    ASSERT_TRUE(map->changeMapSourceType(0));
    auto& center = platform::NotificationCenter::defaultCenter();
    // The source travels as an integer payload. The text "1" further down is ignored, although
    // source 1 is among those the owner allows.
    center.postWithUserObject(kNotifyMapSourceTypeChanged, nullptr, platform::Value(std::int64_t{4}));
    EXPECT_EQ(map->mapSourceType(), 4);
    center.postWithUserObject(kNotifyMapSourceTypeChanged, nullptr, platform::Value("1"));  // not a number
    EXPECT_EQ(map->mapSourceType(), 4);
}

TEST_F(KVUMapViewTest, UserLocationAndLegalHintGoToTheEngine) {
    ASSERT_TRUE(map->changeMapSourceType(0));
    auto& e = engine();
    map->setShowUserLocation(false);
    EXPECT_FALSE(e.userLocationShown);
    map->positionLegalHintAtXMarginYMargin(KVUMapViewStrategy::kLegalHintBottomRight, 5, 7);
    EXPECT_EQ(e.legalHintPosition(), 4);
    EXPECT_EQ(e.legalHintXMargin(), 5);
    // The form without margins sets them to 0, so the 7 from the call above does not remain.
    map->positionLegalHintAt(KVUMapViewStrategy::kLegalHintTopLeft);
    EXPECT_EQ(e.legalHintYMargin(), 0);
}
