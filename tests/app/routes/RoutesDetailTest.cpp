// The route detail screen: values and stars, the description and tags, the trace arriving
// through the route manager, the rating panel, the bookmark, "Use Route" and units.
#include <gtest/gtest.h>

#include "RoutesTestSupport.h"
#include "app/map/mapkit/KVUMapKitMapViewStrategy.h"
#include "app/map/tilemap/KVUTileMapViewStrategy.h"
#include "app/routes/KVURoutesDetailViewController.h"
#include "framework/core/KVNotifications.h"
#include "framework/modules/KVFRouteModule.h"
#include "platform/NotificationCenter.h"
#include "support/WindowTouches.h"
#include "support/map/StandInTileConfig.h"
#include "support/map/TileServer.h"
#include "ui/Window.h"

using namespace routes_test;

namespace {

// The tests work on one route that already carries its trace. They change the route first, then
// call `open` to load the screen's view, and add `appear` when they need the trace drawn and Use
// Route enabled. Time moves when a test advances the loop, so animations and delays can be checked
// part way.
class RoutesDetail : public RoutesTest {
protected:
    void SetUp() override {
        RoutesTest::SetUp();
        // The framework is shared by the whole process, so it is reset before being set up with
        // this test's settings, an empty storage and the two modules needed here.
        KVFramework::resetForTesting();
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            delegate, settings, std::make_shared<KVMemoryStorage>(), {GPSModule::moduleClass(), KVFRouteModule::moduleClass()});
        route = makeRoute("Col de la Croix", 42300, 1234, 45.0, 5.0, 4.3f);
        route->setRatingsCount(12);
        route->setOwnRating(-1);
        route->setNotes("Short notes.");
        route->setTagKeys({"gravel", "steep", "asphalt"});
        // Eighty points, with the function's value rising by one a point from 400. The tests look
        // for this count of 80 on the map and in the profile.
        route->setGpsTrace(makeTrace(80, [](int i) { return 400 + i; }));
    }
    std::shared_ptr<KVURoutesDetailViewController> open() {
        auto screen = std::make_shared<KVURoutesDetailViewController>();
        screen->setRoutesSettings(routesSettings);
        screen->setRoute(route);
        // Asking for the view makes it load. Settings and route are set before that, because the
        // labels are filled without a further call. The screen has not appeared yet, so the trace
        // is not drawn.
        screen->view();
        return screen;
    }
    void appear(KVURoutesDetailViewController& screen) {
        screen.viewDidAppear(false);
        // The result of the wait is ignored, so after five seconds without a trace the helper
        // simply goes on. A test that depends on the trace has to check for it itself.
        loop().runUntil([&] { return screen.useRouteButton()->isEnabled(); }, 5);
        // Use Route turns on before the map has finished fading in; the extra second lets the fade
        // end.
        loop().advance(1);
    }

    std::shared_ptr<RoutesSettings> routesSettings = std::make_shared<RoutesSettings>();
    std::shared_ptr<KVFRoute> route;
};

// The part of a view the window shows: cut by every ancestor that clips.
ui::Rect shownPart(const ui::View& v) {
    // Converting to null gives window coordinates, so rectangles from different depths of the view
    // tree can be compared and cut.
    ui::Rect r = v.convertRectTo(v.bounds(), nullptr);
    // Starting at the superview leaves the view's own clipping out. A view from 0 to 100 inside a
    // clipping parent from 0 to 60 comes out 60 high; a parent that does not clip takes nothing
    // off.
    for (const ui::View* a = v.superview(); a; a = a->superview())
        if (a->clipsToBounds()) r = r.intersection(a->convertRectTo(a->bounds(), nullptr));
    return r;
}

// The legal mark of whichever engine the map shows.
std::shared_ptr<ui::Label> legalMarkOf(const KVUMapView& map) {
    // The engine is recognised by its type, and each has its own way to the label. An engine that
    // is neither gives null, which the caller must check.
    if (auto tiles = std::dynamic_pointer_cast<KVUTileMapViewStrategy>(map.currentMapViewStrategy()))
        return tiles->tileMapView()->attributionLabel();
    if (auto platformMap = std::dynamic_pointer_cast<KVUMapKitMapViewStrategy>(map.currentMapViewStrategy()))
        return KVUMapKitMapViewStrategy::attributionView(*platformMap->mapKitMapView());
    return nullptr;
}

TEST_F(RoutesDetail, ValuesAndTheRatingHeadline) {
    // The route has 12 ratings in all three cases, yet a community rating of -1 hides the count.
    // The button's icon follows the rider's own rating instead: -1 and 0 are grey, 3 is coloured.
    struct Case { float community; int own; const char* headline; const char* rateIcon; } cases[] = {
        {-1, -1, "RATING", "btn_icon_rate_grey"},
        {1, 0, "RATING (12)", "btn_icon_rate_grey"},
        {4.3f, 3, "RATING (12)", "btn_icon_rate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headline);
        route->setCommunityRating(c.community);
        route->setOwnRating(c.own);
        auto screen = open();
        EXPECT_EQ(screen->title(), "Col de la Croix");
        EXPECT_EQ(screen->distanceLabel()->text(), "42.3 km");
        EXPECT_EQ(screen->elevationLabel()->text(), "1,230 m");
        EXPECT_EQ(screen->distanceHeadlineLabel()->text(), "DISTANCE");
        EXPECT_EQ(screen->ratingHeadlineLabel()->text(), c.headline);
        EXPECT_FLOAT_EQ(screen->rateStarView()->rate(), c.community);
        EXPECT_EQ(screen->rateRouteButton()->imageForState(ui::StateNormal).name(), ui::Image::named(c.rateIcon).name());
        // The screen was loaded but did not appear, so there is no drawn trace to use yet.
        EXPECT_FALSE(screen->useRouteButton()->isEnabled());
    }
}

TEST_F(RoutesDetail, AShortDescriptionHidesMoreAndPullsTheTagsUp) {
    auto screen = open();
    EXPECT_TRUE(screen->showMoreDescriptionButton()->isHidden());
    const ui::Rect label = screen->descriptionLabel()->frame();
    EXPECT_LT(label.height(), 48);
    // The tags start at 226, below a description 48 high. They move up by the unused height and by
    // 15 for the hidden More button: a label 20 high gives 226 - (28 + 15) = 183.
    EXPECT_FLOAT_EQ(screen->bottomContentView()->frame().y(), 226 - ((48 - label.height()) + 15));
    // The keys were set as gravel, steep, asphalt; the list shows them as titles in alphabetical
    // order.
    EXPECT_EQ(screen->tagList()->tags(), (std::vector<std::string>{"Asphalt", "Gravel", "Steep"}));
    EXPECT_FALSE(screen->bottomContentView()->isHidden());
}

TEST_F(RoutesDetail, MoreShowsALongDescriptionWhole) {
    std::string notes;
    // Twelve copies of the sentence make the text too long for the 48 points, which is what brings
    // up the More button.
    for (int i = 0; i < 12; ++i) notes += "A long climb through the forest with a view over the valley. ";
    route->setNotes(notes);
    auto screen = open();
    ASSERT_FALSE(screen->showMoreDescriptionButton()->isHidden());
    const float before = screen->scrollView()->contentSize().height;
    const float tagsBefore = screen->bottomContentView()->frame().y();
    screen->showMoreDescriptionButton()->sendActionsForControlEvents(ui::TouchUpInside);
    // What the label grows beyond 48 pushes the tags down, less the 15 points freed by the More
    // button. A label of 128 gives a gain of 80, so the tags and the content height both move by
    // 65.
    const float gain = screen->descriptionLabel()->frame().height() - 48;
    EXPECT_GT(gain, 0);
    EXPECT_TRUE(screen->showMoreDescriptionButton()->isHidden());
    EXPECT_FLOAT_EQ(screen->bottomContentView()->frame().y(), tagsBefore + gain - 15);
    EXPECT_FLOAT_EQ(screen->scrollView()->contentSize().height, before + gain - 15);
}

TEST_F(RoutesDetail, ARouteWithoutTagsHidesTheTagsPart) {
    route->setTagKeys({});
    // The lambda runs at once and gives the content height of the same route with one tag, as a
    // measure for the screen without tags opened below.
    auto withTags = [&] {
        route->setTagKeys({"gravel"});
        return open()->scrollView()->contentSize().height;
    }();
    route->setTagKeys({});
    auto screen = open();
    EXPECT_TRUE(screen->bottomContentView()->isHidden());
    // Hiding the part is not enough: the scrolled content must also be more than 99 points
    // shorter, or an empty gap would remain at the bottom.
    EXPECT_LT(screen->scrollView()->contentSize().height, withTags - 99);
}

TEST_F(RoutesDetail, TheTraceFadesInAndEnablesUseRoute) {
    auto screen = open();
    EXPECT_FLOAT_EQ(screen->routeMapView()->alpha(), 0);
    appear(*screen);
    EXPECT_TRUE(screen->useRouteButton()->isEnabled());
    // The overlay is taken out of the view tree, not just made transparent, so it cannot lie over
    // the map and catch touches.
    EXPECT_FALSE(screen->mapOverlay()->superview());
    EXPECT_FLOAT_EQ(screen->routeMapView()->alpha(), 1);
    EXPECT_EQ(screen->routeMapView()->traceModel()->locationCount(), 80u);
    EXPECT_EQ(screen->elevationGraphView()->gpsTrace().size(), 80u);
    // Leaving clears the map; coming back draws the kept trace again.
    screen->viewWillDisappear(false);
    // The appearance is called directly and the wait follows, since the trace need not be back on
    // the map when the call returns.
    screen->viewDidAppear(false);
    loop().runUntil([&] { return screen->routeMapView()->traceModel()->locationCount() == 80u; }, 5);
    EXPECT_EQ(screen->routeMapView()->traceModel()->locationCount(), 80u);
}

TEST_F(RoutesDetail, UseRouteSelectsTheRideTabBeforeHandingOverTheRoute) {
    auto screen = open();
    appear(*screen);
    // Both observers write to this one list, so it records the order as well as the arrival. The
    // ride tab has to be selected before the route is handed over.
    std::vector<std::string> names;
    std::shared_ptr<KVFRouteProtocol> handed;
    platform::ObserverBag bag;
    auto& center = platform::NotificationCenter::defaultCenter();
    center.observe(bag, kNotifyGoToCurrentSessionTab, nullptr, [&](const platform::Notification& n) { names.push_back(n.name); });
    center.observe(bag, kNotifyUseRouteWithObject, nullptr, [&](const platform::Notification& n) {
        names.push_back(n.name);
        handed = n.userObjectAs<KVFRouteProtocol>();
    });
    screen->useRouteButton()->sendActionsForControlEvents(ui::TouchUpInside);
    EXPECT_EQ(names, (std::vector<std::string>{kNotifyGoToCurrentSessionTab, kNotifyUseRouteWithObject}));
    // The pointers are compared, so the receiver must get this very route and not a copy of it.
    EXPECT_EQ(handed, route);
}

TEST_F(RoutesDetail, RatingPanelSendsOnlyAStarTapOnce) {
    route->setOwnRating(2);
    auto screen = open();
    screen->rateRoute();
    EXPECT_TRUE(screen->rateRouteButton()->isSelected());
    // The large stars open at the rider's own rating, so closing the panel untouched leaves the
    // stored 2 as it was.
    EXPECT_FLOAT_EQ(screen->rateStarViewBig()->rate(), 2);
    loop().advance(1);
    // At x 0 the panel is in view; at 320 it is parked beyond the right edge of the 320-point
    // screen.
    EXPECT_FLOAT_EQ(screen->rateBigContainerView()->frame().x(), 0);
    screen->rateRoute();  // closed without a star: nothing changes
    loop().advance(1);
    EXPECT_FALSE(screen->rateRouteButton()->isSelected());
    EXPECT_EQ(route->ownRating(), 2);
    EXPECT_FLOAT_EQ(screen->rateBigContainerView()->frame().x(), 320);

    screen->rateRoute();
    loop().advance(1);
    // Setting the stars and reporting the change are two calls here. The stars stay at 4 although
    // the second report says 5, and the stored rating at the end is 4.
    screen->rateStarViewBig()->setRate(4);
    screen->rateViewChangedToNewRate(*screen->rateStarViewBig(), 4);
    screen->rateViewChangedToNewRate(*screen->rateStarViewBig(), 5);  // a second change schedules nothing
    // After 0.3 seconds the panel is still open and after 0.5 it has closed, so the delay lies
    // between the two. It leaves the rider time to see the chosen stars.
    loop().advance(0.3);
    EXPECT_TRUE(screen->rateRouteButton()->isSelected());
    loop().advance(0.2);
    EXPECT_FALSE(screen->rateRouteButton()->isSelected());
    EXPECT_EQ(route->ownRating(), 4);
}

TEST_F(RoutesDetail, EnteringFullScreenClosesAnOpenRatingPanelFirst) {
    route->setOwnRating(1);
    auto screen = open();
    appear(*screen);
    screen->rateRoute();
    loop().advance(1);
    // The stars are set without reporting a change, so no delayed close is under way. Storing the
    // 3 is left to the closing that full screen brings about.
    screen->rateStarViewBig()->setRate(3);
    screen->routeMapView()->enlargeMapButtonClicked();
    // These two checks come before the loop moves on, so the panel must be closed and the rating
    // stored within the click itself, ahead of the animation.
    EXPECT_FALSE(screen->rateRouteButton()->isSelected());
    EXPECT_EQ(route->ownRating(), 3);
    loop().advance(1);
    EXPECT_TRUE(screen->isMapFullScreen());
    EXPECT_TRUE(screen->routeMapView()->isMapEnlarged());
    // While the map fills the screen the page below must not scroll, or a drag meant for the map
    // could move the page.
    EXPECT_FALSE(screen->scrollView()->isScrollEnabled());
    screen->routeMapView()->enlargeMapButtonClicked();
    loop().advance(1);
    EXPECT_FALSE(screen->isMapFullScreen());
    EXPECT_EQ(screen->routeMapView()->frame(), KVURouteMapView::mapViewSmallRect());
}

TEST_F(RoutesDetail, BookmarkTurnsAtOnce) {
    auto screen = open();
    EXPECT_FALSE(screen->bookmarkButton()->isSelected());
    screen->bookmarkThisRoute();
    // The loop is not run between the call and this check, so the button has to turn without
    // waiting for an answer.
    EXPECT_TRUE(screen->bookmarkButton()->isSelected());
}

TEST_F(RoutesDetail, UnitsChangeRewritesTheValues) {
    auto screen = open();
    settings->setIsMetric(false);
    // The screen stays open and rewrites its labels on this notification. 42300 m / 1609.344 is
    // 26.28, shown as 26.3 mi; 1234 m is about 4,049 ft, shown rounded to tens as 4,050.
    platform::NotificationCenter::defaultCenter().post(kNotifySettingsMetricChanged);
    EXPECT_EQ(screen->distanceLabel()->text(), "26.3 mi");
    EXPECT_EQ(screen->elevationLabel()->text(), "4,050 ft");
}

}  // namespace

// In the Routes tab, as the rider has it: a tap on the small map makes it full screen down to
// the screen's bottom edge, where the tab bar was, with the map's legal mark whole in sight,
// on the platform map and on the tiles, with and without the profile.
TEST_F(RoutesDetail, TheFullScreenMapReachesTheBottomEdgeWithItsLegalMarkInSight) {
    // The tile server is declared before the configuration built on it, so it is destroyed after
    // it.
    testsupport::TileServer tiles;
    testsupport::StandInTileConfig config(tiles);
    struct Case {
        int source;
        bool profile;
    };
    // Both map sources are crossed with the profile on and off, since the profile takes room at
    // the bottom, where the legal mark could be covered.
    for (const Case c : {Case{0, true}, Case{0, false}, Case{4, true}, Case{4, false}}) {
        SCOPED_TRACE("source " + std::to_string(c.source) + (c.profile ? " with the profile" : ""));
        routesSettings->source = c.source;
        routesSettings->elevation = c.profile;
        auto screen = open();
        auto window = showInRoutesTab(screen);
        appear(*screen);
        auto mapView = screen->routeMapView();
        ASSERT_TRUE(mapView->mapEnlargeButton());
        // A real touch goes through the window here, so the button must also be reachable and not
        // covered by another view.
        touches::tapView(*window, *mapView->mapEnlargeButton());
        loop().advance(1);
        // Frames are brought up to date before anything is measured; a pending layout would give
        // the rectangles from before the change.
        window->layoutIfNeeded();
        ASSERT_TRUE(mapView->isMapEnlarged());

        const ui::Rect screenEdge = window->bounds();
        const ui::Rect shown = shownPart(*mapView->mapContainer());
        // The visible part of the map is measured, not its frame: a container tall enough but
        // clipped above the old tab bar would still fail.
        EXPECT_GE(shown.maxY(), screenEdge.maxY()) << "the map's container ends at " << shown.maxY();
        const auto mark = legalMarkOf(*mapView->mapView());
        ASSERT_TRUE(mark);
        EXPECT_FALSE(mark->isHidden());
        const ui::Rect legal = mark->convertRectTo(mark->bounds(), nullptr);
        // Cutting leaves a rectangle unchanged when it lies wholly inside the clipping views, so
        // equality means the mark is in full sight.
        EXPECT_EQ(shownPart(*mark), legal) << "the mark at " << legal.x() << "," << legal.y() << " " << legal.width() << "x"
                                           << legal.height() << " is cut";
        // Without a profile there is no view to compare, and the check is skipped for that case.
        if (auto profile = mapView->elevationGraphView())
            EXPECT_FALSE(profile->convertRectTo(profile->bounds(), nullptr).intersects(legal)) << "under the profile";
        // The window lets go of the screen before the next case opens its own.
        window->setRootViewController(nullptr);
    }
}
