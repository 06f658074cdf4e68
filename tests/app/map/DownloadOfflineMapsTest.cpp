// The offline-map tab: the cycle map that frames the area, the size of its tiles against the
// 50 MiB limit, a download from a stand-in bulk host with its progress, end and cancellation,
// and the hint panel shown once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/map/KVUMapView.h"
#include "app/map/offline/KVMapDownloader.h"
#include "app/map/offline/KVMapTile.h"
#include "app/map/offline/KVOfflineTileDatabase.h"
#include "app/map/tilemap/KVUTileMapViewStrategy.h"
#include "app/routes/DownloadOfflineMapsViewController.h"
#include "framework/common/KVHelper.h"
#include "platform/MainLoop.h"
#include "platform/analytics/Analytics.h"
#include "support/FullDiskVfs.h"
#include "support/WindowTouches.h"
#include "support/map/MapTestWorld.h"
#include "support/map/StandInTileConfig.h"
#include "support/map/TileServer.h"
#include "ui/ActivityOverlayView.h"
#include "ui/AlertView.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/TextLayout.h"
#include "ui/TextMeasurer.h"
#include "ui/Window.h"

// Named, not anonymous: the fixture derives the tests, which live outside it.
namespace offline_tab_test {

// A disk that fills up, in front of every database this program opens.
const bool kFullDisk = fulldisk::install();

using testsupport::TileReply;
using testsupport::TileRequest;

// Around the centre of Vienna: 12 tiles from zoom 12 to 15, 6 of them at zoom 15.
const KVUMapRegion kSmallArea{{48.2140, 16.3820}, {48.2040, 16.3660}};
// 2,344 and 2,345 tiles from zoom 12 to 15: just within and just over 50 MiB.
const KVUMapRegion kLargestArea{{48.4658, 16.6994}, {48.15, 16.30}};
const KVUMapRegion kTooLargeArea{{48.662, 16.546}, {48.153, 16.30}};

class DownloadOfflineMapsTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = std::make_unique<testsupport::MapTestWorld>("offlinetab");
        config = std::make_unique<testsupport::StandInTileConfig>(tiles);
        ui::Animation::resetAll();
        ui::Application::shared().setApplicationState(ui::Application::State::Active);
        screen = DownloadOfflineMapsViewController::make();
        KVMapDownloader::Options options;
        options.tileTimeoutSeconds = 1;
        screen->setDownloadOptions(options);
        screen->view();
    }
    void TearDown() override {
        screen.reset();
        ui::Animation::resetAll();
        ui::Application::shared().resetForTests();
        config.reset();
        world.reset();
    }
    // The user frames an area: the map shows it and, half a second after the move, reports it.
    void frame(const KVUMapRegion& area) {
        screen->mapView()->zoomToRegion(area);
        screen->mapViewRegionDidChange(*screen->mapView(), screen->mapView()->visibleRegion());
    }
    bool runUntil(const std::function<bool()>& done) { return platform::MainLoop::main().runUntil(done, 30); }
    std::shared_ptr<ui::ActivityOverlayView> overlay() const { return ui::ActivityOverlayView::overlayIn(*screen->view()); }
    static std::vector<platform::Analytics::Event> downloadEvents() {
        std::vector<platform::Analytics::Event> found;
        for (const auto& e : platform::Analytics::shared().events())
            if (e.name == "Map.Offline.Downloaded") found.push_back(e);
        return found;
    }
    static std::int64_t storedTiles() {
        auto db = KVOfflineTileDatabase::openForReading(KVMapDownloader::databaseFile(), nullptr);
        return db ? db->tileCount() : 0;
    }

    std::unique_ptr<testsupport::MapTestWorld> world;
    testsupport::TileServer tiles;
    std::unique_ptr<testsupport::StandInTileConfig> config;
    std::shared_ptr<DownloadOfflineMapsViewController> screen;
};

}  // namespace offline_tab_test

using namespace offline_tab_test;

TEST_F(DownloadOfflineMapsTest, ShowsACycleMapWithItsTextsAndTheToolbarToDownload) {
    auto map = screen->mapView();
    EXPECT_EQ(map->mapSourceType(), KVUMapView::kMapSourceCycleMap);
    EXPECT_EQ(map->mapZoomState(), KVUMapView::kZoomStateFree);
    EXPECT_FALSE(map->updateTraceWithNewLocations());
    EXPECT_TRUE(map->showUserLocation());
    EXPECT_EQ(screen->supportedMapSources(), std::vector<int>{3});
    EXPECT_FALSE(screen->supportsActiveSessionLocationUpdate());
    EXPECT_EQ(screen->infoLabel()->text(), "Choose map area for offline use by pinching and dragging");
    EXPECT_EQ(screen->sizeCaptionLabel()->text(), "Size of current selection");
    EXPECT_EQ(screen->downloadButton()->title(), "Download Map");
    EXPECT_EQ(screen->cancelButton()->title(), "Cancel");
    EXPECT_EQ(screen->sizeView()->cornerRadius(), 5);
    // The size box stands clear of the map's legal line along its bottom edge.
    auto engine = std::dynamic_pointer_cast<KVUTileMapViewStrategy>(map->currentMapViewStrategy());
    ASSERT_TRUE(engine);
    const auto& legal = engine->tileMapView()->attributionLabel();
    ASSERT_FALSE(legal->isHidden());
    const ui::Rect legalFrame = legal->convertRectTo(legal->bounds(), screen->view().get());
    const ui::Rect box = screen->sizeView()->frame();
    EXPECT_LE(box.maxY(), legalFrame.y()) << "the box above the legal line";
    EXPECT_FALSE(screen->toolbar()->isHidden());
    EXPECT_TRUE(screen->downloadToolbar()->isHidden());
    EXPECT_EQ(screen->toolbar()->tintColor(), DownloadOfflineMapsViewController::tintColor());
    EXPECT_EQ(screen->downloadToolbar()->tintColor(), DownloadOfflineMapsViewController::tintColor());
    EXPECT_EQ(screen->downloadProgress()->progressTintColor(), DownloadOfflineMapsViewController::tintColor());
    EXPECT_FALSE(screen->toolbar()->backgroundImage().isNull()) << "navbar_tile";
}

TEST_F(DownloadOfflineMapsTest, TheSizeOfTheAreaDecidesWhetherItCanBeDownloaded) {
    struct Case {
        KVUMapRegion area;
        std::int64_t bytes;
        bool allowed;
        const char* label;
    };
    const Case cases[] = {
        {kSmallArea, 12 * 22363, true, "262 KB"},
        {kLargestArea, 2344LL * 22363, true, "50.0 MB"},  // 52,418,872 bytes: within the limit
        {kTooLargeArea, 2345LL * 22363, false, "Too Big"},  // 52,441,235 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        frame(c.area);
        EXPECT_EQ(screen->currentSelectionBytes(), c.bytes);
        EXPECT_EQ(screen->downloadButton()->isEnabled(), c.allowed);
        EXPECT_EQ(screen->sizeLabel()->text(), c.label);
    }
    // A too-large area is never downloaded, not even when the button is pressed all the same.
    screen->downloadButton()->trigger();
    screen->downloadClicked();
    EXPECT_FALSE(screen->mapDownloader());
    EXPECT_EQ(tiles.requestCount(), 0u);
}

TEST_F(DownloadOfflineMapsTest, DownloadsTheFramedAreaWithProgressAndSaysWhenItIsDone) {
    frame(kSmallArea);
    std::vector<float> progress;
    screen->downloadButton()->trigger();
    auto downloader = screen->mapDownloader();
    ASSERT_TRUE(downloader);
    EXPECT_TRUE(screen->toolbar()->isHidden());
    EXPECT_FALSE(screen->downloadToolbar()->isHidden());
    EXPECT_EQ(screen->downloadProgress()->progress(), 0);

    // The user moves the map meanwhile: the label follows, the download keeps its area.
    frame(kLargestArea);
    EXPECT_EQ(screen->sizeLabel()->text(), "50.0 MB");
    EXPECT_EQ(downloader->bytesToDownload(), 12 * 22363);

    ASSERT_TRUE(runUntil([&] {
        progress.push_back(screen->downloadProgress()->progress());
        return overlay() != nullptr;
    }));
    EXPECT_EQ(overlay()->kind(), ui::ActivityOverlayView::Kind::Done);
    EXPECT_EQ(overlay()->text(), "Downloading done");
    EXPECT_EQ(screen->downloadProgress()->progress(), 1);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end())) << "the bar only grows";
    EXPECT_EQ(storedTiles(), 12) << "every tile of the area, zoom 12 to 15";
    EXPECT_EQ(tiles.requestCount(), 12u);
    for (const auto& r : tiles.requests()) {
        EXPECT_EQ(r.source, "cycle") << "the bulk host's path";
        EXPECT_EQ(r.apiKey, testsupport::StandInTileConfig::kApiKey) << "the configured key goes with every tile";
    }
    ASSERT_EQ(downloadEvents().size(), 1u);
    EXPECT_EQ(downloadEvents()[0].parameters.at("MapSize").toString(), "1MB");
    // The bar stays full for a second, then the download button is back.
    EXPECT_FALSE(screen->downloadToolbar()->isHidden());
    platform::MainLoop::main().advance(1.01);
    EXPECT_TRUE(screen->downloadToolbar()->isHidden());
    EXPECT_FALSE(screen->toolbar()->isHidden());

}

// An area already stored, from an earlier download on the same data folder: every tap through
// the window shows the bar, fetches nothing and ends "Downloading done"; an area stored only in
// part fetches what is missing. Each finished download is counted with its area's size class.
TEST_F(DownloadOfflineMapsTest, AnAreaStoredBeforeEndsDoneAtEveryTap) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    auto tapDownload = [&] {
        ui::ActivityOverlayView::hide(*screen->view());
        window->layoutIfNeeded();
        ui::View* button = screen->toolbar()->viewForItem(1);
        ASSERT_TRUE(button);
        ASSERT_TRUE(screen->downloadButton()->isEnabled());
        window->tap(button->convertPointTo(button->bounds().center(), nullptr));
    };
    frame(kSmallArea);
    tapDownload();
    ASSERT_TRUE(runUntil([&] { return overlay() != nullptr; }));
    EXPECT_EQ(overlay()->text(), "Downloading done");
    platform::MainLoop::main().advance(1.01);
    ASSERT_EQ(tiles.requestCount(), 12u);

    // The next process on the same data folder: a new tab, the same database.
    window->setRootViewController(nullptr);
    screen = DownloadOfflineMapsViewController::make();
    KVMapDownloader::Options options;
    options.tileTimeoutSeconds = 1;
    screen->setDownloadOptions(options);
    window->setRootViewController(screen);
    for (int tap = 0; tap < 3; ++tap) {
        SCOPED_TRACE(tap);
        frame(kSmallArea);
        tapDownload();
        ASSERT_TRUE(screen->mapDownloader()) << "the tap starts a download";
        EXPECT_EQ(screen->mapDownloader()->numberOfTilesToDownload(), 0) << "nothing is missing";
        EXPECT_FALSE(screen->downloadToolbar()->isHidden()) << "its bar shows";
        ASSERT_TRUE(runUntil([&] { return overlay() != nullptr; }));
        EXPECT_EQ(overlay()->kind(), ui::ActivityOverlayView::Kind::Done);
        EXPECT_EQ(overlay()->text(), "Downloading done");
        EXPECT_EQ(screen->downloadProgress()->progress(), 1);
        platform::MainLoop::main().advance(1.01);
        EXPECT_FALSE(screen->toolbar()->isHidden());
    }
    EXPECT_EQ(tiles.requestCount(), 12u) << "nothing fetched again";

    // Twice as wide: the stored half is kept, the rest is fetched.
    const KVUMapRegion wider{{kSmallArea.northEast.latitude, kSmallArea.northEast.longitude + 0.016}, kSmallArea.southWest};
    frame(wider);
    tapDownload();
    EXPECT_FALSE(screen->downloadToolbar()->isHidden());
    ASSERT_TRUE(runUntil([&] { return overlay() != nullptr; }));
    EXPECT_EQ(overlay()->text(), "Downloading done");
    EXPECT_GT(tiles.requestCount(), 12u);
    EXPECT_EQ(storedTiles(), static_cast<std::int64_t>(tiles.requestCount()));
    ASSERT_EQ(downloadEvents().size(), 5u);
    for (const auto& e : downloadEvents()) EXPECT_EQ(e.parameters.at("MapSize").toString(), "1MB");
    window->setRootViewController(nullptr);
}

// The map reports its area a moment after it moved (also right after the tab came to the
// front): a finger that is on "Download Map" meanwhile still gets its download.
TEST_F(DownloadOfflineMapsTest, ATapUnderWayWhenTheMapReportsItsAreaStillCounts) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    frame(kSmallArea);
    window->layoutIfNeeded();
    ui::View* button = screen->toolbar()->viewForItem(1);
    ASSERT_TRUE(button);
    const ui::Point at = button->convertPointTo(button->bounds().center(), nullptr);
    window->sendTouch(ui::TouchPhase::Began, at);
    frame(kSmallArea);  // the late report of the area
    window->layoutIfNeeded();
    window->sendTouch(ui::TouchPhase::Ended, at);
    EXPECT_TRUE(screen->mapDownloader()) << "the first tap starts the download";
    ASSERT_TRUE(runUntil([&] { return overlay() != nullptr; }));
    window->setRootViewController(nullptr);
}

TEST_F(DownloadOfflineMapsTest, TilesThatCannotBeHadAreCountedAndTheRestStored) {
    tiles.setResponder([](const TileRequest& r) { return r.z == 15 ? TileReply::answer(404) : TileReply::tile(r); });
    frame(kSmallArea);
    screen->downloadClicked();
    ASSERT_TRUE(runUntil([&] { return overlay() != nullptr; }));
    EXPECT_EQ(overlay()->kind(), ui::ActivityOverlayView::Kind::Error);
    EXPECT_EQ(overlay()->text(), "Downloading done with 6 failures");
    EXPECT_EQ(storedTiles(), 6);
    EXPECT_FALSE(KVMapDownloader::isDownloadRunning());
    // Counted with the size class of the area's estimate.
    ASSERT_EQ(downloadEvents().size(), 1u);
    EXPECT_EQ(downloadEvents()[0].parameters.at("MapSize").toString(),
              DownloadOfflineMapsViewController::sizeClassForBytes(screen->mapDownloader()->bytesToDownload()));
    platform::MainLoop::main().advance(1.01);
    EXPECT_TRUE(screen->downloadToolbar()->isHidden());
}

// The window has no pinch: the rider zooms with the two buttons, the size follows at once, and
// the hint, gone at the first move, shows nowhere, not even above the screen's top edge.
TEST_F(DownloadOfflineMapsTest, TheZoomButtonsFrameTheAreaAndTheHintGoesWhole) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    screen->viewDidAppear(false);
    platform::MainLoop::main().advance(1.1);
    ASSERT_TRUE(screen->infoViewIsVisible());
    frame(kSmallArea);
    window->layoutIfNeeded();
    auto press = [&](ui::Button& b) {
        window->tap(b.convertPointTo(b.bounds().center(), nullptr));
        window->layoutIfNeeded();
        return screen->currentSelectionBytes();
    };
    const std::int64_t small = screen->currentSelectionBytes();
    const std::int64_t wider = press(*screen->zoomOutButton());
    EXPECT_GT(wider, small);
    EXPECT_LT(press(*screen->zoomInButton()), wider);
    EXPECT_EQ(screen->sizeLabel()->text(), KVHelper::stringForNumberOfBytes(screen->currentSelectionBytes()));
    platform::MainLoop::main().advance(0.6);
    EXPECT_TRUE(screen->infoViewAlreadyShown());
    EXPECT_LE(screen->infoView()->frame().maxY(), 0) << "slid up by its whole height";
    EXPECT_TRUE(screen->view()->clipsToBounds()) << "so nothing of it shows above the screen";
    window->setRootViewController(nullptr);
}

// No network: the bulk host is never reached. Through the rider's taps: the bar runs to its
// end, every tile is counted as failed, and the end says so.
TEST_F(DownloadOfflineMapsTest, WithoutANetworkTheRiderSeesEveryTileFail) {
    std::unique_ptr<testsupport::TileServer> gone = std::make_unique<testsupport::TileServer>();
    config.reset();
    config = std::make_unique<testsupport::StandInTileConfig>(*gone);
    gone.reset();  // its port is closed now: no answer to anything
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    frame(kSmallArea);
    window->layoutIfNeeded();
    ui::View* button = screen->toolbar()->viewForItem(1);
    ASSERT_TRUE(button);
    window->tap(button->convertPointTo(button->bounds().center(), nullptr));
    ASSERT_TRUE(screen->mapDownloader()) << "the tap starts the download";
    EXPECT_FALSE(screen->downloadToolbar()->isHidden());
    ASSERT_TRUE(runUntil([&] { return overlay() != nullptr; }));
    EXPECT_EQ(overlay()->kind(), ui::ActivityOverlayView::Kind::Error);
    EXPECT_EQ(overlay()->text(), "Downloading done with 12 failures");
    EXPECT_EQ(screen->downloadProgress()->progress(), 1);
    EXPECT_EQ(storedTiles(), 0);
    platform::MainLoop::main().advance(1.01);
    EXPECT_TRUE(screen->downloadToolbar()->isHidden());
    EXPECT_FALSE(screen->toolbar()->isHidden());
    EXPECT_FALSE(KVMapDownloader::isDownloadRunning());
    window->setRootViewController(nullptr);
}

// A bulk host that accepts and never answers (its tiles' time limit shortened here), and one
// that answers 500 to everything: through the rider's tap the download ends, every tile counted
// as failed, and the bars come back.
TEST_F(DownloadOfflineMapsTest, AHostThatNeverAnswersOrFailsEndsTheDownloadWithItsFailures) {
    KVMapDownloader::Options options;
    options.tileTimeoutSeconds = 0.3;
    screen->setDownloadOptions(options);
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    frame(kSmallArea);
    window->layoutIfNeeded();
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"never answers", [&] { tiles.standIn().neverAnswer(); }},
        {"500", [&] { tiles.standIn().answerEveryRequestWith(500); }},
    };
    for (const auto& [failure, arrange] : cases) {
        SCOPED_TRACE(failure);
        arrange();
        ui::View* button = screen->toolbar()->viewForItem(1);
        ASSERT_TRUE(button);
        window->tap(button->convertPointTo(button->bounds().center(), nullptr));
        EXPECT_FALSE(screen->downloadToolbar()->isHidden());
        ASSERT_TRUE(runUntil([&] { return overlay() != nullptr; }));
        EXPECT_EQ(overlay()->kind(), ui::ActivityOverlayView::Kind::Error);
        EXPECT_EQ(overlay()->text(), "Downloading done with 12 failures");
        EXPECT_EQ(storedTiles(), 0);
        platform::MainLoop::main().advance(3);
        EXPECT_TRUE(screen->downloadToolbar()->isHidden());
        EXPECT_FALSE(screen->toolbar()->isHidden());
        EXPECT_FALSE(KVMapDownloader::isDownloadRunning());
        tiles.standIn().answerNormally();
    }
    window->setRootViewController(nullptr);
}

// The bulk host wants a key and the configuration has none: the size box says so, the
// button stays off, and nothing is asked of the server.
TEST_F(DownloadOfflineMapsTest, WithoutTheServersKeyNothingIsFetchedAndTheBoxSaysWhy) {
    config.reset();
    config = std::make_unique<testsupport::StandInTileConfig>(tiles, "");
    screen = DownloadOfflineMapsViewController::make();
    screen->view();
    screen->mapView()->layoutIfNeeded();
    frame(kSmallArea);
    EXPECT_EQ(screen->sizeLabel()->text(), "API key needed");
    EXPECT_FALSE(screen->downloadButton()->isEnabled());
    // The reason is read whole inside the box, clear of its rounded sides.
    const ui::Label& label = *screen->sizeLabel();
    const ui::Rect box = screen->sizeView()->bounds();
    EXPECT_GE(label.frame().x(), box.x() + 5);
    EXPECT_LE(label.frame().maxX(), box.maxX() - 5);
    const float points = ui::fittingFontSize(label.text(), label.font(), label.frame().width(), label.minimumFontSize());
    EXPECT_LE(ui::TextMeasurer::current().width(label.text(), ui::Font::bold(points)), label.frame().width());
    screen->downloadClicked();
    EXPECT_FALSE(screen->mapDownloader());
    platform::MainLoop::main().runUntil([] { return false; }, 0.3);
    EXPECT_EQ(tiles.requestCount(), 0u) << "neither the bulk host nor the map itself";
}

TEST_F(DownloadOfflineMapsTest, CancellingKeepsTheStoredTilesAndSaysSo) {
    tiles.setResponder([](const TileRequest& r) {
        TileReply reply = TileReply::tile(r);
        reply.delaySeconds = 0.15;
        return reply;
    });
    frame(kSmallArea);
    screen->downloadClicked();
    ASSERT_TRUE(runUntil([&] { return screen->downloadProgress()->progress() > 0.1f; }));
    screen->cancelButton()->trigger();
    ASSERT_TRUE(runUntil([&] { return overlay() != nullptr; }));
    EXPECT_EQ(overlay()->kind(), ui::ActivityOverlayView::Kind::Error);
    EXPECT_EQ(overlay()->text(), "Downloading canceled");
    EXPECT_TRUE(screen->downloadToolbar()->isHidden()) << "at once";
    EXPECT_FALSE(screen->toolbar()->isHidden());
    const std::int64_t stored = storedTiles();
    EXPECT_GE(stored, 1);
    EXPECT_LT(stored, 12);
    EXPECT_TRUE(downloadEvents().empty());
    EXPECT_TRUE(KVMapDownloader::deleteAllOfflineMaps());
}

TEST_F(DownloadOfflineMapsTest, TheHintSlidesInOnceAndAwayAtTheFirstMove) {
    const ui::Rect shown = screen->infoViewOriginalFrame();
    EXPECT_EQ(screen->infoView()->frame().y(), shown.y() - shown.height()) << "out of sight until the screen appears";
    screen->viewDidAppear(false);
    platform::MainLoop::main().advance(0.4);
    EXPECT_FALSE(screen->infoViewIsVisible()) << "after half a second";
    platform::MainLoop::main().advance(0.7);
    EXPECT_TRUE(screen->infoViewIsVisible());
    EXPECT_EQ(screen->infoView()->frame(), shown);

    frame(kSmallArea);
    EXPECT_TRUE(screen->infoViewAlreadyShown());
    platform::MainLoop::main().advance(0.6);
    EXPECT_EQ(screen->infoView()->frame().y(), shown.y() - shown.height());

    // Not again while the screen lives.
    screen->viewDidAppear(false);
    platform::MainLoop::main().advance(1.1);
    EXPECT_FALSE(screen->infoViewIsVisible());
    EXPECT_EQ(screen->infoView()->frame().y(), shown.y() - shown.height());
}

// The disk refuses the tiles: a new database cannot be made, or the tiles fetched into an older
// one cannot be committed (SQLite writes them out only at the commit). Through the rider's tap,
// the end is an alert with the system's reason and the count, never "Downloading done", and no
// tile is in the database.
TEST_F(DownloadOfflineMapsTest, TilesTheDiskCannotTakeAreToldWithTheSystemsReason) {
    ASSERT_TRUE(kFullDisk);
    struct Case {
        const char* what;
        bool olderDatabase;
        bool brokenDisk;  // every write fails (an I/O error); else the disk is full
        std::string reason;
    };
    const Case cases[] = {{"a full disk, an older database", true, false, std::strerror(ENOSPC)},
                          {"a full disk, no database yet", false, false, std::strerror(ENOSPC)},
                          {"a disk that fails every write, an older database", true, true, std::strerror(EIO)}};
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fulldisk::makeRoom();
        KVMapDownloader::deleteAllOfflineMaps();
        if (c.olderDatabase) ASSERT_TRUE(KVOfflineTileDatabase::openForWriting(KVMapDownloader::databaseFile(), nullptr));
        if (c.brokenDisk) fulldisk::failEveryWrite();
        else fulldisk::fillUpAfter(0);
        ui::ActivityOverlayView::hide(*screen->view());
        frame(kSmallArea);
        window->layoutIfNeeded();
        ui::View* button = screen->toolbar()->viewForItem(1);
        ASSERT_TRUE(button);
        touches::tapView(*window, *button);
        ASSERT_TRUE(runUntil([&] { return ui::AlertView::topAlert() != nullptr || overlay() != nullptr; }));
        EXPECT_FALSE(overlay() && overlay()->kind() == ui::ActivityOverlayView::Kind::Done) << overlay()->text();
        auto alert = ui::AlertView::topAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "The map could not be stored");
        EXPECT_EQ(alert->message(), "12 of 12 map tiles could not be stored: " + c.reason +
                                        ". The area can be downloaded again once this is mended.");
        EXPECT_EQ(screen->mapDownloader()->failedTileCount(), 12);
        touches::tapAlertButton(*alert, "OK");
        fulldisk::makeRoom();
        EXPECT_EQ(storedTiles(), 0);
        platform::MainLoop::main().advance(1.01);
        EXPECT_FALSE(screen->toolbar()->isHidden()) << "the download can be tapped again";
        EXPECT_FALSE(KVMapDownloader::isDownloadRunning());
    }
    window->setRootViewController(nullptr);
}

// Cancelled on a disk that filled up meanwhile: the tiles fetched so far cannot be committed, so
// nothing says they are kept; the alert names the system's reason.
TEST_F(DownloadOfflineMapsTest, CancellingOnAFullDiskTellsThatTheTilesSoFarAreNotKept) {
    ASSERT_TRUE(kFullDisk);
    fulldisk::makeRoom();
    tiles.setResponder([](const TileRequest& r) {
        TileReply reply = TileReply::tile(r);
        reply.delaySeconds = 0.15;
        return reply;
    });
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    frame(kSmallArea);
    window->layoutIfNeeded();
    touches::tapView(*window, *screen->toolbar()->viewForItem(1));
    ASSERT_TRUE(runUntil([&] { return screen->downloadProgress()->progress() > 0.1f; }));
    fulldisk::fillUpAfter(0);
    window->layoutIfNeeded();
    ui::View* cancel = screen->downloadToolbar()->viewForItem(2);  // after the bar and a space
    ASSERT_TRUE(cancel);
    touches::tapView(*window, *cancel);
    ASSERT_TRUE(runUntil([&] { return ui::AlertView::topAlert() != nullptr || overlay() != nullptr; }));
    auto alert = ui::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "The map could not be stored");
    EXPECT_NE(alert->message().find(std::strerror(ENOSPC)), std::string::npos) << alert->message();
    EXPECT_FALSE(overlay()) << overlay()->text();
    touches::tapAlertButton(*alert, "OK");
    fulldisk::makeRoom();
    EXPECT_EQ(storedTiles(), 0);
    EXPECT_FALSE(KVMapDownloader::isDownloadRunning());
    window->setRootViewController(nullptr);
}
