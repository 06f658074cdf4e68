/*
 * Drives a whole ride screen through taps and posted notifications, then reads frames, names,
 * corners and animation state back from the views. The settings button toggles edit mode, a tapped
 * cell becomes the selection, a picker icon swaps the selected cell for a new one in the same
 * slot, and the container makes room for the picker meanwhile. A tap selects a cell while edit
 * mode is on, so tests that replace a cell enter it first. Settings, ride, sensor readings and the
 * notification centre are shared state that the tests reach through their GridTest base.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GridTestSupport.h"
#include "app/grid/KVDataGridContainer.h"
#include "app/grid/KVDataGridView.h"
#include "app/grid/KVDataValueView.h"
#include "app/grid/KVDataViewPickerView.h"
#include "platform/analytics/Analytics.h"

namespace {

using gridtest::GridTest;

class GridViewTest : public GridTest {
protected:
    // Counts the grid's selections as its delegate hears them.
    struct SelectionLog : KVDataGridViewDelegate {
        std::vector<std::string> names;
        void dataViewWasSelected(const std::shared_ptr<KVDataView>& v) override { names.push_back(v->name()); }
    };
};

TEST_F(GridViewTest, CellsFillTheSlotsWithTheirFramesAndCorners) {
    auto container = rideScreen();
    auto& grid = container->dataGrid();
    // Two columns share 320 less 4 at either side, 312, so a cell is 156 wide and column 1 starts
    // at 4 + 156 = 160; rows step by 62, so row 2 starts at 4 + 2 * 62 = 128. Corners count
    // clockwise from the top left. Those facing the settings button are concave: 3 of the cell at
    // 0,1 and 4 of 1,1 meet 2 of 0,2 and 1 of 1,2. The bottom row is concave at its bottom inner
    // corners as well, where the arrows sit.
    struct Slot {
        KVDataGridPosition position;
        ui::Rect frame;
        std::vector<int> rounded, concave;
    } slots[] = {
        {{0, 0}, {4, 4, 156, 62}, {1}, {}},         {{1, 0}, {160, 4, 156, 62}, {2}, {}},
        {{0, 1}, {4, 66, 156, 62}, {}, {3}},        {{1, 1}, {160, 66, 156, 62}, {}, {4}},
        {{0, 2}, {4, 128, 156, 62}, {4}, {2, 3}},   {{1, 2}, {160, 128, 156, 62}, {3}, {1, 4}},
    };
    for (const auto& s : slots) {
        SCOPED_TRACE(KVDataViewDefaults::keyForPosition(s.position));
        auto cell = grid.dataViewAt(s.position);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->position(), s.position);
        EXPECT_EQ(cell->frame(), s.frame);
        EXPECT_EQ(cell->roundedCorners(), s.rounded);
        EXPECT_EQ(cell->concaveCorners(), s.concave);
        EXPECT_EQ(cell->padding(), 2);
        EXPECT_EQ(cell->dataGridView().get(), &grid);
        EXPECT_EQ(cell->contentColor(), ui::Color(1.0f, 0.05f, 0.05f, 0.79f));
    }
    // The 44-point button is centred on (138 + 22, 107 + 22) = (160, 129), one point below the
    // corner where the four lower cells meet.
    EXPECT_EQ(grid.settingsButton().frame(), ui::Rect(138, 107, 44, 44));
    // Last among the subviews means on top, so the cells that meet under the button neither hide
    // it nor take its taps.
    EXPECT_EQ(grid.subviews().back().get(), &grid.settingsButton());
    EXPECT_EQ(grid.settingsImageView().frame().center(), (ui::Point{160, 129}));
    EXPECT_EQ(grid.backgroundView().frame(), ui::Rect(0, 0, 320, 208));
    EXPECT_EQ(grid.smallDatagridBackgroundView().frame(), ui::Rect(0, 126, 320, 82));
    EXPECT_EQ(grid.smallDatagridBackgroundView().alpha(), 0);
    EXPECT_TRUE(grid.handleImageView().isHidden());
    // The arrows sit at the bottom centre, from their picture's size.
    const ui::Rect up = grid.toggleButtonImageRectUp();
    EXPECT_NEAR(up.midX(), 160.6f, 0.01f);
    EXPECT_EQ(grid.toggleButtonImageView().frame(), up);
}

TEST_F(GridViewTest, EditModeSelectsPulsesAndTellsThePicker) {
    auto container = rideScreen();
    auto& grid = container->dataGrid();
    auto log = std::make_shared<SelectionLog>();
    std::vector<std::string> posted;
    platform::ObserverBag bag;
    for (const char* n : {kNotifyShowDataViewPicker, kNotifyHideDataViewPicker, kNotifyLockCurrentSessionView,
                          kNotifyUnlockCurrentSessionView})
        platform::NotificationCenter::defaultCenter().observe(bag, n, &grid,
                                                              [&](const platform::Notification& note) { posted.push_back(note.name); });

    grid.settingsButton().simulateTap();
    EXPECT_TRUE(grid.changingViews());
    // Comparing the whole list fixes the order too: the picker is called up before the session
    // view is locked.
    EXPECT_EQ(posted, (std::vector<std::string>{kNotifyShowDataViewPicker, kNotifyLockCurrentSessionView}));
    auto first = grid.dataViewAt({0, 0});
    EXPECT_EQ(grid.selectedDataView(), first);
    EXPECT_TRUE(first->selectedForChange());
    EXPECT_TRUE(ui::Animation::isAnimating(first.get()));
    // The picker highlights the selected kind.
    for (const auto& icon : container->dataViewPicker().dataViewIcons())
        EXPECT_EQ(icon->highlighted(), icon->dataViewName() == "duration") << icon->dataViewName();
    const auto events = platform::Analytics::shared().events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, KVDataGridView::kEditModeEvent);

    // A tap moves the selection; tapping it again changes nothing.
    grid.setDelegate(log.get());
    auto calories = grid.dataViewAt({1, 1});
    calories->overlayButton().simulateTap();
    calories->overlayButton().simulateTap();
    EXPECT_EQ(log->names, std::vector<std::string>{"calories"});
    EXPECT_FALSE(first->selectedForChange());
    EXPECT_FALSE(ui::Animation::isAnimating(first.get()));
    EXPECT_TRUE(ui::Animation::isAnimating(calories.get()));

    grid.settingsButtonTaped();
    EXPECT_FALSE(grid.changingViews());
    EXPECT_EQ(posted.size(), 4u);
    EXPECT_EQ(posted[2], kNotifyHideDataViewPicker);
    EXPECT_EQ(posted[3], kNotifyUnlockCurrentSessionView);
    EXPECT_FALSE(ui::Animation::isAnimating(calories.get()));
    // Outside edit mode a tap selects nothing; the next edit session keeps the selection.
    grid.dataViewAt({0, 0})->overlayButton().simulateTap();
    EXPECT_EQ(grid.selectedDataView(), calories);
    grid.settingsButtonTaped();
    EXPECT_EQ(grid.selectedDataView(), calories);
    // The second entry comes from entering edit mode again, which announces the kept selection;
    // the tap outside edit mode added no "duration".
    EXPECT_EQ(log->names, (std::vector<std::string>{"calories", "calories"}));
    // Locals go in reverse order, so the log dies before the container and its grid; putting the
    // container back keeps the grid from holding a dangling delegate.
    grid.setDelegate(container.get());
}

TEST_F(GridViewTest, APickedKindReplacesTheSelectedCellInItsSlot) {
    auto container = rideScreen();
    auto& grid = container->dataGrid();
    grid.settingsButtonTaped();
    auto old = grid.dataViewAt({0, 2});
    old->overlayButton().simulateTap();
    // The distance is set without posting a notification, so the text read below can come just
    // from the new cell reading the ride when it is placed.
    startRide()->setDistanceInMeter(4321);

    auto& picker = container->dataViewPicker();
    std::shared_ptr<KVDataViewPickerIcon> distance;
    for (const auto& icon : picker.dataViewIcons())
        if (icon->dataViewName() == "distance") distance = icon;
    ASSERT_TRUE(distance);
    distance->button().simulateTap();

    auto replaced = grid.dataViewAt({0, 2});
    // A new object takes the slot; the local pointer keeps the old cell alive so that its missing
    // superview can be read.
    ASSERT_NE(replaced, old);
    EXPECT_EQ(replaced->name(), "distance");
    EXPECT_EQ(replaced->superview(), &grid);
    EXPECT_EQ(old->superview(), nullptr);
    EXPECT_EQ(replaced->frame(), ui::Rect(4, 128, 156, 62));
    EXPECT_EQ(replaced->concaveCorners(), (std::vector<int>{2, 3}));
    EXPECT_EQ(replaced->roundedCorners(), (std::vector<int>{4}));
    EXPECT_EQ(grid.selectedDataView(), replaced);
    EXPECT_TRUE(replaced->selectedForChange());
    EXPECT_TRUE(ui::Animation::isAnimating(replaced.get()));
    EXPECT_EQ(gridtest::shownText(dynamic_cast<KVDataValueView&>(*replaced)), "4.32 km");  // at once
    EXPECT_TRUE(distance->highlighted());
    EXPECT_FALSE(replaced->properties().isNull());
}

TEST_F(GridViewTest, ATwoColumnCellKeepsToTheSlotsThatExist) {
    auto container = rideScreen();
    auto& grid = container->dataGrid();
    auto route = cell("route");
    // A cell two columns wide put in the last column is held to the one slot left there: 160 + 156
    // = 316 is the grid's inner right edge. The cell in column 0 is not touched.
    grid.setDataViewAtPosition(route, {1, 0});
    EXPECT_EQ(route->frame(), ui::Rect(160, 4, 156, 62));
    EXPECT_EQ(grid.dataViewAt({1, 0}), route);
    EXPECT_EQ(grid.dataViewAt({0, 0})->name(), "duration");
    EXPECT_EQ(route->roundedCorners(), std::vector<int>{2});

    // Placed in column 0 it covers both; the cell it covered there leaves the grid.
    auto covered = grid.dataViewAt({1, 1});
    auto wide = cell("route");
    grid.setDataViewAtPosition(wide, {0, 1});
    EXPECT_EQ(wide->frame(), ui::Rect(4, 66, 312, 62));
    EXPECT_EQ(grid.dataViewAt({1, 1}), wide);
    EXPECT_EQ(covered->superview(), nullptr);
    // The wide cell joins the corners of both slots: 3 from column 0 and 4 from column 1.
    EXPECT_EQ(wide->concaveCorners(), (std::vector<int>{3, 4}));
    // Six slots but five cells, since the wide one fills two and is listed once.
    EXPECT_EQ(grid.allDataViews().size(), 5u);

    // Replacing the wide cell by a narrow one gives the freed slot its default cell back.
    grid.settingsButtonTaped();
    wide->overlayButton().simulateTap();
    grid.replaceSelectedDataViewWith(cell("speed"));
    EXPECT_EQ(grid.dataViewAt({0, 1})->name(), "speed");
    EXPECT_EQ(grid.dataViewAt({1, 1})->name(), "calories");
    EXPECT_EQ(grid.dataViewAt({1, 1})->frame(), ui::Rect(160, 66, 156, 62));
    EXPECT_EQ(grid.allDataViews().size(), 6u);
}

TEST_F(GridViewTest, TheGridRefreshesEveryCellOnRideEndDeletionAndUnitChange) {
    auto container = rideScreen();
    auto& grid = container->dataGrid();
    auto distance = std::dynamic_pointer_cast<KVDataValueView>(grid.dataViewAt({1, 0}));
    auto ride = startRide();
    // Ten miles exactly, at 1609.344 m each.
    ride->setDistanceInMeter(16093.44f);
    // The order matters, since the unit flips on each pass: first to miles with the ride still
    // there, then back to kilometres with the ride gone.
    for (const char* name : {kNotifySettingsMetricChanged, kNotifySessionDelete}) {
        SCOPED_TRACE(name);
        settings->setIsMetric(!settings->isMetric());
        post(name);
        const bool deleted = std::string(name) == kNotifySessionDelete;
        EXPECT_EQ(gridtest::shownText(*distance), deleted ? "0.00 km" : "10.00 mi");
    }
    auto again = startRide();
    again->setDistanceInMeter(2500);
    post(kNotifyDistanceHasChanged);
    EXPECT_EQ(gridtest::shownText(*distance), "2.50 km");
    SessionModule::sharedSessionModule()->stopSession();  // the stopped ride is no current ride
    EXPECT_EQ(gridtest::shownText(*distance), "0.00 km");
}

TEST_F(GridViewTest, ZonesComeFromTheSettingsAndShowWhileTheSensorIsConnected) {
    auto grid = std::make_shared<KVDataGridView>(ui::Rect(0, 0, 320, 195));
    KVDataSensorValueView heart("currentHeartrate", nullptr), cadence("currentCadence", nullptr), wheel("", nullptr);
    cadence.setSensorType(KVSensor::kTypeCadence);
    wheel.setSensorType(KVSensor::kTypeWheelSpeed);
    EXPECT_EQ(grid->zonesForSensorValueView(heart)->size(), 6u);
    EXPECT_EQ(*grid->zonesForSensorValueView(cadence), (std::vector<float>{50, 70, 85, 100, 120}));
    EXPECT_FALSE(grid->zonesForSensorValueView(wheel));
    EXPECT_FALSE(grid->shouldSensorValueViewDisplayZones(heart));
    reading(KVSensor::kTypeHeartRate, 120, KVSensor::kStatusListening);
    EXPECT_FALSE(grid->shouldSensorValueViewDisplayZones(heart));
    reading(KVSensor::kTypeHeartRate, 120);
    EXPECT_TRUE(grid->shouldSensorValueViewDisplayZones(heart));
    EXPECT_FALSE(grid->shouldSensorValueViewDisplayZones(cadence));
    reading(KVSensor::kTypeWheelSpeed, 5);
    // Connected, yet without zones to show: a connection alone is not enough.
    EXPECT_FALSE(grid->shouldSensorValueViewDisplayZones(wheel));
}

TEST_F(GridViewTest, TheContainerGrowsWhileThePickerShows) {
    auto container = rideScreen();
    auto& grid = container->dataGrid();
    EXPECT_EQ(container->dataViewPicker().frame(), KVDataGridContainer::dataViewPickerFrameHidden());
    EXPECT_EQ(container->subviews().back().get(), &grid);  // the grid covers the hidden picker
    grid.settingsButtonTaped();
    EXPECT_EQ(container->frame().height(), 275);
    EXPECT_EQ(container->dataViewPicker().frame(), KVDataGridContainer::dataViewPickerFrameVisible());
    grid.settingsButtonTaped();
    EXPECT_EQ(container->frame().height(), 240);
    EXPECT_EQ(container->dataViewPicker().frame(), KVDataGridContainer::dataViewPickerFrameHidden());
    // Two in a row grow it twice; another grid's edit mode leaves it alone.
    post(kNotifyShowDataViewPicker);
    platform::NotificationCenter::defaultCenter().post(kNotifyShowDataViewPicker, &grid);
    platform::NotificationCenter::defaultCenter().post(kNotifyShowDataViewPicker, &grid);
    // The plain post, sent without this grid as sender, adds nothing; the two with it add 35 each,
    // 240 + 70 = 310. The height is added to rather than set, so shows and hides must come in
    // pairs.
    EXPECT_EQ(container->frame().height(), 310);
}

TEST_F(GridViewTest, ThePickerCentresTheSelectedIconWithinItsContent) {
    auto container = rideScreen();
    auto& picker = container->dataViewPicker();
    const auto& icons = picker.dataViewIcons();
    ASSERT_GE(icons.size(), 18u);
    EXPECT_EQ(picker.iconSpacing(), 20);
    EXPECT_EQ(icons[0]->frame(), ui::Rect(10, 8, 60, 65));
    EXPECT_EQ(icons[1]->frame().x(), 80);
    EXPECT_EQ(picker.scrollView().contentSize().width, 10 + 70 * float(icons.size()));
    const float content = picker.scrollView().contentSize().width;
    // Icons step by 70 and are 60 wide, so icon n has its middle at 40 + 70n and centring it in
    // 320 needs an offset of 70n - 120. Icon 2 gets 20; icon 1 would get -50 and is held at 0.
    // With 18 icons the content is 1270 and the offset stops at 950, short of the 1000 that icon
    // 16 asks for.
    for (int n : {0, 1, 2, 5, 10, int(icons.size()) - 2, int(icons.size()) - 1}) {
        SCOPED_TRACE(n);
        picker.scollToItemAtIndex(n, false);
        const float x = picker.scrollView().contentOffset().x;
        const float centre = icons[std::size_t(n)]->frame().midX() - x;
        if (n <= 1) {
            EXPECT_EQ(x, 0);
        } else if (n >= int(icons.size()) - 2) {
            EXPECT_EQ(x, content - 320);
        } else {
            EXPECT_EQ(centre, 160);
        }
    }
    // Highlighting follows the name: one icon at a time.
    picker.selectIconWithName("grade");
    int lit = 0;
    for (const auto& icon : icons) lit += icon->highlighted();
    EXPECT_EQ(lit, 1);
}

}  // namespace

namespace {

TEST_F(GridViewTest, TheArrowsTurnWhenTheGridCollapsesAndBack) {
    auto container = rideScreen();
    auto& grid = container->dataGrid();
    auto& arrows = grid.toggleButtonImageView();
    grid.enlargeHandleImageAnimated(false);
    EXPECT_EQ(arrows.frame(), grid.handleImageRectLarge());
    EXPECT_EQ(arrows.transform(), ui::AffineTransform());
    grid.reduceHandleImageAnimated(false);  // only an animated reduce acts
    EXPECT_EQ(arrows.frame().origin, grid.handleImageRectLarge().origin);

    grid.enlargeHandleImageAnimated(true);
    loop().advance(KVDataGridView::kArrowsDuration);
    // Half a turn has cosine -1 and sine 0, but sine in floating point leaves a tiny rest, hence
    // the tolerance.
    EXPECT_NEAR(arrows.transform().b, 0, 1e-5);
    EXPECT_NEAR(arrows.transform().a, -1, 1e-5);  // half a turn
    grid.reduceHandleImageAnimated(true);
    loop().advance(KVDataGridView::kArrowsDuration);
    // Compared exactly: the way back ends at the identity itself, not at a second half turn that
    // leaves rounding behind.
    EXPECT_EQ(arrows.transform(), ui::AffineTransform());
    EXPECT_EQ(arrows.center(), grid.toggleButtonImageRectUp().center());
}

}  // namespace
