// A tap that starts an animation acts once: tapped twice 30 to 200 ms apart, as a gloved hand or
// a hurried finger does, through the window on the whole application, the screen ends as the
// first tap left it. What an animation moves takes no touch until it ends, and drops it rather
// than pass it beneath; a control that starts a move without moving itself does not turn the
// screen back meanwhile. Each row checks the screen the taps left, and that it answers its next tap.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QuickTaps.h"
#include "RiderWrites.h"
#include "app/detail/ElevationDetailViewController.h"
#include "app/detail/KVImageToggleButton.h"
#include "app/detail/KVUValueRangeView.h"
#include "app/detail/SessionDetailHeaderView.h"
#include "app/detail/SessionDetailTableModel.h"
#include "app/detail/SessionDetailViewController.h"
#include "app/detail/SessionGraphView.h"
#include "app/elements/IconActionSheet.h"
#include "app/elements/KVBubbleChooserView.h"
#include "app/elements/KVValuePickers.h"
#include "app/grid/KVDataGridContainer.h"
#include "app/grid/KVDataGridView.h"
#include "app/history/AddSessionTableViewController.h"
#include "app/history/HistoryViewSessionController.h"
#include "app/ride/KVHeaderBarView.h"
#include "app/ride/KVRideTabLiveMap.h"
#include "app/ride/MainViewController.h"
#include "app/ride/SessionDataViewController.h"
#include "app/ride/SwitchViewController.h"
#include "app/routes/KVURouteMapView.h"
#include "app/routes/KVURouteSharing.h"
#include "app/routes/KVURoutesDetailViewController.h"
#include "app/routes/KVURoutesMainViewController.h"
#include "app/routes/search/KVURoutesSearchViewController.h"
#include "framework/server/KVWeather.h"
#include "framework/server/KVWeatherForecast.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "support/WindowTouches.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"
#include "ui/TableView.h"

namespace riderwrites {

namespace animatedtaps {

using quicktaps::middleOf;

constexpr double kQuick = 0.15;   // s between the taps of a hurried finger
constexpr double kGloved = 0.03;  // and of a gloved hand that bounces
constexpr double kSlow = 0.2;     // and of a finger lifted well off the glass

// A tap on the view's middle, and `after` seconds later one on its middle as it is drawn then: a
// finger follows what it taps.
void tapTwiceOn(RiderWrites& f, const ui::View& first, const ui::View& second, double after) {
    f.window().tap(middleOf(f, first));
    platform::MainLoop::main().runUntilIdle();
    platform::MainLoop::main().advance(after);
    f.window().tap(middleOf(f, second));
    RiderWrites::settle(2);
}

void tapTwiceOn(RiderWrites& f, const ui::View& v, double after) { tapTwiceOn(f, v, v, after); }

// The root's tab bar lies in the window, where a rider reaches the other tabs.
bool tabBarShown(RiderWrites& f) {
    if (!f.root()) return false;
    f.window().layoutIfNeeded();
    const ui::TabBar& bar = f.root()->mainTabBarController().tabBar();
    const ui::Rect r = bar.convertRectTo(bar.bounds(), nullptr);
    return !bar.isHidden() && r.maxY() <= f.window().bounds().height() + 0.5f;
}

// ---- the ride detail ----

// History -> the ride with a trace: its detail, loaded.
SessionDetailViewController* openRideDetail(RiderWrites& f) {
    storeARideWithATrace(f);
    auto* history = historyTab(f);
    if (!history) return nullptr;
    touches::tapRow(*history->tableView(), {0, 1});
    RiderWrites::settle();
    auto* detail = dynamic_cast<SessionDetailViewController*>(history->navigationController()->topViewController());
    if (!detail || !platform::MainLoop::main().runUntil([&] { return detail->backgroundLoadFinished(); }, 30))
        return nullptr;
    RiderWrites::settle();
    return detail;
}

SessionDetailViewController* detailShown(RiderWrites& f) {
    auto* history = f.root() ? f.root()->historyViewController().get() : nullptr;
    return history ? dynamic_cast<SessionDetailViewController*>(history->navigationController()->topViewController())
                   : nullptr;
}

// The small map's enlarge button twice: the map large, without the tab bar, as one tap leaves it.
void enlargeTheRideMapTwice(RiderWrites& f, double after) {
    auto* detail = openRideDetail(f);
    ASSERT_TRUE(detail && detail->headerView() && detail->headerView()->map()) << "no ride map";
    auto& header = *detail->headerView();
    tapTwiceOn(f, *header.mapEnlargeButton(), after);
    EXPECT_TRUE(header.isMapEnlarged()) << "the map is small again";
    EXPECT_FALSE(tabBarShown(f)) << "the tab bar shows over the large map";
}

// The large map's exit: the small map, the tab bar back; Back: the History list with its tab bar.
bool shrinkTheRideMapThenBack(RiderWrites& f) {
    auto* detail = detailShown(f);
    if (!detail || !detail->headerView()) return false;
    auto& header = *detail->headerView();
    touches::tapView(f.window(), *header.mapEnlargeButton());
    RiderWrites::settle();
    if (header.isMapEnlarged() || !tabBarShown(f)) return false;
    auto* nav = detail->navigationController();
    f.window().layoutIfNeeded();
    if (!nav || !nav->navigationBar().backButton()) return false;
    touches::tapView(f.window(), *nav->navigationBar().backButton());
    RiderWrites::settle();
    return nav->viewControllers().size() == 1u && tabBarShown(f);
}

// The detail's map made large, its chooser of the trace's colouring opened.
KVBubbleChooserView* largeRideMapsChooser(RiderWrites& f) {
    auto* detail = openRideDetail(f);
    if (!detail || !detail->headerView() || !detail->headerView()->map()) return nullptr;
    auto& header = *detail->headerView();
    tap(f, *header.mapEnlargeButton());
    RiderWrites::settle();
    if (!header.isMapEnlarged() || !header.coloredTraceChooser() || header.coloredTraceChooser()->isHidden()) return nullptr;
    return header.coloredTraceChooser().get();
}

int optionOfType(const SessionDetailHeaderView& header, std::int32_t type) {
    const auto& options = header.bubbleChooserDataSource();
    for (int i = 0; i < int(options.size()); ++i)
        if (options[i].type == type) return i;
    return -1;
}

// The chooser's option of the colouring `type` tapped, the chooser opened first.
void chooseColouring(RiderWrites& f, SessionDetailHeaderView& header, std::int32_t type) {
    auto& chooser = *header.coloredTraceChooser();
    tap(f, *chooser.mainButton());
    RiderWrites::settle();
    const int option = optionOfType(header, type);
    ASSERT_GE(option, 0);
    tap(f, *chooser.buttons()[std::size_t(option)]);
    RiderWrites::settle();
}

// The exit icon back at the top left corner of the large map, below the legend when it shows.
void expectExitIconInPlace(SessionDetailHeaderView& header) {
    const float legend = header.valueRangeView()->isHidden() ? 0 : header.valueRangeView()->bounds().height();
    EXPECT_FLOAT_EQ(header.mapEnlargeButton()->frame().y(), 10 + legend) << "the exit button moved away";
    EXPECT_FLOAT_EQ(header.mapEnlargeButtonImage()->frame().y(), 10 + legend) << "the exit icon moved away";
}

// The elevation chart of the ride, from its row in the detail.
ElevationDetailViewController* openElevationChart(RiderWrites& f) {
    auto* detail = openRideDetail(f);
    if (!detail) return nullptr;
    const auto& sections = detail->tableModel()->sections();
    for (std::size_t s = 0; s < sections.size(); ++s)
        for (std::size_t r = 0; r < sections[s].tableCells().size(); ++r)
            if (sections[s].tableCells()[r] == detail->tableModel()->elevationChartCell()) {
                touches::tapRow(*detail->tableView(), {int(s), int(r)});
                RiderWrites::settle();
                return dynamic_cast<ElevationDetailViewController*>(detail->navigationController()->topViewController());
            }
    return nullptr;
}

ElevationDetailViewController* chartShown(RiderWrites& f) {
    auto* history = f.root() ? f.root()->historyViewController().get() : nullptr;
    return history ? dynamic_cast<ElevationDetailViewController*>(history->navigationController()->topViewController())
                   : nullptr;
}

// ---- the ride tab ----

// The weather module's forecast for the rider's place, as the ride tab hears it.
void forecastArrives() {
    auto weather = std::make_shared<KVWeather>();
    weather->setCondition("sunny");
    weather->setTempInCelsius(18);
    weather->setTempInFahrenheit(64.4f);
    auto forecast = std::make_shared<KVWeatherForecast>();
    forecast->setCoordinates({48.2, 16.37});
    forecast->setCurrentWeather(weather);
    platform::NotificationCenter::defaultCenter().postWithUserObject("kNotifyWeatherDidUpdate", nullptr,
                                                                     platform::Value::object(forecast));
}

bool weatherPanelOpen(MainViewController& tab) {
    return tab.headerBar()->weatherOverlayView()->frame() == KVHeaderBarView::weatherOverlayViewFrameVisible;
}

// The ride tab's split table, opened with its action button during a ride.
SessionDataViewController* openTheSplitTable(RiderWrites& f) {
    startARide(f);
    if (::testing::Test::HasFatalFailure()) return nullptr;
    auto* tab = f.rideTab();
    tap(f, tab->actionButtonView().middleButtonRight());
    RiderWrites::settle(2);
    auto* stack = dynamic_cast<ui::NavigationController*>(f.window().topMostViewController());
    return stack ? dynamic_cast<SessionDataViewController*>(stack->topViewController()) : nullptr;
}

SessionDataViewController* splitTableShown(RiderWrites& f) {
    auto* stack = dynamic_cast<ui::NavigationController*>(f.window().topMostViewController());
    return stack ? dynamic_cast<SessionDataViewController*>(stack->topViewController()) : nullptr;
}

// The split table's flip button, at the left of its bar.
const ui::View* flipButton(RiderWrites& f, SessionDataViewController& screen) {
    auto* stack = screen.navigationController();
    f.window().layoutIfNeeded();
    return stack && !stack->navigationBar().leftViews().empty() ? stack->navigationBar().leftViews().front().get() : nullptr;
}

// ---- the routes ----

// The rider's route, its detail screen shown (the rider logged in, the route brought in).
KVURoutesDetailViewController* openRoute(RiderWrites& f) {
    maprows::logInWithARoute(f);
    if (::testing::Test::HasFatalFailure()) return nullptr;
    return maprows::openTheRoute(f);
}

KVURoutesDetailViewController* routeShown(RiderWrites& f) {
    auto* stack = dynamic_cast<ui::NavigationController*>(f.root() ? f.root()->mainTabBarController().selectedViewController() : nullptr);
    return stack ? dynamic_cast<KVURoutesDetailViewController*>(stack->topViewController()) : nullptr;
}

// The first view on the right of the navigation bar over `screen`: a button with a picture.
const ui::View* rightBarView(RiderWrites& f, ui::ViewController& screen) {
    auto* stack = screen.navigationController();
    f.window().layoutIfNeeded();
    return stack && !stack->navigationBar().rightViews().empty() ? stack->navigationBar().rightViews().front().get() : nullptr;
}

// The route's share sheet, in the window.
std::shared_ptr<IconActionSheet> shareSheetShown(KVURoutesDetailViewController& route) {
    auto sheet = route.sharing() ? route.sharing()->sharePanel() : nullptr;
    return sheet && sheet->window() ? sheet : nullptr;
}

// The route's share button: its sheet comes up.
bool shareSheetOpens(RiderWrites& f) {
    auto* route = routeShown(f);
    if (!route || !rightBarView(f, *route)) return false;
    touches::tapView(f.window(), *rightBarView(f, *route));
    RiderWrites::settle();
    return shareSheetShown(*route) != nullptr;
}

// The route's map made large by a tap on it.
bool enlargeTheRouteMap(RiderWrites& f, KVURoutesDetailViewController& route) {
    tap(f, *route.routeMapView()->mapEnlargeButton());
    RiderWrites::settle();
    return route.routeMapView()->isMapEnlarged();
}

// The route search, opened from the Routes tab's search button, its first search answered.
KVURoutesSearchViewController* openRouteSearch(RiderWrites& f) {
    maprows::logInWithARoute(f);
    if (::testing::Test::HasFatalFailure()) return nullptr;
    f.openTab(2);
    RiderWrites::settle();
    auto* stack = dynamic_cast<ui::NavigationController*>(f.root()->mainTabBarController().selectedViewController());
    const ui::View* search = stack ? rightBarView(f, *stack->topViewController()) : nullptr;
    if (!search) return nullptr;
    touches::tapView(f.window(), *search);
    RiderWrites::settle(2);
    auto* shown = dynamic_cast<ui::NavigationController*>(f.window().topMostViewController());
    auto* screen = shown ? dynamic_cast<KVURoutesSearchViewController*>(shown->topViewController()) : nullptr;
    if (screen) maprows::passes(maprows::routeWorkDone, 10);
    RiderWrites::settle();
    return screen;
}

KVURoutesSearchViewController* routeSearchShown(RiderWrites& f) {
    auto* shown = dynamic_cast<ui::NavigationController*>(f.window().topMostViewController());
    return shown ? dynamic_cast<KVURoutesSearchViewController*>(shown->topViewController()) : nullptr;
}

// ---- the manual entry ----

AddSessionTableViewController* manualEntryShown(RiderWrites& f) {
    auto* stack = dynamic_cast<ui::NavigationController*>(f.window().topMostViewController());
    return stack ? dynamic_cast<AddSessionTableViewController*>(stack->topViewController()) : nullptr;
}

struct Row {
    std::string what;  // letters and digits: the row's name in the test list
    // From the first screen: the two taps, and what they left checked.
    std::function<void(RiderWrites&)> taps;
    // The screen's next tap: true when it had its effect.
    std::function<bool(RiderWrites&)> answers;
    // Before the application starts: what the row needs outside it (a stand-in service). May be empty.
    std::function<std::shared_ptr<void>()> outside = {};
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.what; }

std::vector<Row> rows() {
    return {
        // History -> a ride -> the small map's enlarge button twice: the map stays large, and its
        // exit and Back leave the tab bar where the rider reaches the other tabs.
        {"RideMapEnlargeTwice", [](RiderWrites& f) { enlargeTheRideMapTwice(f, kQuick); }, shrinkTheRideMapThenBack},
        {"RideMapEnlargeTwiceGloved", [](RiderWrites& f) { enlargeTheRideMapTwice(f, kGloved); },
         shrinkTheRideMapThenBack},
        // The large map's exit twice: the map small, the tab bar back.
        {"RideMapExitTwice",
         [](RiderWrites& f) {
             auto* detail = openRideDetail(f);
             ASSERT_TRUE(detail && detail->headerView() && detail->headerView()->map()) << "no ride map";
             auto& header = *detail->headerView();
             tap(f, *header.mapEnlargeButton());
             RiderWrites::settle();
             ASSERT_TRUE(header.isMapEnlarged());
             tapTwiceOn(f, *header.mapEnlargeButton(), kQuick);
             EXPECT_FALSE(header.isMapEnlarged()) << "the map is large again";
             EXPECT_TRUE(tabBarShown(f)) << "no tab bar under the small map";
         },
         [](RiderWrites& f) {
             auto* detail = detailShown(f);
             if (!detail) return false;
             tap(f, *detail->headerView()->mapEnlargeButton());
             RiderWrites::settle();
             return detail->headerView()->isMapEnlarged() && !tabBarShown(f);
         }},
        // On the large map, "no colouring" twice: the legend goes once, and the exit icon stays
        // at the map's corner.
        {"RideMapNoColouringTwice",
         [](RiderWrites& f) {
             auto* chooser = largeRideMapsChooser(f);
             ASSERT_TRUE(chooser) << "no chooser on the large map";
             auto& header = *detailShown(f)->headerView();
             chooseColouring(f, header, 3);
             ASSERT_FALSE(header.valueRangeView()->isHidden()) << "no legend for the elevation";
             tap(f, *chooser->mainButton());
             RiderWrites::settle();
             tapTwiceOn(f, *chooser->buttons()[std::size_t(optionOfType(header, 0))], kQuick);
             EXPECT_TRUE(header.valueRangeView()->isHidden()) << "the legend stays";
             expectExitIconInPlace(header);
         },
         [](RiderWrites& f) { return shrinkTheRideMapThenBack(f); }},
        // The chooser's button twice: its options open, as one tap leaves them.
        {"RideMapChooserTwice",
         [](RiderWrites& f) {
             auto* chooser = largeRideMapsChooser(f);
             ASSERT_TRUE(chooser) << "no chooser on the large map";
             tapTwiceOn(f, *chooser->mainButton(), kQuick);
             EXPECT_FALSE(chooser->optionsClosed()) << "the options closed again";
         },
         [](RiderWrites& f) {
             auto& header = *detailShown(f)->headerView();
             const int option = optionOfType(header, 1);
             tap(f, *header.coloredTraceChooser()->buttons()[std::size_t(option)]);
             RiderWrites::settle();
             return header.coloredTraceChooser()->optionsClosed() && !header.valueRangeView()->isHidden();
         }},
        // The elevation chart's graph twice: the next series, pace.
        {"ElevationGraphTwice",
         [](RiderWrites& f) {
             auto* chart = openElevationChart(f);
             ASSERT_TRUE(chart && chart->graphTapButton()) << "no elevation chart";
             tapTwiceOn(f, *chart->graphTapButton(), kQuick);
             EXPECT_EQ(chart->currentGraphToDisplay(), 1) << "not the pace";
         },
         [](RiderWrites& f) {
             auto* chart = chartShown(f);
             if (!chart) return false;
             tap(f, *chart->graphTapButton());
             RiderWrites::settle();
             return chart->currentGraphToDisplay() == 0;
         }},
        // The chart's distance/duration toggle twice: over the duration.
        {"ElevationBaseToggleTwice",
         [](RiderWrites& f) {
             auto* chart = openElevationChart(f);
             ASSERT_TRUE(chart && chart->toggleButton()) << "no elevation chart";
             tapTwiceOn(f, *chart->toggleButton(), kQuick);
             EXPECT_EQ(chart->toggleButton()->selectedIndex(), 1) << "not over the duration";
             EXPECT_EQ(chart->graphView()->graphBase(), SessionGraphView::kGraphBaseDuration);
         },
         [](RiderWrites& f) {
             auto* chart = chartShown(f);
             if (!chart) return false;
             tap(f, *chart->toggleButton());
             RiderWrites::settle();
             return chart->toggleButton()->selectedIndex() == 0 &&
                    chart->graphView()->graphBase() == SessionGraphView::kGraphBaseDistance;
         }},
        // The ride tab's gear twice: the grid in its edit mode, the cells' picker out.
        {"RideTabGearTwice",
         [](RiderWrites& f) {
             auto* tab = f.rideTab();
             ASSERT_TRUE(tab);
             auto& grid = tab->dataGridContainer().dataGrid();
             tapTwiceOn(f, grid.settingsButton(), kQuick);
             EXPECT_TRUE(grid.changingViews()) << "the grid left its edit mode again";
             EXPECT_EQ(tab->dataGridContainer().dataViewPicker().frame(), KVDataGridContainer::dataViewPickerFrameVisible());
         },
         [](RiderWrites& f) {
             auto& grid = f.rideTab()->dataGridContainer().dataGrid();
             tap(f, grid.settingsButton());
             RiderWrites::settle();
             return !grid.changingViews() &&
                    f.rideTab()->dataGridContainer().dataViewPicker().frame() == KVDataGridContainer::dataViewPickerFrameHidden();
         }},
        // The grid's arrows twice, the second time where they are drawn as the grid nearly rests:
        // the map stays large.
        {"RideTabGridArrowsTwice",
         [](RiderWrites& f) {
             auto* tab = f.rideTab();
             ASSERT_TRUE(tab);
             tapTwiceOn(f, tab->toggleDataGridButton(), tab->dataGridContainer().dataGrid().toggleButtonImageView(),
                        quicktaps::kNearlyEnded);
             EXPECT_TRUE(tab->liveMap()->isMapEnlarged()) << "the map is small again";
             EXPECT_FALSE(tab->liveMap()->isGridOpen()) << "the grid is open again";
             EXPECT_FALSE(tabBarShown(f));
         },
         [](RiderWrites& f) {
             auto* tab = f.rideTab();
             tap(f, tab->toggleDataGridButton());
             RiderWrites::settle();
             return tab->liveMap()->isGridOpen() && !tab->liveMap()->isMapEnlarged() && tabBarShown(f);
         }},
        // The weather button twice: the panel comes down and stays.
        {"RideTabWeatherTwice",
         [](RiderWrites& f) {
             auto* tab = f.rideTab();
             ASSERT_TRUE(tab);
             forecastArrives();
             RiderWrites::settle();
             ASSERT_TRUE(tab->headerBar()->hasWeather());
             if (weatherPanelOpen(*tab)) {  // opened once by itself on a first start
                 tap(f, tab->toggleWeatherOverlayButton());
                 RiderWrites::settle();
             }
             ASSERT_FALSE(weatherPanelOpen(*tab));
             tapTwiceOn(f, tab->toggleWeatherOverlayButton(), kQuick);
             EXPECT_TRUE(weatherPanelOpen(*tab)) << "the panel went up again";
         },
         [](RiderWrites& f) {
             auto* tab = f.rideTab();
             tap(f, tab->toggleWeatherOverlayButton());
             RiderWrites::settle();
             return !weatherPanelOpen(*tab);
         }},
        // During a ride, the split table's flip twice: the graph.
        {"SplitTableFlipTwice",
         [](RiderWrites& f) {
             auto* screen = openTheSplitTable(f);
             ASSERT_TRUE(screen && flipButton(f, *screen)) << "no split table";
             // The bar puts a new button in its place: the finger taps the same spot.
             const ui::Point flip = middleOf(f, *flipButton(f, *screen));
             quicktaps::tapTwice(f, flip, flip, kQuick);
             EXPECT_TRUE(screen->paceTableView()->isHidden()) << "the table shows again";
             EXPECT_FALSE(screen->sessionGraphView()->isHidden());
         },
         [](RiderWrites& f) {
             auto* screen = splitTableShown(f);
             if (!screen || !flipButton(f, *screen)) return false;
             touches::tapView(f.window(), *flipButton(f, *screen));
             RiderWrites::settle();
             return !screen->paceTableView()->isHidden() && screen->sessionGraphView()->isHidden();
         }},
        // History -> the month's row twice: the month closes, as one tap leaves it.
        {"HistoryMonthTwice",
         [](RiderWrites& f) {
             storeARide(f);
             auto* history = historyTab(f);
             ASSERT_TRUE(history && history->expandedSections().count(0)) << "no open month";
             auto& table = *history->tableView();
             const ui::Point month = touches::rowPoint(f.window(), table, {0, 0});
             quicktaps::tapTwice(f, month, month, kQuick);
             EXPECT_FALSE(history->expandedSections().count(0)) << "the month opened again";
             EXPECT_EQ(table.numberOfRowsInSection(0), 1);
         },
         [](RiderWrites& f) {
             auto* history = f.root()->historyViewController().get();
             touches::tapRow(*history->tableView(), {0, 0});
             RiderWrites::settle();
             return history->expandedSections().count(0) == 1u;
         }},
        // On the manual entry, the distance's row and at once Save on the bar, which does not
        // move: the distance's picker comes up, and the entry is not asked for while its panel
        // rises (the window takes no touch meanwhile).
        {"ManualEntryRowThenSave",
         [](RiderWrites& f) {
             auto* history = historyTab(f);
             ASSERT_TRUE(history);
             auto entry = openManualEntry(f, *history);
             ASSERT_TRUE(entry);
             const ui::Point distance = touches::rowPoint(f.window(), *entry->tableView(), {1, 0});
             const ui::View* save = quicktaps::barButton(f, *entry, "Save");
             ASSERT_TRUE(save) << "no Save on the bar";
             quicktaps::tapTwice(f, distance, middleOf(f, *save), kQuick);
             auto& pickers = *entry->valuePickers();
             EXPECT_EQ(pickers.currentPicker(), pickers.distancePicker()) << "another picker came up";
             EXPECT_TRUE(quicktaps::inSight(*pickers.container()));
         },
         [](RiderWrites& f) {
             auto* entry = manualEntryShown(f);
             if (!entry) return false;
             auto& pickers = *entry->valuePickers();
             touches::tapRow(*entry->tableView(), {1, 1});
             RiderWrites::settle();
             return pickers.currentPicker() == pickers.durationPicker();
         }},
        // A route's share sheet: Cancel twice closes it, and no share starts from the icon
        // sliding away under the finger.
        {"RouteShareCancelTwice",
         [](RiderWrites& f) {
             auto* route = openRoute(f);
             ASSERT_TRUE(route && rightBarView(f, *route)) << "no route";
             tap(f, *rightBarView(f, *route));
             auto sheet = shareSheetShown(*route);
             ASSERT_TRUE(sheet && sheet->cancelButton()) << "no share sheet";
             touches::waitUntilStill(*sheet);
             // The finger comes down where it tapped: the sheet's icons slide down under it.
             const ui::Point cancel = middleOf(f, *sheet->cancelButton());
             quicktaps::tapTwice(f, cancel, cancel, kSlow);
             EXPECT_FALSE(shareSheetShown(*route)) << "the sheet stays";
         },
         shareSheetOpens,
         maprows::serviceWithARoute(true)},
        // The share sheet slides in with touches allowed: its Cancel takes the finger meanwhile.
        {"RouteShareCancelAsTheSheetComes",
         [](RiderWrites& f) {
             auto* route = openRoute(f);
             ASSERT_TRUE(route && rightBarView(f, *route)) << "no route";
             f.window().tap(middleOf(f, *rightBarView(f, *route)));
             platform::MainLoop::main().runUntilIdle();
             auto sheet = shareSheetShown(*route);
             ASSERT_TRUE(sheet && sheet->cancelButton()) << "no share sheet";
             // Cancel, at the sheet's foot, comes into the window last.
             constexpr double kCancelInSight = 0.3;  // s of the sheet's 0.4 s slide
             platform::MainLoop::main().advance(kCancelInSight);
             f.window().tap(middleOf(f, *sheet->cancelButton()));
             RiderWrites::settle(2);
             EXPECT_FALSE(shareSheetShown(*route)) << "the sheet took no touch as it came";
         },
         shareSheetOpens,
         maprows::serviceWithARoute(true)},
        // The large route map's minimize button twice: the map small, and the share button that
        // comes back in its place opens no sheet.
        {"RouteMapMinimizeTwice",
         [](RiderWrites& f) {
             auto* route = openRoute(f);
             ASSERT_TRUE(route && enlargeTheRouteMap(f, *route)) << "no large route map";
             const ui::View* minimize = rightBarView(f, *route);
             ASSERT_TRUE(minimize);
             const ui::Point at = middleOf(f, *minimize);
             quicktaps::tapTwice(f, at, at, kQuick);
             EXPECT_FALSE(route->routeMapView()->isMapEnlarged()) << "the map is large again";
             EXPECT_FALSE(shareSheetShown(*route)) << "the share sheet came up";
             EXPECT_TRUE(tabBarShown(f));
         },
         [](RiderWrites& f) {
             auto* route = routeShown(f);
             return route && enlargeTheRouteMap(f, *route) && !tabBarShown(f);
         },
         maprows::serviceWithARoute(true)},
        // The small route map's download button twice: the large map in its download mode, once.
        {"RouteMapDownloadTwice",
         [](RiderWrites& f) {
             auto* route = openRoute(f);
             ASSERT_TRUE(route) << "no route";
             auto& map = *route->routeMapView();
             tapTwiceOn(f, *map.startDownloadModeButton(), kQuick);
             RiderWrites::settle(2);
             EXPECT_TRUE(map.isMapEnlarged());
             EXPECT_TRUE(map.isInDownloadMode()) << "the download mode closed again";
             EXPECT_FALSE(tabBarShown(f));
         },
         [](RiderWrites& f) {
             auto* route = routeShown(f);
             if (!route) return false;
             const ui::View* minimize = rightBarView(f, *route);
             if (!minimize) return false;
             touches::tapView(f.window(), *minimize);
             RiderWrites::settle(2);
             return !route->routeMapView()->isMapEnlarged() && tabBarShown(f);
         },
         maprows::serviceWithARoute(true)},
        // The route's rate button twice: the rating panel comes and stays.
        {"RouteRateTwice",
         [](RiderWrites& f) {
             auto* route = openRoute(f);
             ASSERT_TRUE(route) << "no route";
             tapTwiceOn(f, *route->rateRouteButton(), kQuick);
             EXPECT_TRUE(route->rateRouteButton()->isSelected()) << "the panel went back";
             EXPECT_EQ(route->rateBigContainerView()->frame().x(), 0);
         },
         [](RiderWrites& f) {
             auto* route = routeShown(f);
             if (!route) return false;
             tap(f, *route->rateRouteButton());
             RiderWrites::settle();
             return !route->rateRouteButton()->isSelected() && route->rateBigContainerView()->frame().x() > 0;
         },
         maprows::serviceWithARoute(true)},
        // The route search's map/list button twice: the list, once.
        {"RouteSearchFlipTwice",
         [](RiderWrites& f) {
             auto* search = openRouteSearch(f);
             ASSERT_TRUE(search) << "no route search";
             const bool list = search->isShowingListSearch();
             const ui::Point at = middleOf(f, *search->mapOrListToolbarButton());
             quicktaps::tapTwice(f, at, at, kQuick);
             EXPECT_NE(search->isShowingListSearch(), list) << "back to what it showed";
             EXPECT_FALSE(search->isTransitioning());
         },
         [](RiderWrites& f) {
             auto* search = routeSearchShown(f);
             if (!search) return false;
             const bool list = search->isShowingListSearch();
             tap(f, *search->mapOrListToolbarButton());
             RiderWrites::settle(2);
             return search->isShowingListSearch() != list;
         },
         maprows::serviceWithARoute(true)},
        // The large ride map's legend comes down with touches allowed: the exit, moving down with
        // it, takes the finger meanwhile.
        {"RideMapExitAsTheLegendComes",
         [](RiderWrites& f) {
             auto* chooser = largeRideMapsChooser(f);
             ASSERT_TRUE(chooser) << "no chooser on the large map";
             auto& header = *detailShown(f)->headerView();
             chooseColouring(f, header, 0);
             ASSERT_TRUE(header.valueRangeView()->isHidden());
             tap(f, *chooser->mainButton());
             RiderWrites::settle();
             tapTwiceOn(f, *chooser->buttons()[std::size_t(optionOfType(header, 3))], *header.mapEnlargeButton(), kQuick);
             EXPECT_FALSE(header.isMapEnlarged()) << "the exit took no touch as the legend came";
         },
         [](RiderWrites& f) {
             auto* detail = detailShown(f);
             if (!detail) return false;
             tap(f, *detail->headerView()->mapEnlargeButton());
             RiderWrites::settle();
             return detail->headerView()->isMapEnlarged();
         }},
    };
}

std::string rowName(const ::testing::TestParamInfo<Row>& info) { return info.param.what; }

class AnimatedTap : public RiderWrites, public ::testing::WithParamInterface<Row> {};

TEST_P(AnimatedTap, ActsOnceAndTheScreenAnswersNext) {
    const Row& row = GetParam();
    if (row.outside) outside_ = row.outside();
    beginInAFolder();
    row.taps(*this);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(ui::Application::shared().isIgnoringInteractionEvents()) << "the window stays deaf";
    EXPECT_TRUE(alertTexts().empty()) << ::testing::PrintToString(alertTexts());
    EXPECT_TRUE(row.answers(*this)) << "the screen does not answer its next tap";
}

INSTANTIATE_TEST_SUITE_P(TwoQuickTaps, AnimatedTap, ::testing::ValuesIn(rows()), rowName);

}  // namespace animatedtaps

}  // namespace riderwrites
