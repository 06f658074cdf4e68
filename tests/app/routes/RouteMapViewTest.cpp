// The route detail's map panel: the small and the full-screen map with its profile, the map
// options, and download mode with its hint, size estimate and the end of a download.
#include <gtest/gtest.h>

#include "RoutesTestSupport.h"
#include "app/map/KVUMapTraceModel.h"
#include "app/routes/KVURouteMapView.h"
#include "platform/analytics/Analytics.h"
#include "support/map/StandInTileConfig.h"
#include "support/map/TileServer.h"
#include "ui/ActivityOverlayView.h"
#include "ui/Application.h"
#include "ui/Window.h"

using namespace routes_test;

namespace {

// Around the centre of Vienna: just within and just over 50 MiB from zoom 12 to 15.
const KVUMapRegion kLargestArea{{48.4658, 16.6994}, {48.15, 16.30}};
// Corners are north-east, then south-west, each as latitude and longitude. This area is taller but
// narrower than the one above, about 0.51 by 0.25 degrees against 0.32 by 0.40, so the limit is
// tried on two shapes.
const KVUMapRegion kTooLargeArea{{48.662, 16.546}, {48.153, 16.30}};

// What the detail screen does: grows the panel to the screen inside its own animation.
class FullScreenHost : public KVURouteMapViewDelegate {
public:
    // Sets the panel's frame first and then runs the panel's own changes with the same rectangle,
    // both inside one animation of 0.4 seconds. The completion is handed on, since the panel
    // learns from it that the enlarging is over.
    void routeMapViewDidRequireFullScreenWithAnimationToFrameCompletion(KVURouteMapView& view, std::function<void(ui::Rect)> animation,
                                                                       std::function<void(bool)> completion) override {
        ++enlargements;
        ui::View* v = &view;
        // The block holds the callback by copy but the panel by plain pointer, which doesn't keep
        // it alive. The panel has to outlast the animation.
        ui::Animation::animate(0.4, [v, animation] {
            v->setFrame(kScreen);
            animation(kScreen);
        }, completion);
    }
    // The way back: the frame returns to the small rectangle and the panel's changes run in the
    // same animation.
    void routeMapViewDidDismissFullScreenWithAnimationCompletion(KVURouteMapView& view, std::function<void()> animation,
                                                                std::function<void(bool)> completion) override {
        ++dismissals;
        ui::View* v = &view;
        ui::Animation::animate(0.4, [v, animation] {
            v->setFrame(KVURouteMapView::mapViewSmallRect());
            animation();
        }, completion);
    }
    // The frames expected in the tests are worked out from this size, such as 480 - 82 for the top
    // of the profile.
    static inline const ui::Rect kScreen{0, 0, 320, 480};
    int enlargements = 0, dismissals = 0;
};

// Holds a panel with its delegate and settings. The settings object is shared with the panel, so a
// test can change it afterwards and then tell the panel.
class RouteMapView : public RoutesTest {
protected:
    void SetUp() override {
        RoutesTest::SetUp();
        ui::Application::shared().setApplicationState(ui::Application::State::Active);
        panel = std::make_shared<KVURouteMapView>();
        panel->setDelegate(host);
        panel->setRoutesSettings(settingsObject);
    }
    // The fixture lets go of the panel before the application state and the base fixture are
    // reset, the reverse of the order in SetUp.
    void TearDown() override {
        panel.reset();
        ui::Application::shared().resetForTests();
        RoutesTest::TearDown();
    }
    // A trace of 120 points climbing from 200 to 319; the tests recognise it by its count.
    void show() { panel->showRouteForGpsTrace(makeTrace(120, [](int i) { return 200 + i; })); }
    // Three seconds of loop time, well beyond the host's 0.4 second animation and the steps that
    // follow it.
    void settle() { loop().advance(3); }
    // The button is a toggle: called on a panel that is already large, this would shrink it.
    void enlarge() {
        panel->enlargeMapButtonClicked();
        settle();
    }

    std::shared_ptr<RoutesSettings> settingsObject = std::make_shared<RoutesSettings>();
    std::shared_ptr<FullScreenHost> host = std::make_shared<FullScreenHost>();
    std::shared_ptr<KVURouteMapView> panel;
};

TEST_F(RouteMapView, StoredCycleMapShowsAsHybridUntilDownloadModeRestoresItAsStored) {
    settingsObject->source = KVUMapView::kMapSourceCycleMap;
    show();
    EXPECT_EQ(panel->mapView()->mapSourceType(), KVUMapView::kMapSourceHybrid);
    EXPECT_EQ(panel->mapView()->frame(), KVURouteMapView::mapViewSmallRect());
    // Changes the map on show but not the stored source, which is what download mode goes by
    // below.
    EXPECT_EQ(*panel->changeMapSourceType(KVUMapView::kMapSourceStreetMap), true);
    EXPECT_EQ(panel->mapView()->mapSourceType(), KVUMapView::kMapSourceStreetMap);

    panel->startDownloadModeButtonClicked();
    settle();
    ASSERT_TRUE(panel->isInDownloadMode());
    EXPECT_EQ(panel->mapView()->mapSourceType(), KVUMapView::kMapSourceCycleMap);
    // Without animation the mode ends within the call, so the next line can check without
    // settling.
    panel->hideDownloadMode(false);
    EXPECT_EQ(panel->mapView()->mapSourceType(), KVUMapView::kMapSourceCycleMap);  // as stored, not as shown at first
}

TEST_F(RouteMapView, EnlargingAddsTheProfileUnderTheMapAndShrinkingRemovesIt) {
    show();
    enlarge();
    EXPECT_TRUE(panel->isMapEnlarged());
    ASSERT_TRUE(panel->isElevationGraphShown());
    ASSERT_TRUE(panel->elevationGraphView());
    // The profile is 82 high and starts at 398, while the map reaches down to 404. The two overlap
    // by 6 points.
    EXPECT_EQ(panel->elevationGraphView()->frame(), ui::Rect(0, 480 - 82, 320, 82));
    EXPECT_EQ(panel->mapView()->frame(), ui::Rect(0, 0, 320, 480 - 76));
    EXPECT_TRUE(panel->elevationGraphView()->isEnlargedView());
    EXPECT_FALSE(panel->mapEnlargeButton()->isEnabled());
    EXPECT_EQ(panel->showOptionsButton()->superview(), panel->mapContainer().get());
    EXPECT_FLOAT_EQ(panel->showOptionsButton()->frame().maxX(), 320);

    panel->enlargeMapButtonClicked();
    settle();
    EXPECT_FALSE(panel->isMapEnlarged());
    EXPECT_FALSE(panel->elevationGraphView());
    EXPECT_TRUE(panel->mapEnlargeButton()->isEnabled());
    EXPECT_EQ(panel->mapView()->frame(), KVURouteMapView::mapViewSmallRect());
    // The options button is faded out rather than checked for removal.
    EXPECT_FLOAT_EQ(panel->showOptionsButton()->alpha(), 0);
}

// Starts from the enlarged map of 404 points. Without the profile it gains 82 - 6 = 76 and fills
// all 480; with the profile back it returns to 404. Both changes are complete when
// mapOptionsChanged returns, as no time passes before the checks.
TEST_F(RouteMapView, ElevationSettingChangedWhileEnlargedAddsOrRemovesTheProfile) {
    show();
    enlarge();
    const float withProfile = panel->mapView()->frame().height();
    settingsObject->elevation = false;
    panel->mapOptionsChanged();
    EXPECT_FALSE(panel->isElevationGraphShown());
    EXPECT_FALSE(panel->elevationGraphView());
    EXPECT_FLOAT_EQ(panel->mapView()->frame().height(), withProfile + 82 - 6);
    settingsObject->elevation = true;
    panel->mapOptionsChanged();
    EXPECT_TRUE(panel->isElevationGraphShown());
    EXPECT_FLOAT_EQ(panel->mapView()->frame().height(), withProfile);
    // The profile was removed and made anew, so the panel has to hand it the current trace again.
    EXPECT_EQ(panel->elevationGraphView()->gpsTrace().size(), 120u);
}

TEST_F(RouteMapView, ToggleOnTheSmallMapEnlargesThenOpensDownloadModeWithTheHintOnce) {
    show();
    panel->startDownloadModeButtonClicked();
    // Set from the click on, before any animation has run, so that a second press can't shrink the
    // map while it is still growing.
    EXPECT_TRUE(panel->blockEnlargeButtonBecauseOfDownloadModeAnimation());
    // Half a second is past the 0.4 seconds of enlarging but before download mode counts as open.
    loop().advance(0.5);  // enlarged, the page curl sliding in, download mode opening
    EXPECT_FALSE(panel->isInDownloadMode());
    // Until the hint has fully appeared, minimise and the bar's leave button do nothing.
    panel->downloadModeCancelClicked();
    // The mode still opens after this wait, which shows that the cancel click before it was
    // ignored and not merely put off.
    settle();
    ASSERT_TRUE(panel->isInDownloadMode());
    EXPECT_EQ(host->enlargements, 1);
    EXPECT_TRUE(panel->infoViewIsVisible());
    EXPECT_EQ(panel->downloadMapInfoView()->frame(), panel->infoViewOriginalFrame());
    EXPECT_FALSE(panel->downloadMapBarView()->isHidden());
    EXPECT_FLOAT_EQ(panel->mapView()->frame().height(), 480 - KVURouteMapView::kBarHeight);
    EXPECT_FLOAT_EQ(panel->downloadMapCurrentSizeView()->alpha(), 1);

    // Moving the map hides the hint for good.
    panel->mapViewRegionDidChange(*panel->mapView(), panel->mapView()->visibleRegion());
    // The region passed was the one already visible: the report of a change is enough to hide the
    // hint, whether or not the area differs.
    settle();
    EXPECT_FALSE(panel->infoViewIsVisible());
    EXPECT_TRUE(panel->infoViewAlreadyShown());

    panel->downloadModeCancelClicked();
    settle();
    EXPECT_FALSE(panel->isInDownloadMode());
    EXPECT_FALSE(panel->downloadMapCurrentSizeView());

    // A later opening shows no hint and leaves at once.
    panel->startDownloadModeButtonClicked();
    settle();
    ASSERT_TRUE(panel->isInDownloadMode());
    EXPECT_FALSE(panel->infoViewIsVisible());
    EXPECT_FALSE(panel->blockEnlargeButtonBecauseOfDownloadModeAnimation());
    panel->downloadModeCancelClicked();
    // Checked without settling, unlike the first time, when the hint had been shown.
    EXPECT_FALSE(panel->isInDownloadMode());
}

TEST_F(RouteMapView, MinimisingInDownloadModeLeavesItAtOnceThenShrinks) {
    show();
    enlarge();
    panel->startDownloadModeButtonClicked();
    settle();
    ASSERT_TRUE(panel->isInDownloadMode());
    panel->enlargeMapButtonClicked();
    // These checks come before any time passes. Download mode must be gone and the stored map
    // source back before the shrinking starts, and the shrinking is given its time further down.
    EXPECT_FALSE(panel->isInDownloadMode());
    EXPECT_FALSE(panel->downloadMapCurrentSizeView());  // left without animation
    EXPECT_EQ(panel->mapView()->mapSourceType(), settingsObject->source);
    settle();
    EXPECT_FALSE(panel->isMapEnlarged());
    EXPECT_EQ(host->dismissals, 1);
    EXPECT_FLOAT_EQ(panel->showOptionsButton()->alpha(), 0);
}

// The limit is 50 * 1024 * 1024 = 52,428,800 bytes, and the button, the byte count and the text
// must agree on which side of it an area lies. The allowed area comes first, so the second case
// also shows an enabled button being disabled.
TEST_F(RouteMapView, SizeEstimateAllowsFiftyMebibytesAndNoMore) {
    testsupport::TileServer tiles;
    testsupport::StandInTileConfig config(tiles);  // the bulk host's key is configured
    show();
    enlarge();
    panel->startDownloadModeButtonClicked();
    settle();
    struct Case { KVUMapRegion area; bool allowed; } cases[] = {{kLargestArea, true}, {kTooLargeArea, false}};
    for (const auto& c : cases) {
        // Reports the area to the panel directly, so the estimate is for exactly these corners and
        // not for what the small screen's map would show.
        panel->mapViewRegionDidChange(*panel->mapView(), c.area);
        EXPECT_EQ(panel->downloadMapBarView()->downloadButton()->isEnabled(), c.allowed);
        EXPECT_EQ(panel->currentSelectionBytes() <= 52428800, c.allowed);
        const std::string text = panel->downloadMapCurrentSizeView()->sizeLabel()->text();
        // The area comes to 51,190 KB, which divided by 1024 is 49.99 and reads as 50.0.
        if (c.allowed) EXPECT_EQ(text, "50.0 MB");
        else EXPECT_EQ(text, "Too Big");
    }
}

// Each limit belongs to its own class: 1,048,576 bytes is still "1MB" and one byte more is "5MB".
// Dividing to whole kilobytes first would lose that byte and give the smaller class.
TEST_F(RouteMapView, SizeClassOfAFinishedDownloadByKilobytes) {
    struct Case { std::int64_t bytes; const char* name; } cases[] = {
        {1048576, "1MB"}, {1048577, "5MB"}, {5242880, "5MB"}, {26214400, "25MB"}, {52428800, "50MB"},
        {104857600, "100MB"}, {209715200, "200MB"}, {471859200, "450MB"}, {524288000, "500MB"}, {524288001, ">500MB"}};
    for (const auto& c : cases) EXPECT_EQ(KVURouteMapView::sizeClassForBytes(c.bytes), c.name) << c.bytes;
}

TEST_F(RouteMapView, EndsOfADownloadShowInTheOverlayAndTheBar) {
    show();
    enlarge();
    // The overlay is looked up in a view above the panel, so the panel needs a parent here.
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 480));
    root->addSubview(panel);
    // Built but not started: the test calls the panel's downloader callbacks itself, in the order
    // it wants to try.
    auto downloader = std::make_shared<KVMapDownloader>(kLargestArea, 12, 15, KVMapDownloader::bulkDownloadTileSource(),
                                                        KVMapDownloader::Options{});
    panel->downloadMapBarView()->setDownloadInProgress(true);
    panel->mapDownloaderFinishedProcessingOfTotal(*downloader, 3, 12);
    EXPECT_FLOAT_EQ(panel->downloadProgressView()->progress(), 0.25f);
    panel->mapDownloaderWasCancelled(*downloader);
    EXPECT_FALSE(panel->downloadMapBarView()->downloadInProgress());
    auto overlay = ui::ActivityOverlayView::overlayIn(*root);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->text(), "Downloading canceled");

    // The cancelling above turned the bar back, so it is put into progress again for the
    // successful end.
    panel->downloadMapBarView()->setDownloadInProgress(true);
    panel->mapDownloaderFinishedDownloadingAllTiles(*downloader);
    EXPECT_TRUE(panel->downloadMapBarView()->downloadInProgress());  // the full bar stays a second
    // Just over the second for which the full bar stays.
    loop().advance(1.1);
    EXPECT_FALSE(panel->downloadMapBarView()->downloadInProgress());
    // Counted with the size class of the area's estimate: 2,344 tiles, 51,190 KB.
    const auto event = platform::Analytics::shared().events().back();
    EXPECT_EQ(event.name, "Map.Offline.Downloaded");
    // 51,190 KB lies above the 25,600 KB of "25MB" and below the 51,200 KB of "50MB".
    EXPECT_EQ(event.parameters.at("MapSize").toString(), "50MB");
}

// A download the rider starts with the bar's button ends whatever keeps the tiles away: no
// network, a host that accepts and never answers (the tiles' time limit shortened here), a 500.
// The bar turns back, the overlay counts the failures, nothing is stored.
TEST_F(RouteMapView, ADownloadEndsWithItsFailuresWhateverKeepsTheTilesAway) {
    // Held by pointer so that the last case can destroy the server in the middle of the test.
    auto tiles = std::make_unique<testsupport::TileServer>();
    auto config = std::make_unique<testsupport::StandInTileConfig>(*tiles);
    KVMapDownloader::Options options;
    options.tileTimeoutSeconds = 0.3;
    panel->setDownloadOptions(options);
    // The button is pressed by a tap at a point on screen, which needs a window with the panel
    // inside it.
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    show();
    window->addSubview(panel);
    enlarge();
    panel->startDownloadModeButtonClicked();
    settle();
    ASSERT_TRUE(panel->isInDownloadMode());
    // Around the centre of Vienna: a few tiles from zoom 12 to 15.
    panel->mapViewRegionDidChange(*panel->mapView(), KVUMapRegion{{48.2140, 16.3820}, {48.2040, 16.3660}});
    // The order matters: the last case destroys the server, and the other two reach through the
    // same pointer.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"never answers", [&] { tiles->standIn().neverAnswer(); }},
        {"500", [&] { tiles->standIn().answerEveryRequestWith(500); }},
        {"no network", [&] { tiles.reset(); }},  // its port closes
    };
    for (const auto& [failure, arrange] : cases) {
        SCOPED_TRACE(failure);
        arrange();
        // The bar's items need their final places before the tap point is taken from them.
        window->layoutIfNeeded();
        // Item 2 is "Download Map", after "Cancel" and the space. It is there only if the bar has
        // turned back from the case before.
        ui::View* button = panel->downloadMapBarView()->downloadToolbar()->viewForItem(2);
        ASSERT_TRUE(button);
        window->tap(button->convertPointTo(button->bounds().center(), nullptr));
        EXPECT_TRUE(panel->downloadMapBarView()->downloadInProgress());
        // Ends at the first overlay found, so one still showing from an earlier case would be
        // mistaken for this one's.
        ASSERT_TRUE(loop().runUntil([&] { return ui::ActivityOverlayView::overlayIn(*window) != nullptr; }, 30));
        auto overlay = ui::ActivityOverlayView::overlayIn(*window);
        EXPECT_EQ(overlay->kind(), ui::ActivityOverlayView::Kind::Error);
        ASSERT_TRUE(panel->mapDownloader());
        // No tile arrives in these cases, so the failures equal the whole number of tiles.
        EXPECT_EQ(overlay->text(), "Downloading done with " + std::to_string(panel->mapDownloader()->numberOfTilesToDownload()) +
                                       " failures");
        // Gives the bar time to turn back and the overlay time to go before the next case looks
        // for its own.
        loop().advance(3);
        EXPECT_FALSE(panel->downloadMapBarView()->downloadInProgress());
        EXPECT_FALSE(KVMapDownloader::isDownloadRunning());
        // Undoes this case's failure for the next one. After the last case there is no server left
        // to reset.
        if (tiles) tiles->standIn().answerNormally();
    }
    // Takes the panel off the window, so the window no longer holds it when the fixture lets go of
    // it.
    panel->removeFromSuperview();
}

// The second trace arrives while the map is enlarged. The container stays the same object, while
// the trace model is replaced and the open profile takes the 30 new points within the call.
TEST_F(RouteMapView, ASecondTraceReplacesTheFirstWithoutRebuilding) {
    show();
    auto container = panel->mapContainer();
    auto first = panel->traceModel();
    enlarge();
    panel->showRouteForGpsTrace(makeTrace(30, [](int) { return 10; }));
    EXPECT_EQ(panel->mapContainer(), container);
    EXPECT_NE(panel->traceModel(), first);
    EXPECT_EQ(panel->traceModel()->locationCount(), 30u);
    EXPECT_EQ(panel->elevationGraphView()->gpsTrace().size(), 30u);
    EXPECT_TRUE(panel->traceModel()->showStartMarker());
    EXPECT_TRUE(panel->traceModel()->showEndMarker());
}

}  // namespace
