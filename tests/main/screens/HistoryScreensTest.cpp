// The History list and the ride detail screen over rides that the program itself recorded:
// the shared rides replayed with `--replay` into one data folder, then that folder's database
// listed and opened, and both screens painted.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "app/database/DBTestSupport.h"
#include "app/detail/KVUValueRangeView.h"
#include "app/detail/SessionDetailViewController.h"
#include "app/history/HistoryViewSessionController.h"
#include "app/map/KVUMapView.h"
#include "app/map/mapkit/KVUMapKitMapViewStrategy.h"
#include "app/stylesheet/FennowlarkStylesheet.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "framework/analysis/KVFSplitCalculatorModel.h"
#include "framework/core/KVFramework.h"
#include "framework/records/KVSession.h"
#include "platform/Bundle.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "support/PixelChecks.h"
#include "support/WindowTouches.h"
#include "support/map/TileServer.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "ui/Animation.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"

namespace fs = std::filesystem;

namespace history_screens {

fs::path program() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "src" / "fennowlark"; }

class HistoryScreens : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(program())) GTEST_SKIP() << "fennowlark is not built at " << program();
        dir_ = fs::temp_directory_path() / ("fennowlark-history-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // The map's drawing threads finish before the views (and Qt) go.
        waitForMap();
        engine.reset();
        window.reset();
        ui::Animation::resetAll();
        KVFramework::resetForTesting();
        KVStyleSheet::setGlobalStyleSheet(nullptr);
        platform::Paths::setDataDir("");
        platform::MainLoop::main().reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    int replay(const std::string& ride) {
        const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY " + program().string() + " --replay " +
                                std::string(FENNOWLARK_SHARED_RIDES) + "/" + ride + " --data-dir " + (dir_ / "data").string() +
                                " >>" + (dir_ / "out").string() + " 2>>" + (dir_ / "err").string();
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void settle() {
        platform::MainLoop::main().advance(1);
        layoutAll(*window);
    }
    static void layoutAll(ui::View& v) {
        v.layoutIfNeeded();
        for (const auto& sub : v.subviews()) layoutAll(*sub);
    }
    QImage picture(const std::string& name) {
        const std::string path = pixels::picturePath(name);
        EXPECT_TRUE(ui::qt::renderToPng(*window, path, 2));
        return QImage(QString::fromStdString(path));
    }

    // The map's tiles from a stand-in server; paints once every tile and overlay has come.
    void serveTiles(KVUMapView& map) {
        engine = std::dynamic_pointer_cast<KVUMapKitMapViewStrategy>(map.currentMapViewStrategy());
        ASSERT_TRUE(engine);
        engine->mapKitMapView()->setTileSource(ui::MapType::Standard, tiles.source("standard", "Map data: stand-in tiles"));
    }
    void waitForMap() {
        if (!engine || !window) return;
        auto mapKit = engine->mapKitMapView();
        EXPECT_TRUE(platform::MainLoop::main().runUntil([&] {
            layoutAll(*window);
            mapKit->prepareContent();
            return mapKit->pendingWorkCount() == 0;
        }, 20));
    }

    fs::path dir_;
    testsupport::TileServer tiles;
    std::shared_ptr<KVUMapKitMapViewStrategy> engine;
    std::shared_ptr<ui::Window> window;
};

TEST_F(HistoryScreens, RidesRecordedByTheProgramAreListedAndOpened) {
    const char* rides[] = {"ride-10km.gpx", "ride-19km-hr.gpx", "ride-45km-cadence.gpx", "ride-51km-2h25-hr-cadence.gpx",
                           "phone-ride-21km-hr-cadence.gpx"};
    for (const char* ride : rides) ASSERT_EQ(replay(ride), 0) << ride;

    // The program's data folder, as the window would open it.
    ui::qt::ensureApplication();
    ui::Animation::resetAll();
    ui::Screen::main().setTall(false);
    auto& loop = platform::MainLoop::main();
    loop.reset();
    loop.adoptCurrentThreadAsMain();
    KVFramework::resetForTesting();
    platform::Paths::setDataDir((dir_ / "data").string());
    KVStyleSheet::setGlobalStyleSheet(std::make_shared<FennowlarkStylesheet>(
        platform::Bundle::main().pathForResource("FennowlarkStylesheet", "yaml")));
    auto db = openTestDB((dir_ / "data" / "Documents").string());
    auto settings = std::make_shared<testsupport::FakeFrameworkSettings>();
    KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
        std::make_shared<testsupport::FakeFrameworkDelegate>(), settings, db, {});

    auto list = std::make_shared<HistoryViewSessionController>(db);
    list->registerNotifications();
    auto nav = std::make_shared<ui::NavigationController>(list);
    window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    settle();
    ASSERT_EQ(list->overallStatistics().numberOfSessions, 5);
    // Five rides, each in a month of its own, 2019 first.
    ASSERT_EQ(list->sessionArray().size(), 5u);
    EXPECT_FLOAT_EQ(list->overallStatistics().distanceInMeter, [&] {
        float sum = 0;
        for (const auto& month : list->sessionArray()) sum += month.front()->distanceInMeter();
        return sum;
    }());
    touches::tapRow(*list->tableView(), {2, 0});  // a second month open
    settle();
    QImage shot = picture("history-list");
    ASSERT_FALSE(shot.isNull());
    // The header's distance is white on the brown gradient.
    const ui::Rect d = list->overallDistanceLabel()->convertRectTo(list->overallDistanceLabel()->bounds(), window.get());
    EXPECT_TRUE(pixels::near(pixels::atPoint(shot, d.x() + 4, d.y() - 4), QColor(68, 49, 37), 40));

    // The newest ride opened, its data loaded.
    touches::tapRow(*list->tableView(), {0, 1});
    settle();
    auto* detail = dynamic_cast<SessionDetailViewController*>(nav->topViewController());
    ASSERT_TRUE(detail);
    ASSERT_TRUE(loop.runUntil([&] { return detail->backgroundLoadFinished(); }, 60));
    settle();
    EXPECT_TRUE(detail->headerView()->sessionTraceModel());
    ASSERT_TRUE(detail->splitCalculatorModel());
    ASSERT_TRUE(detail->headerView()->map());
    serveTiles(*detail->headerView()->map());
    detail->headerView()->map()->zoomToFitAnimated(false);
    waitForMap();
    QImage detailShot = picture("ride-detail");
    ASSERT_FALSE(detailShot.isNull());
    // The map's legal mark at its top right: 5 and 3 points in on the thumbnail, 10 and 8 on the
    // enlarged map, where the legend bar slides over it.
    const auto legalMarkAtTopRight = [&](const char* state, float right, float top) {
        const auto& map = *engine->mapKitMapView();
        const auto mark = KVUMapKitMapViewStrategy::attributionView(map);
        ASSERT_TRUE(mark);
        EXPECT_EQ(map.bounds().width() - mark->frame().maxX(), right) << state;
        EXPECT_EQ(mark->frame().y(), top) << state;
    };
    legalMarkAtTopRight("thumbnail", 5, 3);

    // The route-rating panel slid in over the map header: grey stars on white.
    detail->showRatingWithRouteNameCompletionHandlerAnimated("Lakeside loop", [](int) {}, false);
    layoutAll(*window);
    QImage rateShot = picture("ride-detail-rate-route");
    ASSERT_FALSE(rateShot.isNull());
    const auto stars = detail->rateView();
    const ui::Rect firstStar = stars->convertRectTo(stars->starRect(0), window.get());
    EXPECT_TRUE(pixels::near(pixels::atPoint(rateShot, firstStar.x() + firstStar.width() / 2, firstStar.y() + firstStar.height() / 2),
                             QColor(200, 200, 200), 60));
    detail->hideRatingWithDelay(0);
    loop.advance(1);
    layoutAll(*window);

    detail->headerView()->enlargeMapButtonClicked();
    loop.advance(1);
    layoutAll(*window);
    waitForMap();
    QImage enlarged = picture("ride-detail-map");
    ASSERT_FALSE(enlarged.isNull());
    legalMarkAtTopRight("enlarged", 10, 8);
    // The legend's colour strip: green at the left end, red at the right.
    const auto legend = detail->headerView()->valueRangeView();
    ASSERT_FALSE(legend->isHidden());
    const ui::Rect l = legend->convertRectTo(legend->bounds(), window.get());
    EXPECT_TRUE(pixels::near(pixels::atPoint(enlarged, l.x() + 2, l.y() + 6), QColor(34, 255, 67), 60));
    EXPECT_TRUE(pixels::near(pixels::atPoint(enlarged, l.x() + l.width() - 3, l.y() + 6), QColor(251, 0, 24), 60));
}

}  // namespace history_screens
