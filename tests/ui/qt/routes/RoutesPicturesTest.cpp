// Pictures of the Routes tab's screens with routes made from real rides, for a person to look
// at next to their layout; each also checks a few pixels.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>

#include "app/routes/RoutesTestSupport.h"
#include "app/routes/KVUMapOptionsViewController.h"
#include "app/routes/KVUNoRouteViewController.h"
#include "app/routes/KVURouteElevationView.h"
#include "app/routes/KVURoutesDetailViewController.h"
#include "app/map/KVUMapAnnotation.h"
#include "app/map/tilemap/KVUTileMapViewStrategy.h"
#include "ui/map/MapView.h"
#include "ui/map/TileMapView.h"
#include "ui/Window.h"
#include "app/routes/KVURoutesListViewController.h"
#include "app/routes/KVURoutesMainViewController.h"
#include "app/routes/RoutesInfoViewController.h"
#include "app/routes/RoutesStartViewController.h"
#include "framework/modules/KVFRouteModule.h"
#include "ui/ActivityOverlayView.h"
#include "ui/NavigationController.h"
#include "ui/Switch.h"
#include "support/WindowTouches.h"
#include "support/PixelChecks.h"
#include "support/ConfigOverride.h"
#include "support/map/StandInTileConfig.h"
#include "support/map/TileServer.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"

using namespace routes_test;

namespace {

class RoutesPictures : public RoutesTest {
protected:
    void SetUp() override {
        ui::qt::ensureApplication();
        RoutesTest::SetUp();
    }
    QImage paint(ui::View& view, const std::string& name) {
        const std::string path = pixels::picturePath(name);
        EXPECT_TRUE(ui::qt::renderToPng(view, path, 2)) << path;
        return QImage(QString::fromStdString(path));
    }
    std::shared_ptr<RoutesSettings> routesSettings = std::make_shared<RoutesSettings>();
};

TEST_F(RoutesPictures, RoutesListWithRealRides) {
    std::vector<KVURoutesListViewController::RouteRef> routes = {
        // An emoji in a name shows in its colours, a joined one whole; Thai and Chinese in their faces.
        rideRoute("Evening loop \xF0\x9F\x9A\xB2\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", "ride-10km.gpx"),
        rideRoute("ปั่นขึ้นเขา 🚴🏽‍♀️ ❤️", "ride-19km-hr.gpx"),
        rideRoute("长途骑行 cadence 🚴🏽‍♀️", "ride-45km-cadence.gpx")};
    routes[1]->setCommunityRating(4.5f);
    routes[2]->setCommunityRating(-1);
    routes[2]->setSportType(4);
    positionAt(routes[0]->startLocation().latitude + 0.02, routes[0]->startLocation().longitude);
    auto list = std::make_shared<KVURoutesListViewController>();
    list->setRoutes(routes);
    list->setIndicatorForRouteAtIndex([](int row) { return row == 0 ? std::string("A") : std::string(); });
    list->view()->setFrame({0, 0, 320, 300});
    list->reloadTable();
    QImage image = paint(*list->view(), "routes-list");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 640);
}

TEST_F(RoutesPictures, EmptyCreatedListPlaceholder) {
    auto placeholder = std::make_shared<KVUNoRouteViewController>();
    placeholder->fillForCase(KVUNoRouteViewController::Case::NoCreated);
    placeholder->view()->setBackgroundColor(ui::Color(0.90f, 0.89f, 0.87f, 1));
    QImage image = paint(*placeholder->view(), "routes-placeholder-created");
    ASSERT_FALSE(image.isNull());
}

TEST_F(RoutesPictures, ElevationProfileOfARealRideSmallAndEnlarged) {
    for (bool enlarged : {false, true}) {
        auto v = std::make_shared<KVURouteElevationView>(ui::Rect(0, 0, 320, 82));
        v->setRoutesSettings(routesSettings);
        v->setIsEnlargedView(enlarged);
        v->setGpsTrace(rideTrace("ride-19km-hr.gpx"));
        QImage image = paint(*v, enlarged ? "route-elevation-enlarged" : "route-elevation");
        ASSERT_FALSE(image.isNull());
        // The curve's blue is on the picture.
        EXPECT_GT(pixels::countNear(image, QColor(43, 135, 222), 40), 200);
    }
}

TEST_F(RoutesPictures, RouteDetailOfARealRideAndItsFullScreenDownloadMode) {
    KVFramework::resetForTesting();
    KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
        delegate, settings, std::make_shared<KVMemoryStorage>(), {GPSModule::moduleClass(), KVFRouteModule::moduleClass()});
    // Its title in Thai and Chinese, with a joined emoji.
    auto route = rideRoute("ขึ้นเขา 山路 🚴🏽‍♀️", "ride-19km-hr.gpx");
    route->setCommunityRating(4.5f);
    route->setRatingsCount(23);
    route->setOwnRating(4);
    route->setIsBookmarked(true);
    route->setNotes("Rolling hills north of town: two long climbs, a fast descent through the woods and a flat way home.");
    route->setTagKeys({"asphalt", "sightseeing", "undulating", "marked"});
    routesSettings->source = KVUMapView::kMapSourceStreetMap;
    auto screen = std::make_shared<KVURoutesDetailViewController>();
    screen->setRoutesSettings(routesSettings);
    screen->setRoute(route);
    auto nav = std::make_shared<ui::NavigationController>(screen);
    nav->view()->setFrame({0, 0, 320, 460});
    nav->view()->layoutIfNeeded();
    screen->viewDidAppear(false);
    platform::MainLoop::main().runUntil([&] { return screen->useRouteButton()->isEnabled(); }, 5);
    platform::MainLoop::main().advance(1);
    ASSERT_TRUE(screen->useRouteButton()->isEnabled());
    QImage image = paint(*nav->view(), "route-detail");
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(pixels::countNear(image, QColor(43, 135, 222), 40), 200);  // the profile

    // The share sheet rises over the window.
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    screen->sharing()->shareButton()->trigger();
    platform::MainLoop::main().advance(0.5);
    paint(*window, "route-detail-share-sheet");
    screen->sharing()->sharePanel()->dismiss();
    platform::MainLoop::main().advance(0.5);

    screen->routeMapView()->startDownloadModeButtonClicked();
    platform::MainLoop::main().advance(3);
    ASSERT_TRUE(screen->routeMapView()->isInDownloadMode());
    paint(*nav->view(), "route-detail-download-mode");
}

// The route's map made full screen by a tap, in the Routes tab as the rider has it: the map
// down to the screen's bottom edge, where the tab bar was, with its legal mark above the profile.
TEST_F(RoutesPictures, RouteMapFullScreenInTheRoutesTab) {
    KVFramework::resetForTesting();
    KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
        delegate, settings, std::make_shared<KVMemoryStorage>(), {GPSModule::moduleClass(), KVFRouteModule::moduleClass()});
    auto screen = std::make_shared<KVURoutesDetailViewController>();
    screen->setRoutesSettings(routesSettings);
    screen->setRoute(rideRoute("Hills with heart", "ride-19km-hr.gpx"));
    auto window = showInRoutesTab(screen);
    screen->viewDidAppear(false);
    platform::MainLoop::main().runUntil([&] { return screen->useRouteButton()->isEnabled(); }, 5);
    platform::MainLoop::main().advance(1);
    touches::tapView(*window, *screen->routeMapView()->mapEnlargeButton());
    platform::MainLoop::main().advance(1);
    window->layoutIfNeeded();
    ASSERT_TRUE(screen->routeMapView()->isMapEnlarged());
    QImage image = paint(*window, "route-detail-full-screen");
    ASSERT_FALSE(image.isNull());
    // Under the profile, where the tab bar was: the profile's own ground, not black.
    const QRgb bottom = image.pixel(320, 2 * 478);
    EXPECT_GT(qRed(bottom) + qGreen(bottom) + qBlue(bottom), 60);
    window->setRootViewController(nullptr);
}

// The bookmark button says whether the route is flagged: a tap flags it, and the button's picture
// changes with it.
TEST_F(RoutesPictures, TheBookmarkButtonLooksFlaggedExactlyWhenTheRouteIs) {
    KVFramework::resetForTesting();
    KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
        delegate, settings, std::make_shared<KVMemoryStorage>(), {GPSModule::moduleClass(), KVFRouteModule::moduleClass()});
    auto route = makeRoute("Col de la Croix", 42300, 1234, 45.0, 5.0, 4.3f);
    route->setGpsTrace(makeTrace(20, [](int i) { return 400 + i; }));
    auto screen = std::make_shared<KVURoutesDetailViewController>();
    screen->setRoutesSettings(routesSettings);
    screen->setRoute(route);
    auto window = showInRoutesTab(screen);
    screen->viewDidAppear(false);
    platform::MainLoop::main().runUntil([&] { return screen->useRouteButton()->isEnabled(); }, 5);
    auto& button = *screen->bookmarkButton();
    auto tapped = [&] {
        touches::tapView(*window, button);
        platform::MainLoop::main().runUntilIdle();
        return ui::qt::renderToImage(button);
    };
    const QImage plain = ui::qt::renderToImage(button);
    ASSERT_FALSE(button.isSelected());
    const QImage flagged = tapped();
    ASSERT_TRUE(button.isSelected());
    ASSERT_EQ(flagged.size(), plain.size());
    auto differing = [](const QImage& a, const QImage& b) {
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) n += !pixels::near(a.pixelColor(x, y), b.pixelColor(x, y), 24);
        return n;
    };
    // The ribbon is about 12 x 18 points: most of it changes colour (at 2x).
    EXPECT_GT(differing(plain, flagged), 400);
    ui::qt::savePng(QImage(plain), pixels::picturePath("route-detail-bookmark-off"));
    ui::qt::savePng(QImage(flagged), pixels::picturePath("route-detail-bookmark-on"));
    window->setRootViewController(nullptr);
}

TEST_F(RoutesPictures, AccountPageAndStartMenu) {
    auto info = std::make_shared<RoutesInfoViewController>();
    info->view();
    QImage image = paint(*info->view(), "routes-info");
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(pixels::near(image.pixelColor(4, 4), QColor(65, 46, 34), 3));
    // "Register for Free" stands out from its button: light letters on the dark grey.
    const ui::Rect b = info->registerButton()->frame();
    const QImage button = image.copy(int(b.x() * 2), int(b.y() * 2), int(b.width() * 2), int(b.height() * 2));
    EXPECT_GT(pixels::countNear(button, QColor(255, 255, 255), 40), 300);
    auto start = std::make_shared<RoutesStartViewController>();
    start->view();
    paint(*start->view(), "routes-start");
}

TEST_F(RoutesPictures, MyRoutesWithRealRidesAndAnEmptyCategory) {
    // The rider's routes as the route manager loads them from storage.
    class Stored : public KVMemoryStorage {
    public:
        KVRouteList loadBookmarkedRoutesOwnedRoutesUsedRoutesForUser(KVRouteList& bookmarked, KVRouteList&, KVRouteList&,
                                                                     const KVUserRef&) override {
            bookmarked = routes;
            return routes;
        }
        KVRouteList routes;
    };
    auto storage = std::make_shared<Stored>();
    for (auto [name, file] : {std::pair{"Evening loop", "ride-10km.gpx"}, {"Hills with heart", "ride-19km-hr.gpx"}}) {
        auto r = rideRoute(name, file);
        r->setIsBookmarked(true);
        r->setBookmarkedAt(platform::Date{double(storage->routes.size() * 100)});
        storage->routes.push_back(r);
    }
    KVFramework::resetForTesting();
    KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
        delegate, settings, storage, {GPSModule::moduleClass(), KVFRouteModule::moduleClass()});
    auto screen = std::make_shared<KVURoutesMainViewController>();
    screen->setRoutesSettings(routesSettings);
    auto nav = std::make_shared<ui::NavigationController>(screen);
    nav->view()->setFrame({0, 0, 320, 411});
    nav->view()->layoutIfNeeded();
    platform::MainLoop::main().runUntil([&] { return screen->title() == "Flagged (2)"; }, 5);
    ASSERT_EQ(screen->title(), "Flagged (2)");
    // A rider without an account syncs nothing: the refresh has ended.
    EXPECT_FALSE(screen->listViewController()->pullToRefreshView()->isAnimating());
    paint(*nav->view(), "routes-main-flagged");
    screen->myRoutesSegmentedControl()->setSelectedSegmentIndex(KVURoutesMainViewController::Created);
    screen->myRoutesFilterChanged();
    nav->view()->layoutIfNeeded();
    paint(*nav->view(), "routes-main-created-empty");
}

// Waits that end without their answer: My Routes' refresh with its strip in sight, then its
// reason over the list; a route whose points cannot be had, the reason over its covered map.
TEST_F(RoutesPictures, ARefreshAndARoutesPointsThatFailSayWhy) {
    KVFramework::resetForTesting();
    KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
        delegate, settings, std::make_shared<KVMemoryStorage>(), {GPSModule::moduleClass(), KVFRouteModule::moduleClass()});
    delegate->user->setIsLocal(false);  // a rider with an account, and no web service to ask
    auto screen = std::make_shared<KVURoutesMainViewController>();
    screen->setRoutesSettings(routesSettings);
    auto nav = std::make_shared<ui::NavigationController>(screen);
    nav->view()->setFrame({0, 0, 320, 411});
    nav->view()->layoutIfNeeded();
    auto refresh = screen->listViewController()->pullToRefreshView();
    ASSERT_TRUE(refresh->isAnimating());
    paint(*nav->view(), "routes-main-refreshing");
    ASSERT_TRUE(platform::MainLoop::main().runUntil([&] { return !refresh->isAnimating(); }, 5));
    platform::MainLoop::main().advance(0.5);
    auto overlay = ui::ActivityOverlayView::overlayIn(*screen->view());
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->text(), "No Connection");
    paint(*nav->view(), "routes-main-refresh-failed");

    auto route = makeRoute("Col de la Croix", 42300, 1234, 45.0, 5.0, 4.3f);
    auto detail = std::make_shared<KVURoutesDetailViewController>();
    detail->setRoutesSettings(routesSettings);
    detail->setRoute(route);
    auto detailNav = std::make_shared<ui::NavigationController>(detail);
    detailNav->view()->setFrame({0, 0, 320, 460});
    detailNav->view()->layoutIfNeeded();
    detail->viewDidAppear(false);
    ASSERT_TRUE(platform::MainLoop::main().runUntil([&] { return !detail->traceFailureLabel()->isHidden(); }, 5));
    EXPECT_EQ(detail->traceFailureLabel()->text(), "No Connection");
    paint(*detailNav->view(), "route-detail-trace-failed");
}

// ---- the full-screen route map and its download mode, as the rider meets them ----

// The rider's route detail in the Routes tab, its map's tiles from a stand-in server (the
// platform map's, the cycle map's and the street map's), the route's points shown.
class RouteMapPictures : public RoutesPictures {
protected:
    void SetUp() override {
        RoutesPictures::SetUp();
        standardTiles = std::make_unique<testsupport::ConfigOverride>(
            std::map<std::string, std::string>{{"mapTileUrlStandard", tiles.urlTemplate("standard")}}, "routemaptiles");
        // The cycle map's own attribution, a line across the map, not the stand-in's short one.
        const std::string attribution = platform::Config::shared().value("mapTileAttributionCycleMap");
        otherTiles = std::make_unique<testsupport::StandInTileConfig>(tiles);
        cycleMapAttribution = std::make_unique<testsupport::ConfigOverride>(
            std::map<std::string, std::string>{{"mapTileAttributionCycleMap", attribution}}, "routemapattribution");
        KVFramework::resetForTesting();
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            delegate, settings, std::make_shared<KVMemoryStorage>(), {GPSModule::moduleClass(), KVFRouteModule::moduleClass()});
        // What a new rider has: distance markers and the profile on, the standard map.
        routesSettings->markers = true;
        routesSettings->elevation = true;
    }
    void TearDown() override {
        if (window) window->setRootViewController(nullptr);
        window.reset();
        screen.reset();
        cycleMapAttribution.reset();
        otherTiles.reset();
        standardTiles.reset();
        RoutesPictures::TearDown();
    }
    void open(const std::shared_ptr<KVFRoute>& route) {
        screen = std::make_shared<KVURoutesDetailViewController>();
        screen->setRoutesSettings(routesSettings);
        screen->setRoute(route);
        window = showInRoutesTab(screen);
        screen->viewDidAppear(false);
        ASSERT_TRUE(loop().runUntil([&] { return screen->useRouteButton()->isEnabled(); }, 5));
        settle();
    }
    KVURouteMapView& panel() { return *screen->routeMapView(); }
    // Animations run their course on the program's clock.
    void settle(double seconds = 2) {
        for (double t = 0; t < seconds; t += 0.1) loop().advance(0.1);
        window->layoutIfNeeded();
    }
    void tap(const ui::View& v) {
        touches::tapView(*window, v);
        settle();
    }
    // The window's picture once the maps' tiles and lines have come (a sanitized build on a
    // busy machine needs long).
    QImage picture(const std::string& name) {
        EXPECT_TRUE(loop().runUntil([&] { return mapsDone(*window); }, 120)) << "the map's tiles never came";
        return paint(*window, name);
    }
    static bool mapsDone(ui::View& v) {
        bool done = true;
        if (auto* tileMap = dynamic_cast<ui::TileMapView*>(&v)) {
            tileMap->prepareContent();
            done = tileMap->pendingWorkCount() == 0;
        } else if (auto* map = dynamic_cast<ui::MapView*>(&v)) {
            map->prepareContent();
            done = map->pendingWorkCount() == 0;
        }
        for (const auto& sub : v.subviews()) done = mapsDone(*sub) && done;
        return done;
    }

    testsupport::TileServer tiles;
    std::unique_ptr<testsupport::ConfigOverride> standardTiles;
    std::unique_ptr<testsupport::StandInTileConfig> otherTiles;
    std::unique_ptr<testsupport::ConfigOverride> cycleMapAttribution;
    std::shared_ptr<KVURoutesDetailViewController> screen;
    std::shared_ptr<ui::Window> window;
};

// Leaving the map-area selection by the bar's "Cancel" brings back the full-screen map as it was
// before: where the bar lay, under the profile, nothing of its "Cancel" and "Download Map", and
// nothing of the map (framed anew for the download) through the profile's top edge, which lies
// over the map's bottom.
TEST_F(RouteMapPictures, LeavingTheMapAreaSelectionLeavesNothingOfItsBarBehindTheProfile) {
    open(rideRoute("Hills with heart", "ride-19km-hr.gpx"));
    tap(*panel().mapEnlargeButton());
    ASSERT_TRUE(panel().isMapEnlarged());
    ASSERT_TRUE(panel().elevationGraphView());
    const QImage before = picture("route-map-before-selection");
    const ui::Rect profileBefore = panel().elevationGraphView()->convertRectTo(panel().elevationGraphView()->bounds(), nullptr);
    const ui::Rect mapBefore = panel().mapView()->convertRectTo(panel().mapView()->bounds(), nullptr);

    tap(*panel().startDownloadModeButton());
    ASSERT_TRUE(panel().isInDownloadMode());
    const auto& bar = *panel().downloadMapBarView();
    const ui::Rect barShown = bar.convertRectTo(bar.bounds(), nullptr);
    ui::View* leave = bar.downloadToolbar()->viewForItem(0);
    ASSERT_TRUE(leave);
    picture("route-map-selection");
    tap(*leave);
    ASSERT_FALSE(panel().isInDownloadMode());
    const QImage after = picture("route-map-selection-cancelled");

    // The profile alone from its top edge down, as before the selection.
    const auto& profile = *panel().elevationGraphView();
    const ui::Rect shown = profile.convertRectTo(profile.bounds(), nullptr);
    EXPECT_EQ(shown, profileBefore);
    const auto& map = *panel().mapView();
    const ui::Rect mapShown = map.convertRectTo(map.bounds(), nullptr);
    EXPECT_EQ(mapShown, mapBefore);
    ASSERT_GT(mapShown.maxY(), shown.y()) << "the map reaches under the profile";
    ASSERT_LT(barShown.y(), shown.maxY()) << "the bar lay under the profile";
    int changed = 0;
    const int bottom = std::min(int(shown.maxY() * 2), after.height());
    for (int y = int(shown.y() * 2); y < bottom; ++y)
        for (int x = int(shown.x() * 2); x < int(shown.maxX() * 2); ++x)
            changed += !pixels::near(before.pixelColor(x, y), after.pixelColor(x, y), 3);
    EXPECT_EQ(changed, 0) << "pixels of the profile changed by the selection";
}

// Without the cycle map server's key the size box says so, read whole, and nothing can start.
TEST_F(RouteMapPictures, WithoutTheServersKeyTheSizeBoxSaysSoWhole) {
    testsupport::ConfigOverride noKey({{"mapTileApiKeyCycleMap", ""}}, "routemapnokey");
    open(rideRoute("Hills with heart", "ride-19km-hr.gpx"));
    tap(*panel().startDownloadModeButton());
    ASSERT_TRUE(panel().isInDownloadMode());
    const auto& box = *panel().downloadMapCurrentSizeView();
    const ui::Label& label = *box.sizeLabel();
    EXPECT_EQ(label.text(), "API key needed");
    EXPECT_EQ(label.displayLines(), std::vector<std::string>{"API key needed"}) << "cut";
    EXPECT_FALSE(panel().downloadMapBarView()->downloadButton()->isEnabled());
    const QImage image = picture("route-download-map-without-key");
    // The reason's white letters inside the box, clear of its rounded sides.
    const ui::Rect shown = box.convertRectTo(box.bounds(), nullptr);
    const ui::Rect text = label.convertRectTo(label.bounds(), nullptr);
    EXPECT_GE(text.x(), shown.x() + 5);
    EXPECT_LE(text.maxX(), shown.maxX() - 5);
    const QImage letters = image.copy(int(text.x() * 2), int(text.y() * 2), int(text.width() * 2), int(text.height() * 2));
    EXPECT_GT(pixels::countNear(letters, QColor(255, 255, 255), 40), 300);
}

// On the download map the route lies whole where the legal mark covers none of its distance
// markers, in either unit.
TEST_F(RouteMapPictures, TheLegalMarkCoversNoDistanceMarkerOfTheDownloadMap) {
    struct Case {
        const char* ride;
        bool metric;
    };
    for (const Case c : {Case{"ride-19km-hr.gpx", true}, Case{"ride-19km-hr.gpx", false}, Case{"ride-45km-cadence.gpx", true},
                         Case{"ride-10km.gpx", false}}) {
        const std::string name = std::string(c.ride) + (c.metric ? " in kilometres" : " in miles");
        SCOPED_TRACE(name);
        routesSettings->metric = c.metric;
        open(rideRoute("Route", c.ride));
        tap(*panel().startDownloadModeButton());
        ASSERT_TRUE(panel().isInDownloadMode());
        auto engine = std::dynamic_pointer_cast<KVUTileMapViewStrategy>(panel().mapView()->currentMapViewStrategy());
        ASSERT_TRUE(engine);
        const auto& tileMap = *engine->tileMapView();
        const auto& mark = *tileMap.attributionLabel();
        ASSERT_FALSE(mark.isHidden());
        const ui::Rect legal = mark.convertRectTo(mark.bounds(), nullptr);
        int markers = 0;
        for (const auto& marker : tileMap.markers()) {
            auto annotation = std::dynamic_pointer_cast<KVUMapAnnotation>(marker);
            if (!annotation || annotation->type() != KVUMapAnnotation::kTypeDistance || tileMap.isMarkerHidden(marker)) continue;
            const auto view = tileMap.viewForMarker(marker);
            ASSERT_TRUE(view);
            const ui::Rect drawn = view->convertRectTo(view->bounds(), nullptr);
            ++markers;
            EXPECT_FALSE(drawn.intersects(legal)) << "marker " << annotation->title() << " at " << drawn.x() << "," << drawn.y()
                                                  << " under the legal mark at " << legal.y() << "-" << legal.maxY();
        }
        EXPECT_GT(markers, 5);
        std::string file = name;
        for (char& ch : file) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '-';
        picture("route-download-map-" + file);
        window->setRootViewController(nullptr);
    }
}

// The distance markers of the route's map that a window shows: drawn, not hidden, over the part
// of the map in sight.
int distanceMarkersInSight(const KVURouteMapView& panel) {
    const auto& map = *panel.mapView();
    const ui::Rect shown = map.convertRectTo(map.bounds(), nullptr);
    int n = 0;
    for (const auto& a : panel.traceModel()->annotations()) {
        if (a->type() != KVUMapAnnotation::kTypeDistance || !a->annotationView()) continue;
        const ui::View* v = a->annotationView().get();
        bool seen = v->window() != nullptr;
        for (const ui::View* up = v; seen && up; up = up->superview()) seen = !up->isHidden() && up->alpha() > 0;
        n += seen && v->convertRectTo(v->bounds(), nullptr).intersects(shown);
    }
    return n;
}

// The rider opens a flagged route from "My Routes", makes its map full screen, lifts the page
// curl and lets it fall again by a tap above the options: the distance markers are shown as their
// switch says, also after the switch turned them off and on again.
TEST_F(RouteMapPictures, TheMapOptionsClosedLeaveTheDistanceMarkersAsTheirSwitchSays) {
    auto storage = std::make_shared<StoredRoutes>();
    auto route = rideRoute("Hills with heart", "ride-19km-hr.gpx");
    route->setIsBookmarked(true);
    storage->routes.push_back(route);
    KVFramework::resetForTesting();
    KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
        delegate, settings, storage, {GPSModule::moduleClass(), KVFRouteModule::moduleClass()});
    auto routes = std::make_shared<KVURoutesMainViewController>();
    routes->setRoutesSettings(routesSettings);
    window = showInRoutesTab(routes);
    ASSERT_TRUE(loop().runUntil([&] { return routes->listViewController()->currentRoutes().size() == 1; }, 5));
    settle();
    touches::tapRow(*routes->listViewController()->tableView(), {0, 0});
    settle();
    screen = std::dynamic_pointer_cast<KVURoutesDetailViewController>(
        routes->navigationController()->topViewController()->shared_from_this());
    ASSERT_TRUE(screen);
    // The route's points come from the route manager's thread on every appearance of the screen.
    auto routeDrawn = [&] {
        const bool drawn = loop().runUntil([&] { return panel().traceModel() && panel().traceModel()->locationCount() > 1; }, 20);
        settle();
        return drawn;
    };
    ASSERT_TRUE(routeDrawn());
    ASSERT_TRUE(screen->useRouteButton()->isEnabled());
    tap(*panel().mapEnlargeButton());
    ASSERT_TRUE(panel().isMapEnlarged());
    const int markers = distanceMarkersInSight(panel());
    EXPECT_GT(markers, 5);

    auto options = [&] { return dynamic_cast<KVUMapOptionsViewController*>(window->topMostViewController()); };
    auto distanceSwitch = [&]() -> const ui::View& {
        ui::TableViewCell* cell = options()->mapSourceTypesTableView()->cellForRowAtIndexPath({1, 0});
        EXPECT_TRUE(cell && cell->accessoryView());
        return *cell->accessoryView();
    };
    tap(*panel().showOptionsButton());
    ASSERT_TRUE(options());
    EXPECT_TRUE(static_cast<const ui::Switch&>(distanceSwitch()).isOn());
    picture("route-map-options");
    tap(*options()->curl());
    ASSERT_FALSE(options());
    ASSERT_TRUE(routeDrawn());
    ASSERT_TRUE(panel().isMapEnlarged());
    EXPECT_EQ(distanceMarkersInSight(panel()), markers) << "the switch says on";
    picture("route-map-options-closed");

    // Off, then on again, each time through the switch and the page curl.
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "turned on" : "turned off");
        tap(*panel().showOptionsButton());
        ASSERT_TRUE(options());
        tap(distanceSwitch());
        EXPECT_EQ(routesSettings->markers, on);
        tap(*options()->curl());
        ASSERT_FALSE(options());
        ASSERT_TRUE(routeDrawn());
        ASSERT_TRUE(panel().isMapEnlarged());
        EXPECT_EQ(distanceMarkersInSight(panel()), on ? markers : 0);
    }
    picture("route-map-options-off-and-on");
}

}  // namespace
