// The ride detail's small map as a rider meets it: the satellite map chosen in the enlarged
// map's options (no satellite tiles are set up), the note that says so on the enlarged map (below
// the legend bar) and not over the small one, and the map's legal mark at the top right of either,
// read whole: one line that no control laid over the map covers.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/database/DBTestSupport.h"
#include "app/detail/KVUValueRangeView.h"
#include "app/detail/SessionDetailHeaderView.h"
#include "app/detail/SessionDetailViewController.h"
#include "app/detail/StoredRideSupport.h"
#include "app/map/KVUMapView.h"
#include "app/map/mapkit/KVUMapKitMapViewStrategy.h"
#include "app/routes/KVUMapOptionsViewController.h"
#include "app/settings/FennowlarkSettings.h"
#include "framework/core/KVFramework.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "platform/MainLoop.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "support/WindowTouches.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FrameworkTestEnvironment.h"
#include "ui/Animation.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace detail_small_map_test {

class DetailSmallMap : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        ui::Animation::resetAll();
        defaults = std::make_unique<platform::UserDefaults>((dataDir() / "defaults.json").string());
        secrets = std::make_unique<platform::SecretStore>((dataDir() / "secrets.json").string());
        FennowlarkSettings::Options o;
        o.defaults = defaults.get();
        o.secrets = secrets.get();
        o.preferredLanguages = {"en"};
        o.localeUsesMetric = true;
        o.versionCheck = [](platform::UserDefaults&) {};
        settings = std::make_shared<FennowlarkSettings>(o);
        db = openTestDB(folder.path());
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            std::make_shared<testsupport::FakeFrameworkDelegate>(), settings, db, {});
        SessionDetailViewController::resetSessionSummaryGuardForTesting();
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        window.reset();
        db.reset();
        ui::Animation::resetAll();
        FrameworkTest::TearDown();
        settings.reset();
    }

    // A stored 1.5 km ride north, its detail screen opened and loaded in the window.
    std::shared_ptr<SessionDetailViewController> openStoredRide() {
        auto s = testsupport::storeRideNorth(*db);
        auto screen = SessionDetailViewController::initWithSession(s);
        window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
        EXPECT_TRUE(platform::MainLoop::main().runUntil([&] { return screen->backgroundLoadFinished(); }, 30));
        settle();
        return screen;
    }
    void settle() {
        platform::MainLoop::main().advance(1);
        window->layoutIfNeeded();
    }
    static std::shared_ptr<ui::MapView> platformMap(SessionDetailHeaderView& header) {
        auto engine = std::dynamic_pointer_cast<KVUMapKitMapViewStrategy>(header.map()->currentMapViewStrategy());
        return engine ? engine->mapKitMapView() : nullptr;
    }
    // How far the legal mark lies from the map's right and top edges.
    static std::pair<float, float> legalMarkFromTopRight(ui::MapView& map) {
        const ui::Rect mark = KVUMapKitMapViewStrategy::attributionView(map)->frame();
        return {map.bounds().width() - mark.maxX(), mark.y()};
    }
    static ui::Rect inWindow(const ui::View& v) { return v.convertRectTo(v.bounds(), nullptr); }
    // The mark shows its whole text on one line, inside the map, under none of the controls.
    static void expectReadWhole(ui::MapView& map, const std::vector<const ui::View*>& controls) {
        const auto mark = KVUMapKitMapViewStrategy::attributionView(map);
        ASSERT_TRUE(mark);
        EXPECT_EQ(mark->displayLines(), std::vector<std::string>{mark->text()});
        const ui::Rect shown = inWindow(*mark);
        EXPECT_TRUE(inWindow(map).contains(shown));
        for (const ui::View* control : controls)
            EXPECT_FALSE(inWindow(*control).intersects(shown)) << control->className() << " covers the mark";
    }

    TempDir folder;
    std::shared_ptr<ThreadsafeDBModule> db;
    std::unique_ptr<platform::UserDefaults> defaults;
    std::unique_ptr<platform::SecretStore> secrets;
    std::shared_ptr<FennowlarkSettings> settings;
    std::shared_ptr<ui::Window> window;
};

}  // namespace detail_small_map_test

using namespace detail_small_map_test;

TEST_F(DetailSmallMap, TheSatelliteNoteShowsOnTheEnlargedMapNotOverTheSmallOne) {
    auto screen = openStoredRide();
    auto header = screen->headerView();
    ASSERT_TRUE(header->map());
    auto map = platformMap(*header);
    ASSERT_TRUE(map);
    EXPECT_FALSE(map->showsMissingSourceNote()) << "the standard map";
    const float belowIcon = SessionDetailHeaderView::kMapEnlargeButtonImageSmallRect.maxY() + 3;
    EXPECT_EQ(legalMarkFromTopRight(*map), std::make_pair(5.0f, belowIcon));

    // A tap on the small map enlarges it, the legend of the elevation colouring slides in.
    touches::tapView(*window, *header->mapEnlargeButton());
    settle();
    ASSERT_TRUE(header->isMapEnlarged());
    ASSERT_FALSE(header->valueRangeView()->isHidden());
    EXPECT_EQ(legalMarkFromTopRight(*map), std::make_pair(10.0f, KVUValueRangeView::kHeight + 8)) << "below the legend";

    // The options under the page curl: the satellite map.
    touches::tapView(*window, *header->showOptionsButton());
    settle();
    auto* options = dynamic_cast<KVUMapOptionsViewController*>(window->topMostViewController());
    ASSERT_TRUE(options);
    touches::tapRow(*options->mapSourceTypesTableView(), {0, 1});
    settle();
    EXPECT_EQ(settings->mapSourceType(), KVUMapView::kMapSourceSatellite);
    EXPECT_EQ(header->map()->mapSourceType(), KVUMapView::kMapSourceSatellite);
    EXPECT_TRUE(map->showsMissingSourceNote()) << "the enlarged map says the standard map stands in";
    const auto& note = *map->missingSourceNoteView();
    const auto& legend = *header->valueRangeView();
    EXPECT_FALSE(note.convertRectTo(note.bounds(), nullptr).intersects(legend.convertRectTo(legend.bounds(), nullptr)))
        << "read whole below the legend bar";

    // Back to the small map: nothing lies over it but its enlarge icon and legal mark.
    touches::tapView(*window, *header->mapEnlargeButton());
    settle();
    ASSERT_FALSE(header->isMapEnlarged());
    EXPECT_EQ(header->map()->frame().width(), 100);
    EXPECT_FALSE(map->showsMissingSourceNote());
    EXPECT_EQ(legalMarkFromTopRight(*map), std::make_pair(5.0f, belowIcon));

    // The next ride opened on the satellite map: its small map is free of the note from the start.
    auto next = openStoredRide();
    auto nextMap = platformMap(*next->headerView());
    ASSERT_TRUE(nextMap);
    EXPECT_EQ(next->headerView()->map()->mapSourceType(), KVUMapView::kMapSourceSatellite);
    EXPECT_FALSE(nextMap->showsMissingSourceNote());
    touches::tapView(*window, *next->headerView()->mapEnlargeButton());
    settle();
    EXPECT_TRUE(nextMap->showsMissingSourceNote());
}

TEST_F(DetailSmallMap, TheLegalMarkIsOneLineAndNoControlCoversIt) {
    auto screen = openStoredRide();
    auto header = screen->headerView();
    auto map = platformMap(*header);
    ASSERT_TRUE(map);
    // The shipped attribution, too long for the thumbnail's width at the full size.
    ASSERT_EQ(KVUMapKitMapViewStrategy::attributionView(*map)->text(), "\u00a9 OpenStreetMap contributors");
    {
        SCOPED_TRACE("thumbnail");
        expectReadWhole(*map, {header->mapEnlargeButtonImage().get()});
        EXPECT_EQ(legalMarkFromTopRight(*map).first, 5);
    }

    touches::tapView(*window, *header->mapEnlargeButton());
    settle();
    ASSERT_TRUE(header->isMapEnlarged());
    ASSERT_FALSE(header->valueRangeView()->isHidden());
    const std::vector<const ui::View*> overTheLargeMap{header->valueRangeView().get(), header->mapEnlargeButtonImage().get(),
                                                       header->coloredTraceChooser().get(), header->zoomToFitButton().get(),
                                                       header->showOptionsButton().get()};
    {
        SCOPED_TRACE("enlarged, with the legend");
        expectReadWhole(*map, overTheLargeMap);
        EXPECT_EQ(legalMarkFromTopRight(*map).first, 10);
    }

    // No colouring chosen: the legend slides away and the mark goes back to its corner.
    touches::tapView(*window, *header->coloredTraceChooser());
    settle();
    touches::tapView(*window, *header->coloredTraceChooser()->buttons().front());
    settle();
    ASSERT_TRUE(header->valueRangeView()->isHidden());
    {
        SCOPED_TRACE("enlarged, without the legend");
        expectReadWhole(*map, overTheLargeMap);
        EXPECT_EQ(legalMarkFromTopRight(*map), std::make_pair(10.0f, 8.0f));
    }

    touches::tapView(*window, *header->mapEnlargeButton());
    settle();
    ASSERT_FALSE(header->isMapEnlarged());
    SCOPED_TRACE("thumbnail again");
    expectReadWhole(*map, {header->mapEnlargeButtonImage().get()});
}
