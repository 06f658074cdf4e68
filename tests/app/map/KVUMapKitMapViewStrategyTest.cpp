// The platform-map engine behind a map view: traces as overlays, live extension, markers,
// zooming, heading, the legal mark and region reports.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "app/map/KVUMapAnnotation.h"
#include "app/map/KVUMapColoredTraceCalculator.h"
#include "app/map/KVUMapTraceModel.h"
#include "app/map/KVUMapView.h"
#include "app/map/mapkit/KVUMapKitMapViewStrategy.h"
#include "framework/records/KVLocation.h"
#include "platform/MainLoop.h"
#include "platform/location/LocationManager.h"
#include "support/map/FakeMapViewStrategy.h"
#include "support/map/MapTestWorld.h"
#include "ui/Label.h"
#include "ui/RecordingContext.h"

// Named, not anonymous: the fixture derives the tests, which live outside it.
namespace mapkit_engine_test {

using testsupport::FakeMapViewStrategy;

// Positions northwards from 48 N 16 E, `metres` along the ride.
std::shared_ptr<KVLocation> rideAt(float metres, float east = 0) {
    // A degree of latitude is taken as 111195 m and a degree of longitude, at 48 N, as 74400 m.
    // Coordinates are stored as floats, which near 48 lie about 0.0000038 degrees apart, so a
    // place is exact only to some 0.4 m. The ride distance is set from the argument and not
    // measured from the coordinates.
    auto l = std::make_shared<KVLocation>();
    l->setLatitude(static_cast<float>(48.0 + metres / 111195.0));
    l->setLongitude(static_cast<float>(16.0 + east / 74400.0));
    l->setDistanceInMeter(metres);
    return l;
}

// The model and the caller's list pointer share one list. A test that wants a live ride keeps that
// pointer, appends to it and then tells the view, so the new position is already in the model when
// the engine looks.
std::shared_ptr<KVUMapTraceModel> rideOver(std::initializer_list<float> metres, std::shared_ptr<KVULocationList>* list = nullptr) {
    auto positions = std::make_shared<KVULocationList>();
    for (float m : metres) positions->push_back(rideAt(m));
    auto t = std::make_shared<KVUMapTraceModel>();
    t->setUseMetricUnits(true);
    t->setLocationArray(positions);
    if (list) *list = positions;
    return t;
}

// Stands in for the owner of the map view: it supplies marker views and records what the view
// reports, so tests can count calls and read the regions and markers that were passed.
class MapKitOwner : public testsupport::PlatformMapOwner {
public:
    int willChange = 0;
    std::vector<KVUMapRegion> didChange;
    int viewsAsked = 0;
    std::vector<std::shared_ptr<KVUMapAnnotation>> selected;

    MapKitOwner() { sources = {0, 1, 2, 3, 4, 5}; }
    ui::View::Ptr mapViewViewForAnnotation(KVUMapView& map, const std::shared_ptr<KVUMapAnnotation>& a) override {
        // Counted ahead of the branch, so requests for distance markers are included and an
        // unchanged count proves that no marker was asked for again.
        ++viewsAsked;
        // Distance markers are left to the base owner, which dresses them with an image and a
        // number; a later test relies on exactly those two subviews.
        if (a->type() == KVUMapAnnotation::kTypeDistance) return PlatformMapOwner::mapViewViewForAnnotation(map, a);
        // The view is made once and kept in the annotation, so a marker asked for again gets the
        // same view back.
        if (!a->annotationView()) a->setAnnotationView(std::make_shared<ui::View>(ui::Rect(0, 0, 12, 12)));
        return a->annotationView();
    }
    void mapViewRegionWillChange(KVUMapView&) override { ++willChange; }
    void mapViewRegionDidChange(KVUMapView&, const KVUMapRegion& region) override { didChange.push_back(region); }
    void didSelectAnnotation(const std::shared_ptr<KVUMapAnnotation>& a) override { selected.push_back(a); }
};

// Hears the redraw requests of an overlay view instead of the map.
class RedrawSpy : public ui::MapOverlayDisplayTarget {
public:
    std::vector<ui::MapRect> rects;
    void overlayViewNeedsDisplayInMapRect(ui::MapOverlayView&, const ui::MapRect& r) override { rects.push_back(r); }
};

// Counts the flag changes it hears.
class CountingMapKitEngine : public KVUMapKitMapViewStrategy {
public:
    int observed = 0;
    void observeValueForKeyPath(const std::string& keyPath, const std::shared_ptr<KVUMapTraceModel>& t) override {
        ++observed;
        // Passes the change on after counting, so the engine still behaves as it would without the
        // count.
        KVUMapKitMapViewStrategy::observeValueForKeyPath(keyPath, t);
    }
};

class KVUMapKitMapViewStrategyTest : public ::testing::Test {
protected:
    // Builds the surroundings first, then a 320 by 200 view. The delegate is in place before a map
    // source is chosen, so the engine made by that choice has an owner from the start. Source 0
    // has to lead to the platform engine, otherwise the fixture stops here.
    void SetUp() override {
        world = std::make_unique<testsupport::MapTestWorld>("mapkit");
        view = std::make_shared<KVUMapView>(ui::Rect(0, 0, 320, 200));
        view->setDelegate(owner);
        view->setUseMetricUnits(true);
        ASSERT_TRUE(view->changeMapSourceType(0));
        engine = std::dynamic_pointer_cast<KVUMapKitMapViewStrategy>(view->currentMapViewStrategy());
        ASSERT_TRUE(engine);
        map = engine->mapKitMapView();
    }
    // Lets go of the map, the engine and the view before the world they ran in. The owner is not
    // reset, since it has to outlive the view it serves.
    void TearDown() override {
        map.reset();
        engine.reset();
        view.reset();
        world.reset();
    }
    // The live map's ride: its shared list of positions, kilometre markers shown, the map free.
    std::shared_ptr<KVUMapTraceModel> startLiveRide(std::initializer_list<float> metres, std::shared_ptr<KVULocationList>* positions) {
        auto ride = rideOver(metres, positions);
        ride->setShowDistanceMarkers(true);
        // The switches are set before the ride is shown, so its first drawing already follows
        // them.
        view->setUpdateTraceWithNewLocations(true);
        view->setMapZoomState(KVUMapView::kZoomStateFree);
        view->setSessionTrace(ride);
        return ride;
    }
    // Looks the overlay up anew by model id on each call and gives null when the trace has none,
    // so tests see the overlay in use now and not one kept from earlier.
    std::shared_ptr<MapKitTrace> overlayOf(const std::shared_ptr<KVUMapTraceModel>& t) const { return engine->traceForModelId(t->modelId()); }
    // A marker counts as shown when the map has a view for it. The result is a number so that it
    // can be compared with an expected count.
    std::size_t onMap(const std::shared_ptr<KVUMapAnnotation>& a) const { return map->viewForAnnotation(a) ? 1 : 0; }

    // Members go in reverse order of declaration, so the world, declared first, would be destroyed
    // last even without the explicit resets.
    std::unique_ptr<testsupport::MapTestWorld> world;
    std::shared_ptr<MapKitOwner> owner = std::make_shared<MapKitOwner>();
    std::shared_ptr<KVUMapView> view;
    std::shared_ptr<KVUMapKitMapViewStrategy> engine;
    std::shared_ptr<ui::MapView> map;
};

}  // namespace mapkit_engine_test

using namespace mapkit_engine_test;

TEST(KVUMapKitMapViewStrategyClass, ShowsThePlatformSourcesAndStartsOnTheStandardMapOtherwise) {
    // This test does not use the fixture, so it clears the shared main loop itself to be free of
    // work left by earlier tests.
    platform::MainLoop::main().reset();
    struct Case {
        int source;
        bool supported;
        ui::MapType type;
    };
    // Sources 3 to 5 and -1 are not supported, yet an engine can still be made for them; it has to
    // come up with the standard map and not fail.
    for (const Case c : {Case{0, true, ui::MapType::Standard}, Case{1, true, ui::MapType::Satellite}, Case{2, true, ui::MapType::Hybrid},
                         Case{3, false, ui::MapType::Standard}, Case{4, false, ui::MapType::Standard},
                         Case{5, false, ui::MapType::Standard}, Case{-1, false, ui::MapType::Standard}}) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(KVUMapKitMapViewStrategy::supportsMapSourceType(c.source), c.supported);
        EXPECT_EQ(KVUMapKitMapViewStrategy::mapKitMapTypeForMapSourceType(c.source), c.type);
        auto engine = KVUMapKitMapViewStrategy::initWithMapSourceTypeAndFrame(c.source, ui::Rect(0, 0, 320, 200));
        EXPECT_EQ(engine->mapKitMapView()->mapType(), c.type);
        EXPECT_TRUE(engine->mapViewDelegateEnabled());
        EXPECT_EQ(engine->mapKitMapView()->frame(), ui::Rect(0, 0, 320, 200));
    }
    // The map view tries the platform map first.
    const auto classes = KVUMapViewStrategyClass::availableMapViewStrategies();
    ASSERT_FALSE(classes.empty());
    EXPECT_EQ(classes.front().name, KVUMapKitMapViewStrategy::kClassName);
}

TEST_F(KVUMapKitMapViewStrategyTest, AnswersYesForTheShownMapTypeWithoutTouchingTheMap) {
    const auto mark = KVUMapKitMapViewStrategy::attributionView(*map);
    ASSERT_TRUE(mark);
    // Moves the mark by hand to a place the engine would not choose. If the engine laid out the
    // mark again, it would jump back and give itself away.
    mark->setFrame(ui::Rect(100, 50, mark->frame().width(), mark->frame().height()));
    EXPECT_TRUE(engine->changeMapSourceType(0));
    EXPECT_EQ(mark->frame().origin, (ui::Point{100, 50})) << "the legal mark stays where it was";
    EXPECT_TRUE(view->changeMapSourceType(2));
    EXPECT_EQ(map->mapType(), ui::MapType::Hybrid);
    // The default place is 11 points from the left and 9 above the bottom edge of the 200 point
    // high map.
    EXPECT_EQ(mark->frame().origin, (ui::Point{11, 200 - mark->frame().height() - 9})) << "a change of map type moves it";
    EXPECT_EQ(view->currentMapViewStrategy(), engine) << "the same engine shows all three";
}

// Follows two traces from drawing to removal. The overlay order matters because later overlays are
// drawn over earlier ones, and the ride has to stay visible above an added route.
TEST_F(KVUMapKitMapViewStrategyTest, DrawsEachTraceOnceAsAnOverlayWithItsMarkers) {
    auto ride = rideOver({0, 400, 800});
    auto route = rideOver({0, 300});
    view->setSessionTrace(ride);
    view->addTrace(route);
    ASSERT_TRUE(overlayOf(ride));
    ASSERT_TRUE(overlayOf(route));
    EXPECT_EQ(overlayOf(ride)->pointCount(), 3u);
    ASSERT_EQ(map->overlays().size(), 2u);
    EXPECT_EQ(map->overlays()[0], overlayOf(route)) << "added traces lie below";
    EXPECT_EQ(map->overlays()[1], overlayOf(ride));
    // A plain trace: the model's plain colour, no width factor until highlighted.
    EXPECT_EQ(overlayOf(ride)->traceColor(), ride->simpleTraceColor());
    EXPECT_FLOAT_EQ(overlayOf(ride)->lineWidthModifier(), 1.0f);
    EXPECT_EQ(onMap(ride->startMarker()), 1u);
    EXPECT_EQ(onMap(ride->endMarker()), 0u) << "hidden until asked for";
    EXPECT_TRUE(std::dynamic_pointer_cast<MapKitTraceView>(map->viewForOverlay(overlayOf(ride))));

    // The same model again: no second overlay, markers not drawn again.
    const int asked = owner->viewsAsked;
    // Calls the engine directly, with and without an index, so that the engine's own check for a
    // known model is tested and not one in the view.
    engine->addTracePath(ride);
    engine->addTracePathAtIndex(route, 0);
    EXPECT_EQ(map->overlays().size(), 2u);
    EXPECT_EQ(owner->viewsAsked, asked);

    view->removeTrace(route);
    EXPECT_FALSE(overlayOf(route));
    EXPECT_EQ(map->overlays().size(), 1u);
    // Removal has to end the observation too, or a later flag change of the route would still
    // reach an engine that no longer shows it.
    EXPECT_FALSE(engine->observes(route->modelId()));
}

TEST_F(KVUMapKitMapViewStrategyTest, ATraceWithoutPositionsMakesNoOverlayAndIsObservedOnce) {
    auto counting = std::make_shared<CountingMapKitEngine>();
    counting->setMapFrame(ui::Rect(0, 0, 320, 200));
    counting->mapView();
    auto empty = std::make_shared<KVUMapTraceModel>();
    counting->addTracePath(empty);
    // Added twice on purpose: if the engine registered twice, the single flag change below would
    // be counted as two.
    counting->addTracePath(empty);
    EXPECT_FALSE(counting->traceForModelId(empty->modelId()));
    EXPECT_TRUE(counting->mapKitMapView()->overlays().empty());
    empty->setShowStartMarker(false);
    EXPECT_EQ(counting->observed, 1);
    counting->removeTracePath(empty);
    // The flag really changes here, so a count that stays at 1 shows that removing the trace ended
    // the observation even though no overlay was ever made.
    empty->setShowStartMarker(true);
    EXPECT_EQ(counting->observed, 1);
}

TEST_F(KVUMapKitMapViewStrategyTest, ALivePointRedrawsOnlyItsStretchAndOneWithinAMetreNothing) {
    std::shared_ptr<KVULocationList> positions;
    auto ride = startLiveRide({0, 500}, &positions);
    // Gives the map a definite zoom first, since the size of the redrawn rectangle depends on the
    // scale.
    view->zoomToFitTraceAnimated(ride, false);
    auto trace = overlayOf(ride);
    ASSERT_TRUE(trace);
    RedrawSpy spy;
    // From here on the overlay view sends its redraw requests to the spy, where their rectangles
    // can be read.
    engine->traceViewForModelId(ride->modelId())->setDisplayTarget(&spy);

    // The position goes into the shared list before the view is told, in the order a live ride
    // does it.
    positions->push_back(rideAt(980));
    view->locationUpdated(positions->back());
    ASSERT_EQ(trace->pointCount(), 3u);
    ASSERT_EQ(spy.rects.size(), 1u);
    const ui::MapPoint a = ui::mapPointForCoordinate({positions->at(1)->latitude(), positions->at(1)->longitude()});
    const ui::MapPoint b = ui::mapPointForCoordinate({positions->at(2)->latitude(), positions->at(2)->longitude()});
    // Screen points per map point: the map's width of 320 divided by the map points it shows. The
    // casts to float keep the expected value at the precision the road width is asked for.
    const double zoomScale = static_cast<float>(map->bounds().width() / map->visibleMapRect().size.width);
    const double width = ui::roadWidthAtZoomScale(static_cast<float>(zoomScale));
    // A negative inset enlarges. The rectangle around the last two points has to grow by a road
    // width on each side, or the edges of the thick line would not be redrawn.
    const ui::MapRect expected = ui::mapRectInset(ui::mapRectSpanning(a, b), -width, -width);
    EXPECT_NEAR(spy.rects[0].minX(), expected.minX(), 1e-3);
    EXPECT_NEAR(spy.rects[0].minY(), expected.minY(), 1e-3);
    EXPECT_NEAR(spy.rects[0].size.width, expected.size.width, 1e-3);
    EXPECT_NEAR(spy.rects[0].size.height, expected.size.height, 1e-3);

    // Half a metre on, past the first kilometre: the drawing stays, the marker appears.
    auto near = rideAt(980.5f);
    // The place is half a metre past the previous point, but the ride distance is set by hand to
    // 1000.5 m. That separates the two effects: too near for a new line point, yet past the
    // kilometre that calls for a marker.
    near->setDistanceInMeter(1000.5f);
    positions->push_back(near);
    view->locationUpdated(near);
    EXPECT_EQ(trace->pointCount(), 3u);
    EXPECT_EQ(spy.rects.size(), 1u);
    ASSERT_EQ(ride->annotations().size(), 3u);  // start, end, 1 km
    EXPECT_EQ(ride->annotations().back()->type(), KVUMapAnnotation::kTypeDistance);
    EXPECT_EQ(onMap(ride->annotations().back()), 1u);
    EXPECT_NEAR(ride->endMarker()->coordinate().latitude, near->latitude(), 1e-6) << "the end marker moved along";
}

// Each live position grows the overlay on the map now and asks its view to redraw, also after
// the trace was drawn anew, its look changed, another ride took its place or none was drawn yet.
TEST_F(KVUMapKitMapViewStrategyTest, ALivePositionGrowsTheOverlayShownNowWhateverHappenedToItBefore) {
    std::shared_ptr<KVULocationList> positions;
    auto ride = startLiveRide({0, 500}, &positions);
    view->zoomToFitTraceAnimated(ride, false);
    // Shared by the calls of the lambda below, so each position lies 300 m beyond the one before,
    // far more than the metre within which a point is left out.
    float metres = 500;
    // A position 300 m on: the ride's overlay has one point more and its view one redraw asked.
    auto ridesOn = [&](const std::shared_ptr<KVUMapTraceModel>& trace, const std::shared_ptr<KVULocationList>& list) {
        auto overlay = overlayOf(trace);
        ASSERT_TRUE(overlay);
        RedrawSpy spy;
        engine->traceViewForModelId(trace->modelId())->setDisplayTarget(&spy);
        // Taken before the position is added; the test is about growth by one point, whatever
        // number the case started with.
        const std::size_t before = overlay->pointCount();
        list->push_back(rideAt(metres += 300));
        view->locationUpdated(list->back());
        EXPECT_EQ(overlay->pointCount(), before + 1);
        EXPECT_EQ(spy.rects.size(), 1u);
        // The spy is local to this lambda while the overlay view lives on, so the view must get
        // the map back as its target before the spy is gone.
        engine->traceViewForModelId(trace->modelId())->setDisplayTarget(map.get());
    };
    struct Case {
        const char* what;
        std::function<void()> before;
    };
    // The cases hold these two by reference. Once the case with another ride has replaced them,
    // the later cases work on the new ride and its list.
    std::shared_ptr<KVUMapTraceModel> live = ride;
    std::shared_ptr<KVULocationList> livePositions = positions;
    const std::vector<Case> cases{
        {"the same trace", [] {}},
        {"drawn anew", [&] { view->renewTrace(live); }},
        {"highlighted", [&] { live->setHighlighted(true); }},
        {"another ride", [&] {
             live = rideOver({0, 200}, &livePositions);
             view->setSessionTrace(live);
         }},
        {"to the tile map and back", [&] {
             // The platform map is emptied when another engine takes over, so after the way back
             // the ride needs an overlay that grows again.
             ASSERT_TRUE(view->changeMapSourceType(KVUMapView::kMapSourceStreetMap));
             ASSERT_TRUE(view->changeMapSourceType(KVUMapView::kMapSourceStandard));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        // Two positions per case: the first shows that growth survives the change, the second that
        // it goes on from the point just added.
        ridesOn(live, livePositions);
        ridesOn(live, livePositions);
    }

    // A ride without positions has no overlay yet; its first position makes it.
    auto fresh = std::make_shared<KVUMapTraceModel>();
    // The list exists but is empty, unlike a model that was given no list, so the first position
    // can arrive through it.
    auto freshPositions = std::make_shared<KVULocationList>();
    fresh->setLocationArray(freshPositions);
    view->setSessionTrace(fresh);
    EXPECT_FALSE(overlayOf(fresh));
    freshPositions->push_back(rideAt(metres += 300));
    view->locationUpdated(freshPositions->back());
    ASSERT_TRUE(overlayOf(fresh));
    ridesOn(fresh, freshPositions);
}

// At the equator, where a map's height holds the most latitude, and far north, where it holds
// the least: a map that shows 1.5 degrees of latitude or less is only recentred.
TEST_F(KVUMapKitMapViewStrategyTest, ZoomsInOnALocationOnlyFromFarOut) {
    for (const double latitude : {0.0, 48.0, 75.0}) {
        SCOPED_TRACE(latitude);
        auto at = std::make_shared<platform::Location>();
        // The target lies half a degree south of the middle, so recentring makes a visible
        // difference.
        at->latitude = latitude - 0.5;
        at->longitude = 13.0;
        const ui::MapPoint middle = ui::mapPointForCoordinate({latitude, 13});
        // Find the widest map whose latitude span does not exceed 1.5 degrees.
        double low = 1e-9, high = 1e-3;  // zoom scales: low shows more than 1.5, high less
        map->setVisibleMapRect({middle, ui::MapSize{}}, false);
        // Halving 200 times is more than a double can resolve, so low and high end up as close
        // neighbours on either side of the 1.5 degree limit.
        for (int i = 0; i < 200; ++i) {
            const double mid = (low + high) / 2;
            // 320 by 200 divided by the scale keeps the proportions of the view, so the scale
            // alone decides what is shown.
            map->setVisibleMapRect({middle, ui::MapSize{320 / mid, 200 / mid}}, false);
            (map->region().span.latitudeDelta > 1.5 ? low : high) = mid;
        }
        // The high side is the map at or just under the limit, the last one that must keep its
        // zoom.
        map->setVisibleMapRect({middle, ui::MapSize{320 / high, 200 / high}}, false);
        const double span = map->region().span.latitudeDelta;
        ASSERT_LE(span, 1.5) << low << " " << high;
        ASSERT_NEAR(span, 1.5, 1e-9);
        const double zoomScale = map->zoomScale();
        engine->zoomToLocation(at);
        // The move is animated; a second on the main loop lets it finish before the map is read.
        platform::MainLoop::main().advance(1);
        EXPECT_NEAR(map->zoomScale(), zoomScale, zoomScale * 1e-12) << "only recentred";  // through zoom levels
        EXPECT_NEAR(map->centerCoordinate().latitude, at->latitude, 1e-9);

        // The low side shows barely more than 1.5 degrees, and that is enough to make the engine
        // zoom in to 0.005.
        map->setVisibleMapRect({middle, ui::MapSize{320 / low, 200 / low}}, false);
        ASSERT_GT(map->region().span.latitudeDelta, 1.5);
        engine->zoomToLocation(at);
        platform::MainLoop::main().advance(1);
        EXPECT_NEAR(map->region().span.latitudeDelta, 0.005, 1e-6);
        EXPECT_NEAR(map->centerCoordinate().longitude, 13.0, 1e-9);
    }
}

TEST_F(KVUMapKitMapViewStrategyTest, FitsATraceWithAMarginAndNoCloserThanTheCloseSpan) {
    // A single position has no extent, so a margin in proportion to it would be zero as well; the
    // smallest allowed span decides instead.
    auto lone = rideOver({0});
    engine->zoomToFitTraceAnimated(lone, false);
    const ui::CoordinateRegion single = map->region();
    EXPECT_NEAR(single.span.latitudeDelta, 0.005, 1e-6) << "the tighter side shows exactly the close span";
    // The view is wider than high and a degree of longitude is shorter at 48 N, so 0.005 degrees
    // of height go with about 0.012 degrees of width.
    EXPECT_GE(single.span.longitudeDelta, 0.005);
    EXPECT_NEAR(single.center.latitude, 48.0, 1e-6);

    auto longer = rideOver({0, 5000});
    engine->zoomToFitTraceAnimated(longer, false);
    // The trace runs straight north, so its height decides the zoom. 5000 m are about 0.045
    // degrees, and 1.3 times that gives about 0.058 degrees.
    EXPECT_NEAR(map->region().span.latitudeDelta, 1.3 * (longer->maxLat() - longer->minLat()), 1e-6);
}

TEST_F(KVUMapKitMapViewStrategyTest, PutsTheLegalMarkInTheChosenCorner) {
    const auto mark = KVUMapKitMapViewStrategy::attributionView(*map);
    ASSERT_TRUE(mark);
    const float w = mark->frame().width(), h = mark->frame().height();
    struct Case {
        int corner;
        float x, y;
    };
    // Corners 1 to 4 are top left, top right, bottom left and bottom right, with margins of 5 and
    // 6. Other numbers, here 0 and 7, ignore the margins and use the default place.
    for (const Case c : {Case{1, 5, 6}, Case{2, 320 - w - 5, 6}, Case{3, 5, 200 - h - 6}, Case{4, 320 - w - 5, 200 - h - 6},
                         Case{0, 11, 200 - h - 9}, Case{7, 11, 200 - h - 9}}) {
        SCOPED_TRACE(c.corner);
        view->positionLegalHintAtXMarginYMargin(c.corner, 5, 6);
        // The origin is cut to whole points, so the expected corner is cut the same way.
        EXPECT_EQ(mark->frame(), ui::Rect(std::trunc(c.x), std::trunc(c.y), w, h));
    }
    // The single setters only store; a new frame moves the mark.
    engine->setLegalHintPosition(2);
    EXPECT_EQ(mark->frame().origin, (ui::Point{11, std::trunc(200 - h - 9)}));
    // The new frame applies the stored corner 2 together with the margins of 5 and 6 left from the
    // cases above.
    engine->setMapFrame(ui::Rect(0, 0, 300, 150));
    EXPECT_EQ(mark->frame().origin, (ui::Point{std::trunc(300 - w - 5), 6}));
}

TEST_F(KVUMapKitMapViewStrategyTest, ReportsASeriesOfRegionChangesOnceHalfASecondAfterItsLastChange) {
    map->setRegion({{48.2, 16.37}, {0.05, 0.05}}, false);
    // Lets the report of this first change run out, so that the counters cleared below start from
    // a quiet map.
    platform::MainLoop::main().advance(1);
    owner->willChange = 0;
    owner->didChange.clear();
    auto& loop = platform::MainLoop::main();
    // The pans are 0.2 s apart, less than the half second of waiting, so each one has to start the
    // wait over.
    for (int i = 0; i < 3; ++i) {
        map->panBy({20, 0});
        loop.advance(0.2);
    }
    // The start of a change is passed on at once for each pan; only the report of the end is held
    // back.
    EXPECT_EQ(owner->willChange, 3);
    EXPECT_TRUE(owner->didChange.empty());
    // 0.2 s have already passed since the last pan, so this makes 0.49 s and the next step 0.51 s,
    // one on each side of the limit.
    loop.advance(0.29);
    EXPECT_TRUE(owner->didChange.empty()) << "0.49 s after the last change";
    loop.advance(0.02);
    ASSERT_EQ(owner->didChange.size(), 1u);
    EXPECT_EQ(owner->didChange[0], engine->visibleRegion());
    const ui::MapRect shown = map->visibleMapRect();
    // Map points count downwards from the north, so the northern edge is the smallest y and the
    // southern edge the largest.
    EXPECT_EQ(engine->visibleRegion().northEast, ui::coordinateForMapPoint({shown.maxX(), shown.minY()}));
    EXPECT_EQ(engine->visibleRegion().southWest, ui::coordinateForMapPoint({shown.minX(), shown.maxY()}));
}

TEST_F(KVUMapKitMapViewStrategyTest, AChangeThatStartedWhileReportingWasOffIsNeverReported) {
    map->setRegion({{48.2, 16.37}, {0.05, 0.05}}, false);
    platform::MainLoop::main().advance(1);
    owner->willChange = 0;
    owner->didChange.clear();
    engine->setMapViewDelegateEnabled(false);
    // An animated change, so it is still running when reporting is switched on again and ends
    // while reporting is on. Its end must stay unreported because its beginning was not announced.
    map->setCenterCoordinate({48.25, 16.4}, true);
    engine->setMapViewDelegateEnabled(true);
    platform::MainLoop::main().advance(2);
    EXPECT_EQ(owner->willChange, 0);
    EXPECT_TRUE(owner->didChange.empty());
    // Nothing may be left waiting either, or the region would be reported later on.
    EXPECT_FALSE(engine->regionReportPending());

    // The map view's own zooms run with reporting off.
    auto ride = rideOver({0, 3000});
    view->setSessionTrace(ride);
    view->zoomToFitTraceAnimated(ride, true);
    platform::MainLoop::main().advance(2);
    EXPECT_TRUE(owner->didChange.empty());
}

TEST_F(KVUMapKitMapViewStrategyTest, KeepsMarkersUprightInHeadingModeButNotTheUsersPosition) {
    auto here = std::make_shared<platform::Location>();
    here->latitude = 48.0;
    here->longitude = 16.0;
    // The last known place has to be there before the user's position is shown, so that there is
    // something to put on the map.
    platform::LocationManager::setLastKnownLocation(here);
    engine->showUserLocation(false);
    engine->showUserLocation(true);
    auto ride = rideOver({0, 1500});
    view->setSessionTrace(ride);
    ride->setShowEndMarker(true);
    ASSERT_EQ(map->annotations().size(), 3u);  // start, end, the user

    engine->updateHeading(90);
    platform::MainLoop::main().advance(0.2);
    const ui::AffineTransform turned = map->transform();
    // Applying the transform to a unit vector shows the rotation directly, whatever way the matrix
    // was put together. On screen y grows downwards, so -1 is up.
    const ui::Point east = turned.apply(ui::Point{1, 0});
    EXPECT_NEAR(east.x, 0, 1e-6);
    EXPECT_NEAR(east.y, -1, 1e-6) << "the map turns against the heading: east points up";
    for (const auto& marker : {ride->startMarker(), ride->endMarker()}) {
        const ui::AffineTransform t = map->viewForAnnotation(marker)->transform();
        // The marker's own turn is applied first and the map's after it. Together they must leave
        // an upward vector pointing up.
        const ui::Point upright = t.concat(turned).apply(ui::Point{0, -1});
        EXPECT_NEAR(upright.x, 0, 1e-6);
        EXPECT_NEAR(upright.y, -1, 1e-6) << "markers turn back by as much";
    }
    // The user's view has no turn of its own, so it turns along with the map.
    EXPECT_EQ(map->viewForAnnotation(map->userLocation())->transform(), ui::AffineTransform::identity());

    engine->resetHeading();
    EXPECT_EQ(map->transform(), ui::AffineTransform::identity());
    EXPECT_EQ(map->viewForAnnotation(ride->startMarker())->transform(), ui::AffineTransform::identity());
}

TEST_F(KVUMapKitMapViewStrategyTest, AColouredTraceLiesOverADarkVeilInTheMapsOwnTree) {
    auto ride = rideOver({0, 300, 600, 900});
    // Four colours for four positions: the list has to match the positions by number.
    ride->setColoredTraceColorArray(std::make_shared<const std::vector<ui::Color>>(4, ui::Color(1, 0, 0, 1)));
    // Set before the trace is shown, because the kind of overlay is decided when the trace is
    // drawn.
    ride->setShowColoredTrace(true);
    view->setSessionTrace(ride);
    auto colored = std::dynamic_pointer_cast<MapKitColoredTrace>(overlayOf(ride));
    ASSERT_TRUE(colored);
    EXPECT_EQ(colored->colors(), ride->coloredTraceColorArray());
    EXPECT_TRUE(std::dynamic_pointer_cast<MapKitColoredTraceView>(map->viewForOverlay(colored)));
    const auto veil = engine->coloredTraceUnderlayView();
    ASSERT_TRUE(veil);
    EXPECT_FALSE(veil->isHidden());
    // White level 0 at half opacity, which is a half transparent black.
    EXPECT_EQ(veil->backgroundColor(), ui::Color::white(0.0f, 0.5f));
    EXPECT_EQ(veil->superview(), map->subviews().front()->subviews().front().get()) << "over the tiles, under the overlays";

    // Plain again: a plain overlay, the veil hidden but kept.
    ride->setShowColoredTrace(false);
    // The trace is drawn anew after the flag is cleared, and this replaces the coloured overlay by
    // a plain one.
    view->renewTrace(ride);
    EXPECT_FALSE(std::dynamic_pointer_cast<MapKitColoredTrace>(overlayOf(ride)));
    EXPECT_TRUE(veil->isHidden());
    EXPECT_EQ(engine->coloredTraceUnderlayView(), veil);
}

TEST_F(KVUMapKitMapViewStrategyTest, AChangeOfHighlightPutsTheSameOverlayOnTopInItsNewLook) {
    auto ride = rideOver({0, 400});
    auto route = rideOver({0, 300});
    // The factor is stored now but has to show only once the route is highlighted; a plain trace
    // is drawn with 1.0.
    route->setLineWidthModifier(2.0f);
    view->setSessionTrace(ride);
    view->addTrace(route);
    // Kept from before the change to prove that the overlay's view is taken over and not made
    // again.
    const auto before = map->viewForOverlay(overlayOf(route));
    route->setHighlighted(true);
    // An added route starts below the ride, so being last in the list means that it was moved up.
    EXPECT_EQ(map->overlays().back(), overlayOf(route));
    EXPECT_EQ(map->viewForOverlay(overlayOf(route)), before);
    EXPECT_EQ(overlayOf(route)->traceColor(), route->highlightedTraceColor());
    EXPECT_FLOAT_EQ(overlayOf(route)->lineWidthModifier(), 2.0f);
    route->setShowStartMarker(false);
    EXPECT_EQ(onMap(route->startMarker()), 0u);
    EXPECT_TRUE(route->startMarker()->hidden());
}

TEST_F(KVUMapKitMapViewStrategyTest, HandsItsContentToTheTileEngineAndTakesItBack) {
    std::vector<std::shared_ptr<FakeMapViewStrategy>> made;
    auto handover = std::make_shared<KVUMapView>(ui::Rect(0, 0, 320, 200));
    // Two engines share the sources: the platform engine takes 0 to 2 and the fake one 3 to 5.
    // Going from 1 to 3 therefore changes the engine, and 2 leads back to the first.
    handover->setAvailableMapViewStrategies({KVUMapKitMapViewStrategy::strategyClass(), FakeMapViewStrategy::makeClass("Tile", {3, 4, 5}, &made)});
    handover->setDelegate(owner);
    ASSERT_TRUE(handover->changeMapSourceType(1));
    auto platformEngine = std::dynamic_pointer_cast<KVUMapKitMapViewStrategy>(handover->currentMapViewStrategy());
    auto ride = rideOver({0, 1200});
    ride->setShowDistanceMarkers(true);
    handover->setSessionTrace(ride);
    handover->zoomToFitTraceAnimated(ride, false);
    // Remembered before the switch, since the next engine has to open on exactly this region.
    const KVUMapRegion shown = platformEngine->visibleRegion();

    ASSERT_TRUE(handover->changeMapSourceType(3));
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(made[0]->draws(ride));
    EXPECT_EQ(made[0]->visibleRegion(), shown);
    // The engine that steps back must hold neither overlays, markers nor observations, or it would
    // go on reacting to a ride drawn elsewhere.
    EXPECT_TRUE(platformEngine->mapKitMapView()->overlays().empty());
    EXPECT_TRUE(platformEngine->mapKitMapView()->annotations().empty());
    EXPECT_FALSE(platformEngine->observes(ride->modelId()));

    ASSERT_TRUE(handover->changeMapSourceType(2));
    EXPECT_EQ(handover->currentMapViewStrategy(), platformEngine) << "taken from the cache";
    EXPECT_EQ(platformEngine->mapKitMapView()->mapType(), ui::MapType::Hybrid);
    // Exactly one overlay: the ride is put back, and nothing from the first showing is left beside
    // it.
    EXPECT_EQ(platformEngine->mapKitMapView()->overlays().size(), 1u);
    EXPECT_EQ(platformEngine->mapKitMapView()->subviews().size() > 0, true);
    EXPECT_EQ(handover->subviews().front(), platformEngine->mapView()) << "its map lies at the bottom";
}

TEST_F(KVUMapKitMapViewStrategyTest, ForwardsTheSelectionOfAMarker) {
    auto ride = rideOver({0, 400});
    view->setSessionTrace(ride);
    const auto marker = ride->startMarker();
    // Selecting through the engine takes the way over the map's own selection, and the owner has
    // to hear of it exactly once.
    engine->selectAnnotation(marker);
    ASSERT_EQ(owner->selected.size(), 1u);
    EXPECT_EQ(owner->selected[0], marker);
    const auto& siblings = map->viewForAnnotation(marker)->superview()->subviews();
    EXPECT_TRUE(std::find(siblings.begin(), siblings.end(), map->viewForAnnotation(marker)) != siblings.end());
    engine->deselectAnnotation(marker);
    EXPECT_FALSE(map->selectedAnnotation());
}

TEST_F(KVUMapKitMapViewStrategyTest, ADistanceMarkerIsDressedOnceHoweverOftenItIsShown) {
    // Each new marker shows the trace's markers anew, and the owner dresses each one it is asked
    // for: the marker image and its number, not another pair every time.
    std::shared_ptr<KVULocationList> positions;
    auto ride = startLiveRide({0, 400}, &positions);
    // Twelve positions up to 5.2 km. The step is 400 m, so kilometres are also passed between two
    // positions: 800 to 1200 brings the first marker.
    for (float m = 800; m <= 5200; m += 400) {
        positions->push_back(rideAt(m));
        view->locationUpdated(positions->back());
    }
    std::vector<std::shared_ptr<KVUMapAnnotation>> markers;
    for (const auto& a : ride->annotations())
        if (a->type() == KVUMapAnnotation::kTypeDistance) markers.push_back(a);
    // One marker for each full kilometre from 1 to 5; the remaining 200 m give none.
    ASSERT_EQ(markers.size(), 5u);
    for (const auto& marker : markers) {
        SCOPED_TRACE(marker->title());
        const auto shown = map->viewForAnnotation(marker);
        ASSERT_TRUE(shown);
        // The image and the number. A marker dressed twice would have four subviews.
        EXPECT_EQ(shown->subviews().size(), 2u);
        EXPECT_EQ(std::dynamic_pointer_cast<ui::Label>(shown->subviews().back())->text(), marker->title());
    }
}

TEST_F(KVUMapKitMapViewStrategyTest, TheMapShowsExactlyTheUnhiddenMarkersThroughALongLiveRide) {
    // Following the rider, each position ends in a region change; the thinning of the markers
    // changes with the zoom, the markers come and go with their flags, and whatever the engine
    // leaves out as unchanged, the map must show every marker not hidden and none hidden.
    // The owner gives markers the size of their views, as the ride tab does (thinning reads it).
    class SizingOwner : public MapKitOwner {
    public:
        // Marker sizes decide which markers are too close together, so the size is copied from the
        // view as soon as the view exists.
        ui::View::Ptr mapViewViewForAnnotation(KVUMapView& map, const std::shared_ptr<KVUMapAnnotation>& a) override {
            auto shown = MapKitOwner::mapViewViewForAnnotation(map, a);
            if (shown) a->setBounds(shown->bounds());
            return shown;
        }
    };
    auto sizing = std::make_shared<SizingOwner>();
    // Replaces the fixture's owner before the ride starts, so that its first markers get their
    // sizes too.
    view->setDelegate(sizing);
    std::shared_ptr<KVULocationList> positions;
    auto ride = startLiveRide({0}, &positions);
    ride->setShowEndMarker(true);
    struct Stretch {
        int until;  // position number
        double span;  // degrees the map shows
        bool distanceMarkers;
    };
    // The table crosses wide and narrow views with the distance markers on and off, and returns to
    // the close view with markers on, so marks hidden by either cause have to come back.
    const Stretch stretches[] = {{120, 0.02, true}, {200, 0.8, true}, {260, 0.8, false}, {330, 0.02, false},
                                 {400, 0.02, true}, {460, 2.5, true}, {520, 0.02, true}};
    // Counts how often a distance marker was hidden or shown while the flag was on, to prove that
    // both outcomes really occurred during the ride.
    int thinnedOut = 0, shownKilometres = 0;
    std::size_t stretch = 0;
    for (int i = 1; i <= 520; ++i) {
        // Positions are counted one by one, so moving on a single stretch at a time is enough.
        if (i > stretches[stretch].until) ++stretch;
        const Stretch& s = stretches[stretch];
        // The flag is set only when it changes, so the other positions test what the engine does
        // without any such signal.
        if (ride->showDistanceMarkers() != s.distanceMarkers) ride->setShowDistanceMarkers(s.distanceMarkers);
        positions->push_back(rideAt(100.0f * float(i)));
        view->locationUpdated(positions->back());
        const KVLocation& last = *positions->back();
        // Comes after the position, as when the map follows a rider, and sets the zoom of the
        // current stretch, on which the thinning depends.
        map->setRegion({{last.latitude(), last.longitude()}, {s.span, s.span}}, false);
        for (const auto& a : ride->annotations()) {
            // Checked after every position and for every marker, including start and end. A wrong
            // state that a later redraw would repair is therefore caught, and the test stops at
            // the first one.
            ASSERT_EQ(onMap(a), a->hidden() ? 0u : 1u) << "position " << i << ", marker type " << a->type() << " " << a->title();
            if (a->type() != KVUMapAnnotation::kTypeDistance || !s.distanceMarkers) continue;
            (a->hidden() ? thinnedOut : shownKilometres) += 1;
        }
    }
    // Start and end, and one marker for each of the 52 kilometres in 520 steps of 100 m. This
    // includes the kilometres ridden while the distance markers were switched off.
    EXPECT_EQ(ride->annotations().size(), 2u + 52u);
    EXPECT_GT(thinnedOut, 1000) << "far out, most kilometres are thinned out";
    EXPECT_GT(shownKilometres, 1000) << "close in, every kilometre shows";
}
