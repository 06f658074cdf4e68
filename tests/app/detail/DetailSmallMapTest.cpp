// The ride detail's small map as a rider meets it: the satellite map chosen in the enlarged
// map's options (no satellite tiles are set up), the note that says so on the enlarged map (below
// the legend bar) and not over the small one, and the map's legal mark at the top right of either.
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
    EXPECT_EQ(legalMarkFromTopRight(*map), std::make_pair(5.0f, 3.0f));

    // A tap on the small map enlarges it, the legend of the elevation colouring slides in.
    touches::tapView(*window, *header->mapEnlargeButton());
    settle();
    ASSERT_TRUE(header->isMapEnlarged());
    ASSERT_FALSE(header->valueRangeView()->isHidden());
    EXPECT_EQ(legalMarkFromTopRight(*map), std::make_pair(10.0f, 8.0f)) << "where it was before the legend came";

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
    EXPECT_EQ(legalMarkFromTopRight(*map), std::make_pair(5.0f, 3.0f));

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
