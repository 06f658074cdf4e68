// The route in use on the ride tab: its name and icon in the raised start control, the cancel
// button, the drawn route, and what a ride's start and stop do with it. Also the markers the
// tab hands the live map and the workout button's two places.
#include <gtest/gtest.h>

#include "app/map/KVUMapAnnotation.h"
#include "app/startup/fennowlarkAppDelegate.h"
#include "framework/modules/KVFRouteModule.h"
#include "framework/records/KVFGoogleMapsPolylineEncoder.h"
#include "framework/server/Converter.h"
#include "framework/server/KVFInternetReachabilityModule.h"
#include "framework/server/KVFTraceConverter.h"
#include "framework/server/KVServerModule.h"
#include "framework/server/KVServerOperation.h"
#include "platform/net/HttpCookieJar.h"
#include "support/WindowTouches.h"
#include "support/webservice/FakeWebService.h"
#include "app/ride/KVRideTabLiveMap.h"
#include "framework/records/KVFRoute.h"
#include "framework/records/KVLocation.h"
#include "RideTabTestSupport.h"
#include "ui/ImageView.h"
#include "ui/TextLayout.h"

namespace ridetab {
namespace {

class RouteInUse : public RideTabTest {
protected:
    void showTab() {
        showRoot();
        settle();
        installRouteLoader();
        home = tab->startButtonFrame();
        ASSERT_GT(home.width(), 0);
    }
    void installRouteLoader() {
        tab->liveMap()->setRouteLoader([this](const std::shared_ptr<KVFRouteProtocol>& route, auto done, auto failed) {
            ++loads;
            if (route->name() == "broken") return failed();
            std::vector<std::shared_ptr<KVLocation>> points;
            for (int i = 0; i < 6; ++i) {
                auto p = std::make_shared<KVLocation>();
                p->setLatitude(45.7f + i * 0.001f);
                p->setLongitude(4.84f + i * 0.001f);
                points.push_back(p);
            }
            done(points);
        });
    }
    std::shared_ptr<KVFRouteProtocol> use(const std::string& name) {
        std::shared_ptr<KVFRouteProtocol> route = KVFRoute::createTemporaryEntity();
        std::static_pointer_cast<KVFRoute>(route)->setName(name);
        postNotificationNameObjectUserObject(kNotifyUseRouteWithObject, this, platform::Value::object(route));
        settle();
        return route;
    }
    void cancel() {
        tab->cancelUsingRouteButton().simulateTap();
        settle();
    }
    float lift() const { return home.height() / 1.5f; }
    // Shown: name, icon and cancel button visible, the start control raised with its title lifted.
    void expectShown(const std::string& text) {
        EXPECT_EQ(tab->routeTitleLabel().text(), text);
        EXPECT_EQ(tab->routeTitleLabel().alpha(), 1);
        EXPECT_EQ(tab->routeIconImageView().alpha(), 1);
        EXPECT_EQ(tab->cancelUsingRouteButton().alpha(), 1);
        EXPECT_FLOAT_EQ(tab->startButton().frame().y(), home.y() - lift());
        EXPECT_EQ(tab->startButton().titleEdgeInsets(), (ui::EdgeInsets{-17, 0, 0, 0}));
        // The icon shares the name's row.
        EXPECT_FLOAT_EQ(tab->routeIconImageView().frame().y(), tab->routeTitleLabel().frame().y());
    }
    void expectHidden() {
        EXPECT_EQ(tab->routeTitleLabel().alpha(), 0);
        EXPECT_EQ(tab->routeIconImageView().alpha(), 0);
        EXPECT_EQ(tab->cancelUsingRouteButton().alpha(), 0);
        EXPECT_EQ(tab->startButton().frame(), home);
        EXPECT_EQ(tab->startButton().titleEdgeInsets(), (ui::EdgeInsets{0, 0, 0, 0}));
    }

    ui::Rect home;
    int loads = 0;
};

// The name is centred on the start control with the icon before it; a long name takes the
// whole width and the icon stops at the control's left edge.
TEST_F(RouteInUse, TheNameIsCentredUnderTheRaisedStartWithItsIconBeforeIt) {
    showTab();
    struct Case {
        std::string name, shown;
    } cases[] = {{"Lake loop", "Lake loop"},
                 {"", "Untitled Route"},
                 {"Around the three lakes and back over the pass", "Around the three lakes and back over the pass"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        use(c.name);
        expectShown(c.shown);
        const ui::Rect label = tab->routeTitleLabel().frame();
        const ui::Rect icon = tab->routeIconImageView().frame();
        const float w = std::min(ui::measureText(c.shown, ui::Font::system(13), {180, 0}, ui::LineBreakMode::WordWrap).width, 180.0f);
        const float centre = home.x() + home.width() / 2;
        EXPECT_FLOAT_EQ(label.width(), w + 5);
        EXPECT_FLOAT_EQ(label.x(), centre - (w + 5) / 2 + icon.width() / 2);
        EXPECT_FLOAT_EQ(icon.x(), std::max(label.x() - (icon.width() + 5), home.x() + 5));
        cancel();
        expectHidden();
    }
}

// A second route recentres the name without raising the start control again and replaces the
// first route's trace; cancelling removes the route's trace and leaves the ride's alone.
TEST_F(RouteInUse, ASecondRouteReplacesTheFirstAndCancelHidesEverythingButTheRide) {
    showTab();
    use("Short");
    auto firstTrace = tab->liveMap()->routeTraceModel();
    ASSERT_TRUE(firstTrace);
    const float shortX = tab->routeTitleLabel().frame().x();
    use("A much longer route");
    expectShown("A much longer route");
    EXPECT_LT(tab->routeTitleLabel().frame().x(), shortX);
    ASSERT_TRUE(tab->liveMap()->routeTraceModel());
    EXPECT_NE(tab->liveMap()->routeTraceModel(), firstTrace);
    EXPECT_EQ(loads, 2);

    cancel();
    expectHidden();
    EXPECT_FALSE(tab->routeUsedForSession());
    EXPECT_FALSE(tab->liveMap()->routeTraceModel());
}

// A route whose points cannot be loaded still shows its name and cancel button, without a trace,
// and its points are not asked for again.
TEST_F(RouteInUse, ARouteThatCannotBeLoadedKeepsItsNameWithoutATrace) {
    showTab();
    use("broken");
    expectShown("broken");
    EXPECT_FALSE(tab->liveMap()->routeTraceModel());
    settle(600);
    expectShown("broken");
    EXPECT_FALSE(tab->liveMap()->routeTraceModel());
    EXPECT_EQ(loads, 1);
}

// Collapsing the grid puts the start control back and hides the name; opening it raises them
// again. Chosen while the map is enlarged, the route waits for the grid to open.
TEST_F(RouteInUse, TheGridTakesTheRouteDisplayAwayAndBringsItBack) {
    showTab();
    use("Lake loop");
    tab->toggleDataGridButtonClicked();
    settle();
    ASSERT_TRUE(tab->liveMap()->isMapEnlarged());
    expectHidden();
    tab->toggleDataGridButtonClicked();
    settle();
    expectShown("Lake loop");

    cancel();
    tab->toggleDataGridButtonClicked();
    settle();
    use("Hill climb");
    EXPECT_EQ(tab->routeTitleLabel().alpha(), 0);
    EXPECT_TRUE(tab->liveMap()->routeTraceModel());
    tab->toggleDataGridButtonClicked();
    settle();
    expectShown("Hill climb");
}

// The ride takes the route along at its start, which clears the display; the stop drops the
// route and brings the workout button back.
TEST_F(RouteInUse, TheRideTakesTheRouteAndTheStopDropsIt) {
    showTab();
    EXPECT_EQ(tab->chooseWorkoutButton().frame(), MainViewController::workoutButtonFrameVisible());
    auto route = use("Lake loop");
    startRideNow();
    ASSERT_TRUE(sessions->curSession());
    EXPECT_EQ(sessions->curSession()->route(), route);
    EXPECT_EQ(tab->routeTitleLabel().alpha(), 0);
    EXPECT_EQ(tab->cancelUsingRouteButton().alpha(), 0);
    EXPECT_EQ(tab->chooseWorkoutButton().frame(), MainViewController::workoutButtonFrameHidden());

    sessions->stopSession();
    settle();
    EXPECT_FALSE(tab->routeUsedForSession());
    expectHidden();
    EXPECT_EQ(tab->chooseWorkoutButton().frame(), MainViewController::workoutButtonFrameVisible());

    // Chosen during a ride: shown and drawn but not attached to it, and gone with the ride.
    startRideNow();
    use("Second");
    EXPECT_EQ(tab->routeTitleLabel().alpha(), 1);
    EXPECT_TRUE(tab->liveMap()->routeTraceModel());
    EXPECT_FALSE(sessions->curSession()->route());
    sessions->stopSession();
    settle();
    EXPECT_FALSE(tab->routeUsedForSession());
    EXPECT_FALSE(tab->liveMap()->routeTraceModel());
    expectHidden();
}

// A start that storage refuses leaves the route in use. Its name stays hidden, as after every
// start, until the grid is closed and opened again.
TEST_F(RouteInUse, ARefusedStartKeepsTheRouteInUseForTheGridToggleToShow) {
    showTab();
    auto route = use("Lake loop");
    storage->setFailRideInserts(true);
    tab->setIsGPSAvailable(true);
    touches::tapView(*window, tab->startButton());
    settle();
    auto alert = tab->storageFailedAlertView();
    ASSERT_TRUE(alert && alert->isVisible());
    touches::tapAlertButton(*alert, "OK");
    settle();
    EXPECT_FALSE(sessions->sessionValid());
    EXPECT_EQ(tab->routeUsedForSession(), route);
    expectHidden();
    for (int tap = 0; tap < 2; ++tap) {
        touches::tapView(*window, tab->toggleDataGridButton());
        settle();
    }
    expectShown("Lake loop");
}

// A ride left open by a program that ended is taken up from the recovery question: the tab
// draws its trace and the route it was following (without making it the route in use) and
// keeps the workout button away; stopping it takes the route away again.
TEST_F(RouteInUse, ARideTakenUpDrawsItsRouteAndHidesTheWorkoutButton) {
    showTab();
    auto route = use("Lake loop");
    startRideNow();
    settle(30);
    const int id = endProgramWithRideOpen();
    std::vector<std::shared_ptr<KVAlertView>> asked;
    struct Presenter : KVAlertPresenter {
        std::vector<std::shared_ptr<KVAlertView>>* asked;
        void presentAlert(const std::shared_ptr<KVAlertView>& a) override { asked->push_back(a); }
        void dismissAlert(const std::shared_ptr<KVAlertView>&, bool) override {}
    };
    auto presenter = std::make_shared<Presenter>();
    presenter->asked = &asked;
    KVAlertView::setPresenter(presenter);
    showRoot();
    installRouteLoader();
    loads = 0;
    EXPECT_EQ(tab->chooseWorkoutButton().frame(), MainViewController::workoutButtonFrameVisible());
    EXPECT_FALSE(tab->liveMap()->routeTraceModel());
    ASSERT_EQ(asked.size(), 1u);
    asked.back()->clickButtonAtIndex(0);  // "Resume"
    settle();
    ASSERT_EQ(asked.size(), 2u);
    asked.back()->clickButtonAtIndex(1);  // without the time away
    settle();
    ASSERT_EQ(sessions->curSession()->lokalSessionID(), id);
    ASSERT_TRUE(sessions->curSession()->route());
    EXPECT_EQ(loads, 1);
    ASSERT_TRUE(tab->liveMap()->routeTraceModel());
    EXPECT_EQ(tab->liveMap()->routeTraceModel()->locationArray()->size(), 6u);
    EXPECT_TRUE(tab->liveMap()->sessionTrace());
    EXPECT_FALSE(tab->routeUsedForSession());
    EXPECT_EQ(tab->routeTitleLabel().alpha(), 0);
    EXPECT_EQ(tab->chooseWorkoutButton().frame(), MainViewController::workoutButtonFrameHidden());
    if (auto gps = tab->gpsNotAvailableAlertView(); gps && gps->isVisible()) gps->pressButton(0);  // "Continue"
    settle();
    EXPECT_TRUE(recording());

    sessions->stopSession();
    settle();
    EXPECT_FALSE(tab->liveMap()->routeTraceModel());
    EXPECT_EQ(tab->chooseWorkoutButton().frame(), MainViewController::workoutButtonFrameVisible());
    (void)route;
}

TEST_F(RouteInUse, TheWorkoutButtonFollowsTheGridOnlyWithoutARide) {
    showTab();
    tab->toggleDataGridButtonClicked();
    settle();
    EXPECT_EQ(tab->chooseWorkoutButton().frame(), MainViewController::workoutButtonFrameHidden());
    tab->toggleDataGridButtonClicked();
    settle();
    EXPECT_EQ(tab->chooseWorkoutButton().frame(), MainViewController::workoutButtonFrameVisible());
    startRideNow();
    tab->toggleDataGridButtonClicked();
    settle();
    tab->toggleDataGridButtonClicked();
    settle();
    EXPECT_EQ(tab->chooseWorkoutButton().frame(), MainViewController::workoutButtonFrameHidden());
}

// Start and finish show their flags, a distance marker the map view's own mark; the annotation
// keeps the view, its bounds and the top-left anchor.
TEST_F(RouteInUse, MarkersOfTheLiveMap) {
    showTab();
    auto& map = *tab->mapView();
    struct Case {
        std::int32_t type;
        const char* image;
    } cases[] = {{KVUMapAnnotation::kTypeStart, "map_start.png"},
                 {KVUMapAnnotation::kTypeEnd, "map_finish.png"},
                 {KVUMapAnnotation::kTypeDistance, "map_marker.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        auto annotation = std::make_shared<KVUMapAnnotation>(c.type, KVUMapCoordinate{45.7, 4.84});
        annotation->setTitle("3");
        auto view = tab->mapViewViewForAnnotation(map, annotation);
        ASSERT_TRUE(view);
        EXPECT_EQ(annotation->annotationView(), view);
        EXPECT_EQ(annotation->bounds(), view->bounds());
        EXPECT_GT(view->bounds().width(), 0);
        EXPECT_FALSE(view->clipsToBounds());
        bool found = false;
        for (const auto& sub : view->subviews())
            if (auto* image = dynamic_cast<ui::ImageView*>(sub.get())) found |= image->image().name() == c.image;
        EXPECT_TRUE(found);
        if (c.type != KVUMapAnnotation::kTypeDistance) EXPECT_EQ(annotation->anchorPoint(), (ui::Point{0, 0}));
    }
    EXPECT_FALSE(tab->mapViewViewForAnnotation(map, nullptr));
}

// The program ended while riding a route whose points were never stored. Taken up again through
// the recovery question, the live map draws the points the trace loader fetches from the service;
// when the service cannot be reached the route is simply not drawn (never its coarse outline),
// its points are not asked for again, and the ride goes on.
class RouteInUseAfterRestart : public RouteInUse {
protected:
    void SetUp() override {
        RouteInUse::SetUp();
        if (HasFatalFailure()) return;
        platform::HttpCookieJar::shared()->clear();
        KVServerOperation::setTimeoutForTesting(5.0);
        testsupport::FakeWebService::Options options;
        options.appSecret = delegate->getAppSecret();
        web = std::make_unique<testsupport::FakeWebService>(options);
        ASSERT_NE(web->start(), 0);
        auto user = std::make_shared<KVUser>();
        user->setIsLocal(false);
        user->setGlobalId(web->addUser(testsupport::FakeWebService::User::withLogin("rider@example.org", "pw")));
        user->setEmail("rider@example.org");
        user->setPassword("pw");
        delegate->setCurrentUser(user);
        platform::Bytes block = Converter::dataForInt(kTracePoints);
        for (int i = 0; i < kTracePoints; ++i) {
            for (float f : {4.84f + i * 0.002f, 45.70f + (i % 2) * 0.003f, 170.0f}) Converter::appendFloat(block, f);
            Converter::appendShort(block, 0);
            Converter::appendShort(block, 0);
            Converter::appendInt(block, i * 250);
        }
        ASSERT_TRUE(web->loadDataJson(platform::Dictionary{
            {"routes", platform::Array{platform::Dictionary{
                           {"id", "lake"}, {"name", "Lake loop"}, {"updatedAt", 1000},
                           {"routeTrace", platform::Dictionary{{"trace", KVFTraceConverter::base64StringForData(block)},
                                                               {"version", 1}, {"count", kTracePoints}}}}}}}));
        extraModules = {KVFInternetReachabilityModule::moduleClass(), KVServerModule::moduleClass(), KVFRouteModule::moduleClass()};
        serverBaseUrl = web->baseUrl();
        KVFramework::resetForTesting();
        startFramework();
        fennowlarkAppDelegate::installFrameworkPresenters();
        platform::NotificationCenter::defaultCenter().observe(observers, kNotifyRESTRequestFailedWithObject, nullptr,
                                                              [this](const platform::Notification&) { ++failures; });
    }
    void TearDown() override {
        observers.clear();
        RouteInUse::TearDown();
        KVServerOperation::setTimeoutForTesting(0);
        if (web) web->stop();
    }
    // A tap through the window on the button of the question in front.
    void answer(const std::string& title) {
        auto alert = ui::AlertView::topAlert();
        ASSERT_TRUE(alert) << "no question for " << title;
        touches::tapAlertButton(*alert, title);
        loop().runUntilIdle();
    }
    // Whether `done` comes true within `seconds` on the program's clock, the service answering
    // on its own threads meanwhile.
    bool passes(const std::function<bool()>& done, double seconds) {
        for (double t = 0; t <= seconds; t += 0.25) {
            if (loop().runUntil(done, 0.2)) return true;
            loop().advance(0.25);
        }
        return done();
    }
    static constexpr int kTracePoints = 12;
    std::unique_ptr<testsupport::FakeWebService> web;
    int failures = 0;
    platform::ObserverBag observers;
};

TEST_F(RouteInUseAfterRestart, TheLiveMapDrawsTheLoadedTraceOrNothingWhenItCannotBeLoaded) {
    showRoot();
    auto route = KVFRoute::createTemporaryEntity();
    route->setGlobalRouteId("lake");
    route->setName("Lake loop");
    // Start and end only: the outline a search answer carries.
    auto ends = std::vector<std::shared_ptr<KVLocation>>{std::make_shared<KVLocation>(), std::make_shared<KVLocation>()};
    ends[0]->setLatitude(45.70f), ends[0]->setLongitude(4.84f), ends[1]->setLatitude(45.70f), ends[1]->setLongitude(4.862f);
    route->setEncodedTrace(*KVFGoogleMapsPolylineEncoder::encodePolylineForGoogleMaps(ends));
    postNotificationNameObjectUserObject(kNotifyUseRouteWithObject, this, platform::Value::object(std::shared_ptr<KVFRouteProtocol>(route)));
    startRideNow();
    ASSERT_TRUE(loop().runUntil([&] { return tab->liveMap()->routeTraceModel() != nullptr; }, 20));
    EXPECT_EQ(tab->liveMap()->routeTraceModel()->locationCount(), std::size_t(kTracePoints));
    settle(30);
    endProgramWithRideOpen();
    // As the database gives it back: the route without its points, none stored.
    route->setGpsTrace({});
    route->setBinaryGPSTraceData({});
    // The service cannot be reached when the program comes back.
    web->script("GET /routes/lake/trace", testsupport::FakeWebService::Scripted::answered(503, "{}"));
    const std::size_t asked = web->requestsTo("/routes/lake/trace").size();

    showRoot();
    answer("Resume");
    answer("Don't Add");
    if (auto gps = tab->gpsNotAvailableAlertView(); gps && gps->isVisible()) answer("Continue");
    ASSERT_TRUE(sessions->curSession() && sessions->curSession()->route());
    ASSERT_TRUE(passes([&] { return failures > 0; }, 1));
    EXPECT_EQ(web->requestsTo("/routes/lake/trace").size(), asked + 1);
    EXPECT_FALSE(tab->liveMap()->routeTraceModel());  // not the outline in its place

    // Ten minutes on, nothing more was asked of the service.
    loop().advance(600);
    EXPECT_FALSE(loop().runUntil([&] { return web->requestsTo("/routes/lake/trace").size() > asked + 1; }, 2));
    EXPECT_FALSE(tab->liveMap()->routeTraceModel());
    EXPECT_EQ(web->requestsTo("/routes/lake/trace").size(), asked + 1);
    EXPECT_TRUE(recording());
}

}  // namespace
}  // namespace ridetab
