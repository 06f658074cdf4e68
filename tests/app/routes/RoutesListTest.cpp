// The route rows, the placeholder of an empty list, and the list that shows them: cell
// positions, the distance to a route's start, the row marks, thumbnails, the loading footer of
// the search and a change of units.
#include <gtest/gtest.h>

#include <cmath>

#include "RoutesTestSupport.h"
#include "app/routes/KVUNoRouteViewController.h"
#include "app/routes/KVURouteCell.h"
#include "app/routes/KVURoutesListViewController.h"
#include "framework/common/KVSportTypesHelper.h"
#include "framework/core/KVNotifications.h"
#include "platform/NotificationCenter.h"
#include "ui/Application.h"
#include "ui/TableView.h"

using namespace routes_test;

namespace {

// Works on the list controller alone, without the tab or the search around it. Tests change a
// route, a setting or the position and then ask for the row again through cellAt.
class RoutesList : public RoutesTest {
protected:
    // The routes are handed over before the view is first asked for, and the table is reloaded
    // once it has its size. An empty vector is fine and is used by the tests that supply routes
    // through a callback instead.
    std::shared_ptr<KVURoutesListViewController> makeList(std::vector<KVURoutesListViewController::RouteRef> routes) {
        auto list = std::make_shared<KVURoutesListViewController>();
        list->setRoutes(routes);
        list->view()->setFrame({0, 0, 320, 400});
        list->reloadTable();
        return list;
    }
    // Asks the controller and not the table for the row, so each call runs the filling code again
    // and sees the present state. It works for rows outside the visible area too. The result is
    // null if the row is not a KVURouteCell.
    static std::shared_ptr<KVURouteCell> cellAt(KVURoutesListViewController& list, int row) {
        auto table = list.tableView();
        return std::dynamic_pointer_cast<KVURouteCell>(
            list.tableViewCellForRowAtIndexPath(*table, ui::IndexPath::forRow(row, 0)));
    }
};

TEST_F(RoutesList, AscentTextKeepsItsRightEdgeAndTheIconFollowsItsStart) {
    for (const char* text : {"5 m", "1,234 m", "12,345 ft"}) {
        SCOPED_TRACE(text);
        KVURouteCell cell;
        cell.setFrame({0, 0, 320, 75});
        // Taken before the text changes, as the right edge and the middle of this frame are what
        // the new layout has to keep.
        const ui::Rect before = cell.elevationLabel()->frame();
        cell.elevationLabel()->setText(text);
        cell.setNeedsLayout();
        cell.layoutIfNeeded();
        const ui::Rect label = cell.elevationLabel()->frame();
        EXPECT_FLOAT_EQ(label.maxX(), before.maxX());
        // The label must sit on a whole coordinate. Rounding may shift its middle by up to half a
        // point, which is the tolerance allowed on the next check.
        EXPECT_EQ(label.y(), std::trunc(label.y()));
        EXPECT_NEAR(label.midY(), before.midY(), 0.5f);
        const ui::Rect icon = cell.elevationImageView()->frame();
        // The icon is placed by its middle, half its width cut to a whole number. With an icon 11
        // wide and a label starting at 200, the middle lies at 200 - 5 - kIconGap, so a longer
        // text pushes the icon to the left.
        EXPECT_FLOAT_EQ(icon.midX(), label.x() - std::trunc(icon.width() / 2) - KVURouteCell::kIconGap);
        EXPECT_FLOAT_EQ(icon.midY(), label.midY());
    }
}

TEST_F(RoutesList, PlaceholderShowsEachCaseWithItsPictureTextsAndButton) {
    // Title and visibility of the button are separate columns because they are independent:
    // NoFlagged sets a title and still keeps the button hidden.
    struct Case {
        KVUNoRouteViewController::Case c;
        const char* picture;
        const char* head;
        bool textShown;
        bool buttonShown;
        const char* button;
    } cases[] = {
        {KVUNoRouteViewController::Case::NoFlagged, "route-noflagged.png", "No flagged routes", true, false, "Flag a Route now"},
        {KVUNoRouteViewController::Case::NoCompleted, "route-nocompleted.png", "You have not completed a route yet", false, false, ""},
        {KVUNoRouteViewController::Case::NoCreated, "route-nocreated.png", "No created routes found", true, true, "Create a Route now"},
        {KVUNoRouteViewController::Case::NoSearchResults, "kvu_routeSearch_nofound", "No routes found", false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        auto placeholder = std::make_shared<KVUNoRouteViewController>();
        placeholder->fillForCase(c.c);
        EXPECT_EQ(placeholder->noRouteTypeImage()->image().name(), c.picture);
        EXPECT_EQ(placeholder->noRouteHeadText()->text(), c.head);
        EXPECT_EQ(!placeholder->noRouteText()->isHidden(), c.textShown);
        EXPECT_EQ(!placeholder->noRouteButton()->isHidden(), c.buttonShown);
        EXPECT_EQ(placeholder->noRouteButton()->currentTitle(), c.button);
    }
}

TEST_F(RoutesList, PlaceholderPrefersItsOwnPicturesAndItsButtonOpensTheWebSite) {
    auto placeholder = std::make_shared<KVUNoRouteViewController>();
    // The own picture is set before fillForCase, which is the call that chooses between it and the
    // default one.
    placeholder->setNoCreatedRouteImage(ui::Image("own_created", {80, 80}));
    placeholder->fillForCase(KVUNoRouteViewController::Case::NoCreated);
    EXPECT_EQ(placeholder->noRouteTypeImage()->image().name(), "own_created");
    // For the search case the picture comes in as an argument, and it replaces the one left by the
    // previous fill.
    placeholder->fillForCase(KVUNoRouteViewController::Case::NoSearchResults, ui::Image("search_own", {80, 80}));
    EXPECT_EQ(placeholder->noRouteTypeImage()->image().name(), "search_own");

    // The application keeps its list of opened addresses across tests, so only the growth by one
    // is checked. The action is sent straight to the button, which works here although the last
    // fill was for NoSearchResults, a case that hides it.
    const auto before = ui::Application::shared().openedURLs().size();
    placeholder->noRouteButton()->sendActionsForControlEvents(ui::TouchUpInside);
    const auto urls = ui::Application::shared().openedURLs();
    ASSERT_EQ(urls.size(), before + 1);
    EXPECT_EQ(urls.back(), KVUNoRouteViewController::webSiteUrl());
    EXPECT_FALSE(urls.back().empty());
}

TEST_F(RoutesList, CellPositionsFollowTheNumberOfRoutes) {
    // A single row is neither First nor Last but Only, and Middle first appears with three rows.
    struct Case { int count; std::vector<int> types; } cases[] = {
        {1, {KVUTableBaseCell::Only}},
        {2, {KVUTableBaseCell::First, KVUTableBaseCell::Last}},
        {3, {KVUTableBaseCell::First, KVUTableBaseCell::Middle, KVUTableBaseCell::Last}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<KVURoutesListViewController::RouteRef> routes;
        for (int i = 0; i < c.count; ++i) routes.push_back(makeRoute("R" + std::to_string(i), 1000, 10, 45, 5));
        // Both ways of giving routes: the tab's rows and the search's block.
        auto rows = makeList(routes);
        // The list starts empty and gets its routes from the callback, so it must be reloaded
        // after the callback is set. The lambda holds its own copy of the routes.
        auto block = makeList({});
        block->setGetCurrentRoutesList([routes] { return routes; });
        block->reloadTable();
        for (auto* list : {rows.get(), block.get()}) {
            ASSERT_EQ(list->tableView()->numberOfRowsInSection(0), c.count);
            for (int r = 0; r < c.count; ++r) EXPECT_EQ(cellAt(*list, r)->cellType(), c.types[std::size_t(r)]) << r;
        }
    }
}

TEST_F(RoutesList, CellShowsTheRouteAndTheDistanceToItsStartOnlyWithAKnownPosition) {
    auto near = makeRoute("Col du Near", 42300, 1234, 45.0, 5.0, 4.0f);
    auto far = makeRoute("Far Away", 1000, 5, 50.4, 5.0);  // about 600 km north
    auto list = makeList({near, far});
    auto cell = cellAt(*list, 0);
    EXPECT_EQ(cell->nameLabel()->text(), "Col du Near");
    EXPECT_EQ(cell->distanceLabel()->text(), "42.3 km");
    EXPECT_EQ(cell->elevationLabel()->text(), "1,230 m");  // the list's formatter rounds to tens
    EXPECT_FLOAT_EQ(cell->ratingView()->rate(), 4.0f);
    // The expected picture is the one for sport type 3, which makeRoute gives to each route.
    EXPECT_EQ(cell->sportTypeImageView()->image().name(), ui::Image::named(KVSportTypesHelper::imageForSportType(3)).name());
    // No position has been reported yet in this test, so there is no distance to show and the text
    // stays empty.
    EXPECT_EQ(cell->locationLabel()->text(), "");

    // One degree of latitude is about 111.2 km, so 0.09 degrees are 10.0 km. The second start is
    // 50.4 - 45.09 = 5.31 degrees away, about 590 km, and is therefore shown as the 500 km cap.
    positionAt(45.09, 5.0);  // 10 km north of the first start
    list->reloadTable();
    EXPECT_EQ(cellAt(*list, 0)->locationLabel()->text(), "10.0 km away");
    EXPECT_EQ(cellAt(*list, 1)->locationLabel()->text(), "> 500.0 km away");
}

// The rider's distance to the start in the rider's units, from a few steps to beyond the cap; a
// start that is no place is no distance away.
TEST_F(RoutesList, TheDistanceToTheStartReadsInTheRidersUnits) {
    // A degree of latitude is about 111,195 m. So 0.0009 degrees are 100 m or 328 ft, and 0.02
    // degrees are 2,224 m, which is 1.38 miles and reads 1.4. The last two rows cover a finite
    // latitude far out of range and NaN. NaN makes every ordered comparison false, so a check that
    // only looks for values that are too large or too small would let it through.
    const struct {
        bool metric;
        double startLatitude;
        double north;  // degrees north of 45.0
        const char* text;
    } cases[] = {
        {false, 45.0, 0.0009, "328 ft away"},   // 100 m
        {false, 45.0, 0.02, "1.4 mi away"},     // 2.2 km: more than a mile
        {false, 45.0, 0.09, "6.2 mi away"},
        {false, 45.0, 7.0, "> 400.0 mi away"},  // 778 km: beyond the cap
        {true, 45.0, 0.0009, "100 m away"},
        {true, 45.0, 0.02, "2.2 km away"},
        {false, 1e300, 0.02, ""},
        {false, std::nan(""), 0.02, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The unit is set anew for each row, before the list is made, so no row depends on the one
        // before it.
        settings->setIsMetric(c.metric);
        auto list = makeList({makeRoute("Start", 1000, 5, c.startLatitude, 5.0)});
        // Longitude equals that of the start, so the distance comes from the difference in
        // latitude alone.
        positionAt(45.0 + c.north, 5.0);
        list->reloadTable();
        EXPECT_EQ(cellAt(*list, 0)->locationLabel()->text(), c.text);
    }
}

TEST_F(RoutesList, RowMarksShowThePinOnlyWithAMark) {
    auto list = makeList({makeRoute("A", 1000, 1, 45, 5), makeRoute("B", 1000, 1, 45, 5)});
    // The callback is asked by row number, and an empty string means that the row has no mark.
    // Text and pin are checked separately because an empty label alone would leave a bare pin on
    // the row.
    list->setIndicatorForRouteAtIndex([](int row) { return row == 0 ? std::string("A") : std::string(); });
    auto marked = cellAt(*list, 0);
    EXPECT_EQ(marked->identificationLabel()->text(), "A");
    EXPECT_FALSE(marked->identificationPinImageView()->isHidden());
    auto plain = cellAt(*list, 1);
    EXPECT_EQ(plain->identificationLabel()->text(), "");
    EXPECT_TRUE(plain->identificationPinImageView()->isHidden());
}

TEST_F(RoutesList, ThumbnailOfARouteWhoseMapChangedIsFetchedAnew) {
    auto route = makeRoute("A", 1000, 1, 45, 5);
    // Cached pictures are found by this address, so the width and height must be those the cell
    // asks for. With other numbers the picture stored below would never be shown.
    const std::string url = route->staticMapUrlWithWidthAndHeight(112, 112);
    auto list = makeList({route});
    KVUImageCache::shared().storeImage(url, ui::Image("old_map", {56, 56}));
    auto cell = cellAt(*list, 0);
    // The old picture is shown once, then dropped; the route still asks for a new one.
    EXPECT_EQ(cell->traceImageView()->image().name(), "old_map");
    // Dropping the old picture makes the next request miss the memory. Keeping it would show the
    // outdated map for as long as the cache holds it.
    EXPECT_FALSE(KVUImageCache::shared().hasImageForUrl(url));
    EXPECT_TRUE(route->shouldReloadStaticMap());

    // A picture that did not come from memory settles the route.
    KVUImageCache::shared().storeImage(url, ui::Image("new_map", {56, 56}));
    // The test clears the flag by hand. The address is the same as in the first half, so the flag
    // alone decides whether the cached picture is kept.
    route->setShouldReloadStaticMap(false);
    cell = cellAt(*list, 0);
    EXPECT_EQ(cell->traceImageView()->image().name(), "new_map");
    EXPECT_TRUE(KVUImageCache::shared().hasImageForUrl(url));
}

TEST_F(RoutesList, AFailedThumbnailLeavesThePlaceholderPicture) {
    auto route = makeRoute("A", 1000, 1, 45, 5);
    auto list = makeList({route});
    auto cell = cellAt(*list, 0);
    loop().runUntilIdle();
    // The fixture's fetcher answers each address with nothing. The failure may take more than one
    // turn of the loop to reach the cell, hence up to 50 further turns. The bound makes a missing
    // placeholder fail the check below instead of hanging the test.
    for (int i = 0; i < 50 && cell->traceImageView()->image().name() != "route_thumbnail_preload.png"; ++i) loop().runUntilIdle();
    EXPECT_EQ(cell->traceImageView()->image().name(), "route_thumbnail_preload.png");
    // A failed fetch must not settle the route, or its thumbnail would not be asked for again.
    EXPECT_TRUE(route->shouldReloadStaticMap());
}

TEST_F(RoutesList, TapHandsTheRouteToTheOwner) {
    auto a = makeRoute("A", 1000, 1, 45, 5), b = makeRoute("B", 1000, 1, 45, 5);
    auto list = makeList({a, b});
    std::vector<std::string> tapped;
    list->setRouteSelectionHandler([&](const KVURoutesListViewController::RouteRef& r) { tapped.push_back(r->name()); });
    // The tap is delivered by calling the table's delegate method directly. Row 1 is used because
    // a handler that always passed the first route would still look right with row 0.
    list->tableViewDidSelectRowAtIndexPath(*list->tableView(), ui::IndexPath::forRow(1, 0));
    EXPECT_EQ(tapped, std::vector<std::string>{"B"});
}

TEST_F(RoutesList, LoadingFooterAsksForTheNextPageOncePerArrival) {
    std::vector<KVURoutesListViewController::RouteRef> routes = {makeRoute("A", 1000, 1, 45, 5)};
    auto list = makeList({});
    int pages = 0;
    // Both callbacks capture by reference, so clearing routes further down changes what the list
    // sees on its next update, and pages counts over the whole test.
    list->setGetCurrentRoutesList([&] { return routes; });
    list->setScrolledDownActionHandler([&] { ++pages; });

    list->searchDidStart();  // the first page is on its way
    EXPECT_TRUE(list->shouldShowFooter());
    // The footer is visible but a request is already running, so showing it must not ask for
    // another page.
    EXPECT_EQ(pages, 0);
    EXPECT_FLOAT_EQ(list->tableView()->rectForFooterInSection(0).height(), KVURoutesListViewController::kFooterHeight);

    list->searchDidUpdateData();  // it came, and the footer is still in view
    EXPECT_EQ(pages, 1);
    // Scrolling with the footer still in view must not ask again for the page requested a moment
    // ago.
    list->scrollViewDidScroll(*list->tableView());
    EXPECT_EQ(pages, 1);

    // Waiting again brings the footer back through a plain reload. No new data has arrived, so the
    // count stays at 1.
    list->setIsWaitingForData(true);
    list->reloadTable();
    EXPECT_EQ(pages, 1);

    routes.clear();  // an empty answer ends the paging
    list->searchDidUpdateData();
    EXPECT_FALSE(list->shouldShowFooter());
    // Ending the paging clears the waiting state as well as the footer, and the empty answer must
    // not lead to another request.
    EXPECT_FALSE(list->isWaitingForData());
    EXPECT_EQ(pages, 1);
}

TEST_F(RoutesList, OwnersFooterStandsBelowTheRoutesWhenNotLoading) {
    auto list = makeList({makeRoute("A", 1000, 1, 45, 5)});
    // The odd height of 123 shows that the footer's height is taken from the owner's view and not
    // from a constant.
    auto footer = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 123));
    list->setViewForListFooter([footer] { return footer; });
    list->reloadTable();
    EXPECT_FLOAT_EQ(list->tableView()->rectForFooterInSection(0).height(), 123);
    // The callback stays set but returns no view, which must give a height of 0 and leave no gap.
    list->setViewForListFooter([] { return std::shared_ptr<ui::View>(); });
    list->reloadTable();
    EXPECT_FLOAT_EQ(list->tableView()->rectForFooterInSection(0).height(), 0);
}

TEST_F(RoutesList, UnitsChangeRedrawsEveryDistanceAtOnce) {
    // 16,093 m are 16.1 km or 10.0 miles, and 100 m are 328 ft, which the list's rounding to tens
    // turns into 330 ft.
    auto list = makeList({makeRoute("A", 16093, 100, 45, 5)});
    EXPECT_EQ(cellAt(*list, 0)->distanceLabel()->text(), "16.1 km");
    settings->setIsMetric(false);
    // The new unit must be in place before the post, since listeners look at the settings when
    // they are told. The test does not reload the table itself.
    platform::NotificationCenter::defaultCenter().post(kNotifySettingsData);
    EXPECT_EQ(cellAt(*list, 0)->distanceLabel()->text(), "10.0 mi");
    EXPECT_EQ(cellAt(*list, 0)->elevationLabel()->text(), "330 ft");
}

}  // namespace
