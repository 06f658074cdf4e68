/*
 * Follows the grid's layout from property list to cells and back. Loading takes the rider's file,
 * or a copy of the default layout where there is none, turns known slot keys and names into cells
 * and fills the gaps from the default; leaving edit mode writes the slots again under "column,row"
 * keys. The tests write a file or swap the resource directory first and build the ride screen
 * after, because the layout is read while the screen is built. A file that cannot be parsed is
 * moved aside, while odd contents are passed over. The last test walks the catalogue that cells
 * are built from.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "GridTestSupport.h"
#include "app/grid/KVDataGridContainer.h"
#include "app/grid/KVDataModuleValueView.h"
#include "app/grid/KVDataSessionValueView.h"
#include "app/grid/KVDataValueSources.h"
#include "app/grid/KVDataViewDefaults.h"
#include "app/grid/KVValueFormatter.h"
#include "platform/Files.h"
#include "platform/PropertyList.h"
#include "ui/ImageLibrary.h"

namespace {

using gridtest::GridTest;

class LayoutFileTest : public GridTest {
protected:
    // The resource variable and the write hook belong to the whole process, so they are undone
    // here or the next test would inherit them. A hook may still refer to a local of the finished
    // test body, so it is cleared before the base class tears down.
    void TearDown() override {
        if (!resources_.empty()) {
            unsetenv("FENNOWLARK_RESOURCES_DIR");
            std::filesystem::remove_all(resources_);
        }
        platform::files::testing::setMidWriteHook(nullptr);
        GridTest::TearDown();
    }
    // Names run row by row from the left, so index 5 is column 1, row 2. A wide cell appears once
    // for each slot it covers, an empty slot as "-".
    static std::vector<std::string> names(KVDataGridView& grid) {
        std::vector<std::string> out;
        for (int r = 0; r < grid.rows(); ++r)
            for (int c = 0; c < grid.columns(); ++c) {
                auto cell = grid.dataViewAt({c, r});
                out.push_back(cell ? cell->name() : "-");
            }
        return out;
    }
    static platform::Value storedLayout() {
        return platform::PropertyList::readFile(KVDataViewDefaults::layoutPath()).value_or(platform::Value());
    }
    // The directory is made first because the file may be planted before the app has made it. A
    // failed ASSERT ends this helper, not the calling test.
    void writeLayout(const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(KVDataViewDefaults::layoutPath()).parent_path());
        ASSERT_TRUE(platform::files::writeAtomically(KVDataViewDefaults::layoutPath(), text));
    }
    static std::string plist(const std::string& body) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
    }
    // Resources of the test's own: a catalogue and optionally a default layout.
    void useResources(const platform::Value& catalogue, const platform::Value& defaults) {
        // Set before anything can fail, as a non-empty path is what tells TearDown to clean up.
        // The directory lies beside the data directory, not in it.
        resources_ = dataDir().string() + "-resources";
        std::filesystem::create_directories(resources_);
        // A null argument leaves its file out, so two nulls make an existing but empty resource
        // directory.
        if (!catalogue.isNull()) {
            ASSERT_TRUE(platform::PropertyList::writeFile(resources_ + "/mainViewDataGrid.plist", catalogue));
        }
        if (!defaults.isNull()) {
            ASSERT_TRUE(platform::PropertyList::writeFile(resources_ + "/setDataViews.plist", defaults));
        }
        setenv("FENNOWLARK_RESOURCES_DIR", resources_.c_str(), 1);
    }
    static std::vector<std::string> setAside() {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match there alone, which makes this a prefix
        // test. Bare file names come back, so callers join them to the documents directory.
        for (const auto& name : platform::files::list(platform::Paths::documents()))
            if (name.rfind("setDataViews-rejected-", 0) == 0) out.push_back(name);
        return out;
    }

    const std::vector<std::string> kDefaultNames{"duration", "distance", "elevationUp", "calories", "grade",
                                                 "multipleSensors"};
    std::string resources_;
};

TEST_F(LayoutFileTest, TheFirstLoadCopiesTheDefaultLayout) {
    // Proves the starting state: without this the comparison below could pass on a file left from
    // before.
    EXPECT_FALSE(platform::files::exists(KVDataViewDefaults::layoutPath()));
    auto container = rideScreen();
    EXPECT_EQ(names(container->dataGrid()), kDefaultNames);
    ASSERT_TRUE(platform::files::exists(KVDataViewDefaults::layoutPath()));
    // Byte for byte, so the default is copied as it is rather than parsed and written anew.
    EXPECT_EQ(platform::files::read(KVDataViewDefaults::layoutPath()),
              platform::files::read(platform::Paths::resource("setDataViews", "plist")));
    EXPECT_TRUE(KVDataViewDefaults::lastRejection().empty());
}

TEST_F(LayoutFileTest, LeavingEditModeWritesTheLayoutOnceColumnFirst) {
    auto container = rideScreen();
    auto& grid = container->dataGrid();
    int writes = 0;
    // Set after the screen is built, so the copy made by the first load is not counted.
    platform::files::testing::setMidWriteHook([&](const std::string&) { ++writes; });
    grid.settingsButtonTaped();
    EXPECT_EQ(writes, 0);
    grid.dataViewAt({1, 2})->overlayButton().simulateTap();
    grid.replaceSelectedDataViewWith(cell("heartrate"));
    // The cell just put in stays selected, so the second call replaces heartrate in the same slot;
    // both changes reach the file in one write.
    grid.replaceSelectedDataViewWith(cell("cadence"));
    grid.settingsButtonTaped();
    EXPECT_EQ(writes, 1);

    const auto stored = storedLayout()["setDataViews"];
    ASSERT_EQ(stored.size(), 6u);
    EXPECT_EQ(stored["1,2"].toString(), "cadence");
    EXPECT_EQ(stored["0,2"].toString(), "grade");  // bottom left: column 0, row 2
    // The bottom left slot is stored as "0,2"; "2,0" would mean the key had its row first. A 0,0
    // or 1,1 entry could not show such a swap.
    EXPECT_FALSE(stored.contains("2,0"));
    EXPECT_EQ(stored["1,0"].toString(), "distance");
    EXPECT_EQ(stored["0,1"].toString(), "elevationUp");

    // The next load shows the saved layout.
    auto again = rideScreen();
    EXPECT_EQ(names(again->dataGrid())[5], "cadence");
}

TEST_F(LayoutFileTest, AnUnknownNameGetsTheDefaultCellOfItsSlot) {
    writeLayout(plist("<dict><key>setDataViews</key><dict>"
                      "<key>0,0</key><string>speed</string><key>1,0</key><string>warpDrive</string>"
                      "<key>0,1</key><string>route</string>"
                      "<key>0,2</key><string>grade</string><key>1,2</key><string>clock</string></dict></dict>"));
    auto container = rideScreen();
    // Unknown "warpDrive" and the missing "1,1" (covered by the wide route cell) — no crash, no hole.
    EXPECT_EQ(names(container->dataGrid()),
              (std::vector<std::string>{"speed", "distance", "route", "route", "grade", "clock"}));
    EXPECT_TRUE(KVDataViewDefaults::lastRejection().empty());
    EXPECT_TRUE(setAside().empty());
}

// A readable file is read by the grid's own slot keys ("column,row") alone: other keys, slots
// outside the grid and values that are no name are passed over, the slots they leave get their
// default cells, and the file stays as the rider left it.
TEST_F(LayoutFileTest, AReadableLayoutFileIsReadByItsSlotKeysAlone) {
    auto slots = [](const std::string& entries) { return plist("<dict><key>setDataViews</key><dict>" + entries + "</dict></dict>"); };
    // With two columns and three rows, "2,0" names column 2, which does not exist, so its speed
    // cell appears nowhere while "1,1" from the same file is used. "0, 1" with a space is no slot
    // key, and an integer is no name. The wide route cell in column 1 takes that one slot, leaving
    // duration beside it.
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> shown;
    } cases[] = {
        {"an unknown top-level key",
         plist("<dict><key>setDataViews</key><dict><key>0,0</key><string>speed</string></dict>"
               "<key>theme</key><string>dark</string></dict>"),
         {"speed", "distance", "elevationUp", "calories", "grade", "multipleSensors"}},
        {"a row first key", slots("<key>2,0</key><string>speed</string><key>1,1</key><string>cadence</string>"),
         {"duration", "distance", "elevationUp", "cadence", "grade", "multipleSensors"}},
        {"a slot beyond the grid", slots("<key>0,3</key><string>speed</string><key>0,0</key><string>clock</string>"),
         {"clock", "distance", "elevationUp", "calories", "grade", "multipleSensors"}},
        {"a padded key", slots("<key>0, 1</key><string>speed</string><key>1,2</key><string>heartrate</string>"),
         {"duration", "distance", "elevationUp", "calories", "grade", "heartrate"}},
        {"a number for a name", slots("<key>0,1</key><integer>3</integer><key>0,0</key><string>speed</string>"),
         {"speed", "distance", "elevationUp", "calories", "grade", "multipleSensors"}},
        {"the wide route cell in the right column", slots("<key>1,0</key><string>route</string>"),
         {"duration", "route", "elevationUp", "calories", "grade", "multipleSensors"}},
        {"an array root", plist("<array><string>speed</string></array>"), kDefaultNames},
        {"no slots", plist("<dict><key>setDataViews</key><string>speed</string></dict>"), kDefaultNames},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeLayout(c.file);
        auto container = rideScreen();
        EXPECT_EQ(names(container->dataGrid()), c.shown);
        EXPECT_TRUE(KVDataViewDefaults::lastRejection().empty()) << KVDataViewDefaults::lastRejection();
        EXPECT_TRUE(setAside().empty());
        EXPECT_EQ(platform::files::read(KVDataViewDefaults::layoutPath()), c.file);
    }
}

TEST_F(LayoutFileTest, AFileThatIsNoPropertyListIsSetAsideAndTheDefaultUsed) {
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"not a property list", "setDataViews = { 0,0 = speed }"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before moved aside, so the single file found below belongs to this
        // one.
        for (const auto& name : setAside()) platform::files::remove(platform::files::join(platform::Paths::documents(), name));
        writeLayout(c.file);
        auto container = rideScreen();
        EXPECT_EQ(names(container->dataGrid()), kDefaultNames);
        EXPECT_NE(KVDataViewDefaults::lastRejection().find("not a property list"), std::string::npos)
            << KVDataViewDefaults::lastRejection();
        // The rider's file is kept, whole, beside the default that took its place.
        const auto aside = setAside();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(platform::files::read(platform::files::join(platform::Paths::documents(), aside[0])), c.file);
        // The default layout has been stored in its place, with six slots, so the next load finds
        // a readable file.
        EXPECT_EQ(storedLayout()["setDataViews"].size(), 6u);
        loop().advance(1);  // a new set-aside name
    }
}

TEST_F(LayoutFileTest, TwoEntriesOfOneNameTheFirstWins) {
    // Entries share the name "value" and differ in title and selector; the selector is what tells
    // which of them a cell was built from.
    auto entry = [](const char* title, const char* selector) {
        return platform::Value(platform::Dictionary{
            {"name", "value"},
            {"class", "KVDataSessionValueView"},
            {"properties", platform::Dictionary{{"title", title}, {"formatter", "KVValueFormatter"}, {"selector", selector}}}});
    };
    // The default layout itself names an unknown cell for 1,2, so the usual fallback has nothing
    // to offer there.
    useResources(platform::Dictionary{{"availableDataViews", platform::Array{entry("Distance", "distanceInMeter"),
                                                                             entry("Speed", "curSpeedInMeterPerSecond")}}},
                 platform::Dictionary{{"setDataViews", platform::Dictionary{{"0,0", "value"}, {"1,2", "nothing"}}}});
    auto container = rideScreen();
    auto& grid = container->dataGrid();
    auto first = std::dynamic_pointer_cast<KVDataSessionValueView>(grid.dataViewAt({0, 0}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->selectorName(), "distanceInMeter");
    EXPECT_EQ(std::dynamic_pointer_cast<KVDataSessionValueView>(KVDataViewDefaults::newDataViewWithName("value"))->selectorName(),
              "distanceInMeter");
    EXPECT_EQ(container->dataViewPicker().dataViewIcons().size(), 2u);
    // Slots neither the layout nor the default fill stay empty, and edit mode and saving skip them.
    EXPECT_EQ(grid.allDataViews().size(), 1u);
    grid.settingsButtonTaped();
    grid.settingsButtonTaped();
    // The unknown "nothing" is not carried over: saving writes the one cell that exists.
    EXPECT_EQ(storedLayout()["setDataViews"].size(), 1u);
}

TEST_F(LayoutFileTest, WithoutResourcesTheGridIsEmptyAndStillWorks) {
    useResources({}, {});
    auto container = rideScreen();
    auto& grid = container->dataGrid();
    EXPECT_TRUE(grid.allDataViews().empty());
    EXPECT_TRUE(container->dataViewPicker().dataViewIcons().empty());
    EXPECT_FALSE(KVDataViewDefaults::newDataViewWithName("distance"));
    grid.settingsButtonTaped();
    // With no cells there is nothing to select, and the calls that follow must cope with an empty
    // selection.
    EXPECT_FALSE(grid.selectedDataView());
    grid.replaceSelectedDataViewWith(nullptr);
    grid.updateDataViews();
    grid.settingsButtonTaped();
    EXPECT_EQ(storedLayout()["setDataViews"].size(), 0u);
}

TEST_F(LayoutFileTest, TheCatalogueHoldsEveryKindAndEachIsComplete) {
    const auto entries = KVDataViewDefaults::catalogue();
    std::set<std::string> names, titles, classes;
    const auto sessionKeys = KVDataValueSources::sessionKeys();
    for (const auto& entry : entries) {
        const std::string name = entry["name"].toString();
        SCOPED_TRACE(name);
        // insert reports false when the name is there already, which would leave the second entry
        // out of reach by name.
        EXPECT_TRUE(names.insert(name).second) << "twice";
        classes.insert(entry["class"].toString());
        const auto& p = entry["properties"];
        if (p.contains("title")) titles.insert(p["title"].toString());
        auto cell = KVDataViewDefaults::newDataViewWithName(name);
        ASSERT_TRUE(cell);
        EXPECT_FALSE(ui::ImageLibrary::shared().image("values_" + name + ".png").isNull());
        // Cells with several sub-values keep a list under dataValues, with formatter and icon in
        // its elements; others have them in the properties themselves. Both are brought to one
        // list so that one loop checks them.
        std::vector<platform::Value> values{p};
        if (const auto* list = p["dataValues"].asArray()) values = *list;
        for (const auto& v : values) {
            if (v.contains("formatter")) {
                EXPECT_TRUE(KVValueFormatter::formatterWithClassName(v["formatter"].toString())) << v["formatter"].toString();
            }
            if (v.contains("iconImage")) {
                EXPECT_FALSE(ui::ImageLibrary::shared().image(v["iconImage"].toString()).isNull()) << v["iconImage"].toString();
            }
        }
        const std::string selector = p["selector"].toString();
        // Selectors are plain text in the catalogue, so a misspelt one would get past the
        // compiler; looking it up among the known keys catches that.
        if (entry["class"].toString() == "KVDataSessionValueView") {
            EXPECT_NE(std::find(sessionKeys.begin(), sessionKeys.end(), selector), sessionKeys.end()) << selector;
        }
        if (p.contains("moduleName")) {
            EXPECT_TRUE(KVDataValueSources::knowsModuleKey(p["moduleName"].toString(), selector)) << selector;
        }
    }
    // These lists are a minimum: further kinds may be added to the catalogue, but losing one of
    // these fails.
    for (const char* title : {"Duration", "Distance", "Cadence", "Speed", "Heartrate", "Calories", "Ascending",
                              "Descending", "Sensors", "Time", "iPod", "Pace", "Altitude", "Max. Speed", "Avg. Speed",
                              "Avg. Pace", "Grade", "Climb Rate"})
        EXPECT_TRUE(titles.count(title)) << title;
    for (const char* kind : {"KVDataSessionValueView", "KVDataModuleValueView", "KVDataSensorValueView",
                             "KVDataGradeValueView", "KVDataClimbRateValueView", "KVDataMultipleSensorValueView",
                             "KVDataTimeView", "KVDataClockView", "KVDataRouteInfoView", "KVDataIPodView"})
        EXPECT_TRUE(classes.count(kind)) << kind;
    // The default layout's names, which the fallback for empty slots depends on.
    for (const char* name : {"duration", "distance", "elevationUp", "calories", "grade", "multipleSensors"})
        EXPECT_TRUE(names.count(name)) << name;
    // The grid's own pictures.
    for (const char* image : {"arrows_up.png", "arrows_down.png", "handle.png", "datagrid_background.png",
                              "datagrid_2values_background", "gears-white.png", "gears_overlay_selected.png",
                              "values_item.png", "values_active.png", "previous.png", "pause.png", "skip.png"})
        EXPECT_FALSE(ui::ImageLibrary::shared().image(image).isNull()) << image;
    EXPECT_EQ(ui::ImageLibrary::shared().image("datagrid_background.png").size(), (ui::Size{320, 208}));
}

}  // namespace
