// Rows of the rider's writes: routes kept for use, offline maps.
#include <gtest/gtest.h>

#include <memory>

#include "RiderWrites.h"
#include "app/map/KVUMapView.h"
#include "app/map/offline/KVMapDownloader.h"
#include "app/map/offline/KVOfflineTileDatabase.h"
#include "app/ride/SwitchViewController.h"
#include "app/routes/DownloadOfflineMapsViewController.h"
#include "platform/MainLoop.h"
#include "support/WindowTouches.h"
#include "support/map/StandInTileConfig.h"
#include "support/map/TileServer.h"
#include "ui/ActivityOverlayView.h"
#include "ui/TabBarController.h"

namespace riderwrites {

namespace {

// Around the centre of Vienna: 12 tiles from zoom 12 to 15; the wider area holds them and more.
const KVUMapRegion kSmallArea{{48.2140, 16.3820}, {48.2040, 16.3660}};
const KVUMapRegion kWiderArea{{48.2140, 16.3980}, {48.2040, 16.3660}};

// The cycle map's bulk host, stood in for while a row runs.
struct TileHost {
    testsupport::TileServer server;
    testsupport::StandInTileConfig config{server};
};

std::int64_t storedTiles() {
    auto db = KVOfflineTileDatabase::openForReading(KVMapDownloader::databaseFile(), nullptr);
    return db ? db->tileCount() : 0;
}

// Every tile the download went for is in the database, read back.
bool allStored(const KVMapDownloader& downloader) {
    auto db = KVOfflineTileDatabase::openForReading(KVMapDownloader::databaseFile(), nullptr);
    if (!db) return downloader.tiles().empty();
    for (const auto& tile : downloader.tiles())
        if (!db->hasTile(tile->key()).value_or(false)) return false;
    return true;
}

// The Offline Map tab with the area framed (the window has no pinch: the map is put there) and
// "Download Map" tapped through the window, until the download has ended. The screen, or null.
DownloadOfflineMapsViewController* downloadOnTheOfflineTab(RiderWrites& f, const KVUMapRegion& area) {
    f.rideTab();
    f.openTab(3);
    DownloadOfflineMapsViewController* tab = nullptr;
    if (auto* root = f.root())
        for (const auto& vc : root->mainTabBarController().viewControllers())
            if (auto* t = dynamic_cast<DownloadOfflineMapsViewController*>(vc.get())) tab = t;
    if (!tab) {
        ADD_FAILURE() << "no Offline Map tab";
        return nullptr;
    }
    ui::ActivityOverlayView::hide(*tab->view());
    // Where the map comes to rest; the rider's fingers then zoom out and back in, which the map
    // reports.
    tab->mapView()->zoomToRegion(area);
    f.window().layoutIfNeeded();
    touches::tapView(f.window(), *tab->zoomOutButton());
    touches::tapView(f.window(), *tab->zoomInButton());
    RiderWrites::settle();
    f.window().layoutIfNeeded();
    ui::View* button = tab->toolbar()->viewForItem(1);
    if (!button || !tab->downloadButton()->isEnabled()) {
        ADD_FAILURE() << "\"Download Map\" cannot be tapped: " << tab->sizeLabel()->text();
        return nullptr;
    }
    touches::tapView(f.window(), *button);
    const bool ended = platform::MainLoop::main().runUntil(
        [&] { return ui::ActivityOverlayView::overlayIn(*tab->view()) || !RiderWrites::alertTexts().empty(); }, 60);
    EXPECT_TRUE(ended) << "the download never ended";
    return tab;
}

// Stored: every tile of the area is in the database and the end says "Downloading done". Not
// stored: the rider is told the system's reason, and nothing says done.
void expectStoredOrTold(DownloadOfflineMapsViewController& tab, Disk disk) {
    auto downloader = tab.mapDownloader();
    ASSERT_TRUE(downloader);
    auto overlay = ui::ActivityOverlayView::overlayIn(*tab.view());
    if (allStored(*downloader)) {
        EXPECT_EQ(downloader->failedTileCount(), 0);
        EXPECT_TRUE(RiderWrites::alertTexts().empty()) << ::testing::PrintToString(RiderWrites::alertTexts());
        ASSERT_TRUE(overlay);
        EXPECT_EQ(overlay->text(), "Downloading done");
        return;
    }
    EXPECT_TRUE(RiderWrites::told(disk)) << ::testing::PrintToString(RiderWrites::alertTexts());
    if (overlay) EXPECT_NE(overlay->kind(), ui::ActivityOverlayView::Kind::Done) << overlay->text();
}

}  // namespace

std::vector<Case> mapCases() {
    return {
        {"DownloadAnOfflineMap", [](RiderWrites& f) { f.rideTab(); },
         [](RiderWrites& f, Disk disk) {
             TileHost host;
             auto* tab = downloadOnTheOfflineTab(f, kSmallArea);
             ASSERT_TRUE(tab);
             expectStoredOrTold(*tab, disk);
         }},
        {"DownloadMoreOfAnOfflineMap",
         [](RiderWrites& f) {
             f.rideTab();
             TileHost host;
             auto* tab = downloadOnTheOfflineTab(f, kSmallArea);
             ASSERT_TRUE(tab);
             ASSERT_EQ(storedTiles(), 12);
             RiderWrites::settle(2);
         },
         [](RiderWrites& f, Disk disk) {
             TileHost host;
             auto* tab = downloadOnTheOfflineTab(f, kWiderArea);
             ASSERT_TRUE(tab);
             expectStoredOrTold(*tab, disk);
         }},
    };
}

}  // namespace riderwrites
