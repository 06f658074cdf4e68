// Every list that stands above the tab bar, reached and scrolled to its end as a rider's finger
// does in a phone window with the tabs the root screen has: its last row lies wholly above the
// bar, however the list's screen sized its own view.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/database/DBTestSupport.h"
#include "app/detail/PaceTableViewController.h"
#include "app/detail/SessionDetailViewController.h"
#include "app/history/HistoryViewSessionController.h"
#include "app/routes/KVURoutesListViewController.h"
#include "app/routes/KVURoutesMainViewController.h"
#include "app/routes/RoutesTestSupport.h"
#include "app/settingskit/VESKAppSettingsViewController.h"
#include "app/settingsscreens/SettingsDelegate.h"
#include "app/settingsscreens/SportTypeTableViewController.h"
#include "framework/gps/GPSModule.h"
#include "framework/modules/KVFRouteModule.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "support/PixelChecks.h"
#include "support/WindowTouches.h"
#include "support/settings/SettingsScreenTest.h"
#include "ui/NavigationController.h"
#include "ui/SegmentedControl.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"

namespace lists_above_the_tab_bar {

// The root screen's tabs, in its order.
enum Tab { kRideTab, kHistoryTab, kRoutesTab, kOfflineMapTab, kSettingsTab, kTabs };

class ListsAboveTheTabBar : public testsupport::SettingsScreenTest {
public:
    using SettingsScreenTest::settle;
    using SettingsScreenTest::window;
    // The stack shown in its tab of the root screen, the tab tapped as a rider does.
    void openTab(Tab tab, std::shared_ptr<ui::NavigationController> stack) {
        std::vector<ui::ViewController::Ptr> tabs;
        for (int i = 0; i < kTabs; ++i) tabs.push_back(i == tab ? stack : std::make_shared<ui::ViewController>());
        tabs_ = std::make_shared<ui::TabBarController>();
        tabs_->setViewControllers(tabs);
        stack_ = std::move(stack);
        show(tabs_);
        ui::TabBar& bar = tabs_->tabBar();
        window->tap(bar.convertRectTo(bar.itemRect(tab), nullptr).center());
        settle();
        window->layoutIfNeeded();
    }
    ui::NavigationController& stack() { return *stack_; }
    // The bar's top edge in window points.
    float barTop() {
        ui::TabBar& bar = tabs_->tabBar();
        return bar.convertRectTo(bar.bounds(), nullptr).y();
    }
    // A finger drawn up across the part of the list above the bar, again and again, until the
    // list goes no further.
    void dragToTheEnd(ui::ScrollView& list) {
        for (int drags = 0; drags < 100; ++drags) {
            window->layoutIfNeeded();
            const ui::Rect seen = list.convertRectTo(list.bounds(), nullptr);
            const float top = seen.y(), bottom = std::min(seen.maxY(), barTop());
            const ui::Point from{seen.midX(), bottom - (bottom - top) * 0.2f};
            const float to = top + (bottom - top) * 0.2f;
            const float before = list.contentOffset().y;
            window->sendTouch(ui::TouchPhase::Began, from);
            window->sendTouch(ui::TouchPhase::Moved, {from.x, (from.y + to) / 2});
            window->sendTouch(ui::TouchPhase::Moved, {from.x, to});
            window->sendTouch(ui::TouchPhase::Ended, {from.x, to});
            touches::waitUntilStill(list);
            if (list.contentOffset().y <= before) return;
        }
        ADD_FAILURE() << "the list never comes to its end";
    }

    std::shared_ptr<routes_test::StoredRoutes> routes = std::make_shared<routes_test::StoredRoutes>();
    std::optional<TempDir> dbFolder;
    std::shared_ptr<ThreadsafeDBModule> db;

protected:
    void beforeFrameworkStarts() override { storage = routes; }
    std::vector<KVModuleClass> moduleClasses() override { return {GPSModule::moduleClass(), KVFRouteModule::moduleClass()}; }
    void TearDown() override {
        tabs_.reset();
        stack_.reset();
        SettingsScreenTest::TearDown();
        db.reset();
        dbFolder.reset();
    }

private:
    std::shared_ptr<ui::TabBarController> tabs_;
    std::shared_ptr<ui::NavigationController> stack_;
};

// The last row of the last section that has rows, in the table's own points.
ui::Rect lastRow(ui::TableView& table) {
    for (int s = table.numberOfSections() - 1; s >= 0; --s)
        if (const int rows = table.numberOfRowsInSection(s); rows > 0) return table.rectForRowAtIndexPath({s, rows - 1});
    ADD_FAILURE() << "the list has no rows";
    return {};
}

// ---- how a rider reaches each list

ui::TableView* myRoutesCreated(ListsAboveTheTabBar& f) {
    for (int i = 0; i < 6; ++i) {
        auto route = routes_test::makeRoute("Route " + std::to_string(i + 1), 1000 * (i + 1), 10 * i, 45.0 + 0.01 * i, 5.0);
        route->setIsOwned(true);
        f.routes->routes.push_back(route);
    }
    auto screen = std::make_shared<KVURoutesMainViewController>();
    f.openTab(kRoutesTab, std::make_shared<ui::NavigationController>(screen));
    platform::MainLoop::main().runUntil([&] { return screen->title().find('(') != std::string::npos; }, 5);
    ui::SegmentedControl& categories = *screen->myRoutesSegmentedControl();
    const ui::Rect r = categories.convertRectTo(categories.bounds(), nullptr);
    touches::waitUntilStill(categories);
    f.window->tap({r.x() + r.width() * 5 / 6, r.midY()});  // "Created", the third of three
    f.settle();
    EXPECT_EQ(screen->title(), "Created (6)");
    return screen->listViewController()->tableView().get();
}

std::shared_ptr<VESKAppSettingsViewController> settingsTab(ListsAboveTheTabBar& f) {
    auto tab = SettingsDelegate::makeSettingsTab();
    auto stack = std::make_shared<ui::NavigationController>(tab);
    // As the root screen has the tab: made without its bar, which it shows once the tab is chosen.
    stack->setNavigationBarHidden(true);
    f.openTab(kSettingsTab, stack);
    stack->setNavigationBarHidden(false);
    f.window->layoutIfNeeded();
    return tab;
}

ui::TableView* settingsList(ListsAboveTheTabBar& f) { return settingsTab(f)->tableView().get(); }

// A row of the settings list tapped: the screen it opens.
template <class Screen> Screen* settingsChild(ListsAboveTheTabBar& f, const ui::IndexPath& row) {
    auto tab = settingsTab(f);
    touches::tapRow(*tab->tableView(), row);
    f.settle();
    auto* screen = dynamic_cast<Screen*>(f.stack().topViewController());
    EXPECT_TRUE(screen) << "the row opens no " << typeid(Screen).name();
    return screen;
}

ui::TableView* defaultActivity(ListsAboveTheTabBar& f) {
    auto* chooser = settingsChild<SportTypeTableViewController>(f, {1, 2});
    return chooser ? chooser->tableView().get() : nullptr;
}

ui::TableView* voiceFeedback(ListsAboveTheTabBar& f) {
    auto* voice = settingsChild<VESKAppSettingsViewController>(f, {1, 3});
    return voice ? voice->tableView().get() : nullptr;
}

std::shared_ptr<HistoryViewSessionController> historyTab(ListsAboveTheTabBar& f) {
    f.dbFolder.emplace();
    f.db = openTestDB(f.dbFolder->path());
    const std::int32_t user = f.db->createUserLocal(false);
    f.db->setStdUser(user);
    for (int day = 1; day <= 12; ++day) {
        auto ride = std::make_shared<KVSession>();
        const std::int64_t start = (1709251200LL + day * 86400LL) * 1000;  // March 2024
        ride->setStartUnixTimeStampInMilliseconds(start);
        ride->setEndUnixTimeStampInMilliseconds(start + 3600000);
        ride->setDurationInMilliseconds(3600000);
        ride->setDistanceInMeter(20000.0f + float(day) * 100);
        ride->setSportType(3);
        f.db->insertNewSessionForUser(ride, user);
    }
    auto history = std::make_shared<HistoryViewSessionController>(f.db);
    history->registerNotifications();
    f.openTab(kHistoryTab, std::make_shared<ui::NavigationController>(history));
    return history;
}

ui::TableView* history(ListsAboveTheTabBar& f) { return historyTab(f)->tableView().get(); }

// A ride of the list tapped: its detail, a table of its figures.
ui::TableView* rideDetail(ListsAboveTheTabBar& f) {
    touches::tapRow(*historyTab(f)->tableView(), {0, 1});
    f.settle(2);
    auto* detail = dynamic_cast<SessionDetailViewController*>(f.stack().topViewController());
    EXPECT_TRUE(detail) << "the ride's row opens no detail";
    return detail ? detail->tableView().get() : nullptr;
}

// A ride's split table, pushed on the History stack as the ride's detail pushes it: 15 km at
// 18 km/h, one row a kilometre.
ui::TableView* splitTable(ListsAboveTheTabBar& f) {
    historyTab(f);
    auto ride = std::make_shared<KVSession>();
    for (int m = 0; m <= 15000; m += 100) {
        auto p = std::make_shared<KVLocation>();
        p->setDistanceInMeter(float(m));
        p->setSessionDurationInMilliseconds(m * 200);
        ride->locationArray().push_back(p);
    }
    auto splits = std::make_shared<PaceTableViewController>();
    splits->setSession(ride);
    splits->setShowInHistory(true);
    f.stack().pushViewController(splits, true);
    f.settle();
    return splits->tableView().get();
}

struct List {
    const char* name;
    std::function<ui::TableView*(ListsAboveTheTabBar&)> open;
};
void PrintTo(const List& list, std::ostream* os) { *os << list.name; }

const List kLists[] = {
    {"MyRoutesCreated", myRoutesCreated},
    {"Settings", settingsList},
    {"SettingsDefaultActivity", defaultActivity},
    {"SettingsVoiceFeedback", voiceFeedback},
    {"History", history},
    {"HistoryRideDetail", rideDetail},
    {"HistorySplitTable", splitTable},
};

class EveryList : public ListsAboveTheTabBar, public ::testing::WithParamInterface<List> {
protected:
    void SetUp() override {
        ui::qt::ensureApplication();
        ListsAboveTheTabBar::SetUp();
    }
};

TEST_P(EveryList, ScrolledToItsEndItsLastRowLiesWhollyAboveTheTabBar) {
    ui::TableView* list = GetParam().open(*this);
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->window()) << "the list is not shown";
    dragToTheEnd(*list);
    window->layoutIfNeeded();
    const ui::Rect row = list->convertRectTo(lastRow(*list), nullptr);
    const ui::Rect seen = list->convertRectTo(list->bounds(), nullptr);
    EXPECT_LE(row.maxY(), barTop() + 0.5f) << "the last row ends under the bar";
    EXPECT_GE(row.y(), seen.y() - 0.5f) << "the last row's top is scrolled away";
    EXPECT_TRUE(ui::qt::renderToPng(*window, pixels::picturePath(std::string("list-end-") + GetParam().name), 2));
}

INSTANTIATE_TEST_SUITE_P(AboveTheTabBar, EveryList, ::testing::ValuesIn(kLists),
                         [](const ::testing::TestParamInfo<List>& info) { return std::string(info.param.name); });

}  // namespace lists_above_the_tab_bar
