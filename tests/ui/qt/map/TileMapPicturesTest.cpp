// Pictures of the tile map and the screens around it, painted through Qt: a ride coloured by
// speed on the cycle map's stand-in tiles, the offline-map tab framing an area and while it
// downloads, and the map options screen over a map.
#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <string>

#include "app/map/KVUMapColoredTraceCalculator.h"
#include "app/map/KVUMapTraceModel.h"
#include "app/map/KVUMapView.h"
#include "app/map/tilemap/KVUTileMapViewStrategy.h"
#include "app/routes/DownloadOfflineMapsViewController.h"
#include "app/routes/KVUMapOptionsViewController.h"
#include "app/settings/FennowlarkSettings.h"
#include "app/stylesheet/FennowlarkStylesheet.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "platform/Bundle.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "platform/location/GpxReader.h"
#include "platform/location/LocationManager.h"
#include "support/PixelChecks.h"
#include "support/map/MapTestWorld.h"
#include "support/map/RideTraceFixture.h"
#include "support/map/StandInTileConfig.h"
#include "support/map/TileServer.h"
#include "ui/ActivityOverlayView.h"
#include "ui/Animation.h"
#include "ui/TabBarController.h"
#include "ui/map/MapTileLayer.h"
#include "ui/Application.h"
#include "ui/Window.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"

// Named, not anonymous: the fixture derives the tests, which live outside it.
namespace tile_map_pictures_test {

using testsupport::TileServer;

// Waits end as soon as the tiles are there; a sanitized build on a busy machine needs long.
constexpr double kTilePatience = 120;

QColor qcolorOfColor(const ui::Color& c) { return QColor::fromRgbF(c.r, c.g, c.b); }
QColor groundColor(const std::string& source, int veil = 1) {
    const auto g = TileServer::groundOf(source);
    return QColor(g.r / veil, g.g / veil, g.b / veil);
}

// A map owner that allows every source.
class AnySourceOwner : public testsupport::PlatformMapOwner {
public:
    AnySourceOwner() { sources = {0, 1, 2, 3, 4, 5}; }
};

class TileMapPictures : public ::testing::Test {
protected:
    void SetUp() override {
        ui::qt::ensureApplication();
        world = std::make_unique<testsupport::MapTestWorld>("tilepictures");
        config = std::make_unique<testsupport::StandInTileConfig>(tiles);
        ui::Animation::resetAll();
        ui::Application::shared().setApplicationState(ui::Application::State::Active);
    }
    void TearDown() override {
        ui::Animation::resetAll();
        ui::Application::shared().resetForTests();
        config.reset();
        world.reset();
    }
    // Waits for the tiles of every tile map under the view, then paints it.
    static QImage paint(ui::View& root, const std::string& name) {
        EXPECT_TRUE(platform::MainLoop::main().runUntil([&] { return tilesArrived(root); }, kTilePatience));
        const std::string path = pixels::picturePath(name);
        EXPECT_TRUE(ui::qt::renderToPng(root, path, 2));
        return QImage(QString::fromStdString(path));
    }
    static bool tilesArrived(ui::View& v) {
        bool done = true;
        if (auto* map = dynamic_cast<ui::TileMapView*>(&v)) {
            map->prepareContent();
            done = map->pendingWorkCount() == 0;
        }
        for (const auto& sub : v.subviews()) done = tilesArrived(*sub) && done;
        return done;
    }

    std::unique_ptr<testsupport::MapTestWorld> world;
    TileServer tiles;
    std::unique_ptr<testsupport::StandInTileConfig> config;
};

}  // namespace tile_map_pictures_test

using namespace tile_map_pictures_test;

// A whole ride coloured by speed on the cycle map: the tiles under the veil, the trace in
// gradients over its dark band, the start and end markers.
TEST_F(TileMapPictures, ARideColouredBySpeedOnTheCycleMap) {
    const auto file = platform::GpxReader::readFile(std::string(FENNOWLARK_SHARED_RIDES) + "/ride-45km-cadence.gpx");
    ASSERT_TRUE(file.ok()) << file.error->describe();
    const auto ride = testsupport::rideTraceFromTrack(file.track);
    auto trace = testsupport::colorableTraceOf(ride, 1.5f);

    auto owner = std::make_shared<AnySourceOwner>();
    auto map = std::make_shared<KVUMapView>(ui::Rect(0, 0, 320, 480));
    map->setDelegate(owner);
    map->setUseMetricUnits(true);
    ASSERT_TRUE(map->changeMapSourceType(3));
    map->setSessionTrace(trace);
    map->setColoredTraceType(KVUMapColoredTraceCalculator::kSpeed);
    map->zoomToFitAnimated(false);
    const QImage image = paint(*map, "tile-map-ride-coloured-by-speed");
    ASSERT_EQ(image.width(), 640);

    int veiled = 0;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7) veiled += pixels::near(image.pixelColor(x, y), groundColor("cyclemap", 2), 4);
    EXPECT_GT(veiled, 2000) << "most of the map is cycle-map ground under the veil";
    const int green = pixels::countNear(image, qcolorOfColor(KVUMapColoredTraceCalculator::colorForIntensity(0)), 14);
    const int yellow = pixels::countNear(image, qcolorOfColor(KVUMapColoredTraceCalculator::colorForIntensity(0.5f)), 14);
    const int red = pixels::countNear(image, qcolorOfColor(KVUMapColoredTraceCalculator::colorForIntensity(1)), 14);
    EXPECT_GT(green + yellow + red, 1500);
    EXPECT_GT(yellow, 100);
    EXPECT_GT(red, 100);
}

// The offline-map tab over its cycle map: the hint slid in, the size of the area in its box,
// the download button on the brown bar; then the same tab halfway through a download.
TEST_F(TileMapPictures, TheOfflineMapTabFramingAnAreaAndDownloadingIt) {
    tiles.setResponder([](const testsupport::TileRequest& r) {
        auto reply = testsupport::TileReply::tile(r);
        if (r.source == "cycle") reply.delaySeconds = 0.1;  // the bulk host, slow enough to be seen at work
        return reply;
    });
    auto here = std::make_shared<platform::Location>();
    here->latitude = 48.2090;
    here->longitude = 16.3740;
    platform::LocationManager::setLastKnownLocation(here);
    auto screen = DownloadOfflineMapsViewController::make();
    auto& view = *screen->view();
    view.setFrame(ui::Rect(0, 0, 320, 411));  // the tab's room between the status bar and the tab bar
    screen->mapView()->zoomToRegion({{48.2140, 16.3820}, {48.2040, 16.3660}});
    screen->viewDidAppear(false);
    platform::MainLoop::main().advance(1.1);
    ASSERT_TRUE(screen->infoViewIsVisible());
    screen->mapViewRegionDidChange(*screen->mapView(), screen->mapView()->visibleRegion());
    screen->showInfoView();  // back for the picture
    platform::MainLoop::main().advance(1.1);
    view.layoutIfNeeded();
    const QImage framing = paint(view, "offline-map-tab");
    ASSERT_EQ(framing.height(), 822);
    EXPECT_EQ(screen->sizeLabel()->text(), "262 KB");
    // The bar's brown along the bottom, the cycle map's ground in the middle.
    EXPECT_TRUE(pixels::near(pixels::atPoint(framing, 20, 411 - 20), QColor(0x5e, 0x46, 0x36), 30))
        << pixels::atPoint(framing, 20, 411 - 20).name().toStdString();
    EXPECT_TRUE(pixels::near(pixels::atPoint(framing, 60, 250), groundColor("cyclemap"), 8))
        << pixels::atPoint(framing, 60, 250).name().toStdString();
    // The hint panel along the top, pale over the map.
    EXPECT_GT(pixels::atPoint(framing, 5, 20).lightness(), 200);

    screen->downloadButton()->trigger();
    ASSERT_TRUE(platform::MainLoop::main().runUntil([&] { return screen->downloadProgress()->progress() >= 0.5f; }, kTilePatience));
    const QImage downloading = paint(view, "offline-map-tab-downloading");
    // The filled part in the screen's brown, the part still to come light beside it.
    const auto& progress = *screen->downloadProgress();
    const ui::Point filled = progress.convertPointTo({2, 4}, &view);
    EXPECT_TRUE(pixels::near(pixels::atPoint(downloading, filled.x, filled.y), qcolorOfColor(DownloadOfflineMapsViewController::tintColor()), 40))
        << pixels::atPoint(downloading, filled.x, filled.y).name().toStdString();
    const ui::Point toCome = progress.convertPointTo({progress.bounds().width() - 4, 4}, &view);
    EXPECT_GT(pixels::atPoint(downloading, toCome.x, toCome.y).lightness() - pixels::atPoint(downloading, filled.x, filled.y).lightness(), 100);
    ASSERT_TRUE(platform::MainLoop::main().runUntil([&] { return ui::ActivityOverlayView::overlayIn(*screen->view()) != nullptr; }, kTilePatience));
    paint(view, "offline-map-tab-done");
}

// The Offline Map tab opened by a tap on its tab, nowhere known and no tile to be had: the
// loading grid covers the whole map, out to the window's right edge and down to the bar.
TEST_F(TileMapPictures, TheOfflineMapTabsLoadingGridReachesTheWindowsEdges) {
    tiles.setResponder([](const testsupport::TileRequest&) { return testsupport::TileReply::answer(404); });
    platform::LocationManager::setLastKnownLocation(nullptr);
    auto screen = DownloadOfflineMapsViewController::make();
    auto tabs = std::make_shared<ui::TabBarController>();
    tabs->setViewControllers({std::make_shared<ui::ViewController>(), screen});
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    const ui::Rect item = tabs->tabBar().convertRectTo(tabs->tabBar().itemRect(1), nullptr);
    window->tap({item.midX(), item.midY()});
    platform::MainLoop::main().runUntilIdle();
    window->layoutIfNeeded();
    ASSERT_EQ(tabs->selectedViewController(), screen.get());

    const QImage image = ui::qt::renderToImage(*window);
    ui::qt::savePng(QImage(image), pixels::picturePath("offline-map-tab-loading-grid"));
    const ui::Rect map = screen->mapView()->convertRectTo(screen->mapView()->bounds(), nullptr);
    ASSERT_NEAR(map.maxX(), 320, 0.5);
    const QColor grid = qcolorOfColor(ui::MapTileLayer::gridColor());
    // Grid lines cross the map's last column (between the hint and the size box) and its last
    // row (below the legal line): the grid goes on to both edges.
    int across = 0, down = 0;
    for (int y = int(2 * (map.y() + 60)); y < int(2 * (map.maxY() - 80)); ++y)
        across += pixels::near(image.pixelColor(int(2 * map.maxX()) - 2, y), grid, 6);
    for (int x = 0; x < int(2 * 150); ++x) down += pixels::near(image.pixelColor(x, int(2 * map.maxY()) - 2), grid, 6);
    EXPECT_GT(across, 2) << "the grid stops short of the right edge";
    EXPECT_GT(down, 2) << "the grid stops short of the bottom";
    window->setRootViewController(nullptr);
}

// The options screen as a live map opens it: four sources with the cycle map checked and both
// switches, on the sheet in the application's style, the map in sight above.
TEST_F(TileMapPictures, TheMapOptionsScreenOverAMap) {
    KVStyleSheet::setGlobalStyleSheet(
        std::make_shared<FennowlarkStylesheet>(platform::Bundle::main().pathForResource("FennowlarkStylesheet", "yaml")));
    platform::UserDefaults defaults(platform::Paths::dataDir() + "/defaults.json");
    platform::SecretStore secrets(platform::Paths::dataDir() + "/secrets.json");
    FennowlarkSettings::Options o;
    o.defaults = &defaults;
    o.secrets = &secrets;
    o.preferredLanguages = {"en"};
    o.versionCheck = [](platform::UserDefaults&) {};
    auto settings = std::make_shared<FennowlarkSettings>(o);
    settings->setMapSourceType(3);
    settings->setShowElevationGraph(false);

    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 460));
    auto root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto owner = std::make_shared<AnySourceOwner>();
    auto map = std::make_shared<KVUMapView>(root->view()->bounds());
    map->setDelegate(owner);
    ASSERT_TRUE(map->changeMapSourceType(3));
    map->zoomToRegion({{48.2140, 16.3820}, {48.2040, 16.3660}});
    root->view()->addSubview(map);

    auto screen = KVUMapOptionsViewController::initWithSupportedMapSourceTypesDisplayElevationGraphOptionDisplayDistanceMarkerOption(
        {0, 3, 4, 5}, true, true);
    screen->setRoutesSettings(settings);
    root->presentViewController(screen, false);
    platform::MainLoop::main().advance(1);
    window->layoutIfNeeded();
    const QImage image = paint(*window, "map-options");
    ASSERT_EQ(image.height(), 920);
    // 4 + 2 rows: 460 - (252 + 40 + 44) = 124 points above the rows.
    EXPECT_EQ(screen->mapSourceTypesTableView()->contentInset().top, 124);
    auto* checked = screen->mapSourceTypesTableView()->cellForRowAtIndexPath({0, 1});
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->textLabel().text(), "Open Cycle Map");
    const ui::Point row = checked->convertPointTo({40, 21}, window.get());
    EXPECT_GT(row.y, 124);
    // Above the sheet the map stays in sight.
    EXPECT_TRUE(pixels::near(pixels::atPoint(image, 40, 60), groundColor("cyclemap"), 8)) << pixels::atPoint(image, 40, 60).name().toStdString();
    // Odd rows in the alternate cell colour of the style sheet.
    const ui::Point odd = checked->convertPointTo({200, 3}, window.get());
    EXPECT_TRUE(pixels::near(pixels::atPoint(image, odd.x, odd.y), QColor(0xf4, 0xf1, 0xee), 4))
        << pixels::atPoint(image, odd.x, odd.y).name().toStdString();
    KVStyleSheet::setGlobalStyleSheet(nullptr);
}
