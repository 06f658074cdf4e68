/*
 * Puts the split table and graph screen of a running ride in a real window and checks what the
 * rider sees. The fixture starts a session, fills it with points of a steady ride and hands it to
 * the screen before the window shows it. One test works the two navigation bar buttons; the other
 * adds points to the same shared session, announces them by notification and finally stops the
 * ride.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/ride/SessionDataViewController.h"
#include "framework/records/KVLocation.h"
#include "support/ride/RideScreenFixture.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/BarButtonItem.h"
#include "ui/TextMeasurer.h"
#include "ui/Window.h"

namespace {

using ridetest::RideScreenTest;

class Done : public SessionDataViewControllerDelegate {
public:
    // Counts the calls, so a test can tell one ending from none or from a repeated one.
    void sessionDataViewControllerDidEnd(SessionDataViewController&) override { ++ended; }
    int ended = 0;
};

class LiveSplitView : public RideScreenTest {
protected:
    void SetUp() override {
        RideScreenTest::SetUp();
        ui::TextMeasurer::install(nullptr);
        rides()->startSession();
        ride = rides()->curSession();
        // 2.5 km north at 5 m/s, a point every 10 s.
        for (int i = 0; i <= 50; ++i) addPoint(i);
        screen = std::make_shared<SessionDataViewController>();
        screen->setDelegate(done);
        screen->setTitle("Session Table");
        screen->setSession(ride);
        nav = std::make_shared<ui::NavigationController>(screen);
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    // Lets go of the window and the controllers before the base fixture is torn down, so that this
    // fixture keeps no screen alive past it.
    void TearDown() override {
        window.reset();
        nav.reset();
        screen.reset();
        ride.reset();
        RideScreenTest::TearDown();
    }
    // Call with rising i: the ride's totals are overwritten, not summed, so they match the last
    // point added. For i = 50 that is 2500 m and 500000 ms.
    void addPoint(int i) {
        auto p = std::make_shared<KVLocation>();
        // Some 111320 m make one degree of latitude, so each step of 50 m is about 0.00045
        // degrees.
        p->setLatitude(float(45.70 + i * 50 / 111320.0));
        p->setLongitude(4.84f);
        // Climbs from 200 to 219 m, then drops back to 200 at every twentieth point.
        p->setAltitude(float(200 + (i % 20)));
        p->setDistanceInMeter(float(i * 50));
        p->setSessionDurationInMilliseconds(i * 10000);
        ride->locationArray().push_back(p);
        ride->setDistanceInMeter(float(i * 50));
        ride->setDurationInMilliseconds(i * 10000);
    }

    std::shared_ptr<KVSession> ride;
    std::shared_ptr<Done> done = std::make_shared<Done>();
    std::shared_ptr<SessionDataViewController> screen;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
};

TEST_F(LiveSplitView, OpensOnTheTableAndFlipsBetweenTheTwoPanes) {
    EXPECT_EQ(screen->title(), "Session Table");
    EXPECT_FALSE(screen->paceTableView()->isHidden());
    EXPECT_TRUE(screen->sessionGraphView()->isHidden());
    EXPECT_EQ(screen->navigationItem().leftBarButtonItem()->image().name(), "flip_to_graph.png");
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem()->systemItem(), ui::BarButtonItem::SystemItem::Done);

    for (int tap = 0; tap < 3; ++tap) {
        screen->navigationItem().leftBarButtonItem()->trigger();
        loop().advance(1);
        // Taps 0 and 2 lead to the graph, tap 1 back to the table. The button's image shows the
        // pane that the next tap brings.
        const bool graph = tap % 2 == 0;
        EXPECT_EQ(screen->title(), graph ? "Session Graph" : "Session Table");
        EXPECT_EQ(screen->sessionGraphView()->isHidden(), !graph);
        EXPECT_EQ(screen->paceTableView()->isHidden(), graph);
        EXPECT_EQ(screen->navigationItem().leftBarButtonItem()->image().name(), graph ? "flip_to_splits.png" : "flip_to_graph.png");
    }
    const auto events = analyticsEvents();
    // The graph came up twice in the three taps, yet its opening is reported once.
    EXPECT_EQ(std::count(events.begin(), events.end(), "Main.SessionGraph.Opened"), 1);

    screen->navigationItem().rightBarButtonItem()->trigger();
    EXPECT_EQ(done->ended, 1);
}

TEST_F(LiveSplitView, ChildScreensAreMadeOnceAndFollowTheRide) {
    auto table = screen->paceTableViewController();
    auto graph = screen->elevationViewController();
    ASSERT_TRUE(table && graph);
    EXPECT_TRUE(graph->isLiveSession());
    EXPECT_EQ(table->session(), ride);
    EXPECT_EQ(graph->session(), ride);
    EXPECT_EQ(table->paceTableArray().size(), 3u);  // 2.5 km: two whole kilometres and the running one
    // One row fewer than the array has entries: the running kilometre is not counted among the
    // rows of this section.
    EXPECT_EQ(table->tableView()->numberOfRowsInSection(0), 2);
    EXPECT_EQ(table->view()->frame().size, screen->paceTableView()->bounds().size);

    // Layout can run many times, so repeated passes must neither replace the child controllers nor
    // move the table out of its pane.
    for (int pass = 0; pass < 3; ++pass) {
        screen->view()->setNeedsLayout();
        window->layoutIfNeeded();
        screen->viewDidLayoutSubviews();
    }
    EXPECT_EQ(screen->paceTableViewController(), table);
    EXPECT_EQ(screen->elevationViewController(), graph);
    EXPECT_EQ(table->view()->superview(), screen->paceTableView().get());

    // The ride goes on: a new valid position updates both panes.
    for (int i = 51; i <= 70; ++i) addPoint(i);
    // One notification is enough for all twenty new points, as the panes read them from the shared
    // session. Points 0 to 70 make the 71 records below.
    postNotificationNameObjectUserObject(kNotifyGpsDataValid, nullptr, platform::Value::object(ride->locationArray().back()));
    EXPECT_EQ(table->tableView()->numberOfRowsInSection(0), 3);
    EXPECT_EQ(graph->graphView()->graph()->allPlots().front()->recordCount(), 71u);
    EXPECT_EQ(graph->maxSpeedView()->text(), "18.0");  // 3.5 km in 700 s

    // Stopping makes the graph drop the session by itself, though the fixture still holds the
    // ride.
    rides()->stopSession();
    EXPECT_EQ(graph->session(), nullptr);
    EXPECT_EQ(graph->maxSpeedView()->text(), "0.0");
}

}  // namespace
