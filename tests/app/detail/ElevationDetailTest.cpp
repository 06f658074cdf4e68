// The elevation chart screen (stored and live), its base toggle, and the small overlay panel
// with its compact graph: the series a tap cycles through, the base a toggle press switches,
// the header in both unit systems, the live page following the ride, and the overlay's
// window of values ahead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/detail/ElevationDetailViewController.h"
#include "app/elements/KVAlignedContentView.h"
#include "app/detail/KVElevationOverlayView.h"
#include "app/detail/KVImageToggleButton.h"
#include "app/detail/SessionDetailViewController.h"
#include "framework/core/KVNotifications.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "support/WindowTouches.h"
#include "support/ride/RideScreenFixture.h"
#include "ui/Animation.h"
#include "ui/NavigationController.h"
#include "ui/TextMeasurer.h"
#include "ui/Window.h"

namespace elevation_detail_test {

using ridetest::RideScreenTest;

// A 2.5 km ride at 5 m/s, climbing 1 m per point; heart rate when asked.
std::shared_ptr<KVSession> climb(bool heartrate) {
    auto s = std::make_shared<KVSession>();
    // The inclusive bound gives 51 points, the last at 2500 m and 500 s, which matches the totals
    // set below. The live page test counts these 51 records.
    for (int i = 0; i <= 50; ++i) {
        auto p = std::make_shared<KVLocation>();
        p->setAltitude(float(1200 + i));
        p->setDistanceInMeter(float(i * 50));
        p->setSessionDurationInMilliseconds(i * 10000);
        p->setSpeedInMeterPerSecond(5);
        s->locationArray().push_back(p);
        // Each heart-rate sample shares its distance and duration with a position, so both traces
        // cover the same span. The values climb from 130 to 180.
        if (heartrate) {
            auto h = std::make_shared<KVHeartrate>();
            h->setHeartrate(130 + i);
            h->setDistance(float(i * 50));
            h->setDuration(i * 10000);
            s->heartrateArray().push_back(h);
        }
    }
    // The totals agree with the trace: 2500 m in 500 s is the same 5 m/s that each point carries,
    // which is 18.0 kph in the header.
    s->setDistanceInMeter(2500);
    s->setDurationInMilliseconds(500000);
    s->setElevationGain(50);
    return s;
}

// Gives each test a 320 by 480 key window and helpers to show a screen in it and let its
// animations finish. Setup runs the base fixture first and teardown runs it last, so the window
// lives only while the ride services are up.
class ElevationScreen : public RideScreenTest {
protected:
    void SetUp() override {
        RideScreenTest::SetUp();
        ui::TextMeasurer::install(nullptr);
        ui::Animation::resetAll();
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // The window goes first, while what the base fixture set up still exists. Animations are
        // reset afterwards so that none carries over into the next test.
        window.reset();
        ui::Animation::resetAll();
        RideScreenTest::TearDown();
    }
    // Makes the screen the window's root, lays it out and runs the main loop on, so callers can
    // check final frames and graphs at once. A second call in the same test replaces the root,
    // which lets a loop over cases reuse one window.
    std::shared_ptr<ElevationDetailViewController> open(std::shared_ptr<KVSession> ride) {
        auto screen = std::make_shared<ElevationDetailViewController>(std::move(ride));
        window->setRootViewController(screen);
        window->layoutIfNeeded();
        settle();
        return screen;
    }
    // Lets the fade-out, the rebuild and the fade-in run.
    void settle() { platform::MainLoop::main().advance(2); }
    // The series codes in display order. The first is elevation (2), the second is the one that
    // taps change: 0 speed, 1 pace, 3 heart rate.
    static std::vector<int> codes(ElevationDetailViewController& s) { return s.graphView()->graphsToDisplay(); }
    std::shared_ptr<ui::Window> window;
};

TEST_F(ElevationScreen, TapsCycleTheSecondSeriesAndNameItInTheTitle) {
    struct Case {
        bool heartrate;
        // The titles expected after each tap in turn. A ride without heart rate skips that series,
        // so its cycle is one tap shorter.
        std::vector<std::string> titles;
    } cases[] = {
        {true, {"ELEVATION VS. PACE", "ELEVATION VS. HEART RATE", "ELEVATION VS. SPEED"}},
        {false, {"ELEVATION VS. PACE", "ELEVATION VS. SPEED"}},
    };
    for (const auto& c : cases) {
        // A new screen for each case starts again at speed, so the taps are counted from a known
        // series.
        auto screen = open(climb(c.heartrate));
        EXPECT_EQ(screen->titleLabel()->text(), "ELEVATION VS. SPEED");
        EXPECT_EQ(codes(*screen), (std::vector<int>{2, 0}));
        std::vector<int> seconds;
        for (const auto& title : c.titles) {
            screen->graphTapButton()->sendActionsForControlEvents(ui::TouchUpInside);
            settle();
            EXPECT_EQ(screen->titleLabel()->text(), title);
            seconds.push_back(codes(*screen)[1]);
            // Elevation and the one chosen series: a tap has to replace the second plot, not add a
            // third.
            EXPECT_EQ(screen->graphView()->graph()->allPlots().size(), 2u);
            EXPECT_FLOAT_EQ(screen->graphView()->alpha(), 1);  // faded back in
        }
        // With heart rate the taps go from speed (0) to pace (1), heart rate (3) and back to 0.
        // Without it they go to 1 and straight back to 0.
        EXPECT_EQ(seconds, c.heartrate ? (std::vector<int>{1, 3, 0}) : (std::vector<int>{1, 0}));
    }
}

TEST_F(ElevationScreen, TheToggleSwitchesTheBaseAndKeepsTheSeries) {
    auto screen = open(climb(true));
    auto toggle = screen->toggleButton();
    // Asserted, not just expected, because the lines below index both labels.
    ASSERT_EQ(toggle->labels().size(), 2u);
    EXPECT_EQ(toggle->labels()[0]->text(), "Distance (km)");
    EXPECT_EQ(toggle->labels()[1]->text(), "Duration (mm:ss)");
    EXPECT_TRUE(toggle->labels()[0]->isHighlighted());
    // It sits on the card's bottom-left corner, over it.
    EXPECT_EQ(toggle->frame().x(), screen->graphContainer()->frame().x());
    // The toggle's lower edge lies one point below the card's.
    EXPECT_EQ(toggle->frame().maxY(), screen->graphContainer()->frame().maxY() + 1);

    // Moves off the default series first. If the toggle press reset the series, the codes would
    // read {2, 0} below and not {2, 1}, which a test that stayed on speed could not tell.
    screen->graphTapButton()->sendActionsForControlEvents(ui::TouchUpInside);  // pace
    settle();
    toggle->button()->sendActionsForControlEvents(ui::TouchUpInside);
    settle();
    EXPECT_EQ(toggle->selectedIndex(), 1);
    EXPECT_TRUE(toggle->labels()[1]->isHighlighted());
    EXPECT_FALSE(toggle->labels()[0]->isHighlighted());
    EXPECT_EQ(screen->graphView()->graphBase(), SessionGraphView::kGraphBaseDuration);
    EXPECT_EQ(codes(*screen), (std::vector<int>{2, 1}));
    // Over time: the x axis spans the ride's 500 s.
    EXPECT_DOUBLE_EQ(screen->graphView()->graph()->allPlotSpaces()[0]->xRange.length, 500);
    // With the duration base the axis works in seconds: 65 is one minute and five seconds.
    EXPECT_EQ(screen->graphView()->graph()->xAxis().labelFormatter(65), "01:05");

    toggle->button()->sendActionsForControlEvents(ui::TouchUpInside);  // wraps to the first state
    settle();
    // There are two states, so a press at index 1 goes back to index 0 and the distance base with
    // it.
    EXPECT_EQ(toggle->selectedIndex(), 0);
    EXPECT_EQ(screen->graphView()->graphBase(), SessionGraphView::kGraphBaseDistance);
}

TEST_F(ElevationScreen, HeaderInBothUnitSystems) {
    struct Case {
        // 5 m/s is 18.0 km/h or 11.18 mph, shown as 11.2. An ascent of 50 m is 164.04 ft and one
        // of 4000 m is 13123.4 ft, both shown without decimals.
        bool metric;
        float ascentMetres;
        const char* speed;
        const char* speedUnit;
        const char* ascent;
        const char* ascentUnit;
        const char* distanceCaption;
    } cases[] = {
        {true, 50, "18.0", "kph", "50", "m", "Distance (km)"},
        {false, 50, "11.2", "mph", "164", "ft", "Distance (mi)"},
        {false, 4000, "11.2", "mph", "13123", "ft", "Distance (mi)"},  // a long alpine day
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ascent);
        // The unit is set before the screen is opened, so the header and the toggle captions are
        // built with it.
        settings->setIsMetric(c.metric);
        auto ride = climb(false);
        // The trace itself still climbs only 50 m, so the 13123 ft case shows that the header
        // takes its ascent from the session's elevation gain and not from the altitudes.
        ride->setElevationGain(c.ascentMetres);
        auto screen = open(ride);
        EXPECT_EQ(screen->title(), "Elevation Chart");
        EXPECT_EQ(screen->maxSpeedView()->text(), c.speed);
        EXPECT_EQ(screen->maxSpeedUnitView()->text(), c.speedUnit);
        EXPECT_EQ(screen->maxElevationView()->text(), c.ascent);
        EXPECT_EQ(screen->maxElevationUnitView()->text(), c.ascentUnit);
        EXPECT_EQ(screen->toggleButton()->labels()[0]->text(), c.distanceCaption);

        // Each value is shown whole with a gap before its unit, the pair centred under its
        // caption, and the speed pair ends before the ascent pair begins.
        const ui::TextMeasurer& m = ui::TextMeasurer::current();
        // Measures the texts in their own fonts and compares them with the label frames. Half a
        // point of slack allows for rounding in the fit, and one point in the centring.
        auto checkPair = [&](const ui::Label& value, const ui::Label& unit, const ui::View& caption) {
            EXPECT_LE(m.width(value.text(), value.font()), value.frame().width() + 0.5f) << value.text();
            EXPECT_LE(m.width(unit.text(), unit.font()), unit.frame().width() + 0.5f) << unit.text();
            EXPECT_GE(unit.frame().x() - value.frame().maxX(), 3) << value.text();
            EXPECT_NEAR((value.frame().x() + unit.frame().maxX()) / 2, caption.frame().midX(), 1) << value.text();
        };
        checkPair(*screen->maxSpeedView(), *screen->maxSpeedUnitView(), *screen->maxSpeedAlignedView());
        checkPair(*screen->maxElevationView(), *screen->maxElevationUnitView(), *screen->maxElevationAlignedView());
        // The five digits of 13123 are the hard case here: the ascent value may grow neither into
        // the speed unit on its left nor, with its unit, past the view's right edge.
        EXPECT_GE(screen->maxElevationView()->frame().x() - screen->maxSpeedUnitView()->frame().maxX(), 10);
        EXPECT_LE(screen->maxElevationUnitView()->frame().maxX(), screen->view()->bounds().width());
    }
}

// A ride of `metres` at `speed` m/s whose altitude swings between `low` and `high`.
std::shared_ptr<KVSession> rideOf(float metres, float low, float high, float speed) {
    auto s = std::make_shared<KVSession>();
    constexpr int kPoints = 60;
    for (int i = 0; i <= kPoints; ++i) {
        auto p = std::make_shared<KVLocation>();
        // The division is by kPoints and the loop includes it, so the last of the 61 points lies
        // at the full distance.
        const float along = metres * float(i) / kPoints;
        // The cosine term runs from 0 to 2 and is halved, so the altitude starts at low and stays
        // within low and high. At 0.3 radians a point it first nears high at point 10, and 60
        // points make almost three swings.
        p->setAltitude(low + (high - low) * 0.5f * (1 - std::cos(float(i) * 0.3f)));
        p->setDistanceInMeter(along);
        // Time advances at the constant speed, although the speed samples below vary, so the last
        // point's time agrees with the session's duration.
        p->setSessionDurationInMilliseconds(std::int64_t(along / speed * 1000));
        // The factor steps through 0.8, 0.9, 1.0, 1.1 and 1.2, so a ride at 5 m/s has samples from
        // 4 to 6 m/s and the speed and pace axes get a real range to divide.
        p->setSpeedInMeterPerSecond(speed * (0.8f + 0.4f * float(i % 5) / 4));
        s->locationArray().push_back(p);
    }
    s->setDistanceInMeter(metres);
    s->setDurationInMilliseconds(std::int64_t(metres / speed * 1000));
    return s;
}

// The numbers an axis writes at its ticks ("2.5 mi", "1,500", "  11"; "04:30" as seconds).
std::vector<double> tickNumbers(const ui::PlotAxis& axis) {
    std::vector<double> out;
    // Reads the label text and not the tick's location. A tick at a round number of metres that is
    // labelled in miles would look fine by its location and fail here.
    for (double t : axis.majorTickLocations()) {
        std::string text = axis.labelFormatter(t);
        // std::stod stops at a comma, so "1,500" would otherwise be read as 1.
        std::erase(text, ',');
        // Times: hours, minutes and seconds, each part 60 of the next.
        double value = 0;
        std::istringstream parts(text);
        // Each further part multiplies what came before by 60: "04:30" gives 4, then 4 * 60 + 30 =
        // 270. A text without a colon is a single part, where std::stod skips leading spaces and
        // ignores a unit after the number.
        for (std::string part; std::getline(parts, part, ':');) value = value * 60 + std::stod(part);
        out.push_back(value);
    }
    return out;
}

// Round: evenly spaced by 1, 2, 2.5 or 5 times a power of ten (or a step of the time steps),
// each a whole multiple of the step.
::testing::AssertionResult areRound(const std::vector<double>& v, bool times = false) {
    if (v.size() < 2) return ::testing::AssertionFailure() << "fewer than two ticks";
    // The first gap is the step that the others are held to. Labels that repeat or fall give a
    // zero or negative step, which matches none of the round steps and so fails.
    const double step = v[1] - v[0];
    std::ostringstream all;
    for (double x : v) all << x << " ";
    bool nice = false;
    if (times) {
        for (double t : {5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1200.0, 1800.0, 3600.0})
            nice = nice || std::abs(step - t) < 1e-6;
    } else {
        // Scales the step to between 1 and 10: 250 is divided by 100 and gives 2.5. The small
        // addend keeps a power of ten from falling into the decade below, and so giving 10, when
        // its logarithm comes out a hair too small.
        const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
        for (double m : {1.0, 2.0, 2.5, 5.0}) nice = nice || std::abs(mantissa - m) < 1e-6;
    }
    if (!nice) return ::testing::AssertionFailure() << "step " << step << " in " << all.str();
    // Starting at the second tick is enough: the first is the second minus one step, so it is a
    // whole multiple if the second is.
    for (std::size_t i = 1; i < v.size(); ++i) {
        if (std::abs(v[i] - v[i - 1] - step) > step * 1e-6) return ::testing::AssertionFailure() << "uneven: " << all.str();
        // Even spacing alone does not pass: 3, 5, 7 has a step of 2, but 5 / 2 is not whole.
        if (std::abs(v[i] / step - std::round(v[i] / step)) > 1e-6)
            return ::testing::AssertionFailure() << "off the step: " << all.str();
    }
    return ::testing::AssertionSuccess();
}

// Whatever the ride, the axes tick at round values of the unit they show: miles and feet (not
// metric round values converted), mph, whole minutes of pace and of time.
TEST_F(ElevationScreen, TicksAreRoundInTheUnitTheAxisShows) {
    struct Case {
        bool metric;
        float metres, low, high, speed;
    } cases[] = {
        {false, 15000, 100, 250, 5},     // 9.32 mi, 328 to 820 ft
        {false, 2500, 1200, 1250, 8},
        {false, 42195, 0, 800, 3},
        {false, 600, 10, 12, 2},         // shorter than a mile, flat
        {false, 120000, 300, 2500, 11},
        {true, 15000, 100, 250, 5},
        {true, 42195, 0, 800, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.metres) + (c.metric ? " metric" : " imperial"));
        settings->setIsMetric(c.metric);
        auto screen = open(rideOf(c.metres, c.low, c.high, c.speed));
        // This graph is read again after the tap and the toggle press, so the later checks rely on
        // the rebuild changing the axes of this same object.
        auto graph = screen->graphView()->graph();
        ASSERT_EQ(graph->axes().size(), 3u);
        EXPECT_TRUE(areRound(tickNumbers(*graph->axes()[0])));  // distance
        EXPECT_TRUE(areRound(tickNumbers(*graph->axes()[1])));  // elevation
        EXPECT_TRUE(areRound(tickNumbers(*graph->axes()[2])));  // speed

        touches::tapView(*window, *screen->graphTapButton());  // pace
        settle();
        // Makes sure the third axis now shows pace before its labels are judged by the time steps.
        ASSERT_EQ(screen->graphView()->graphsToDisplay(), (std::vector<int>{2, 1}));
        EXPECT_TRUE(areRound(tickNumbers(*graph->axes()[2]), true));
        touches::tapView(*window, *screen->toggleButton()->button());  // over time
        settle();
        ASSERT_EQ(screen->graphView()->graphBase(), SessionGraphView::kGraphBaseDuration);
        EXPECT_TRUE(areRound(tickNumbers(*graph->axes()[0]), true));
    }
}

TEST_F(ElevationScreen, AManuallyEnteredRideHasNoGraph) {
    auto ride = climb(true);
    // The ride still has full position and heart-rate traces, so it is this flag alone that keeps
    // the graph away.
    ride->setManuallyEntered(true);
    auto screen = open(ride);
    EXPECT_FALSE(screen->graphView());
    EXPECT_EQ(screen->maxSpeedView()->text(), "18.0");
    // Both handlers are called directly with no graph view present: they must cope with that and
    // must not create one.
    screen->graphWasTaped();
    screen->toggleButton()->togglePressed();
    settle();
    EXPECT_FALSE(screen->graphView());
}

TEST_F(ElevationScreen, TheLivePageFollowsTheRide) {
    auto screen = std::make_shared<ElevationDetailViewController>(nullptr);
    // The live flag is set before the view is first asked for, and the page is added as a subview
    // with a frame given by hand, not as the window's root.
    screen->setIsLiveSession(true);
    window->addSubview(screen->view());
    screen->setFrame(ui::Rect(0, 0, 320, 400));
    screen->setSession(nullptr);
    settle();
    ASSERT_TRUE(screen->graphView());
    // A live page without a ride does have a graph view, which holds the placeholder image; a
    // manually entered ride has no graph view at all.
    EXPECT_TRUE(screen->graphView()->viewWithTag(SessionGraphView::kNoDataImageTag));
    EXPECT_EQ(screen->maxSpeedView()->text(), "0.0");
    EXPECT_EQ(screen->maxElevationView()->text(), "0");
    EXPECT_TRUE(screen->graphView()->useFastRendering());
    EXPECT_FLOAT_EQ(screen->graphContainer()->frame().height(), 250);

    // Nothing hands the ride to the page here: it has to pick up the running session by itself.
    rides()->startSession();
    auto ride = rides()->curSession();
    EXPECT_EQ(screen->session(), ride);
    // Fills the whole trace at once behind the page's back. The post that follows is what makes it
    // redraw, and since settle() is not called, the redraw has to be done by the time the post
    // returns.
    ride->locationArray() = climb(false)->locationArray();
    postNotificationNameObjectUserObject(kNotifyGpsDataValid, nullptr);
    EXPECT_FALSE(screen->graphView()->viewWithTag(SessionGraphView::kNoDataImageTag));
    EXPECT_EQ(screen->graphView()->graph()->allPlots().front()->recordCount(), 51u);

    rides()->stopSession();
    // Stopping takes the ride away from the page, and the placeholder and the zero header come
    // back.
    EXPECT_EQ(screen->session(), nullptr);
    EXPECT_TRUE(screen->graphView()->viewWithTag(SessionGraphView::kNoDataImageTag));
    EXPECT_EQ(screen->maxSpeedView()->text(), "0.0");
}

TEST_F(ElevationScreen, TheRideDetailsElevationRowOpensItForItsRide) {
    auto ride = climb(true);
    auto detail = SessionDetailViewController::initWithSession(ride);
    auto nav = std::make_shared<ui::NavigationController>(detail);
    window->setRootViewController(nav);
    window->layoutIfNeeded();
    detail->elevationCellPressed();
    settle();
    // The cast gives null when the top controller is of another type, so the assertion below also
    // proves that the row opened this screen.
    auto* chart = dynamic_cast<ElevationDetailViewController*>(nav->topViewController());
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->session(), ride);
    EXPECT_FALSE(chart->isLiveSession());
    EXPECT_FALSE(chart->graphView()->useFastRendering());
    EXPECT_EQ(detail->title(), "Session");
    const auto events = analyticsEvents();
    EXPECT_EQ(std::count(events.begin(), events.end(), "SessionHistory.ElevationChart.Opened"), 1);
}

// ---- the toggle by itself ----

struct ToggleLog : KVImageToggleButtonDelegate {
    std::vector<int> selected;
    int styled = 0;
    void toggleButtonSelectedIndex(KVImageToggleButton&, int index) override { selected.push_back(index); }
    void toggleButtonStyleLabel(ui::Label&) override { ++styled; }
};

TEST(ImageToggle, EveryChangeReachesTheDelegateAndPressesWrap) {
    auto log = std::make_shared<ToggleLog>();
    KVImageToggleButton toggle(ui::Rect(0, 0, 301, 30));
    toggle.setDelegate(log);
    toggle.setToggleImages({ui::Image("a", {301, 30}), ui::Image("b", {301, 30}), ui::Image("c", {301, 30})});
    toggle.setToggleLabelTitles({"one", "two", "three"});
    EXPECT_EQ(log->styled, 3);
    // The second caption starts at a third of the width, 100.33, while its own width is the whole
    // number 100.
    EXPECT_FLOAT_EQ(toggle.labels()[1]->frame().x(), 301.0f / 3);
    EXPECT_FLOAT_EQ(toggle.labels()[1]->frame().width(), 100);
    toggle.setToggleLabelTitles({"one", "two", "three"});  // the same: nothing remade
    EXPECT_EQ(log->styled, 3);
    for (int i = 0; i < 3; ++i) toggle.togglePressed();
    toggle.setSelectedIndex(2);
    toggle.setToggleImages({ui::Image("a", {301, 30}), ui::Image("b", {301, 30})});
    toggle.setToggleImages({});  // no state without an image: the old images stay
    // In order: 0 from the first images, 1, 2 and 0 from three presses, 2 from setting the index,
    // and 0 again because two new images select the first state. The empty list reports nothing.
    EXPECT_EQ(log->selected, (std::vector<int>{0, 1, 2, 0, 2, 0}));
    EXPECT_EQ(toggle.button()->imageForState(ui::StateNormal).name(), "a");
    EXPECT_EQ(toggle.subviews().size(), 4u);  // the button and three captions
}

// ---- the overlay panel ----

class OverlayPanel : public RideScreenTest {
protected:
    void SetUp() override {
        RideScreenTest::SetUp();
        ui::TextMeasurer::install(nullptr);
    }
};

TEST_F(OverlayPanel, ATapSwitchesToTheWindowOfValuesAhead) {
    auto panel = std::make_shared<KVElevationOverlayView>(ui::Rect(0, 0, 300, 120));
    EXPECT_EQ(panel->graphsToDisplay(), (std::vector<int>{2}));
    panel->setSession(climb(false));
    auto graph = panel->graphView();
    ASSERT_TRUE(graph);
    EXPECT_FALSE(graph->useFastRendering());
    // Each tap rebuilds the graph and its one value space.
    auto space = [&]() -> const ui::PlotSpace& { return *graph->graph()->allPlotSpaces().front(); };
    // The whole ride: 1200..1250 m widened by a quarter, no stretching to 100 m.
    EXPECT_EQ(graph->graph()->allPlotSpaces().size(), 1u);
    // The 50 m climb grows by a quarter to 62.5 m, half of the extra 12.5 m on each side: 1200 -
    // 6.25 = 1193.75.
    EXPECT_EQ(space().yRange, (ui::PlotRange{1193.75, 62.5}));
    EXPECT_EQ(space().xRange, (ui::PlotRange{0, 2500}));
    EXPECT_EQ(graph->titleLabel()->text(), "");

    panel->tapButton()->sendActionsForControlEvents(ui::TouchUpInside);
    EXPECT_TRUE(graph->showOnlyApproachingValues());
    // The window starts 250 m below the whole-ride range, 1193.75 - 250 = 943.75, and is 500 m
    // high. Along the ride it covers 2000 m from the start, as no position has been set.
    EXPECT_EQ(space().yRange, (ui::PlotRange{943.75, 500}));
    EXPECT_EQ(space().xRange, (ui::PlotRange{0, 2000}));
    // The refresh fills every series with the red gradient down to the range's start.
    const auto& fill = graph->graph()->allPlots().front()->areaFill;
    ASSERT_TRUE(fill && fill->gradient);
    EXPECT_FLOAT_EQ(fill->angle, 90);
    // The stop lies at the range's start divided by its end: 943.75 + 500 = 1443.75, which gives
    // about 0.65.
    EXPECT_FLOAT_EQ(fill->gradient->stops.front().location, float(943.75 / 1443.75));

    panel->tapButton()->sendActionsForControlEvents(ui::TouchUpInside);
    EXPECT_FALSE(graph->showOnlyApproachingValues());
    EXPECT_EQ(space().xRange, (ui::PlotRange{0, 2500}));
}

TEST_F(OverlayPanel, TheWindowByUnitAndBase) {
    // Base 0 is distance and 1 is duration. The value range starts at 100, and 250 less would be
    // negative, so the window is held at 0. Two miles ahead are 3218 m; over time the window is 60
    // s from the position at 120 s.
    struct Case {
        bool metric;
        int base;
        double yStart, yLength;
        ui::PlotRange x;
    } cases[] = {
        {true, 0, 0, 500, {0, 2000}},      // a low ride: the window starts at 0
        {false, 0, 0, 1500, {0, 3218}},
        {true, 1, 0, 500, {120, 60}},
    };
    for (const auto& c : cases) {
        settings->setIsMetric(c.metric);
        SessionValueOverlayGraphView graph(ui::Rect(0, 0, 300, 120));
        graph.setShowOnlyApproachingValues(true);
        graph.setPositionForApproachingValues(c.base ? 120 : 0);
        graph.setGraphBase(c.base);
        ui::PlotSpace space;
        // Stands for the ranges fitted to a ride; expandPlotSpace has to replace both, and needs
        // no session for it.
        space.yRange = {100, 40};
        space.xRange = {0, 2500};
        graph.expandPlotSpace(space);
        EXPECT_EQ(space.yRange, (ui::PlotRange{c.yStart, c.yLength})) << c.metric << c.base;
        EXPECT_EQ(space.xRange, c.x) << c.metric << c.base;
    }
}

TEST_F(OverlayPanel, SpeedComesOnlyFromSpeedSamplesAndAStandstillIsAGap) {
    // Each position of this ride carries 5 m/s, yet the speed plot stays empty until the ride has
    // samples in its speed array.
    auto ride = climb(true);
    SessionValueOverlayGraphView graph(ui::Rect(0, 0, 300, 120));
    graph.setGraphsToDisplay({SessionGraphView::kGraphSpeed});
    graph.setSession(ride);
    graph.updateGraph();
    EXPECT_EQ(graph.graph()->allPlots().front()->recordCount(), 0u);  // positions are not enough

    for (int i = 0; i < 10; ++i) {
        auto s = std::make_shared<KVSpeed>();
        s->setSpeed(i < 3 ? 0 : 6);
        s->setDistance(float(i * 10));
        ride->speedArray().push_back(s);
    }
    graph.reloadGraph();
    // A reference into the current plot, read only before the next reload, which rebuilds the
    // plots.
    const auto& points = graph.graph()->allPlots().front()->points();
    ASSERT_EQ(points.size(), 10u);
    // The standstill keeps its record but has no value, so all ten points are there and the line
    // breaks instead of falling to 0. The value at point 5 stays 6 m/s; kph appears only in the
    // title.
    EXPECT_FALSE(points[0].second);
    EXPECT_DOUBLE_EQ(*points[5].second, 6);
    EXPECT_EQ(graph.titleLabel()->text(), "kph");
    EXPECT_EQ(graph.titleLabel()->textColor(), ui::Color::rgb255(0, 194, 223));

    // Heart rate on the one axis; a cadence series and one at an odd position are left out.
    graph.setGraphsToDisplay({SessionGraphView::kGraphHeartrate, SessionGraphView::kGraphSpeed});
    graph.reloadGraph();
    ASSERT_EQ(graph.graph()->allPlots().size(), 1u);
    EXPECT_EQ(graph.graph()->allPlots().front()->identifier, SessionGraphView::kGraphHeartrate);
    // The distance axis and one value axis.
    EXPECT_EQ(graph.graph()->axes().size(), 2u);
    graph.setGraphsToDisplay({SessionGraphView::kGraphCadence});
    graph.reloadGraph();
    EXPECT_TRUE(graph.graph()->allPlots().empty());
}

TEST_F(OverlayPanel, FollowsTheRunningRideWhenLive) {
    auto panel = std::make_shared<KVElevationOverlayView>(ui::Rect(0, 0, 300, 120));
    // No session is set on this panel: the live flag is enough for it to take the ride once that
    // starts and to let it go when it stops.
    panel->setIsLiveSession(true);
    rides()->startSession();
    auto ride = rides()->curSession();
    EXPECT_EQ(panel->session(), ride);
    EXPECT_TRUE(panel->graphView()->useFastRendering());
    // The ride has started but has no positions yet, so the placeholder stays until the trace is
    // filled and the notification posted.
    EXPECT_TRUE(panel->graphView()->viewWithTag(SessionGraphView::kNoDataImageTag));
    ride->locationArray() = climb(false)->locationArray();
    postNotificationNameObjectUserObject(kNotifyGpsDataValid, nullptr);
    EXPECT_FALSE(panel->graphView()->viewWithTag(SessionGraphView::kNoDataImageTag));
    rides()->stopSession();
    EXPECT_EQ(panel->session(), nullptr);

    // A stored ride's panel ignores the ride notifications; a manual ride gets no graph.
    auto stored = std::make_shared<KVElevationOverlayView>(ui::Rect(0, 0, 300, 120));
    auto manual = climb(false);
    manual->setManuallyEntered(true);
    stored->setSession(manual);
    // A ride starts while the stored panel holds its own, so a panel that listened without the
    // live flag would swap its session here.
    rides()->startSession();
    EXPECT_EQ(stored->session(), manual);
    EXPECT_FALSE(stored->graphView());
}

}  // namespace elevation_detail_test
