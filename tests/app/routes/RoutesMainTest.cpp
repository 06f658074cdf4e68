// "My Routes": the remembered category, the order of each list, the count in the title, the
// placeholder of an empty category, the refresh and opening a route.
#include <gtest/gtest.h>

#include "RoutesTestSupport.h"
#include "app/routes/KVURoutesDetailViewController.h"
#include "app/routes/KVURoutesMainViewController.h"
#include "app/routes/search/KVURoutesSearchViewController.h"
#include "app/styling/KVUINavigationController.h"
#include "framework/core/KVNotifications.h"
#include "framework/modules/KVFRouteModule.h"
#include "platform/NotificationCenter.h"
#include "ui/NavigationController.h"
#include "app/routes/KVURoutesDetailViewController.h"
#include "app/stylesheet/FennowlarkStylesheet.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "platform/Bundle.h"

using namespace routes_test;

namespace {

// Runs the screen against a real route module fed from StoredRoutes. A test first fills the
// storage with stored, then calls open, and waits with loaded before it looks at titles with a
// count or at the order of the rows.
class RoutesMain : public RoutesTest {
protected:
    void SetUp() override {
        RoutesTest::SetUp();
        // The base class has already started the framework with an empty storage and without the
        // route module. It is reset and started again with the storage that the tests fill.
        // GPSModule has to be listed again, because positionAt needs it.
        KVFramework::resetForTesting();
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            delegate, settings, storage, {GPSModule::moduleClass(), KVFRouteModule::moduleClass()});
    }
    // A flaggedAt of 0 means not flagged, and any positive value is also the time used for
    // sorting. The longitude is fixed at 5.0, so distances between these routes depend on latitude
    // alone. Names should differ within a test, since makeRoute derives the route's id from the
    // name.
    std::shared_ptr<KVFRoute> stored(const std::string& name, double lat, double flaggedAt, bool used, bool owned) {
        auto r = makeRoute(name, 1000, 10, lat, 5.0);
        r->setIsBookmarked(flaggedAt > 0);
        if (flaggedAt > 0) r->setBookmarkedAt(platform::Date{flaggedAt});
        r->setIsUsed(used);
        r->setIsOwned(owned);
        storage->routes.push_back(r);
        return r;
    }
    // The navigation controller is kept in a member, so the stack outlives this call and tests can
    // look at what was pushed. A second call replaces it. The settings are handed over before the
    // view is first asked for.
    std::shared_ptr<KVURoutesMainViewController> open() {
        auto screen = std::make_shared<KVURoutesMainViewController>();
        screen->setRoutesSettings(routesSettings);
        nav = std::make_shared<ui::NavigationController>(screen);
        nav->view();
        screen->view();
        return screen;
    }
    // The title gains its count in brackets once the routes are there, which makes the bracket the
    // sign to wait for. If it does not come within the limit, the wait simply ends and the checks
    // that follow fail.
    void loaded(KVURoutesMainViewController& screen) {
        loop().runUntil([&] { return screen.title().find('(') != std::string::npos; }, 5);
    }
    static std::vector<std::string> names(KVURoutesMainViewController& screen) {
        std::vector<std::string> n;
        for (const auto& r : screen.listViewController()->currentRoutes()) n.push_back(r->name());
        return n;
    }
    // Sets the segment and then calls the change handler itself, so the switch does not depend on
    // the control reporting a change made in code. Choosing the current category again is allowed
    // and runs the handler once more.
    void choose(KVURoutesMainViewController& screen, int category) {
        screen.myRoutesSegmentedControl()->setSelectedSegmentIndex(category);
        screen.myRoutesFilterChanged();
    }

    std::shared_ptr<StoredRoutes> storage = std::make_shared<StoredRoutes>();
    std::shared_ptr<RoutesSettings> routesSettings = std::make_shared<RoutesSettings>();
    std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(RoutesMain, FirstLaunchShowsFlaggedRoutesNewestFirstWithTheirCount) {
    stored("Old flag", 45.0, 1000, false, false);
    stored("New flag", 45.1, 5000, false, false);
    // This route counts as completed, so it is in the storage but must be missing from both the
    // flagged list and its count.
    stored("Not flagged", 45.2, 0, true, false);
    auto screen = open();
    EXPECT_EQ(screen->myRoutesSegmentedControl()->selectedSegmentIndex(), 0);
    // Before the routes are loaded the title is the bare category name, so that no count of 0 is
    // shown by mistake.
    EXPECT_EQ(screen->title(), "Flagged");
    loaded(*screen);
    EXPECT_EQ(screen->title(), "Flagged (2)");
    EXPECT_EQ(names(*screen), (std::vector<std::string>{"New flag", "Old flag"}));
    EXPECT_TRUE(screen->noRouteView()->view()->isHidden());
}

TEST_F(RoutesMain, TheChosenCategoryIsRememberedAcrossLaunches) {
    stored("Mine", 45.0, 0, false, true);
    auto first = open();
    loaded(*first);
    choose(*first, KVURoutesMainViewController::Created);
    EXPECT_EQ(first->title(), "Created (1)");
    // A new screen in the same process stands in for the next launch. It has not loaded its routes
    // yet, so its title has the category without a count.
    auto second = open();
    EXPECT_EQ(second->myRoutesSegmentedControl()->selectedSegmentIndex(), KVURoutesMainViewController::Created);
    EXPECT_EQ(second->title(), "Created");
}

TEST_F(RoutesMain, CompletedRoutesNearestFirstAndSortedAgainAfterAHundredMetres) {
    // Lets the test write offsets in metres: 30 * kMetre is 30 m to the north. From latitude 45.0
    // the route North is 30 m away and South 20 m.
    constexpr double kMetre = 1 / 111195.0;  // degrees of latitude
    stored("North", 45.0 + 30 * kMetre, 0, true, false);
    stored("South", 45.0 - 20 * kMetre, 0, true, false);
    auto screen = open();
    loaded(*screen);
    choose(*screen, KVURoutesMainViewController::Completed);
    EXPECT_EQ(names(*screen), (std::vector<std::string>{"North", "South"}));  // no position: the manager's order

    positionAt(45.0, 5.0);
    // The category is chosen again so that the list is sorted with the position now known: South
    // at 20 m comes before North at 30 m.
    choose(*screen, KVURoutesMainViewController::Completed);
    EXPECT_EQ(names(*screen), (std::vector<std::string>{"South", "North"}));

    // Fixes the position module turns down still tell where the rider is: 50 m from the
    // last sort changes nothing, 150 m sorts again.
    positionAt(45.0 + 50 * kMetre, 5.0);
    // At 50 m north of the start, North is 20 m away and South 70 m. A new sort would therefore
    // swap them, and the unchanged order shows that none took place.
    EXPECT_EQ(names(*screen), (std::vector<std::string>{"South", "North"}));
    // Now North is 120 m away and South 170 m, and the move since the last sort is over 100 m, so
    // the order turns round without choosing the category again.
    positionAt(45.0 + 150 * kMetre, 5.0);
    EXPECT_EQ(names(*screen), (std::vector<std::string>{"North", "South"}));
}

TEST_F(RoutesMain, EmptyCategoriesShowTheirPlaceholderBelowTheList) {
    auto screen = open();
    loaded(*screen);
    struct Case { int category; bool text; bool button; const char* head; } cases[] = {
        {KVURoutesMainViewController::Flagged, true, false, "No flagged routes"},
        {KVURoutesMainViewController::Completed, false, false, "You have not completed a route yet"},
        {KVURoutesMainViewController::Created, true, true, "No created routes found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        // The same screen goes through all three categories, so each placeholder also has to undo
        // the texts and button of the one before.
        choose(*screen, c.category);
        auto placeholder = screen->noRouteView();
        EXPECT_FALSE(placeholder->view()->isHidden());
        EXPECT_EQ(placeholder->noRouteHeadText()->text(), c.head);
        EXPECT_EQ(!placeholder->noRouteText()->isHidden(), c.text);
        EXPECT_EQ(!placeholder->noRouteButton()->isHidden(), c.button);
        auto table = screen->listViewController()->tableView();
        // The table's footer takes the height of the placeholder, which reserves the room for it
        // below the rows.
        EXPECT_FLOAT_EQ(table->rectForFooterInSection(0).height(), placeholder->view()->frame().height());
        EXPECT_EQ(screen->title(), KVURoutesMainViewController::categoryName(c.category) + " (0)");
    }
}

TEST_F(RoutesMain, AFinishedSyncStopsTheRefreshAndStoresItsTime) {
    auto screen = open();
    loaded(*screen);
    auto refresh = screen->listViewController()->pullToRefreshView();
    ASSERT_TRUE(refresh);
    // The indicator is started by hand, so the check needs no real synchronisation, only the
    // notification that ends one.
    refresh->startAnimating();
    platform::NotificationCenter::defaultCenter().post(kNotifyRouteSyncForCurrentUserFinished);
    EXPECT_FALSE(refresh->isAnimating());
    const platform::Value stored = platform::UserDefaults::standard().objectForKey(KVURoutesListViewController::kLastUpdatedKey);
    ASSERT_TRUE(stored.asDate());
    // The date has to reach both the stored defaults and the visible control. Each is asserted to
    // exist before the two are compared, because both are dereferenced.
    ASSERT_TRUE(refresh->lastUpdatedDate());
    EXPECT_EQ(*refresh->lastUpdatedDate(), *stored.asDate());

    // A failed request only stops the indicator.
    refresh->startAnimating();
    platform::NotificationCenter::defaultCenter().post(kNotifyRESTRequestFailedWithObject);
    EXPECT_FALSE(refresh->isAnimating());
}

TEST_F(RoutesMain, TappingARouteOpensItsDetail) {
    auto route = stored("Flagged one", 45.0, 100, false, false);
    auto screen = open();
    loaded(*screen);
    screen->openRoute(route);
    auto* detail = dynamic_cast<KVURoutesDetailViewController*>(nav->topViewController());
    ASSERT_TRUE(detail);
    // Compares pointers: the detail screen must work on the same route object and not on a copy,
    // and it gets the same settings object as this screen.
    EXPECT_EQ(detail->route(), route);
    EXPECT_EQ(detail->routesSettings(), routesSettings);
}

TEST_F(RoutesMain, SearchOpensTheRouteSearchInItsOwnPortraitNavigation) {
    auto screen = open();
    loaded(*screen);
    screen->searchForRoutes();
    // The search is presented over the tab and not pushed onto its stack, so it is looked for in
    // presentedViewController, one level inside its own navigation controller.
    auto* presented = dynamic_cast<KVUINavigationController*>(screen->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_TRUE(dynamic_cast<KVURoutesSearchViewController*>(presented->topViewController()));
}

TEST_F(RoutesMain, TheBarsOfTheTabAndOfARouteTakeTheSheetsHeaderColoursWithoutALineUnderneath) {
    // The style sheet is global, so it is set before either screen is created and taken away at
    // the end of the test. Left in place, it would colour the screens of later tests.
    KVStyleSheet::setGlobalStyleSheet(
        std::make_shared<FennowlarkStylesheet>(platform::Bundle::main().pathForResource("FennowlarkStylesheet", "yaml")));
    auto sheet = KVStyleSheet::globalStyleSheet();
    auto check = [&](ui::NavigationBar& bar) {
        EXPECT_EQ(bar.titleColor(), sheet->objectForVariableName("$headerTitleColor")->color);
        EXPECT_EQ(bar.titleShadowColor(), sheet->objectForVariableName("$headerTitleShadowColor")->color);
        EXPECT_EQ(bar.titleShadowOffset(), (ui::Size{0, 1}));
        // The image must be set and yet be empty. On a navigation bar a missing shadow image
        // stands for the default line, while an empty one removes it. A failing ASSERT leaves only
        // this lambda, so the second screen is still checked and the global sheet is still reset.
        ASSERT_TRUE(bar.shadowImage());
        EXPECT_TRUE(bar.shadowImage()->isNull());
        EXPECT_EQ(bar.tintColor(), sheet->objectForVariableName("$mainColor")->color);
    };
    {
        SCOPED_TRACE("routes tab");
        // The returned screen can be dropped because the nav member keeps the stack that holds it.
        open();
        check(nav->navigationBar());
    }
    {
        SCOPED_TRACE("route detail");
        auto detail = std::make_shared<KVURoutesDetailViewController>();
        detail->setRoute(makeRoute("Col", 1000, 10, 45, 5));
        auto detailNav = std::make_shared<ui::NavigationController>(detail);
        detailNav->view();
        detail->view();
        check(detailNav->navigationBar());
    }
    KVStyleSheet::setGlobalStyleSheet(nullptr);
}

}  // namespace
