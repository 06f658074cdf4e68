// The map options screen over the settings object: the sources a map offers with the shown one
// checked, the distance-marker and elevation-graph switches, choosing a source (which every map
// view follows), an owner refusing one, and the rows laid out at the bottom of the screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/map/KVUMapTraceModel.h"
#include "app/map/KVUMapView.h"
#include "app/routes/KVUMapHelper.h"
#include "app/routes/KVUMapOptionsViewController.h"
#include "app/settings/FennowlarkSettings.h"
#include "framework/core/KVNotifications.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "platform/analytics/Analytics.h"
#include "support/WindowTouches.h"
#include "support/map/MapTestWorld.h"
#include "support/map/StandInTileConfig.h"
#include "support/map/TileServer.h"
#include "ui/AlertView.h"
#include "ui/Switch.h"
#include "ui/TableViewCell.h"
#include "ui/Window.h"

// Named, not anonymous: the fixture derives the tests, which live outside it.
namespace map_options_test {

// The screen that opened the options: it switches its own map when asked, as the live ride
// screen does, and applies the switches to its map when told that an option changed.
class OptionsOwner : public KVUMapOptionsDelegate {
public:
    // May stay empty for tests that never choose a source: mapOptionsChanged checks it first. A
    // test that taps a source row the screen lets through needs it set, since changeMapSourceType
    // hands the question straight to the map.
    std::shared_ptr<KVUMapView> map;
    std::shared_ptr<KVURoutesSettingsProtocol> settings;
    std::optional<bool> refuse;  // an answer of its own instead of the map's
    int changed = 0;
    // Every source asked for, in order, noted before the answer is known, so refused ones show up
    // here too.
    std::vector<std::int32_t> asked;
    void mapOptionsChanged() override {
        ++changed;
        // The new value is read back from the settings, so this works only if the screen stores a
        // switch before telling its owner.
        if (map && settings) map->setShowDistanceMarkers(settings->showDistanceMarkers());
    }
    std::optional<bool> changeMapSourceType(std::int32_t source) override {
        asked.push_back(source);
        if (refuse) return !*refuse;
        return map->changeMapSourceType(source);
    }
};

// Gives each test its own settings, tile configuration and window, with source 3 stored as the
// starting choice. Tests build maps with makeMap, hand one to the owner where needed, and call
// open to present the screen; cell and switchOf then reach its rows. What a choice did is read
// from the owner's counters, the settings, the saved file and the analytics log.
class MapOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Made before anything else here and dropped last in TearDown, so the configuration, the
        // stores and the settings all live within it.
        world = std::make_unique<testsupport::MapTestWorld>("mapoptions");
        config = std::make_unique<testsupport::StandInTileConfig>(tiles);
        defaults = std::make_unique<platform::UserDefaults>(folder() + "/defaults.json");
        secrets = std::make_unique<platform::SecretStore>(folder() + "/secrets.json");
        FennowlarkSettings::Options o;
        // The options take plain pointers, so the fixture stays the owner of both stores and must
        // keep them alive for as long as the settings object may use them.
        o.defaults = defaults.get();
        o.secrets = secrets.get();
        o.preferredLanguages = {"en"};
        o.versionCheck = [](platform::UserDefaults&) {};
        settings = std::make_shared<FennowlarkSettings>(o);
        // Tests lean on this start: with the sources {3, 4, 5} the checked row is row 0, and a tap
        // on row 1 is a real change.
        settings->setMapSourceType(3);
        owner->settings = settings;
        window->setRootViewController(std::make_shared<ui::ViewController>());
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // The order matters: the window, owner and maps, which can still hold the settings, go
        // first, then the settings, and only then the stores they were given by plain pointer.
        window.reset();
        owner.reset();
        maps.clear();
        settings.reset();
        defaults.reset();
        secrets.reset();
        config.reset();
        world.reset();
    }
    static std::string folder() { return platform::Paths::dataDir(); }

    // A map view on the cycle map that offers every source.
    std::shared_ptr<KVUMapView> makeMap() {
        auto map = std::make_shared<KVUMapView>(ui::Rect(0, 0, 320, 200));
        // The delegate offers sources 0 to 5, so a refusal in a test is not caused by a source
        // missing from that list.
        map->setDelegate(mapOwner);
        map->setUseMetricUnits(true);
        EXPECT_TRUE(map->changeMapSourceType(3));
        // Kept until TearDown, so a map that a test does not give to the owner still lives to the
        // end of the test.
        maps.push_back(map);
        return map;
    }
    std::shared_ptr<KVUMapOptionsViewController> open(std::vector<std::int32_t> sources, bool elevation, bool distance) {
        auto screen = KVUMapOptionsViewController::initWithSupportedMapSourceTypesDisplayElevationGraphOptionDisplayDistanceMarkerOption(
            std::move(sources), elevation, distance);
        // Delegate and settings are handed over before presenting, so the screen has both by the
        // time it appears and fills its rows.
        screen->setDelegate(owner);
        screen->setRoutesSettings(settings);
        window->rootViewController()->presentViewController(screen, false);
        // Lets the work queued by presenting finish, then lays the table out, so that cell() finds
        // rows that already exist.
        platform::MainLoop::main().runUntilIdle();
        screen->mapSourceTypesTableView()->layoutIfNeeded();
        return screen;
    }
    // Section 0 holds the map sources in the order given to open; section 1 holds the switches,
    // distance markers before the elevation graph when both are asked for.
    static ui::TableViewCell& cell(KVUMapOptionsViewController& screen, int section, int row) {
        auto* c = screen.mapSourceTypesTableView()->cellForRowAtIndexPath({section, row});
        EXPECT_TRUE(c) << section << "," << row;
        return *c;
    }
    // The reference stays good through the cell's own hold on its accessory view, not through the
    // local pointer, so use it only while the cell is around.
    static ui::Switch& switchOf(ui::TableViewCell& c) {
        auto s = std::dynamic_pointer_cast<ui::Switch>(c.accessoryView());
        EXPECT_TRUE(s);
        return *s;
    }
    // Reads the shared analytics log, not one belonging to the screen, so the counts checked below
    // rely on no such event being there when the test starts.
    static std::vector<platform::Analytics::Event> typeChanges() {
        std::vector<platform::Analytics::Event> found;
        for (const auto& e : platform::Analytics::shared().events())
            if (e.name == "Map.Type.Changed") found.push_back(e);
        return found;
    }

    std::unique_ptr<testsupport::MapTestWorld> world;
    testsupport::TileServer tiles;
    std::unique_ptr<testsupport::StandInTileConfig> config;
    std::unique_ptr<platform::UserDefaults> defaults;
    std::unique_ptr<platform::SecretStore> secrets;
    std::shared_ptr<FennowlarkSettings> settings;
    std::shared_ptr<OptionsOwner> owner = std::make_shared<OptionsOwner>();
    // The lambda runs at once while the fixture is being constructed, so the list of sources is
    // complete before SetUp or makeMap can use it.
    std::shared_ptr<testsupport::PlatformMapOwner> mapOwner = [] {
        auto o = std::make_shared<testsupport::PlatformMapOwner>();
        o->sources = {0, 1, 2, 3, 4, 5};
        return o;
    }();
    std::vector<std::shared_ptr<KVUMapView>> maps;
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
};

}  // namespace map_options_test

using namespace map_options_test;

TEST(KVUMapHelper, NamesEverySourceAndNothingElse) {
    struct Case {
        std::int32_t source;
        const char* name;
        const char* usage;
    };
    // The last two rows lie just outside the range 0 to 5. They get an empty label, yet their
    // usage name falls back to the default map's, so analytics never receives an empty name.
    const Case cases[] = {{0, "Default Map", "DefaultMap"},    {1, "Satellite", "Satellite"}, {2, "Hybrid", "Hybrid"},
                          {3, "Open Cycle Map", "OCM"},        {4, "Open Street Map", "OSM"}, {5, "Offline Map", "OfflineMap"},
                          {6, "", "DefaultMap"},               {-1, "", "DefaultMap"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(KVUMapHelper::localizedStringForMapSourceType(c.source), c.name);
        EXPECT_EQ(KVUMapHelper::usageNameForMapSourceType(c.source), c.usage);
    }
}

TEST_F(MapOptionsTest, ListsTheOfferedSourcesWithTheShownOneCheckedAndTheAskedSwitches) {
    // One switch is turned off and the other left on, so a screen that mixed up the two rows or
    // settings would fail the checks below.
    settings->setShowElevationGraph(false);
    auto screen = open({3, 4, 5}, true, true);
    auto& table = *screen->mapSourceTypesTableView();
    EXPECT_EQ(screen->currentMapSourceType(), 3) << "taken from the settings";
    ASSERT_EQ(table.dataSource()->numberOfSectionsInTableView(table), 2);
    const char* names[] = {"Open Cycle Map", "Open Street Map", "Offline Map"};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        ui::TableViewCell& c = cell(*screen, 0, row);
        EXPECT_EQ(c.textLabel().text(), names[row]);
        EXPECT_EQ(c.accessoryType(), row == 0 ? ui::TableViewCellAccessory::Checkmark : ui::TableViewCellAccessory::None);
        EXPECT_EQ(c.frame().height(), KVUMapOptionsViewController::kRowHeight);
    }
    EXPECT_EQ(cell(*screen, 1, 0).textLabel().text(), "Distance Markers");
    EXPECT_TRUE(switchOf(cell(*screen, 1, 0)).isOn());
    EXPECT_EQ(cell(*screen, 1, 1).textLabel().text(), "Elevation Graph");
    EXPECT_FALSE(switchOf(cell(*screen, 1, 1)).isOn());

    // Only the elevation graph asked for: one switch row, the elevation graph's.
    window->rootViewController()->dismissViewController(false);
    // The settings still say 3, which is not among these sources, so no row can be the shown one.
    // With the distance switch not asked for, the elevation graph moves up to row 0 of its
    // section.
    auto only = open({0, 1, 2}, true, false);
    auto& onlyTable = *only->mapSourceTypesTableView();
    EXPECT_EQ(onlyTable.dataSource()->tableViewNumberOfRowsInSection(onlyTable, 1), 1);
    EXPECT_EQ(cell(*only, 1, 0).textLabel().text(), "Elevation Graph");
    EXPECT_EQ(cell(*only, 0, 0).accessoryType(), ui::TableViewCellAccessory::None) << "the shown source is not offered";
}

TEST_F(MapOptionsTest, TheRowsSitAtTheBottomUnderTheCurledPage) {
    struct Case {
        std::vector<std::int32_t> sources;
        bool elevation, distance;
        float inset;
    };
    // 460 - (rows x 42 + 2 x 10 + 2 x 10 + 44)
    const Case cases[] = {{{0, 1, 2, 3, 4, 5}, true, true, 40}, {{3, 4, 5}, true, false, 208}, {{0}, false, false, 334}};
    // Rows count sources and switches together. The first case has 6 + 2 = 8 rows: 8 x 42 = 336,
    // plus 84 makes 420, leaving 40 of 460. The second has 4 rows, 168 + 84 = 252, leaving 208;
    // the third has one, 42 + 84 = 126, leaving 334.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inset);
        auto screen = KVUMapOptionsViewController::initWithSupportedMapSourceTypesDisplayElevationGraphOptionDisplayDistanceMarkerOption(
            c.sources, c.elevation, c.distance);
        screen->setRoutesSettings(settings);
        // The screen is not presented here, so the test sets the size and calls viewWillAppear
        // itself. The size has to come first, because the inset is what remains of the 460 height.
        screen->view()->setFrame(ui::Rect(0, 0, 320, 460));
        screen->viewWillAppear(false);
        EXPECT_EQ(screen->mapSourceTypesTableView()->contentInset().top, c.inset);
        // The sheet under the rows from a little above them; over the map above it, the curl.
        EXPECT_EQ(screen->sheet()->frame(), ui::Rect(0, c.inset - 12, 320, 460 - (c.inset - 12)));
        // The two areas meet without a gap: for an inset of 40 the curl covers 0 to 28 and the
        // sheet runs from 28 for the remaining 432.
        EXPECT_EQ(screen->curl()->frame(), ui::Rect(0, 0, 320, c.inset - 12));
    }
}

TEST_F(MapOptionsTest, TheMapStaysInSightAndATapOnItClosesTheScreen) {
    owner->map = makeMap();
    auto root = window->rootViewController();
    root->view()->addSubview(owner->map);
    auto screen = open({3, 4, 5}, true, true);
    EXPECT_FALSE(root->view()->isHidden()) << "under a curled page, not covered";
    screen->curl()->sendActionsForControlEvents(ui::TouchUpInside);
    // Moves the clock on so that the closing animation ends; the screen counts as presented until
    // then.
    platform::MainLoop::main().advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // Closing by the curl is not a choice: the owner hears of no change, is asked for no source,
    // and the stored source stays as it was.
    EXPECT_EQ(owner->changed, 0);
    EXPECT_TRUE(owner->asked.empty());
    EXPECT_EQ(settings->mapSourceType(), 3);
}

TEST_F(MapOptionsTest, ChoosingASourceStoresItAndEveryMapFollows) {
    owner->map = makeMap();
    auto other = makeMap();  // another screen's map
    auto screen = open({3, 4, 5}, false, true);
    std::vector<platform::Value> posted;
    platform::ObserverBag tokens;
    platform::NotificationCenter::defaultCenter().observe(tokens, kNotifyMapSourceTypeChanged, nullptr,
                                                          [&](const platform::Notification& n) { posted.push_back(n.userObject()); });

    // Row 1 is source 4. The tap asks the owner, whose map switches and agrees; only then is the
    // source stored, the notification posted and the event logged.
    touches::tapRow(*screen->mapSourceTypesTableView(), {0, 1});
    EXPECT_EQ(owner->asked, std::vector<std::int32_t>{4});
    EXPECT_EQ(owner->changed, 1);
    EXPECT_EQ(settings->mapSourceType(), 4);
    // A second defaults object opened on the same file shows that the choice reached the disk and
    // not just the memory of the first one.
    EXPECT_EQ(platform::UserDefaults(folder() + "/defaults.json").integerForKey("mapSourceType"), 4) << "saved";
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].toInt(), 4);
    EXPECT_EQ(owner->map->mapSourceType(), 4);
    // The owner knows nothing of this map, so it cannot have been switched by the owner's answer.
    EXPECT_EQ(other->mapSourceType(), 4) << "every map view follows the notification";
    ASSERT_EQ(typeChanges().size(), 1u);
    EXPECT_EQ(typeChanges()[0].parameters.at("MapType").toString(), "OSM");
    platform::MainLoop::main().advance(1);  // past the page curling back
    EXPECT_EQ(window->rootViewController()->presentedViewController(), nullptr) << "the screen closes";
}

// The cycle map's server wants a key the configuration lacks: its row says so and a touch on
// it switches to nothing; the other rows work as ever.
TEST_F(MapOptionsTest, AMapWithoutItsServersKeySaysSoAndCannotBeChosen) {
    // Without this reset the assignment below would build the new configuration while the old one
    // still existed, and the old one's destructor would run after the new one's constructor.
    config.reset();
    config = std::make_unique<testsupport::StandInTileConfig>(tiles, "");
    owner->map = makeMap();
    // Makes the cycle map differ from the stored source, so a touch that wrongly chose it would
    // change the setting. The map itself accepts source 3 even without the key, as makeMap
    // expects, so it is the screen that holds the row back.
    settings->setMapSourceType(4);
    auto screen = open({3, 4, 5}, false, false);
    auto touch = [&](int row) {
        ui::TableViewCell& c = cell(*screen, 0, row);
        // The cell's middle is converted to window coordinates and tapped there, so the touch
        // takes the same way as a finger and a row that does not accept touches is left alone.
        const ui::Rect r = c.convertRectTo(c.bounds(), nullptr);
        window->tap({r.midX(), r.midY()});
        platform::MainLoop::main().runUntilIdle();
    };
    EXPECT_EQ(cell(*screen, 0, 0).textLabel().text(), "Open Cycle Map (needs an API key)");
    EXPECT_EQ(cell(*screen, 0, 1).textLabel().text(), "Open Street Map");
    touch(0);
    EXPECT_TRUE(owner->asked.empty());
    EXPECT_EQ(settings->mapSourceType(), 4);
    EXPECT_EQ(window->rootViewController()->presentedViewController(), screen.get()) << "the screen stays";
    touch(2);
    // Only the question is checked: the owner notes source 5 before its map answers, so this holds
    // whether or not the map accepts it.
    EXPECT_EQ(owner->asked, std::vector<std::int32_t>{5});
}

TEST_F(MapOptionsTest, ARefusedSourceChangesNothingAndTheScreenStays) {
    owner->map = makeMap();
    auto screen = open({3, 4, 5}, false, false);
    std::vector<platform::Value> posted;
    platform::ObserverBag tokens;
    platform::NotificationCenter::defaultCenter().observe(tokens, kNotifyMapSourceTypeChanged, nullptr,
                                                          [&](const platform::Notification& n) { posted.push_back(n.userObject()); });

    // The source already shown: the owner's map answers no, as the live ride screen's does.
    touches::tapRow(*screen->mapSourceTypesTableView(), {0, 0});
    // The offline source without a downloaded database: refused by the map as well.
    touches::tapRow(*screen->mapSourceTypesTableView(), {0, 2});
    // Both taps reached the owner, so what follows shows the effect of its answer, not of rows
    // that ignore touches.
    EXPECT_EQ(owner->asked, (std::vector<std::int32_t>{3, 5}));
    EXPECT_EQ(owner->changed, 0);
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(typeChanges().empty());
    EXPECT_EQ(settings->mapSourceType(), 3);
    EXPECT_EQ(screen->currentMapSourceType(), 3);
    // The checkmark must not move to the tapped row ahead of the owner's answer; after the refusal
    // of source 5 it is still on row 0.
    EXPECT_EQ(cell(*screen, 0, 0).accessoryType(), ui::TableViewCellAccessory::Checkmark);
    EXPECT_EQ(window->rootViewController()->presentedViewController(), screen.get());
    // Closes any alert a refusal has left on show, so that it does not reach into the next test.
    for (const auto& alert : ui::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
}

TEST_F(MapOptionsTest, TheSwitchesStoreTheirSettingAndLeaveTheScreenOpen) {
    owner->map = makeMap();
    auto ride = std::make_shared<KVUMapTraceModel>();
    // Starts on, so that finding it off later proves the change travelled from the switch through
    // the settings and the owner to the map and its trace.
    ride->setShowDistanceMarkers(true);
    owner->map->setSessionTrace(ride);
    auto screen = open({3, 4}, true, true);
    std::vector<platform::Value> posted;
    platform::ObserverBag tokens;
    platform::NotificationCenter::defaultCenter().observe(tokens, kNotifyMapSourceTypeChanged, nullptr,
                                                          [&](const platform::Notification& n) { posted.push_back(n.userObject()); });

    ui::Switch& markers = switchOf(cell(*screen, 1, 0));
    markers.setOn(false);
    // The test sends the event itself after setting the value, in the order a finger would cause:
    // the handler then finds the switch already in its new position.
    markers.sendActionsForControlEvents(ui::ValueChanged);
    EXPECT_FALSE(settings->showDistanceMarkers());
    EXPECT_FALSE(ride->showDistanceMarkers()) << "the owner's map follows";
    ui::Switch& graph = switchOf(cell(*screen, 1, 1));
    graph.setOn(false);
    graph.sendActionsForControlEvents(ui::ValueChanged);
    EXPECT_FALSE(settings->showElevationGraph());

    const platform::UserDefaults stored(folder() + "/defaults.json");
    EXPECT_FALSE(stored.boolForKey("showDistanceMarkers"));
    EXPECT_FALSE(stored.boolForKey("showElevationGraph"));
    // One call for each switch. Unlike a source, a switch is not put to the owner for approval, so
    // asked stays empty.
    EXPECT_EQ(owner->changed, 2);
    EXPECT_TRUE(owner->asked.empty());
    EXPECT_TRUE(posted.empty()) << "no source change";
    EXPECT_EQ(window->rootViewController()->presentedViewController(), screen.get());

    // A tap on a switch's row changes nothing.
    touches::tapRow(*screen->mapSourceTypesTableView(), {1, 0});
    // Still 2 from the switches themselves: the row around a switch neither flips it nor counts as
    // a choice that closes the screen.
    EXPECT_EQ(owner->changed, 2);
    EXPECT_EQ(window->rootViewController()->presentedViewController(), screen.get());
}
