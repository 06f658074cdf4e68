// The route search screen against the stand-in web service: the box around the centre, the
// enlargement of empty searches, the pages, the two result children and the remembered mode.
#include <cmath>
#include <set>

#include "app/map/KVUMapTraceModel.h"
#include "app/map/KVUMapView.h"
#include "app/map/KVUMapViewModel.h"
#include "app/map/mapkit/KVUMapKitMapViewStrategy.h"
#include "ui/map/MapView.h"
#include "app/routes/KVURoutesListViewController.h"
#include "app/routes/search/KVURoutesSearchMapViewController.h"
#include "app/routes/search/KVURoutesSearchMapAnnotationView.h"
#include "ui/Label.h"
#include "app/routes/search/KVURoutesSearchViewController.h"
#include "app/elements/KVURangeSlider.h"
#include "ui/Button.h"
#include "framework/gps/GPSModule.h"
#include "framework/modules/KVFRouteModule.h"
#include "framework/records/KVFGoogleMapsPolylineEncoder.h"
#include "framework/records/KVLocation.h"
#include "framework/server/KVFInternetReachabilityModule.h"
#include "framework/server/ServerTestSupport.h"
#include "framework/storage/KVMemoryStorage.h"
#include "platform/Geo.h"
#include "platform/UserDefaults.h"
#include "platform/location/ForwardGeocoder.h"
#include "framework/records/KVFServerGeolocationName.h"
#include "ui/ImageView.h"
#include "ui/TableViewCell.h"
#include "ui/Animation.h"
#include "app/routes/KVURoutesDetailViewController.h"
#include "app/routes/KVUNoRouteViewController.h"
#include "app/routes/search/KVUSportTypeCollectionViewCell.h"
#include "app/routes/search/KVUSportTypesCollectionViewController.h"
#include "app/elements/KVFilledImageView.h"
#include "app/stylesheet/FennowlarkStylesheet.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "framework/common/KVSportTypesHelper.h"
#include "framework/core/KVNotifications.h"
#include "platform/Bundle.h"
#include "ui/NavigationController.h"
#include "support/WindowTouches.h"
#include "ui/Window.h"
#include "ui/map/MapMarkViews.h"

namespace {

using testsupport::FakeWebService;

// The default centre of the searches. serveRoutes stacks its routes north of this point and both
// open functions search around it, so moving one without the other would leave the served routes
// outside the box.
constexpr double kLat = 45.76, kLon = 4.84;

// Builds a location by hand in the shared form the screen takes. In tap and tapTwice a parameter
// of the same name hides this function, so it cannot be called from inside those two.
platform::LocationRef at(double lat, double lon) {
    auto l = std::make_shared<platform::Location>();
    l->latitude = lat;
    l->longitude = lon;
    l->horizontalAccuracy = 5;
    return l;
}

// Runs the search screen against a local web service. A test first fills the service with
// serveRoutes, then calls open for a bare screen or openInWindow for one that can be touched. Both
// return only once the first search, with any follow-up searches, has ended, so request counts
// taken afterwards are stable. The helpers that tap or drag need the window that openInWindow
// makes.
class RouteSearchScreen : public servertest::ServerTest {
protected:
    void SetUp() override {
        // The storage is in place before the service and the framework start, so nothing started
        // below can run without it.
        storage = std::make_shared<KVMemoryStorage>();
        startService();
        // A fatal assertion inside startService only leaves that function, so SetUp has to check
        // for it. Without this line the framework would be started with no service to talk to.
        if (HasFatalFailure()) return;
        // Animations and user defaults belong to the process, not to one test, so they are brought
        // to a known state before a screen reads them.
        ui::Animation::resetAll();
        platform::UserDefaults::standard().reload();
        startFramework({KVFInternetReachabilityModule::moduleClass(), KVServerModule::moduleClass(),
                        GPSModule::moduleClass(), KVFRouteModule::moduleClass()});
        // Signing in comes last, when the server module is already among the started modules.
        signIn();
    }
    void TearDown() override {
        // The factory and the style sheet are set for the whole process. A test's factory may
        // refer to that test's local variables, as the one that fills `opened` does, so it must
        // not outlive the test that set it.
        KVURoutesSearchViewController::setDetailScreenFactory(nullptr);
        KVStyleSheet::setGlobalStyleSheet(nullptr);
        // Released from the outside in: the window holds the navigation controller and that holds
        // the screen. They go before the base class tears down, so no screen is left using the
        // framework or the service while those stop.
        window.reset();
        nav.reset();
        screen.reset();
        ui::Animation::resetAll();
        ServerTest::TearDown();
    }
    // Routes north of the centre, `spacing` degrees apart, each with a short encoded line.
    void serveRoutes(int n, double spacing = 0.001) {
        platform::Array routes;
        for (int i = 0; i < n; ++i) {
            std::vector<std::shared_ptr<KVLocation>> line;
            for (int k = 0; k < 3; ++k) {
                auto p = std::make_shared<KVLocation>();
                // Each step goes 0.0005 north and 0.001 east, so the third point lies 0.001 north
                // and 0.002 east of the start. That is the same place as the endLatitude and
                // endLongitude given below; change one and the line no longer ends where the
                // record says.
                p->setLatitude(float(kLat + spacing * i + 0.0005 * k));
                p->setLongitude(float(kLon + 0.001 * k));
                line.push_back(p);
            }
            // The sport type 3 is the one both open functions put into the filter. Routes of
            // another type would not match the search and the screen would look empty.
            routes.push_back(platform::Dictionary{
                {"id", "r" + std::to_string(i)}, {"name", "Route " + std::to_string(i)}, {"updatedAt", 10},
                {"latitude", kLat + spacing * i}, {"longitude", kLon}, {"endLatitude", kLat + spacing * i + 0.001},
                {"endLongitude", kLon + 0.002}, {"distance", 1000 + i}, {"sportTypeId", 3},
                {"encodedTrace", *KVFGoogleMapsPolylineEncoder::encodePolylineForGoogleMaps(line)}});
        }
        service.loadDataJson(platform::Dictionary{{"routes", routes}});
    }
    // A screen on screen, in list or map mode, searching around the centre.
    void open(bool listMode) {
        platform::UserDefaults::standard().setBool(KVURoutesSearchViewController::kListVisibleKey, listMode);
        screen = std::make_shared<KVURoutesSearchViewController>();
        screen->currentFilter().sportTypes = {3};
        screen->view();
        screen->setSearchBoundingBoxFromLocation(at(kLat, kLon));
        screen->viewWillAppear(false);
        ASSERT_TRUE(quiet());
    }
    // The screen as a rider meets it: in its navigation controller, in the phone's window.
    void openInWindow(bool listMode, double lat = kLat, double lon = kLon) {
        platform::UserDefaults::standard().setBool(KVURoutesSearchViewController::kListVisibleKey, listMode);
        screen = std::make_shared<KVURoutesSearchViewController>();
        screen->currentFilter().sportTypes = {3};
        nav = std::make_shared<ui::NavigationController>(screen);
        screen->view();
        screen->setSearchBoundingBoxFromLocation(at(lat, lon));
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        // Putting the screen into the window can already make it appear and search. The call by
        // hand is made only when there are no results and no request yet; a second appearance
        // would send an additional search and upset the tests that count them.
        if (screen->listOfRoutes().empty() && searchBodies().empty()) screen->viewWillAppear(false);
        ASSERT_TRUE(quiet());
        // The slide and fade animations started by the first result are run to their end, so a
        // test begins with views at rest.
        settle();
    }
    // A finger on the view, at its middle or at a point of its own.
    void tap(const ui::View& v, std::optional<ui::Point> at = std::nullopt) {
        window->layoutIfNeeded();
        window->tap(v.convertPointTo(at.value_or(ui::Point{v.bounds().width() / 2, v.bounds().height() / 2}), nullptr));
    }
    // The middle of a view in window points.
    ui::Point middleOf(const ui::View& v) {
        window->layoutIfNeeded();
        return v.convertPointTo(v.bounds().center(), nullptr);
    }
    // Two taps at one point 80 ms apart, as a gloved hand makes them.
    void tapTwice(ui::Point at) {
        window->tap(at);
        platform::MainLoop::main().advance(0.08);
        window->tap(at);
    }
    // The navigation bar's button on the right: Done, or Cancel while the search bar is enlarged.
    const ui::View& rightBarButton() {
        window->layoutIfNeeded();
        const auto& right = nav->navigationBar().rightViews();
        EXPECT_EQ(right.size(), 1u);
        return *right.front();
    }
    // A finger dragging the view by `by` points from `from`, in small steps.
    void drag(const ui::View& v, ui::Point from, ui::Point by) {
        // The start is in the view's coordinates, the distance in window points. Six moves 0.02 s
        // apart cover the way evenly: for a distance of (-40, 30) the third stands at (-20, 15),
        // and the sixth is already at the end, where the finger lifts. Nothing is awaited, so
        // callers wait themselves before looking at results.
        window->layoutIfNeeded();
        const ui::Point a = v.convertPointTo(from, nullptr);
        window->sendTouch(ui::TouchPhase::Began, a);
        for (int i = 1; i <= 6; ++i) {
            platform::MainLoop::main().advance(0.02);
            window->sendTouch(ui::TouchPhase::Moved, {a.x + by.x * float(i) / 6, a.y + by.y * float(i) / 6});
        }
        window->sendTouch(ui::TouchPhase::Ended, {a.x + by.x, a.y + by.y});
    }
    // Moves the main loop's clock on so that animations and delayed work become due, then waits
    // for the requests these may have started. A failed assertion here leaves only this function;
    // the test goes on but counts as failed.
    void settle(double seconds = 0.6) {
        platform::MainLoop::main().advance(seconds);
        ASSERT_TRUE(quiet());
    }
    // Both counts have to be zero at the same moment. An answer can leave a task on the main loop,
    // and that task can send another request, as the widening of an empty search does, so waiting
    // for just one of them would stop too early. After 20 s without rest the result is false and
    // the idle run is skipped; otherwise the comma expression runs what is left and keeps the
    // result true.
    bool quiet() {
        auto& loop = platform::MainLoop::main();
        return loop.runUntil([&] { return server->operationCount() == 0 && loop.pendingTaskCount() == 0; }, 20) &&
               (loop.runUntilIdle(), true);
    }
    // Holds the bodies of the whole test in the order they came in. Tests therefore note the size
    // before an action and use it afterwards as the index of the first request that action sent.
    std::vector<platform::Value> searchBodies() {
        std::vector<platform::Value> bodies;
        for (const auto& r : service.requestsTo("/routes/search")) bodies.push_back(r.json());
        return bodies;
    }
    // The width is measured along the middle latitude, because a degree of longitude gets shorter
    // away from the equator. At 45.76 north 20000 m are about 0.26 degrees, against about 0.18 at
    // the equator, so comparing degrees would not do.
    static double widthOf(const platform::Value& body) {
        const double lat = (body["nwLatitude"].toDouble() + body["seLatitude"].toDouble()) / 2;
        return platform::geo::distanceMeters(lat, body["nwLongitude"].toDouble(), lat, body["seLongitude"].toDouble());
    }

    // open fills only the screen; the navigation controller and the window stay null until
    // openInWindow makes them.
    std::shared_ptr<KVURoutesSearchViewController> screen;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
};

// What a marker on the search map shows: its image and the letter on it.
std::string imageOf(const KVUMapAnnotation& a) {
    if (!a.annotationView()) return "(no view)";
    for (const auto& v : a.annotationView()->subviews())
        if (auto image = std::dynamic_pointer_cast<ui::ImageView>(v)) return image->image().name();
    return "";
}
// Works as imageOf does, but with the first label, and has the same two fallbacks for a marker
// without a view and a view without a label.
std::string letterOf(const KVUMapAnnotation& a) {
    if (!a.annotationView()) return "(no view)";
    for (const auto& v : a.annotationView()->subviews())
        if (auto label = std::dynamic_pointer_cast<ui::Label>(v)) return label->text();
    return "";
}
// Expected names go through the same image lookup as the screen's images, so both sides of a
// comparison have the form that an image reports for itself.
std::string named(const char* name) { return ui::Image::named(name).name(); }

// The route pins of the map, in the order of the results.
std::vector<std::shared_ptr<KVUMapAnnotation>> pinsOf(KVURoutesSearchMapViewController& map) {
    std::vector<std::shared_ptr<KVUMapAnnotation>> pins;
    for (const auto& t : map.mapView()->model()->traces())
        for (const auto& a : t->annotations())
            if (a->type() == KVUMapAnnotation::kTypeRouteStart) pins.push_back(a);
    std::sort(pins.begin(), pins.end(), [](const auto& a, const auto& b) { return a->title() < b->title(); });
    return pins;
}

// Types 1 and 7 get 10 km and types 9 and 53 get 30 km. The values -1 and 99 show that a number
// without a width of its own gets 20 km, as types 3 and 4 do.
TEST(RouteSearchBox, WidthsBySportType) {
    const std::pair<int, float> cases[] = {{1, 10000}, {7, 10000}, {9, 30000}, {53, 30000}, {3, 20000},
                                           {4, 20000}, {-1, 20000}, {99, 20000}};
    for (const auto& [sport, width] : cases)
        EXPECT_EQ(KVURoutesSearchViewController::boundingBoxDistanceForSportTypeEnlargedByFactor(sport, 1), width) << sport;
    // The factor multiplies the width, so 20000 by 4 gives 80000, the widest box that an empty
    // list search ends with.
    EXPECT_EQ(KVURoutesSearchViewController::boundingBoxDistanceForSportTypeEnlargedByFactor(3, 4), 80000);
}

TEST_F(RouteSearchScreen, TheBoxHasTheShapeOfTheResultAreaAndWrapsAtTheDateLine) {
    open(false);
    screen->currentFilter().sportTypes = {4};
    // The box is computed from the filter's sport type at the time of this call, so it has to
    // follow the change of type. Type 4 has the same 20 km width as the type open used.
    screen->setSearchBoundingBoxFromLocation(at(kLat, kLon));
    const auto& f = screen->currentFilter();
    const double wide = platform::geo::distanceMeters(kLat, f.nwLocation.longitude, kLat, f.seLocation.longitude);
    const double tall = platform::geo::distanceMeters(f.nwLocation.latitude, kLon, f.seLocation.latitude, kLon);
    EXPECT_NEAR(wide, 20000, 50);
    EXPECT_NEAR(tall, 23250, 50);  // 20000 × 372 / 320
    // The screen's region is kept by its north-east corner and the filter by its north-west one.
    // Both corners lie on the northern edge, so their latitudes must be equal to the last digit.
    EXPECT_EQ(screen->lastUsedSearchRegion().northEast.latitude, f.nwLocation.latitude);

    // Half the width is about 0.09 degrees at the equator. Around 179.95 the eastern edge would
    // lie at about 180.04 and has to come back as about -179.96; around -179.95 the western edge
    // crosses in the same way.
    for (const double lon : {179.95, -179.95}) {
        screen->setSearchBoundingBoxFromLocation(at(0, lon));
        const auto& box = screen->currentFilter();
        EXPECT_GE(box.nwLocation.longitude, -180) << lon;
        EXPECT_LE(box.seLocation.longitude, 180) << lon;
        // The edge across the line comes back on the other side, a box width away from its partner.
        const double span = std::fmod(box.seLocation.longitude - box.nwLocation.longitude + 360, 360);
        EXPECT_NEAR(span, 20000 / 111319.5, 0.01) << lon;
    }
}

// No routes are served, so each answer is empty. In list mode the screen doubles the factor after
// the first and second empty answers, which gives widths of 20, 40 and 80 km, and gives up after
// the third.
TEST_F(RouteSearchScreen, AnEmptyListSearchWidensTheBoxTwiceThenShowsNoRoutes) {
    open(true);
    const auto bodies = searchBodies();
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_NEAR(widthOf(bodies[0]), 20000, 50);
    EXPECT_NEAR(widthOf(bodies[1]), 40000, 100);
    EXPECT_NEAR(widthOf(bodies[2]), 80000, 200);
    EXPECT_TRUE(screen->noRoutesShown());
    // The factor is back at 1, so the next search starts with the narrow box again. The filter
    // that was saved nevertheless keeps the last, widest box of 80 km.
    EXPECT_EQ(screen->factorForDistanceIncreases(), 1);
    // The filter was kept for the next launch.
    EXPECT_NEAR(widthOf(platform::Dictionary{{"nwLatitude", KVFRoutesSearchParameter::loadFromUserDefaults().nwLocation.latitude},
                                             {"seLatitude", KVFRoutesSearchParameter::loadFromUserDefaults().seLocation.latitude},
                                             {"nwLongitude", KVFRoutesSearchParameter::loadFromUserDefaults().nwLocation.longitude},
                                             {"seLongitude", KVFRoutesSearchParameter::loadFromUserDefaults().seLocation.longitude}}),
                80000, 200);
}

// The map searches the area it shows and so does not widen it. open has already waited for
// follow-up requests, which makes the count of one final.
TEST_F(RouteSearchScreen, AnEmptyMapSearchShowsNoRoutesAtOnce) {
    open(false);
    EXPECT_EQ(searchBodies().size(), 1u);
    EXPECT_TRUE(screen->noRoutesShown());
}

// Ten results show the difference between the two children: the list gets every result, the map
// only the first eight.
TEST_F(RouteSearchScreen, ResultsFeedTheListAndTheFirstEightOnTheMap) {
    serveRoutes(10);
    open(false);
    ASSERT_EQ(screen->listOfRoutes().size(), 10u);
    EXPECT_FALSE(screen->noRoutesShown());
    EXPECT_EQ(screen->currentRoutesList(8).size(), 8u);
    // Letters follow the index: 0 is A and 9 is J. Index 10 lies behind the last of the ten
    // results and gives an empty string instead of a further letter.
    EXPECT_EQ(screen->indicatorForRouteAtIndex(0), "A");
    EXPECT_EQ(screen->indicatorForRouteAtIndex(9), "J");
    EXPECT_EQ(screen->indicatorForRouteAtIndex(10), "");

    auto map = screen->mapViewController();
    ASSERT_EQ(map->routes().size(), 8u);
    const auto& traces = map->mapView()->model()->traces();
    ASSERT_EQ(traces.size(), 8u);
    std::vector<std::string> letters;
    for (const auto& t : traces) {
        // Each trace must lead back to its route, since a touch on a pin finds the route to show
        // through its trace.
        ASSERT_TRUE(map->routeForTrace(*t));
        for (const auto& a : t->annotations())
            if (a->type() == KVUMapAnnotation::kTypeRouteStart) letters.push_back(a->title());
    }
    EXPECT_EQ(letters, (std::vector<std::string>{"A", "B", "C", "D", "E", "F", "G", "H"}));
    // It is not enough that the model holds the pins; each must also have a view that has been
    // added to the map and shows the letter of its title.
    for (const auto& pin : pinsOf(*map)) {
        ASSERT_TRUE(pin->annotationView()) << pin->title();
        EXPECT_TRUE(pin->annotationView()->superview()) << pin->title();
        EXPECT_EQ(letterOf(*pin), pin->title());
    }
    EXPECT_EQ(screen->listViewController()->currentRoutes().size(), 10u);
}

// Covers a whole visit: pins at rest, one chosen, another chosen directly after it, the bar
// surviving panels and layout, the bar opening the route, and the route let go. The steps build on
// each other, so each one starts from the state the last one left.
TEST_F(RouteSearchScreen, LetteredPinsAndGreyDotsATouchedPinHighlightsItsRouteAndATouchOnTheBarOpensIt) {
    serveRoutes(3, 0.03);
    openInWindow(false);
    std::vector<std::string> opened;
    // Replaces the detail screen by an empty controller and notes the route's name, so the test
    // sees which route would be opened without loading a detail. The function refers to the local
    // `opened`; TearDown removes it.
    KVURoutesSearchViewController::setDetailScreenFactory(
        [&](const KVURoutesSearchViewController::RouteRef& route, const std::weak_ptr<KVURoutesSettingsProtocol>&) {
            opened.push_back(route->name());
            return std::make_shared<ui::ViewController>();
        });
    auto map = screen->mapViewController();
    auto pins = pinsOf(*map);
    ASSERT_EQ(pins.size(), 3u);
    // The area is taken in window points, as the pins' frames are below, because the two lie in
    // different view hierarchies and could not be compared in their own coordinates.
    const ui::Rect mapArea = map->mapView()->convertRectTo(map->mapView()->bounds(), nullptr);
    const char* letters[] = {"A", "B", "C"};
    for (std::size_t i = 0; i < pins.size(); ++i) {
        SCOPED_TRACE(letters[i]);
        const auto& view = pins[i]->annotationView();
        ASSERT_TRUE(view && view->window());
        EXPECT_EQ(imageOf(*pins[i]), named("pin_inactive.png"));
        EXPECT_EQ(letterOf(*pins[i]), letters[i]);
        // Pins are stacked at 2, resting dots at 0 and the end dot of a highlighted route at 1. A
        // chosen route's dot so lies above the dots of the others but never covers a letter.
        EXPECT_FLOAT_EQ(view->zPosition(), 2);
        // The pin's foot stands on the route's start, inside the map.
        const ui::Rect r = view->convertRectTo(view->bounds(), nullptr);
        EXPECT_TRUE(mapArea.contains({r.midX(), r.maxY() - 1}));
        auto trace = pins[i]->content();
        for (const auto& dot : {trace->startMarker(), trace->endMarker()}) {
            ASSERT_TRUE(dot);
            EXPECT_EQ(imageOf(*dot), named("dot_grey.png"));
            EXPECT_FLOAT_EQ(dot->annotationView()->zPosition(), 0);
        }
    }

    tap(*pins[1]->annotationView());
    // The highlight and the new images are expected at once, before any time has passed. Only the
    // bar needs the wait below, since it slides in.
    EXPECT_TRUE(pins[1]->content()->highlighted());
    EXPECT_EQ(imageOf(*pins[1]), named("pin_active.png"));
    EXPECT_EQ(letterOf(*pins[1]), "B");
    EXPECT_EQ(imageOf(*pins[1]->content()->startMarker()), named("dot_green.png"));
    EXPECT_EQ(imageOf(*pins[1]->content()->endMarker()), named("dot_red.png"));
    EXPECT_FLOAT_EQ(pins[1]->content()->endMarker()->annotationView()->zPosition(), 1);
    settle(0.3);
    EXPECT_TRUE(map->routeAnnotationViewShown());
    EXPECT_EQ(map->routeAnnotationView()->nameLabel()->text(), "Route 1");

    // Another pin at once: the bar stays and shows the other route.
    tap(*pins[2]->annotationView());
    settle(0.3);
    EXPECT_TRUE(map->routeAnnotationViewShown());
    EXPECT_EQ(map->routeAnnotationView()->nameLabel()->text(), "Route 2");
    // Choosing the next pin has to put the former one back completely, pin and dots; otherwise two
    // routes would look chosen.
    EXPECT_FALSE(pins[1]->content()->highlighted());
    EXPECT_EQ(imageOf(*pins[1]), named("pin_inactive.png"));
    EXPECT_EQ(imageOf(*pins[1]->content()->startMarker()), named("dot_grey.png"));
    // Panels and the search bar come and go, and the screen is laid out again: the bar stays.
    tap(*screen->filterButton(KVURoutesSearchViewController::FilterButton::SportType));
    settle();
    tap(*screen->filterButton(KVURoutesSearchViewController::FilterButton::SportType));
    settle();
    // A forced layout pass must not move the bar to its hidden place. Its lower edge still has to
    // coincide with the lower edge of the map's view.
    screen->view()->setNeedsLayout();
    window->layoutIfNeeded();
    EXPECT_TRUE(map->routeAnnotationViewShown());
    EXPECT_FLOAT_EQ(map->routeAnnotationView()->frame().maxY(), map->view()->bounds().height());
    tap(*map->routeAnnotationView());
    EXPECT_EQ(opened, std::vector<std::string>{"Route 2"});
    // The opened controller is taken off without animation, so the search is back on top before
    // the map is touched again.
    nav->popViewController(false);
    settle();

    // A touch on the map away from the pins lets the route go; the bar slides out.
    tap(*map->mapView(), ui::Point{300, 200});
    settle(0.5);
    EXPECT_FALSE(map->routeAnnotationViewShown());
    EXPECT_FALSE(map->selectedAnnotation());
    // Touches the spot where the bar stood a moment ago. The count of opened routes stays at one,
    // which shows that the bar no longer takes touches after sliding out.
    tap(*map->view(), ui::Point{160, map->view()->bounds().height() - 20});
    EXPECT_EQ(opened.size(), 1u);
}

// A touched pin's bar covers the bottom of the map, where the legal mark stands: the mark rises
// above the bar while it is shown and goes back down when the route is let go.
TEST_F(RouteSearchScreen, TheRouteBarLeavesTheMapsLegalMarkInSight) {
    serveRoutes(3, 0.03);
    openInWindow(false);
    auto map = screen->mapViewController();
    auto pins = pinsOf(*map);
    ASSERT_EQ(pins.size(), 3u);
    // The mark belongs to the map engine and not to the app's map view, so the test has to reach
    // the engine in use. If another engine were active the assertion stops the test here.
    auto engine = std::dynamic_pointer_cast<KVUMapKitMapViewStrategy>(map->mapView()->currentMapViewStrategy());
    ASSERT_TRUE(engine);
    const auto mark = KVUMapKitMapViewStrategy::attributionView(*engine->mapKitMapView());
    ASSERT_TRUE(mark && !mark->isHidden());
    // The mark and the bar have different parents, so both are converted to window points before
    // they are compared.
    auto onScreen = [](const ui::View& v) { return v.convertRectTo(v.bounds(), nullptr); };
    // Measured before a pin is touched. It is the place the mark has to return to once the bar has
    // gone.
    const ui::Rect standard = onScreen(*mark);

    tap(*pins[0]->annotationView());
    settle(0.3);
    ASSERT_TRUE(map->routeAnnotationViewShown());
    window->layoutIfNeeded();
    const ui::Rect bar = onScreen(*map->routeAnnotationView()), legal = onScreen(*mark);
    EXPECT_FALSE(bar.intersects(legal)) << "the mark at y " << legal.y() << ", the bar from y " << bar.y();
    EXPECT_TRUE(onScreen(*map->mapView()).contains(legal));
    EXPECT_FLOAT_EQ(legal.x(), standard.x());
    EXPECT_NEAR(bar.y() - legal.maxY(), ui::MapView::kLegalMarkBottom, 1);  // as far above the bar as from the edge
    // A new layout pass keeps it there.
    screen->view()->setNeedsLayout();
    window->layoutIfNeeded();
    EXPECT_EQ(onScreen(*mark), legal);

    tap(*map->mapView(), ui::Point{300, 200});
    settle(0.5);
    ASSERT_FALSE(map->routeAnnotationViewShown());
    EXPECT_EQ(onScreen(*mark), standard);
}

// Three routes are the whole result, so there is no further page. The waiting flag is set by hand,
// as a list scrolled to its end would show it, and the screen has to clear it even though no
// answer will arrive to do so.
TEST_F(RouteSearchScreen, ScrollingPastTheLastPageAsksNothingMore) {
    serveRoutes(3);
    open(true);
    ASSERT_EQ(screen->listOfRoutes().size(), 3u);
    const std::size_t before = searchBodies().size();
    screen->listViewController()->setIsWaitingForData(true);
    screen->scrolledDown();
    ASSERT_TRUE(quiet());
    EXPECT_EQ(searchBodies().size(), before);
    EXPECT_FALSE(screen->listViewController()->isWaitingForData());
}

TEST_F(RouteSearchScreen, MovingTheMapSearchesTheVisibleRegionWithoutWidening) {
    open(false);
    // The region is given as the north-east and then the south-west corner, while the request
    // wants north-west and south-east. So 45.9 is combined with 4.7 and 45.7 with 5.0; mixing up a
    // pair would send an empty or mirrored box.
    const KVUMapRegion region{{45.9, 5.0}, {45.7, 4.7}};
    screen->mapViewController()->mapViewRegionDidChange(*screen->mapViewController()->mapView(), region);
    ASSERT_TRUE(quiet());
    const auto body = searchBodies().back();
    EXPECT_DOUBLE_EQ(body["nwLatitude"].toDouble(), 45.9);
    EXPECT_DOUBLE_EQ(body["nwLongitude"].toDouble(), 4.7);
    EXPECT_DOUBLE_EQ(body["seLatitude"].toDouble(), 45.7);
    EXPECT_DOUBLE_EQ(body["seLongitude"].toDouble(), 5.0);
    // The two requests are the one from open and the one for the moved map. The second finds
    // nothing either, yet no third follows: the region the rider chose is not resized.
    EXPECT_FALSE(screen->shouldResizeBoundingBox());
    EXPECT_EQ(searchBodies().size(), 2u);
}

TEST_F(RouteSearchScreen, ASecondSwitchDuringTheFlipIsIgnoredAndTheModeIsRemembered) {
    serveRoutes(2);
    openInWindow(false);
    EXPECT_EQ(screen->currentChildViewController(), screen->mapViewController());
    // The first tap already changes the mode, but the child controllers are exchanged by a flip.
    // If the second tap counted, it would turn the screen back to the map during the exchange, so
    // it has to be ignored until the flip is over.
    tap(*screen->mapOrListToolbarButton());
    tap(*screen->mapOrListToolbarButton());  // during the flip
    EXPECT_TRUE(screen->isShowingListSearch());
    platform::MainLoop::main().advance(KVURoutesSearchViewController::kFlipDuration + 0.1);
    ASSERT_TRUE(quiet());
    EXPECT_FALSE(screen->isTransitioning());
    EXPECT_EQ(screen->currentChildViewController(), screen->listViewController());
    // Back in the list the box may be widened again, as it belongs to a centre and no longer to a
    // visible map region.
    EXPECT_TRUE(screen->shouldResizeBoundingBox());

    // Next launch: the list first.
    platform::UserDefaults::standard().synchronize();
    platform::UserDefaults::standard().reload();
    auto again = std::make_shared<KVURoutesSearchViewController>();
    again->view();
    EXPECT_TRUE(again->isShowingListSearch());
    EXPECT_EQ(again->currentChildViewController(), again->listViewController());
}

// Cancel tapped twice 80 ms apart, as a gloved hand does, on the place search and on the type
// filter: the panel goes, and the second tap does not reach the Done that replaced Cancel.
TEST_F(RouteSearchScreen, CancelTappedTwiceClosesThePanelAndTheSearchStays) {
    serveRoutes(1);
    openInWindow(true);
    // Presented over the Routes tab, as a rider meets it.
    auto tab = std::make_shared<ui::ViewController>();
    window->setRootViewController(tab);
    tab->presentViewController(nav, false);
    settle();
    ASSERT_EQ(tab->presentedViewController(), nav.get());
    // The view to tap is given as a function and not as a reference, so it is looked up at the
    // moment of the tap, after the previous case has changed the bars.
    struct Case {
        const char* what;
        std::function<const ui::View&()> opens;
    };
    const Case cases[] = {
        {"the place search", [this]() -> const ui::View& { return *screen->searchBar(); }},
        {"the type filter",
         [this]() -> const ui::View& { return *screen->filterButton(KVURoutesSearchViewController::FilterButton::SportType); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tap(c.opens());
        settle();
        ASSERT_TRUE(screen->isSearchBarEnlarged());
        // The finger comes down again where Cancel was: the bar's button is Done by then.
        tapTwice(middleOf(rightBarButton()));
        settle();
        EXPECT_FALSE(screen->isSearchBarEnlarged());
        EXPECT_EQ(screen->navigationItem().rightBarButtonItem()->title(), "Done");
        ASSERT_EQ(tab->presentedViewController(), nav.get()) << "the search went too";
    }
    // Done answers the next tap.
    tap(rightBarButton());
    settle();
    EXPECT_EQ(tab->presentedViewController(), nullptr);
}

// Back tapped twice 80 ms apart on a route opened from the list: the detail goes, and the second
// tap does not reach the map/list button that lies under Back on the search. The list stays a
// list, and the same button answers the next tap.
TEST_F(RouteSearchScreen, BackTappedTwiceOnARouteLeavesTheListAList) {
    serveRoutes(2);
    // Uses the full detail screen here, since the test needs its push, its Back button and the way
    // back.
    KVURoutesSearchViewController::setDetailScreenFactory(
        [](const KVURoutesSearchViewController::RouteRef& route, const std::weak_ptr<KVURoutesSettingsProtocol>&) {
            auto detail = std::make_shared<KVURoutesDetailViewController>();
            detail->setRoute(route);
            return detail;
        });
    openInWindow(true);
    auto table = screen->listViewController()->tableView();
    ASSERT_TRUE(table);
    touches::tapRow(*table, ui::IndexPath::forRow(0, 0));
    ASSERT_TRUE(quiet());
    settle(1);
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    window->layoutIfNeeded();
    ASSERT_TRUE(nav->navigationBar().backButton());
    // Kept as a point, because the Back button is gone when its place is examined further down.
    const ui::Point back = middleOf(*nav->navigationBar().backButton());

    tapTwice(back);
    ASSERT_TRUE(quiet());
    settle(1);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    window->layoutIfNeeded();
    // Proves that the second tap was aimed at something that could have answered. If the map/list
    // button did not lie at this point, the checks that the list stayed would hold for no reason.
    // The hit view may be the button or a view directly inside it.
    const ui::View* under = window->hitTest(back);
    ASSERT_TRUE(under);
    EXPECT_TRUE(under == screen->mapOrListToolbarButton().get() || under->superview() == screen->mapOrListToolbarButton().get())
        << "the second tap was tried elsewhere";
    EXPECT_FALSE(screen->isTransitioning());
    EXPECT_TRUE(screen->isShowingListSearch());
    EXPECT_EQ(screen->currentChildViewController().get(), screen->listViewController().get());

    // The same point is touched once more after everything has come to rest, and now the button
    // has to turn the list to the map.
    window->tap(back);
    settle(1);
    EXPECT_FALSE(screen->isShowingListSearch());
    EXPECT_EQ(screen->currentChildViewController().get(), screen->mapViewController().get());
}

// A geocoder that answers every name with one position, or fails.
class ScriptedGeocoder : public platform::ForwardGeocoder {
public:
    // Notes the name and answers later through the main loop, never inside the call, so the screen
    // is tested with an answer that comes after its own code has returned. The answer and the
    // completion are copied into the task, which so does not depend on this object. An empty
    // optional means failure.
    void geocodeAddressString(const std::string& address, Completion completion) override {
        asked.push_back(address);
        auto answer = fail ? std::nullopt : std::optional<std::vector<platform::GeoPosition>>({{47.07, 15.44}});
        platform::MainLoop::main().post([completion, answer] { completion(answer); });
    }
    // Does nothing, so an answer already posted still arrives after a cancel.
    void cancel() override {}
    // Static because the factory makes a new geocoder on each call and the tests never hold one.
    // The values last from test to test, so PlaceSearch resets them in SetUp.
    static inline std::vector<std::string> asked;
    static inline bool fail = false;
};

// Adds place names to the search fixture: suggestions come from the service's store, positions of
// typed names from ScriptedGeocoder. Both know Graz at the same position, but only the service
// knows Gratkorn, which lets a test tell the two sources apart.
class PlaceSearch : public RouteSearchScreen {
protected:
    void SetUp() override {
        RouteSearchScreen::SetUp();
        ScriptedGeocoder::asked.clear();
        ScriptedGeocoder::fail = false;
        platform::ForwardGeocoder::setFactory([] { return std::make_shared<ScriptedGeocoder>(); });
        // The base SetUp must have run by now, as it starts the service. The first place has its
        // coordinates as strings and the second as numbers, so suggestions are read in both forms;
        // only the first has a description.
        service.withStore([](FakeWebService::Store& store) {
            store.places = platform::Array{platform::Dictionary{{"name", "Graz"}, {"description", "Styria"},
                                                                {"latitude", "47.07"}, {"longitude", "15.44"}},
                                           platform::Dictionary{{"name", "Gratkorn"}, {"latitude", 47.13}, {"longitude", 15.34}}};
            return 0;
        });
    }
    // The geocoder factory is removed before the base class takes the screen and the framework
    // down, so later tests do not get the scripted answers.
    void TearDown() override {
        platform::ForwardGeocoder::setFactory(nullptr);
        RouteSearchScreen::TearDown();
    }
    // Sets the text and then calls the screen's handler directly, so a test can enter text without
    // a window, a keyboard or an active field.
    void type(const std::string& text) {
        screen->searchBar()->setText(text);
        screen->searchBarTextDidChange(*screen->searchBar(), text);
    }
    // Latitude and longitude are either both set or both missing. The longitude is 10.0 for each
    // place, so places made here differ by name, latitude and description.
    static KVURoutesSearchViewController::PlaceRef place(const std::string& name, std::optional<double> lat,
                                                         std::optional<std::string> description = std::nullopt) {
        auto p = KVFServerGeolocationName::geoLocationNameWithName(name);
        p->setLatitude(lat);
        p->setLongitude(lat ? std::optional<double>(10.0) : std::nullopt);
        p->setDescription(std::move(description));
        return p;
    }
    // Asks the screen for its rows as a table would and pairs each title with its icon. The icon
    // shows whether a row is the current location, a remembered place or a suggestion. As the
    // table itself is not laid out, this also works after open, without a window.
    std::vector<std::pair<std::string, std::string>> rows() {
        std::vector<std::pair<std::string, std::string>> out;
        auto& table = *screen->locationOptionsTableView();
        for (int r = 0; r < screen->tableViewNumberOfRowsInSection(table, 0); ++r) {
            auto cell = screen->tableViewCellForRowAtIndexPath(table, ui::IndexPath::forRow(r, 0));
            out.emplace_back(cell->textLabel().text(), cell->imageView().image().name());
        }
        return out;
    }
};

TEST_F(PlaceSearch, OnlyTheLastTextOfABurstIsAskedForAndOlderAnswersAreDropped) {
    open(false);
    // The texts come 0.1 s apart, so each one replaces the request still waiting for the one
    // before. After the last, 0.1 s and another 0.3 s pass, which is enough for its request to go
    // out, and only "graz" reaches the service.
    for (const char* text : {"g", "gr", "gra", "graz"}) {
        type(text);
        platform::MainLoop::main().advance(0.1);
    }
    platform::MainLoop::main().advance(0.3);
    ASSERT_TRUE(quiet());
    const auto asked = service.requestsTo("/geolocation/search");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].json()["name"], "graz");
    ASSERT_EQ(screen->currentlyShownLocationOptions().size(), 1u);  // "Graz" of the service
    EXPECT_EQ(screen->currentlyShownLocationOptions()[0]->description(), "Styria");

    // An answer for an earlier text arrives late: dropped.
    screen->autocompletionRequestDidFinish(platform::Dictionary{
        {"identifier", screen->lastSentURLRequestCheckId() - 1},
        {"results", platform::Array{platform::Value::object(place("Old", 1.0))}}});
    EXPECT_EQ(screen->currentlyShownLocationOptions().size(), 1u);

    // Down to one letter: no suggestions, the box back around the centre, no search.
    const std::size_t searches = searchBodies().size();
    type("g");
    EXPECT_TRUE(screen->currentlyShownLocationOptions().empty());
    ASSERT_TRUE(quiet());
    EXPECT_EQ(searchBodies().size(), searches);
}

TEST_F(PlaceSearch, TheTableShowsCurrentLocationThenMatchingHistoryThenSuggestions) {
    open(false);
    // Both places are remembered, but only Graz contains the "gr" typed below. Berlin must
    // therefore be missing from the rows.
    screen->storeRouteLocationSearchInfoToPlist(place("Berlin", 52.5));
    screen->storeRouteLocationSearchInfoToPlist(place("Graz", 47.0));
    screen->autocompletionRequestDidFinish(platform::Dictionary{});  // nothing yet
    type("gr");
    // The suggestions are handed in directly and the loop is not run after typing, so the waiting
    // request for "gr" cannot replace them before the rows are read.
    screen->updateListWithObjects({place("Gratwein", 47.1)});
    EXPECT_EQ(rows(), (std::vector<std::pair<std::string, std::string>>{
                          {"Current Location", "kvu_routeSearch_icn_typeahead_current"},
                          {"Graz", "kvu_routeSearch_icn_typeahead_history"},
                          {"Gratwein", "kvu_routeSearch_icn_typeahead_location"}}));
    // Case and accents do not matter.
    screen->storeRouteLocationSearchInfoToPlist(place("Zürich", 47.4));
    screen->filterCurrentlyShownLocationOptionsWithText("ZU");
    EXPECT_EQ(screen->countOfHistoryItemsInCurrentAutoCompleteList(), 1);
}

TEST_F(PlaceSearch, TheHistoryKeepsTwentyDistinctPlacesNewestFirstAcrossLaunches) {
    open(false);
    // Twenty-one places are stored with room for twenty, so P0 drops out and P20 to P1 remain.
    // Storing P5 again only moves it up. The P5 with a description counts as a different place and
    // takes a slot, which pushes out P1 and leaves P2 as the last.
    for (int i = 0; i < 21; ++i) screen->storeRouteLocationSearchInfoToPlist(place("P" + std::to_string(i), i));
    screen->storeRouteLocationSearchInfoToPlist(place("P5", 5));  // again: to the top
    screen->storeRouteLocationSearchInfoToPlist(place("P5", 5, "with a description"));  // another entry
    const auto& h = screen->routeLocationSearchHistory();
    ASSERT_EQ(h.size(), 20u);
    EXPECT_EQ(h[0]->description(), "with a description");
    EXPECT_EQ(h[1]->name(), "P5");
    EXPECT_EQ(h[2]->name(), "P20");
    EXPECT_EQ(h.back()->name(), "P2");  // P0 and P1 fell out

    // A second screen reads the history from storage. Its entries are other objects than those of
    // the first, so they are compared by content.
    auto again = std::make_shared<KVURoutesSearchViewController>();
    again->view();
    ASSERT_EQ(again->routeLocationSearchHistory().size(), 20u);
    EXPECT_TRUE(again->routeLocationSearchHistory()[0]->isEqualToGeoLocationName(*h[0]));
}

TEST_F(PlaceSearch, ATypedNameIsGeocodedSearchedAroundAndRememberedOnce) {
    open(false);
    // The name is looked up both times, but the second result equals the remembered place and adds
    // no second entry.
    for (int i = 0; i < 2; ++i) {
        screen->searchBar()->setText("Graz");
        screen->searchBarSearchButtonClicked(*screen->searchBar());
        ASSERT_TRUE(quiet());
    }
    EXPECT_EQ(ScriptedGeocoder::asked, (std::vector<std::string>{"Graz", "Graz"}));
    ASSERT_EQ(screen->routeLocationSearchHistory().size(), 1u);
    EXPECT_EQ(screen->routeLocationSearchHistory()[0]->latitude(), 47.07);
    EXPECT_FALSE(screen->routeLocationSearchHistory()[0]->description());
    const auto body = searchBodies().back();
    // The southern edge lies below the geocoded latitude and the northern one above it, so the
    // search really went around that place and not around the original centre.
    EXPECT_LT(body["seLatitude"].toDouble(), 47.07);
    EXPECT_GT(body["nwLatitude"].toDouble(), 47.07);

    // A name the geocoder cannot place: nothing found, nothing remembered, no search.
    ScriptedGeocoder::fail = true;
    const std::size_t searches = searchBodies().size();
    screen->searchBar()->setText("Nowhere");
    screen->searchBarSearchButtonClicked(*screen->searchBar());
    ASSERT_TRUE(quiet());
    EXPECT_TRUE(screen->noRoutesShown());
    EXPECT_EQ(searchBodies().size(), searches);
    EXPECT_EQ(screen->routeLocationSearchHistory().size(), 1u);
}

// The search field's magnifier: the range moved on the open panel is kept and searched at once,
// around the place typed (looked up first) or, with an empty field, in the box as it stands.
TEST_F(PlaceSearch, TheFieldsSearchControlKeepsTheMovedRangeAndSearchesAroundTheTypedPlace) {
    // The order of the passes matters: the empty text comes first because the list of asked names
    // is not cleared in between, and that pass expects it to be empty.
    for (const std::string typed : {"", "Graz"}) {
        SCOPED_TRACE("typed \"" + typed + "\"");
        // The range chosen in the first pass is saved, so the stored filter is set back to its
        // defaults. Otherwise the second pass would start with the upper thumb already at 15 km.
        KVFRoutesSearchParameter().saveToUserDefaults();
        openInWindow(false);
        const std::size_t searches = searchBodies().size();
        tap(*screen->filterButton(KVURoutesSearchViewController::FilterButton::Distance));
        settle();
        auto slider = screen->rangeSlider();
        ASSERT_TRUE(slider && slider->superview() == screen->rangeFilterView().get());
        EXPECT_EQ(slider->frame(), (ui::Rect{0, 0, 320, 60}));
        // The finger takes the upper thumb from "no limit" down to 15 km.
        slider->layoutIfNeeded();
        const float y = slider->bounds().height() / 2;
        // The distance is the difference between two slider positions, so it fits whatever width
        // the slider has. Step 11 stands for 15 km, which the filter holds as 15000 m.
        drag(*slider, {slider->xForValue(slider->selectedMaximumValue()), y},
             {slider->xForValue(11) - slider->xForValue(slider->selectedMaximumValue()), 0});
        // The range is in the current filter as soon as the thumb has moved, but it has not been
        // searched. The tap on the magnifier is what saves it and sends it.
        ASSERT_EQ(screen->currentFilter().maxDistance, 15000);
        if (!typed.empty()) type(typed);
        tap(*screen->filterSearchButton());
        ASSERT_TRUE(quiet());
        settle();
        EXPECT_EQ(KVFRoutesSearchParameter::loadFromUserDefaults().maxDistance, 15000);
        // (Nothing is found around the typed place: its box is widened twice after.)
        ASSERT_EQ(searchBodies().size(), searches + (typed.empty() ? 1 : 3));
        // Reads the first request after the tap. With a typed place two wider ones follow, so the
        // last request would no longer show the box first searched.
        const auto body = searchBodies()[searches];
        EXPECT_EQ(body["distanceMax"].toInt(), 15000);
        if (typed.empty()) {
            EXPECT_TRUE(ScriptedGeocoder::asked.empty());
            EXPECT_LT(body["seLatitude"].toDouble(), kLat);
            EXPECT_GT(body["nwLatitude"].toDouble(), kLat);
        } else {
            EXPECT_EQ(ScriptedGeocoder::asked, std::vector<std::string>{"Graz"});
            EXPECT_LT(body["seLatitude"].toDouble(), 47.07);
            EXPECT_GT(body["nwLatitude"].toDouble(), 47.07);
        }
        EXPECT_FALSE(screen->isSearchBarEnlarged());
        EXPECT_EQ(screen->currentlyPressedFilterButton(), KVURoutesSearchViewController::FilterButton::None);
        EXPECT_FALSE(screen->rangeFilterView()->superview());
        // The screen of this pass is dropped from the outside in, as in TearDown, before the next
        // pass makes a new one.
        window.reset();
        nav.reset();
        screen.reset();
    }
}

// Return looks the typed name up, whatever the table lists: the place is where the geocoder
// puts that name, and the history keeps it under the typed text. A name it cannot place finds
// nothing.
TEST_F(PlaceSearch, ReturnLooksTheTypedNameUpEvenWithPlacesListed) {
    openInWindow(true);
    auto typeInField = [&](const std::string& text) {
        settle();  // the bar has shrunk back from the last search, as a finger waits for it
        tap(*screen->searchBar());
        ASSERT_TRUE(screen->searchBar()->textField().isEditing());
        // Removes what an earlier search left in the field, so the keys that follow make up the
        // whole text.
        window->sendKey(ui::Key::SelectAll);
        window->sendKey(ui::Key::Backspace);
        for (char c : text) window->sendKey(ui::Key::Character, std::string(1, c));
        settle(0.4);  // the last text's place-name request goes out and is answered
    };
    typeInField("grat");
    ASSERT_FALSE(screen->locationOptionsTableView()->isHidden());
    // The two rows are the current location and Gratkorn. Graz is not listed because its name does
    // not contain "grat".
    ASSERT_EQ(rows().size(), 2u);
    ASSERT_EQ(rows()[1].first, "Gratkorn");  // listed with its own coordinates, 47.13 15.34
    const std::size_t searches = searchBodies().size();
    ASSERT_TRUE(window->sendKey(ui::Key::Return));
    ASSERT_TRUE(quiet());
    EXPECT_EQ(ScriptedGeocoder::asked, std::vector<std::string>{"grat"});
    EXPECT_EQ(screen->searchBar()->text(), "grat");
    EXPECT_TRUE(screen->locationOptionsTableView()->isHidden());
    EXPECT_FALSE(screen->isSearchBarEnlarged());
    ASSERT_GT(searchBodies().size(), searches);
    // The first search after Return has the box around the place as it was found. Later ones are
    // only wider, since nothing is found there in list mode.
    const auto body = searchBodies()[searches];
    // Centred on the geocoder's place, not on the listed Gratkorn.
    EXPECT_NEAR((body["seLatitude"].toDouble() + body["nwLatitude"].toDouble()) / 2, 47.07, 0.005);
    // Gratkorn lies 0.06 degrees north and 0.10 degrees west of the expected centre. The tolerance
    // of 0.005 is far below that, so a search around the listed place would fail here.
    EXPECT_NEAR((body["seLongitude"].toDouble() + body["nwLongitude"].toDouble()) / 2, 15.44, 0.005);
    ASSERT_EQ(screen->routeLocationSearchHistory().size(), 1u);
    const auto& kept = *screen->routeLocationSearchHistory()[0];
    EXPECT_EQ(kept.name(), "grat");
    // The entry combines the typed text as its name with the geocoder's position. It has no
    // description, because it does not come from the service's suggestions.
    EXPECT_EQ(kept.latitude(), 47.07);
    EXPECT_FALSE(kept.description());

    // The geocoder fails: nothing found, no search, the history as it was.
    ScriptedGeocoder::fail = true;
    typeInField("Xanadu");
    // Counted after the typing, so that only a request caused by Return itself could change the
    // number.
    const std::size_t before = searchBodies().size();
    ASSERT_TRUE(window->sendKey(ui::Key::Return));
    ASSERT_TRUE(quiet());
    EXPECT_EQ(ScriptedGeocoder::asked, (std::vector<std::string>{"grat", "Xanadu"}));
    EXPECT_TRUE(screen->noRoutesShown());
    EXPECT_TRUE(screen->listOfRoutes().empty());
    EXPECT_EQ(searchBodies().size(), before);
    EXPECT_EQ(screen->routeLocationSearchHistory().size(), 1u);
}

TEST_F(PlaceSearch, SearchWithAnEmptyBarKeepsTheMapsBoxButRecentresTheList) {
    open(false);
    const KVUMapRegion moved{{46.0, 5.0}, {45.9, 4.9}};
    // Reports a moved map directly, without a drag. With an empty field in map mode the next
    // search has to keep this box: its northern edge of 46.0 comes back unchanged, where a box
    // around the centre would end near 45.86.
    screen->mapRegionChanged(moved);
    ASSERT_TRUE(quiet());
    screen->searchBar()->setText("");
    screen->searchBarSearchButtonClicked(*screen->searchBar());
    ASSERT_TRUE(quiet());
    EXPECT_DOUBLE_EQ(searchBodies().back()["nwLatitude"].toDouble(), 46.0);
}

using Filter = KVURoutesSearchViewController::FilterButton;

// Adds helpers that work on the filter buttons and the range slider by their steps, for tests in
// which the path of the finger is not the point.
class SearchFilters : public RouteSearchScreen {
protected:
    // Presses the button only if its panel is not open yet, because a second press closes it. The
    // values are slider steps, not kilometres or metres. The event is sent by hand after both ends
    // are set, so the screen reads one complete range.
    void slide(Filter button, float lo, float hi) {
        if (screen->currentlyPressedFilterButton() != button) screen->filterButtonTapped(button);
        screen->rangeSlider()->setSelectedMinimumValue(lo);
        screen->rangeSlider()->setSelectedMaximumValue(hi);
        screen->rangeSlider()->sendActionsForControlEvents(ui::ValueChanged);
    }
    std::string title(Filter button) { return screen->filterButton(button)->titleForState(ui::StateNormal); }
};

TEST_F(SearchFilters, TheSlidersStepsBecomeTheFilterInTheRidersUnits) {
    // Each case gives slider steps, the metres expected in the filter and the title shown. The
    // steps are not evenly spaced: in kilometres step 3 is 3 km but step 11 is 15 km. Ten miles
    // become 16093 m, and 100 and 250 feet become 30 and 76 m. The elevation step 2.2 counts as
    // step 2. The last step means no upper limit, stored as 2147483647 and shown with a plus.
    struct Case {
        bool metric;
        Filter button;
        float lo, hi;
        std::int32_t min, max;
        const char* title;
    };
    const Case cases[] = {
        {true, Filter::Distance, 3, 11, 3000, 15000, "3 - 15 km"},
        {false, Filter::Distance, 10, 21, 16093, 2147483647, "10 - 300+ mi"},
        {false, Filter::Elevation, 1.0f, 2.2f, 30, 76, "100 - 250 ft"},
        {true, Filter::Elevation, 0, 17, 0, 2147483647, "0 - 2500+ m"},
    };
    for (const auto& c : cases) {
        // The unit is chosen before the screen is opened, since a screen checks its stored range
        // against the rider's units when it is made.
        settings->setIsMetric(c.metric);
        open(false);
        slide(c.button, c.lo, c.hi);
        const auto& f = screen->currentFilter();
        const bool distance = c.button == Filter::Distance;
        EXPECT_EQ(distance ? f.minDistance : f.minElevationGain, c.min) << c.title;
        EXPECT_EQ(distance ? f.maxDistance : f.maxElevationGain, c.max) << c.title;
        EXPECT_EQ(title(c.button), c.title);
        screen->filterButtonTapped(c.button);  // closes and keeps it
    }
}

TEST_F(SearchFilters, DefaultTitlesAndAStoredRangeOfOtherUnitsGivesWayToTheDefaults) {
    open(false);
    EXPECT_EQ(title(Filter::Distance), "0 - 400+ km");
    EXPECT_EQ(title(Filter::Elevation), "0 - 2500+ m");
    // 10 to 15 miles, stored while the rider used miles, read back with metric units.
    KVFRoutesSearchParameter miles;
    // 16093 and 24140 m are 10 and 15 miles in whole metres. Neither is a step of the metric
    // slider, so its thumbs could not show this range.
    miles.minDistance = 16093;
    miles.maxDistance = 24140;
    miles.sportTypes = {4};
    miles.saveToUserDefaults();
    auto metric = std::make_shared<KVURoutesSearchViewController>();
    // The constructor alone does this, before the view is loaded. The filter as a whole goes back
    // to its defaults, so the sport type 4 is given up too, and the stored filter is replaced
    // along with it.
    EXPECT_EQ(metric->currentFilter(), KVFRoutesSearchParameter());
    EXPECT_EQ(KVFRoutesSearchParameter::loadFromUserDefaults(), KVFRoutesSearchParameter());

    settings->setIsMetric(false);
    // The constructor above has overwritten the stored filter, so the range in miles has to be
    // saved again before it can be read with matching units.
    miles.saveToUserDefaults();
    auto imperial = std::make_shared<KVURoutesSearchViewController>();
    EXPECT_EQ(imperial->currentFilter().maxDistance, 24140);  // 15 mi is a step
    imperial->view();
    EXPECT_EQ(imperial->filterButton(Filter::Distance)->titleForState(ui::StateNormal), "10 - 15 mi");
    EXPECT_EQ(imperial->filterButton(Filter::Elevation)->titleForState(ui::StateNormal), "0 - 15000+ ft");
}

TEST_F(SearchFilters, AnUnsearchedChangeIsDroppedOnlyWhileResultsAreListed) {
    serveRoutes(2);
    open(false);
    slide(Filter::Distance, 3, 11);
    EXPECT_EQ(title(Filter::Distance), "3 - 15 km");
    // With results on the screen, the filter has to describe what is listed. A range that was set
    // but never searched is therefore taken back on Cancel.
    screen->onCancelButtonClicked();  // the bar shrinks: results listed, the change goes
    EXPECT_EQ(title(Filter::Distance), "0 - 400+ km");
    EXPECT_EQ(screen->currentlyPressedFilterButton(), Filter::None);

    // Without results there is nothing the filter could contradict. The same change and the same
    // Cancel now keep the range and save it for the next launch.
    screen->searchClearData();
    slide(Filter::Distance, 3, 11);
    screen->onCancelButtonClicked();
    EXPECT_EQ(title(Filter::Distance), "3 - 15 km");
    EXPECT_EQ(KVFRoutesSearchParameter::loadFromUserDefaults().minDistance, 3000);
}

TEST_F(SearchFilters, AnotherButtonIsPressedAtOnceAndItsPanelFollowsTheClosingOne) {
    open(false);
    screen->filterButtonTapped(Filter::Distance);
    platform::MainLoop::main().advance(0.6);
    EXPECT_TRUE(screen->rangeFilterView()->superview());
    EXPECT_EQ(screen->rangeFilterTypeLabel()->text(), "DISTANCE");
    screen->filterButtonTapped(Filter::Elevation);
    // The pressed state changes straight away, while the panel still shows the distance. The label
    // and the position are checked only after the old panel has left, as both filters share one
    // range panel that is filled anew in between.
    EXPECT_EQ(screen->currentlyPressedFilterButton(), Filter::Elevation);
    EXPECT_TRUE(screen->filterButton(Filter::Elevation)->isSelected());
    EXPECT_FALSE(screen->filterButton(Filter::Distance)->isSelected());
    platform::MainLoop::main().advance(0.45);  // the distance panel has gone up
    platform::MainLoop::main().advance(0.55);  // and the elevation panel come down
    EXPECT_EQ(screen->rangeFilterTypeLabel()->text(), "ELEVATION GAIN");
    EXPECT_FLOAT_EQ(screen->rangeFilterView()->frame().origin.y, KVURoutesSearchViewController::kRangePanelTop);
}

TEST_F(SearchFilters, TheSportButtonOpensTheGridAndATouchedTypeSearchesAtOnce) {
    openInWindow(false);
    const std::size_t before = searchBodies().size();
    tap(*screen->filterButton(Filter::SportType));
    settle();
    auto picker = screen->sportTypesViewController();
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->view()->superview(), screen->view().get());
    EXPECT_FLOAT_EQ(picker->view()->center().y, KVURoutesSearchViewController::kSportTypesShownCenterY);
    EXPECT_TRUE(screen->filterButton(Filter::SportType)->isSelected());
    EXPECT_TRUE(screen->isSearchBarEnlarged());
    auto grid = picker->sportTypesCollectionView();
    // The fourteen cells are "All types" at index 0 and thirteen sport types after it.
    ASSERT_EQ(grid->numberOfItemsInSection(0), 14);
    // The layout pass makes sure that the grid has its cells before one is asked for. The cell is
    // fetched anew each time, so no test step relies on one the grid may have replaced.
    auto cellAt = [&](int item) {
        window->layoutIfNeeded();
        auto* cell = dynamic_cast<KVUSportTypeCollectionViewCell*>(grid->cellForItemAtIndexPath(ui::IndexPath::forRow(item, 0)));
        EXPECT_TRUE(cell) << item;
        return cell;
    };
    EXPECT_EQ(cellAt(0)->label()->text(), "All types");
    EXPECT_EQ(cellAt(0)->imageView()->image().name(), named(KVSportTypesHelper::imageForSportType(5).c_str()));
    // Every type has a picture of its own; only "All types" shows the image of "other".
    const std::string other = named(KVSportTypesHelper::imageForSportType(5).c_str());
    std::set<std::string> pictures;
    for (int item = 1; item < 14; ++item) {
        const std::string image = cellAt(item)->imageView()->image().name();
        EXPECT_NE(image, other) << cellAt(item)->label()->text();
        EXPECT_FALSE(cellAt(item)->imageView()->image().isNull()) << cellAt(item)->label()->text();
        // A set keeps each name once, so thirteen entries after thirteen cells prove that no two
        // types share a picture.
        pictures.insert(image);
    }
    EXPECT_EQ(pictures.size(), 13u);
    EXPECT_TRUE(cellAt(3)->isSelected());  // cycling, the filter's
    EXPECT_FALSE(cellAt(4)->isSelected());

    // While the finger is down on mountain biking, the chosen look stays on cycling.
    window->layoutIfNeeded();
    // Taken as a window point, because the touch is sent in two halves with checks in between,
    // which tap could not do.
    const ui::Point mtb = cellAt(4)->convertPointTo(ui::Point{40, 40}, nullptr);
    window->sendTouch(ui::TouchPhase::Began, mtb);
    EXPECT_FALSE(cellAt(4)->isHighlighted());
    EXPECT_TRUE(cellAt(4)->selectedBackgroundView()->isHidden());
    EXPECT_TRUE(cellAt(3)->isSelected());
    EXPECT_FALSE(cellAt(3)->selectedBackgroundView()->isHidden());
    // Putting the finger down must not search. The single request follows only when it is lifted
    // on the cell.
    EXPECT_EQ(searchBodies().size(), before);
    window->sendTouch(ui::TouchPhase::Ended, mtb);
    ASSERT_TRUE(quiet());
    ASSERT_EQ(searchBodies().size(), before + 1);
    EXPECT_EQ(searchBodies().back()["sportTypeId"], "4");
    // The button shows the picture of the chosen type at once; the grid itself leaves only after
    // its animation, hence the wait before the next checks.
    EXPECT_EQ(screen->filterButton(Filter::SportType)->imageForState(ui::StateNormal).name(),
              named(KVSportTypesHelper::imageForSportType(4).c_str()));
    EXPECT_EQ(screen->currentlyPressedFilterButton(), Filter::None);
    settle();
    EXPECT_FALSE(picker->view()->superview());
    EXPECT_FALSE(screen->isSearchBarEnlarged());

    // Opened again, it keeps the choice; "All types" clears the sport types.
    tap(*screen->filterButton(Filter::SportType));
    settle();
    EXPECT_TRUE(cellAt(4)->isSelected());
    tap(*cellAt(0));
    ASSERT_TRUE(quiet());
    EXPECT_TRUE(screen->currentFilter().sportTypes.empty());
    // For all types the key is left out of the request entirely instead of being sent empty.
    EXPECT_FALSE(searchBodies().back().contains("sportTypeId"));
    EXPECT_TRUE(KVFRoutesSearchParameter::loadFromUserDefaults().sportTypes.empty());
}

// The panel's own search button does three things with one tap: it closes the panel, sends exactly
// one request and saves the range. The pressed state goes at once, while the panel view is removed
// only at the end of its slide.
TEST_F(SearchFilters, TheRangePanelsSearchClosesThePanelAndSearchesTheNewRange) {
    openInWindow(false);
    const std::size_t before = searchBodies().size();
    tap(*screen->filterButton(Filter::Distance));
    settle();
    ASSERT_TRUE(screen->rangeFilterView()->superview());
    slide(Filter::Distance, 3, 11);
    tap(*screen->rangeFilterSearchButton());
    ASSERT_TRUE(quiet());
    ASSERT_EQ(searchBodies().size(), before + 1);
    EXPECT_EQ(screen->currentlyPressedFilterButton(), Filter::None);
    EXPECT_FALSE(screen->filterButton(Filter::Distance)->isSelected());
    EXPECT_FALSE(screen->isSearchBarEnlarged());
    settle();
    EXPECT_FALSE(screen->rangeFilterView()->superview());
    EXPECT_EQ(KVFRoutesSearchParameter::loadFromUserDefaults().minDistance, 3000);
    EXPECT_EQ(title(Filter::Distance), "3 - 15 km");
}

// A filter button tapped twice 80 ms apart opens its panel once: the second tap, while the panel
// slides in (or the open one slides away first), neither closes it nor switches again. Cancel
// then answers the next tap.
TEST_F(SearchFilters, AFilterTappedTwiceOpensItsPanelOnce) {
    serveRoutes(1);
    openInWindow(false);
    struct Case {
        const char* what;
        // `open` is the filter whose panel is already showing before the double tap, or None;
        // `twice` is the one tapped. A missing panel title means that the sport grid is expected
        // instead of the range panel.
        Filter open, twice;
        const char* panelTitle;  // of the range panel; none for the sport grid
    };
    const Case cases[] = {
        {"the type filter", Filter::None, Filter::SportType, nullptr},
        {"the distance filter", Filter::None, Filter::Distance, "DISTANCE"},
        {"elevation while the type grid is open", Filter::SportType, Filter::Elevation, "ELEVATION GAIN"},
        {"types while the distance panel is open", Filter::Distance, Filter::SportType, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.open != Filter::None) {
            tap(*screen->filterButton(c.open));
            settle();
            ASSERT_EQ(screen->currentlyPressedFilterButton(), c.open);
        }
        // The first tap opens or switches the panel. The second comes 80 ms into the animation,
        // where a plain toggle would close the panel again.
        tapTwice(middleOf(*screen->filterButton(c.twice)));
        settle(1.2);  // a panel that follows a closing one comes down after it
        EXPECT_EQ(screen->currentlyPressedFilterButton(), c.twice);
        EXPECT_TRUE(screen->filterButton(c.twice)->isSelected());
        EXPECT_TRUE(screen->isSearchBarEnlarged());
        auto grid = screen->sportTypesViewController();
        // A controller that exists is not enough, since it stays around after its panel has
        // closed. What counts is whether its view is in the screen. Exactly one of the two panels
        // may be there at the end.
        const bool gridShown = grid && grid->view()->superview() == screen->view().get();
        EXPECT_EQ(gridShown, c.panelTitle == nullptr);
        if (gridShown) EXPECT_FLOAT_EQ(grid->view()->center().y, KVURoutesSearchViewController::kSportTypesShownCenterY);
        EXPECT_EQ(screen->rangeFilterView()->superview() != nullptr, c.panelTitle != nullptr);
        if (c.panelTitle) {
            EXPECT_EQ(screen->rangeFilterTypeLabel()->text(), c.panelTitle);
            EXPECT_FLOAT_EQ(screen->rangeFilterView()->frame().y(), KVURoutesSearchViewController::kRangePanelTop);
        }
        // Cancel has to answer right after the ignored tap, and it brings the screen back to rest
        // for the next case.
        tap(rightBarButton());
        settle();
        EXPECT_FALSE(screen->isSearchBarEnlarged());
        EXPECT_EQ(screen->currentlyPressedFilterButton(), Filter::None);
    }
}

TEST_F(SearchFilters, TypingAPlaceLetsThePressedFilterGoAndTheDarkOverlayShrinksTheBar) {
    openInWindow(false);
    auto& bar = nav->navigationBar();
    const auto modeButton = screen->mapOrListToolbarButton();
    auto rightTitle = [&] { return screen->navigationItem().rightBarButtonItem()->title(); };
    EXPECT_EQ(rightTitle(), "Done");
    // At rest the field takes the 180 points from 90 to 270 and leaves room for the map/list
    // button on its left. Enlarged it runs from 20 to 250, and the button shrinks to nothing to
    // make way.
    EXPECT_FLOAT_EQ(screen->searchBar()->frame().x(), 90);
    EXPECT_FLOAT_EQ(screen->searchBar()->frame().width(), 180);
    EXPECT_FLOAT_EQ(modeButton->frame().width(), 44);

    tap(*screen->filterButton(Filter::Elevation));
    settle();
    ASSERT_TRUE(screen->rangeFilterView()->superview());
    // Touching the field while a panel is open has to close the panel and release its button,
    // since the list of places needs the same space.
    tap(*screen->searchBar());
    settle();
    EXPECT_EQ(screen->currentlyPressedFilterButton(), Filter::None);
    EXPECT_FALSE(screen->filterButton(Filter::Elevation)->isSelected());
    EXPECT_FALSE(screen->rangeFilterView()->superview());
    // Enlarged: wider bar, no map/list button, dark results, "Cancel".
    EXPECT_TRUE(screen->isSearchBarEnlarged());
    EXPECT_FLOAT_EQ(screen->darkView()->alpha(), 0.6f);
    EXPECT_FLOAT_EQ(screen->searchBar()->frame().x(), 20);
    EXPECT_FLOAT_EQ(screen->searchBar()->frame().width(), 230);
    EXPECT_FLOAT_EQ(modeButton->frame().width(), 0);
    EXPECT_FLOAT_EQ(modeButton->alpha(), 0);
    EXPECT_EQ(rightTitle(), "Cancel");
    // The field sits in the navigation bar itself, and the bar's right button serves as Cancel.
    // The field's own cancel button therefore stays off, or there would be two.
    EXPECT_EQ(screen->searchBar()->superview(), &bar);
    EXPECT_FALSE(screen->searchBar()->showsCancelButton());

    tap(*screen->darkView());
    settle();
    EXPECT_FALSE(screen->isSearchBarEnlarged());
    EXPECT_FLOAT_EQ(screen->darkView()->alpha(), 0);
    EXPECT_FLOAT_EQ(screen->searchBar()->frame().x(), 90);
    EXPECT_FLOAT_EQ(screen->searchBar()->frame().width(), 180);
    EXPECT_FLOAT_EQ(modeButton->frame().width(), 44);
    EXPECT_FLOAT_EQ(modeButton->alpha(), 1);
    EXPECT_EQ(rightTitle(), "Done");
}

TEST_F(RouteSearchScreen, NothingFoundOnTheMapSlidesTheBannerOutOnceAndTheListShowsThePlaceholder) {
    openInWindow(false);
    const auto banner = screen->noRouteViewMap();
    EXPECT_FALSE(banner->isHidden());
    EXPECT_EQ(screen->noRoutesLabelMap()->text(), "No routes found");
    const float h = banner->frame().height();
    // The banner is out when its top stands at its own height less 6 points. Showing it again
    // while it is out must leave it at this place and not slide it a second time.
    EXPECT_FLOAT_EQ(banner->frame().y(), h - 6);
    screen->showNoRoutesFoundAnimated(true);  // already out: stays where it is
    settle(0.4);
    EXPECT_FLOAT_EQ(banner->frame().y(), h - 6);
    // The map has its own banner, so the larger placeholder is not in any view yet. It is added to
    // the list's view only after the switch, and the banner is hidden then.
    EXPECT_FALSE(screen->noRouteView()->view()->superview());

    tap(*screen->mapOrListToolbarButton());
    settle(1);
    EXPECT_TRUE(banner->isHidden());
    EXPECT_EQ(screen->noRouteView()->view()->superview(), screen->listViewController()->view().get());
    EXPECT_EQ(screen->noRouteView()->noRouteHeadText()->text(), "No routes found");
    EXPECT_TRUE(screen->noRouteView()->noRouteButton()->isHidden());
    EXPECT_EQ(screen->noRouteView()->noRouteTypeImage()->image().name(), named("kvu_routeSearch_nofound"));
}

TEST_F(RouteSearchScreen, TheStyleSheetDressesTheBarsAndTheFilterButtons) {
    // The sheet is set before the screen is made, because the bars and buttons take their colours
    // and images from it while they are built.
    KVStyleSheet::setGlobalStyleSheet(
        std::make_shared<FennowlarkStylesheet>(platform::Bundle::main().pathForResource("FennowlarkStylesheet", "yaml")));
    openInWindow(false);
    auto sheet = KVStyleSheet::globalStyleSheet();
    auto& bar = nav->navigationBar();
    EXPECT_EQ(bar.titleColor(), sheet->objectForVariableName("$headerTitleColor")->color);
    EXPECT_EQ(bar.titleShadowColor(), ui::Color::white(1, 0.8f));
    EXPECT_EQ(bar.titleShadowOffset(), (ui::Size{0, 1}));
    ASSERT_TRUE(bar.shadowImage());
    // An image is set, but an empty one, which differs from having no shadow image at all.
    EXPECT_TRUE(bar.shadowImage()->isNull());
    EXPECT_EQ(screen->subNavImageView()->image().name(), named("subnavbar_bg_tile.png"));
    EXPECT_EQ(screen->mapOrListToolbarButton()->backgroundImageForState(ui::StateNormal).name(),
              named("kvu_routeSearch_btn_navbar_blue"));
    // In map mode the button shows the icon of the list: it pictures where a tap leads, not what
    // is on the screen.
    EXPECT_EQ(screen->mapOrListToolbarButton()->imageForState(ui::StateNormal).name(), named("kvu_routeSearch_icn_listview"));
    // The filter titles take the sheet's text colour, white when pressed.
    auto button = screen->filterButton(Filter::Distance);
    EXPECT_EQ(button->titleColorForState(ui::StateNormal), sheet->objectForVariableName("$textColor")->color);
    EXPECT_EQ(button->titleColorForState(ui::StateSelected), ui::Color::white(1, 1));
    EXPECT_TRUE(button->backgroundImageForState(ui::StateNormal).isStretchable());
    // Without an app colour the sport image stays as it is.
    const std::string sport = screen->filterButton(Filter::SportType)->imageForState(ui::StateNormal).name();
    // The sheet used here defines no app colour, so the call must leave the image alone. The name
    // from before the call is compared with the one after it.
    screen->updateButtonImageWithAppColorForState(*screen->filterButton(Filter::SportType), ui::StateNormal);
    EXPECT_EQ(screen->filterButton(Filter::SportType)->imageForState(ui::StateNormal).name(), sport);
}

// The service has no trace for the route: the load still ends, so the overlay goes, map and
// profile fade in, and "Use Route" works.
TEST_F(RouteSearchScreen, ARouteWithoutATraceLosesItsOverlayAndItsUseRouteWorksAsItLooks) {
    serveRoutes(1);
    openInWindow(false);
    ASSERT_EQ(screen->listOfRoutes().size(), 1u);
    auto detail = std::make_shared<KVURoutesDetailViewController>();
    detail->setRoute(std::dynamic_pointer_cast<KVFRoute>(screen->listOfRoutes()[0]));
    nav->pushViewController(detail, false);
    auto use = detail->useRouteButton();
    // Waiting for the trace: disabled, and looking so.
    EXPECT_FALSE(use->isEnabled());
    // The colour is asked for the state the button is in now. The alpha shows that a disabled
    // button also looks disabled, and after loading the same query has to give a full 1.
    EXPECT_LT(use->titleColorForState(use->state())->a, 0.5f);
    EXPECT_TRUE(detail->mapOverlay()->superview());
    // Waits until the request for the trace has reached the service. Calling quiet straight away
    // could find nothing under way yet and return before the load had begun.
    ASSERT_TRUE(platform::MainLoop::main().runUntil([&] { return !service.requestsTo("/routes/r0/trace").empty(); }, 10));
    ASSERT_TRUE(quiet());
    settle(1);
    // The trace stays empty, yet the checks below expect a usable screen. The end of the load is
    // what removes the overlay and enables the button, whether or not it brought points.
    EXPECT_TRUE(detail->route()->gpsTrace().empty());
    EXPECT_FALSE(detail->mapOverlay()->superview());
    EXPECT_FLOAT_EQ(detail->routeMapView()->alpha(), 1);
    EXPECT_FLOAT_EQ(detail->elevationGraphView()->alpha(), 1);
    EXPECT_TRUE(use->isEnabled());
    EXPECT_FLOAT_EQ(use->titleColorForState(use->state())->a, 1);
    int used = 0;
    // Declared after the counter, so it is destroyed before the variable its callback refers to.
    platform::ObserverBag observers;
    platform::NotificationCenter::defaultCenter().observe(observers, kNotifyUseRouteWithObject, nullptr,
                                                         [&](const platform::Notification&) { ++used; });
    tap(*use);
    EXPECT_EQ(used, 1);
}

// The stand-in's seeded route, searched where it starts: its pin stands on the first point of its
// trace; a touch on the pin and on the bar opens it with its whole trace, and Use Route hands it
// on. A route the service keeps no trace for still has its pin, at the start its record gives.
TEST_F(RouteSearchScreen, TheSeededRoutesPinLeadsToItsTraceAndARouteWithoutATraceStillHasItsPin) {
    std::string error;
    ASSERT_TRUE(service.loadData(FENNOWLARK_TEST_FIXTURES "/../../tools/webservice/sample-data.json", &error)) << error;
    // Added to the routes already loaded, so the search finds two. This record has a start and an
    // end but no encoded trace, which makes the map ask the service for one in vain.
    service.loadDataJson(platform::Dictionary{{"routes", platform::Array{platform::Dictionary{
        {"id", "r-bare"}, {"name", "No trace kept"}, {"updatedAt", 10}, {"sportTypeId", 3}, {"distance", 5000},
        {"latitude", 52.3950}, {"longitude", 4.6300}, {"endLatitude", 52.3990}, {"endLongitude", 4.6400}}}}});
    KVURoutesSearchViewController::setDetailScreenFactory(
        [](const KVURoutesSearchViewController::RouteRef& route, const std::weak_ptr<KVURoutesSettingsProtocol>&) {
            auto detail = std::make_shared<KVURoutesDetailViewController>();
            detail->setRoute(route);
            return detail;
        });
    openInWindow(false, 52.3874, 4.6462);
    auto map = screen->mapViewController();
    ASSERT_EQ(screen->listOfRoutes().size(), 2u);
    // The traces come from the service, one after the other.
    platform::MainLoop::main().runUntil([&] { return pinsOf(*map).size() == 2; }, 10);
    settle();
    auto pins = pinsOf(*map);
    ASSERT_EQ(pins.size(), 2u);
    std::shared_ptr<KVUMapAnnotation> seeded;
    for (const auto& pin : pins) {
        // The results may come in either order, so each pin is matched to its route through its
        // trace and not by its letter.
        auto route = map->routeForTrace(*pin->content());
        ASSERT_TRUE(route);
        SCOPED_TRACE(route->name());
        // A tolerance of 0.0001 degrees is about 11 m of latitude, enough for the rounding of an
        // encoded line but not for a pin on another point of the route.
        EXPECT_NEAR(pin->coordinate().latitude, route->startLocation().latitude, 1e-4);
        EXPECT_NEAR(pin->coordinate().longitude, route->startLocation().longitude, 1e-4);
        ASSERT_TRUE(pin->annotationView() && pin->annotationView()->window());
        if (route->globalRouteId() == "r-1001") {
            seeded = pin;
            // The whole trace: it ends where the route ends, as long as the route says.
            const auto points = pin->content()->locationArray();
            ASSERT_TRUE(points);
            ASSERT_EQ(points->size(), 82u);
            EXPECT_NEAR(points->back()->latitude(), route->endLocation().latitude, 1e-4);
            EXPECT_NEAR(points->back()->longitude(), route->endLocation().longitude, 1e-4);
            EXPECT_NEAR(points->back()->distanceInMeter(), route->distance(), 1);
            EXPECT_NEAR(points->back()->elevationGain(), route->elevationGain(), 1);
        } else {
            // Without a trace the route is drawn from a single point, the start in its record, so
            // it can still be found and touched. The request shows that the service was really
            // asked first.
            EXPECT_EQ(pin->content()->locationArray()->size(), 1u);
            EXPECT_FALSE(service.requestsTo("/routes/r-bare/trace").empty());
        }
    }
    ASSERT_TRUE(seeded);

    tap(*seeded->annotationView());
    settle(0.3);
    ASSERT_TRUE(map->routeAnnotationViewShown());
    EXPECT_EQ(map->routeAnnotationView()->nameLabel()->text(), "Along the dunes");
    tap(*map->routeAnnotationView());
    settle(1);
    auto detail = std::dynamic_pointer_cast<KVURoutesDetailViewController>(nav->viewControllers().back());
    ASSERT_TRUE(detail);
    // The trace comes from the loader's threads, then fades in; then the route can be used.
    for (int i = 0; i < 200 && !detail->useRouteButton()->isEnabled(); ++i) {
        // The condition never holds, so each turn lets the loop run its full 0.02 s for the
        // loader's threads before settle moves the animations on. The 200 turns put an end to the
        // wait if the trace never comes.
        platform::MainLoop::main().runUntil([] { return false; }, 0.02);
        settle(0.2);
    }
    ASSERT_TRUE(detail->useRouteButton()->isEnabled());
    std::vector<std::string> used;
    platform::ObserverBag observers;
    platform::NotificationCenter::defaultCenter().observe(observers, kNotifyUseRouteWithObject, nullptr,
                                                         [&](const platform::Notification& n) {
                                                             auto r = n.userObjectAs<KVFRouteProtocol>();
                                                             // A notification without a route is noted as
                                                             // "(none)" instead of being followed through a null
                                                             // pointer, so the comparison below fails with a
                                                             // readable value.
                                                             used.push_back(r ? r->name() : "(none)");
                                                         });
    tap(*detail->useRouteButton());
    EXPECT_EQ(used, std::vector<std::string>{"Along the dunes"});
}

// How many drawn traces belong to the route.
int tracesOf(KVURoutesSearchMapViewController& map, const std::string& routeId) {
    int n = 0;
    for (const auto& t : map.mapView()->model()->traces())
        if (auto r = map.routeForTrace(*t); r && r->globalRouteId() == routeId) ++n;
    return n;
}

// A route chosen on the map stays chosen, with its bar, when the rider moves the map and the
// moved map's results arrive: drawn once though it is among them, and kept when they lack it.
// Switching to the list then lets it go, with its trace, once the flip has ended.
TEST_F(RouteSearchScreen, AChosenRouteOutlivesPansOfTheMapAndGoesWhenTheListHasTurnedIn) {
    serveRoutes(3, 0.03);
    openInWindow(false);
    auto map = screen->mapViewController();
    auto pins = pinsOf(*map);
    ASSERT_EQ(pins.size(), 3u);
    // Keeps the very pin that was touched. The later checks compare against this object, so a
    // selection moved to a freshly made pin for the same route would not pass.
    const auto chosen = pins[1];
    tap(*chosen->annotationView());
    settle(0.3);
    ASSERT_TRUE(map->routeAnnotationViewShown());
    // Checked after each pan: the same pin is selected, its trace highlighted, the bar at the
    // bottom edge with the right name, and the route drawn exactly once.
    auto stillChosen = [&] {
        EXPECT_EQ(map->selectedAnnotation(), chosen);
        const auto trace = chosen->content();
        EXPECT_TRUE(trace && trace->highlighted());
        EXPECT_TRUE(map->routeAnnotationViewShown());
        EXPECT_FLOAT_EQ(map->routeAnnotationView()->frame().maxY(), map->view()->bounds().height());
        EXPECT_EQ(map->routeAnnotationView()->nameLabel()->text(), "Route 1");
        EXPECT_EQ(tracesOf(*map, "r1"), 1);
    };
    {
        SCOPED_TRACE("a pan whose results hold the route");
        const std::size_t searches = searchBodies().size();
        drag(*map->mapView(), {200, 250}, {-40, 30});
        ASSERT_TRUE(quiet());
        settle();
        ASSERT_EQ(searchBodies().size(), searches + 1);
        EXPECT_EQ(map->routes().size(), 3u);
        // Three traces and not four: the kept route is also among the new results and must not be
        // drawn a second time.
        EXPECT_EQ(map->mapView()->model()->traces().size(), 3u);
        stillChosen();
    }
    {
        SCOPED_TRACE("a pan whose results lack the route");
        service.withStore([](FakeWebService::Store& store) {
            // Removes the chosen route from the service only, so the next results have two routes
            // while the map still shows the third.
            store.routes.erase("r1");
            return 0;
        });
        drag(*map->mapView(), {200, 250}, {30, -20});
        ASSERT_TRUE(quiet());
        settle();
        // The results and the drawn traces part here: the map lists two routes, yet the trace of
        // r1 is still drawn because it is chosen.
        EXPECT_EQ(map->routes().size(), 2u);
        stillChosen();
    }
    // The map turns away whole: the route is still chosen halfway through the flip.
    tap(*screen->mapOrListToolbarButton());
    // Halfway through the flip the map is still visible. Letting the route go at this point would
    // change the picture while it turns away.
    platform::MainLoop::main().advance(KVURoutesSearchViewController::kFlipDuration / 2);
    EXPECT_EQ(map->selectedAnnotation(), chosen);
    EXPECT_TRUE(map->routeAnnotationViewShown());
    settle(1);
    EXPECT_EQ(screen->currentChildViewController(), screen->listViewController());
    EXPECT_FALSE(map->selectedAnnotation());
    EXPECT_FALSE(map->routeAnnotationViewShown());
    // The trace was kept only because it was chosen. As the last results lack r1, letting it go
    // removes it; a route among the results would keep its trace.
    EXPECT_EQ(tracesOf(*map, "r1"), 0);
}

// A chosen route among the results is let go when the list has turned in: its trace stays,
// plain again, and the bar slides out; back on the map nothing is chosen. "Done" releases the
// map and its bar.
TEST_F(RouteSearchScreen, TheListLetsAListedRouteGoAndDoneReleasesTheMapAndItsBar) {
    serveRoutes(3, 0.03);
    openInWindow(false);
    auto map = screen->mapViewController();
    auto pins = pinsOf(*map);
    ASSERT_EQ(pins.size(), 3u);
    tap(*pins[2]->annotationView());
    settle(0.3);
    ASSERT_TRUE(map->routeAnnotationViewShown());
    tap(*screen->mapOrListToolbarButton());
    // Stops 0.05 s before the flip ends, where the highlight must still be there. The release
    // belongs to the end of the flip.
    platform::MainLoop::main().advance(KVURoutesSearchViewController::kFlipDuration - 0.05);
    EXPECT_TRUE(pins[2]->content()->highlighted());
    settle(1);
    EXPECT_FALSE(map->selectedAnnotation());
    EXPECT_FALSE(pins[2]->content()->highlighted());
    EXPECT_EQ(imageOf(*pins[2]), named("pin_inactive.png"));
    // Route r2 is among the results, so only its highlight goes; the plain trace and pin remain
    // for the return to the map.
    EXPECT_EQ(tracesOf(*map, "r2"), 1);
    EXPECT_FALSE(map->routeAnnotationViewShown());
    tap(*screen->mapOrListToolbarButton());
    settle(1);
    EXPECT_EQ(screen->currentChildViewController(), screen->mapViewController());
    EXPECT_FALSE(map->selectedAnnotation());
    // The top of the bar lies on the lower edge of the map, so the bar is there but wholly out of
    // sight.
    EXPECT_FLOAT_EQ(map->routeAnnotationView()->frame().y(), map->view()->bounds().height());

    auto& bar = nav->navigationBar();
    bar.layoutIfNeeded();
    ASSERT_EQ(bar.rightViews().size(), 1u);
    // A weak pointer, so the test does not itself keep the bar alive. After Done it must be gone,
    // or at least no longer sit in any view.
    const std::weak_ptr<ui::View> routeBar = map->routeAnnotationView();
    tap(*bar.rightViews()[0]);
    settle();
    EXPECT_FALSE(map->mapView());
    EXPECT_FALSE(map->routeAnnotationView());
    EXPECT_FALSE(routeBar.lock() && routeBar.lock()->superview());
}

}  // namespace
