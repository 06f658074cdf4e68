// Maps on a data folder whose disk is full: the tile cache keeps nothing, and every map still
// shows the tiles its server sends. The ride tab's map, the Offline Map tab and a flagged
// route's detail, reached through the tab bar and the route list as the rider reaches them,
// each painted once its tiles have come.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/map/KVUMapView.h"
#include "app/ride/RideTabTestSupport.h"
#include "app/routes/DownloadOfflineMapsViewController.h"
#include "app/routes/KVURoutesDetailViewController.h"
#include "app/routes/KVURoutesListViewController.h"
#include "app/routes/KVURoutesMainViewController.h"
#include "app/routes/RoutesTestSupport.h"
#include "framework/modules/KVFRouteModule.h"
#include "platform/location/LocationManager.h"
#include "support/CannotRunHere.h"
#include "support/ConfigOverride.h"
#include "support/PixelChecks.h"
#include "support/SmallDisk.h"
#include "support/WindowTouches.h"
#include "support/map/StandInTileConfig.h"
#include "support/map/TileServer.h"
#include "ui/TabBar.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"
#include "ui/map/MapView.h"
#include "ui/map/TileMapView.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"

// Named, not anonymous: the fixture derives the tests, which live outside it.
namespace full_disk_map_pictures {

using testsupport::TileServer;

class FullDiskMaps : public ridetab::RideTabTest {
protected:
    // The rider's one flagged route, its points kept with it.
    class FlaggedRoute : public KVMemoryStorage {
    public:
        KVRouteList loadBookmarkedRoutesOwnedRoutesUsedRoutesForUser(KVRouteList& bookmarked, KVRouteList&, KVRouteList&,
                                                                     const KVUserRef&) override {
            auto route = routes_test::makeRoute("Col de la Croix", 2400, 120, 45.0, 5.0);
            route->setRouteId(1);
            route->setIsBookmarked(true);
            route->setGpsTrace(routes_test::makeTrace(80, [](int i) { return 400 + i; }));
            bookmarked.push_back(route);
            return {route};
        }
    };

    FullDiskMaps() {
        extraModules = {GPSModule::moduleClass(), KVFRouteModule::moduleClass()};
        database = std::make_shared<FlaggedRoute>();
    }
    void SetUp() override {
        ui::qt::ensureApplication();
        RideTabTest::SetUp();
        if (HasFatalFailure()) return;
        signIn();
        standardTiles = std::make_unique<testsupport::ConfigOverride>(
            std::map<std::string, std::string>{{"mapTileUrlStandard", tiles.urlTemplate("standard")}}, "fulldisktiles");
        otherTiles = std::make_unique<testsupport::StandInTileConfig>(tiles);
        auto here = std::make_shared<platform::Location>();
        here->latitude = 45.0;
        here->longitude = 5.0;
        platform::LocationManager::setLastKnownLocation(here);
    }
    void TearDown() override {
        RideTabTest::TearDown();
        platform::LocationManager::setLastKnownLocation(nullptr);
        otherTiles.reset();
        standardTiles.reset();
        disk.reset();
    }
    // The data folder on a small disk, filled up (no block, no inode left) before the screens
    // are shown. Empty, or why no such disk can be had here.
    std::string dataOnAFullDisk() {
        disk = std::make_unique<testsupport::SmallDisk>("size=4m,nr_inodes=256");
        if (!disk->mounted()) return "no small file system can be mounted here: " + disk->why();
        const std::filesystem::path data = std::filesystem::path(disk->path()) / "data";
        std::filesystem::create_directories(data);
        platform::Paths::setDataDir(data.string());
        disk->fillWithData();
        disk->fillWithFiles();
        return {};
    }
    void tapTab(int index) {
        ui::TabBar& bar = root->mainTabBarController().tabBar();
        const ui::Rect item = bar.convertRectTo(bar.itemRect(index), nullptr);
        window->tap({item.midX(), item.midY()});
        settle(2);
    }
    // The picture of a window once the tiles of its maps have come (or failed).
    static QImage picture(ui::Window& shown, const std::string& name) {
        EXPECT_TRUE(platform::MainLoop::main().runUntil([&] { return mapsDone(shown); }, 120)) << "the tiles never came";
        shown.layoutIfNeeded();
        const std::string path = pixels::picturePath(name);
        EXPECT_TRUE(ui::qt::renderToPng(shown, path, 2)) << path;
        return QImage(QString::fromStdString(path));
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

    TileServer tiles;
    std::unique_ptr<testsupport::ConfigOverride> standardTiles;
    std::unique_ptr<testsupport::StandInTileConfig> otherTiles;
    std::unique_ptr<testsupport::SmallDisk> disk;
};

}  // namespace full_disk_map_pictures

using namespace full_disk_map_pictures;

TEST_F(FullDiskMaps, EveryMapShowsTheTilesItsServerSends) {
    if (const std::string why = dataOnAFullDisk(); !why.empty()) CANNOT_RUN_HERE() << why;
    struct Case {
        const char* map;
        const char* source;  // whose tiles it shows
        // Shows the map as the rider comes to it; answers the window it is shown in.
        std::function<ui::Window*()> show;
    };
    const Case cases[] = {
        {"ride-tab", "standard",
         [this]() -> ui::Window* {
             showRoot();
             settle(2);
             return window.get();
         }},
        {"offline-map-tab", "cyclemap",
         [this]() -> ui::Window* {
             tapTab(3);
             return window.get();
         }},
        {"route-detail", "standard",
         [this]() -> ui::Window* {
             // The Routes tab's flagged route, tapped in its list.
             tapTab(2);
             auto* nav = dynamic_cast<ui::NavigationController*>(root->mainTabBarController().selectedViewController());
             auto main = nav ? std::dynamic_pointer_cast<KVURoutesMainViewController>(nav->viewControllers().front()) : nullptr;
             if (!main || !main->listViewController()) return nullptr;
             EXPECT_TRUE(platform::MainLoop::main().runUntil([&] { return main->listViewController()->currentRoutes().size() == 1; }, 10));
             // The row just came: the finger waits until the list stands still.
             EXPECT_TRUE(touches::waitedUntilStill(*main->listViewController()->tableView()));
             touches::tapRow(*main->listViewController()->tableView(), ui::IndexPath::forRow(0, 0));
             settle(1);
             auto* detail = dynamic_cast<KVURoutesDetailViewController*>(nav->topViewController());
             if (!detail) return nullptr;
             // The points come through the route manager's queue, then fade in.
             for (int step = 0; step < 50 && !detail->useRouteButton()->isEnabled(); ++step) {
                 platform::MainLoop::main().runUntil([&] { return detail->useRouteButton()->isEnabled(); }, 0.1);
                 settle(0.2);
             }
             EXPECT_TRUE(detail->useRouteButton()->isEnabled()) << "the route's points are not shown";
             settle(1);
             return window.get();
         }},
    };
    const auto ground = [](const char* source) {
        const auto g = TileServer::groundOf(source);
        return QColor(g.r, g.g, g.b);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        const std::size_t asked = tiles.requestCount();
        ui::Window* shown = c.show();
        ASSERT_TRUE(shown);
        const QImage image = picture(*shown, std::string("full-disk-") + c.map);
        EXPECT_GT(tiles.requestCount(), asked) << "the server was asked for the tiles";
        // The tiles' own ground, not the empty loading grid, over a good part of the map.
        EXPECT_GT(pixels::countNear(image, ground(c.source), 6), 20000);
    }
}
