// Pictures of the route search screen with routes made from real rides, in list mode and with
// a filter panel open, for a person to look at next to the screen's layout.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>

#include "app/routes/RoutesTestSupport.h"
#include "app/routes/search/KVURoutesSearchViewController.h"
#include "app/routes/search/KVUSportTypeCollectionViewCell.h"
#include "app/routes/search/KVUSportTypesCollectionViewController.h"
#include "app/elements/KVFilledImageView.h"
#include "ui/CollectionView.h"
#include "ui/Label.h"
#include "framework/common/KVSportTypesHelper.h"
#include "framework/modules/KVFRouteModule.h"
#include "framework/records/KVFGoogleMapsPolylineEncoder.h"
#include "framework/server/KVFInternetReachabilityModule.h"
#include "framework/server/ServerTestSupport.h"
#include "framework/storage/KVMemoryStorage.h"
#include "support/PixelChecks.h"
#include "app/routes/search/KVURoutesSearchMapAnnotationView.h"
#include "ui/ImageView.h"
#include "ui/Button.h"
#include "ui/Animation.h"
#include "app/routes/search/KVURoutesSearchMapViewController.h"
#include "app/map/KVUMapView.h"
#include "app/map/KVUMapViewModel.h"
#include "app/map/KVUMapTraceModel.h"
#include "ui/NavigationController.h"
#include "app/map/mapkit/KVUMapKitMapViewStrategy.h"
#include "app/routes/KVURoutesDetailViewController.h"
#include "ui/Window.h"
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
        window.reset();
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
    std::shared_ptr<ui::Window> window;

    // The screen in the phone's window, in map or list mode, searching around `centre`.
    void openInWindow(bool listMode, double lat, double lon) {
        platform::UserDefaults::standard().setBool(KVURoutesSearchViewController::kListVisibleKey, listMode);
        screen = std::make_shared<KVURoutesSearchViewController>();
        nav = std::make_shared<ui::NavigationController>(screen);
        auto centre = std::make_shared<platform::Location>();
        centre->latitude = lat;
        centre->longitude = lon;
        screen->view();
        screen->setSearchBoundingBoxFromLocation(centre);
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        if (screen->listOfRoutes().empty()) screen->viewWillAppear(false);
        ASSERT_TRUE(quiet());
        settle();
    }
    void settle(double seconds = 0.7) {
        platform::MainLoop::main().advance(seconds);
        ASSERT_TRUE(quiet());
        window->layoutIfNeeded();
        // The traces are drawn on the map's own threads.
        if (auto engine = screen->mapViewController()->mapView()
                              ? std::dynamic_pointer_cast<KVUMapKitMapViewStrategy>(
                                    screen->mapViewController()->mapView()->currentMapViewStrategy())
                              : nullptr) {
            auto mapKit = engine->mapKitMapView();
            EXPECT_TRUE(platform::MainLoop::main().runUntil([&] {
                mapKit->prepareContent();
                return mapKit->pendingWorkCount() == 0;
            }, 20));
        }
    }
    void tap(const ui::View& v) {
        window->layoutIfNeeded();
        window->tap(v.convertPointTo(ui::Point{v.bounds().width() / 2, v.bounds().height() / 2}, nullptr));
    }
};

TEST_F(RouteSearchPictures, MapWithLetteredPinsAHighlightedRouteTheSportGridAndTheDarkOverlay) {
    openInWindow(false, first->latitude(), first->longitude());
    auto map = screen->mapViewController();
    ASSERT_FALSE(map->routes().empty());
    std::shared_ptr<KVUMapAnnotation> pin;
    for (const auto& t : map->mapView()->model()->traces())
        for (const auto& a : t->annotations())
            if (a->type() == KVUMapAnnotation::kTypeRouteStart && a->title() == "A") pin = a;
    ASSERT_TRUE(pin && pin->annotationView());
    ASSERT_FALSE(paint(*window, "route-search-map-pins").isNull());
    tap(*pin->annotationView());
    settle();
    ASSERT_TRUE(map->routeAnnotationViewShown());
    auto pixelsNear = [&](const QImage& image, const ui::View& v, QColor color) {
        const ui::Rect r = v.convertRectTo(v.bounds(), nullptr);
        return pixels::countNear(image.copy(int(r.x() * 2), int(r.y() * 2), int(r.width() * 2), int(r.height() * 2)), color, 40);
    };
    auto lightPixelsIn = [&](const QImage& image, const ui::View& v) { return pixelsNear(image, v, QColor(230, 230, 230)); };
    // The bar shows the route's own sport picture, in its own dark grey, and in sight.
    const QImage selected = paint(*window, "route-search-map-selected");
    ASSERT_FALSE(selected.isNull());
    const auto& sport = *map->routeAnnotationView()->sportTypeImageView();
    const auto route = map->routeForTrace(*pin->content());
    ASSERT_TRUE(route);
    EXPECT_EQ(sport.image().name(), ui::Image::named(KVSportTypesHelper::imageForSportType(route->sportType())).name());
    EXPECT_GT(pixelsNear(selected, sport, QColor(0x3d, 0x3d, 0x3d)), 200);
    EXPECT_GT(lightPixelsIn(selected, sport), 200);  // the ground it stands on

    tap(*screen->filterButton(KVURoutesSearchViewController::FilterButton::SportType));
    settle();
    const QImage grid = paint(*window, "route-search-sport-grid");
    ASSERT_FALSE(grid.isNull());
    EXPECT_GT(lightPixelsIn(grid, *screen->filterButton(KVURoutesSearchViewController::FilterButton::SportType)), 200);
    tap(*screen->filterButton(KVURoutesSearchViewController::FilterButton::SportType));
    settle();
    tap(*screen->searchBar());
    settle();
    ASSERT_TRUE(screen->isSearchBarEnlarged());
    ASSERT_FALSE(paint(*window, "route-search-dark-overlay").isNull());
}

// The sport-type grid as the sport button opens it: every type in a cell of 79 × 80 points, the
// short last row's too, and each type shows a picture of its own.
TEST_F(RouteSearchPictures, TheSportGridsCellsAreAllOneSizeAndNoTwoTypesShareAPicture) {
    openInWindow(true, first->latitude(), first->longitude());
    tap(*screen->filterButton(KVURoutesSearchViewController::FilterButton::SportType));
    settle();
    auto picker = screen->sportTypesViewController();
    ASSERT_TRUE(picker && picker->view()->window());
    auto grid = picker->sportTypesCollectionView();
    const QImage shot = paint(*window, "route-search-sport-grid-cells");
    ASSERT_FALSE(shot.isNull());
    const auto cells = grid->visibleCells();
    ASSERT_EQ(cells.size(), picker->sportTypes().size());
    float lastRowY = 0;
    for (const auto* c : cells) {
        EXPECT_EQ(c->frame().size, (ui::Size{79, 80})) << c->frame().x() << ", " << c->frame().y();
        lastRowY = std::max(lastRowY, c->frame().y());
    }
    EXPECT_EQ(std::count_if(cells.begin(), cells.end(), [&](const auto* c) { return c->frame().y() == lastRowY; }), 2);

    // Each picture as the ink it leaves on the grid's dark ground (the chosen cell's too).
    struct Picture {
        std::string name;
        std::vector<bool> ink;
    };
    std::vector<Picture> pictures;
    for (auto* c : cells) {
        auto* cell = dynamic_cast<KVUSportTypeCollectionViewCell*>(c);
        ASSERT_TRUE(cell);
        const ui::Rect r = cell->imageView()->convertRectTo(cell->imageView()->bounds(), nullptr);
        const QImage part = shot.copy(int(r.x() * 2), int(r.y() * 2), int(r.width() * 2), int(r.height() * 2));
        Picture p{cell->label()->text(), {}};
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x) p.ink.push_back(part.pixelColor(x, y).lightness() > 150);
        EXPECT_GT(std::count(p.ink.begin(), p.ink.end(), true), 100) << p.name << " shows no picture";
        pictures.push_back(std::move(p));
    }
    for (std::size_t a = 0; a < pictures.size(); ++a)
        for (std::size_t b = a + 1; b < pictures.size(); ++b) {
            std::size_t differ = 0;
            for (std::size_t k = 0; k < pictures[a].ink.size() && k < pictures[b].ink.size(); ++k)
                differ += pictures[a].ink[k] != pictures[b].ink[k];
            EXPECT_GT(differ, 40u) << pictures[a].name << " and " << pictures[b].name << " share a picture";
        }
}

TEST_F(RouteSearchPictures, ARouteWhoseTraceTheServiceLacks) {
    openInWindow(false, first->latitude(), first->longitude());
    ASSERT_FALSE(screen->listOfRoutes().empty());
    auto detail = std::make_shared<KVURoutesDetailViewController>();
    detail->setRoute(std::dynamic_pointer_cast<KVFRoute>(screen->listOfRoutes()[0]));
    nav->pushViewController(detail, false);
    ASSERT_TRUE(platform::MainLoop::main().runUntil([&] { return !service.requestsTo("/routes/" + detail->route()->globalRouteId() + "/trace").empty(); }, 10));
    ASSERT_TRUE(quiet());
    settle(1);
    ASSERT_TRUE(detail->useRouteButton()->isEnabled());
    ASSERT_FALSE(detail->mapOverlay()->superview());
    ASSERT_FALSE(paint(*window, "route-detail-without-trace").isNull());
}

TEST_F(RouteSearchPictures, NothingFoundOnTheMap) {
    openInWindow(false, 10.0, 10.0);  // far from every route
    ASSERT_FALSE(screen->noRouteViewMap()->isHidden());
    ASSERT_FALSE(paint(*window, "route-search-map-no-routes").isNull());
}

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
