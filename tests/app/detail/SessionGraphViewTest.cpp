// The ride graph: the reduction of a ride's samples to at most 100 points per series, the
// values of each point, the fitted and widened ranges, the axes and titles it builds, and the
// no-data state.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "app/detail/SessionGraphView.h"
#include "framework/core/KVFramework.h"
#include "framework/records/KVSession.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"
#include "ui/TextMeasurer.h"

namespace session_graph_test {

// n positions every 10 m and 2 s, altitude from alt(i), speed from speed(i).
template <class Alt, class Speed> std::shared_ptr<KVSession> rideWith(int n, Alt alt, Speed speed) {
    auto s = std::make_shared<KVSession>();
    for (int i = 0; i < n; ++i) {
        auto p = std::make_shared<KVLocation>();
        // The extra 0.7 m shows whether an x value is cut to whole metres: position 995 lies at
        // 9950.7 m, and the expected 9950 would be 9951 if it were rounded.
        p->setDistanceInMeter(float(i * 10) + 0.7f);
        // The spare 999 ms does the same for time: position 995 is at 1990999 ms, which must read
        // as 1990 s and not 1991.
        p->setSessionDurationInMilliseconds(i * 2000 + 999);
        p->setAltitude(alt(i));
        p->setSpeedInMeterPerSecond(speed(i));
        s->locationArray().push_back(p);
    }
    // The total leaves out the 0.7 m offset, so 40 positions make a ride of exactly 390 m.
    s->setDistanceInMeter(float((n - 1) * 10));
    return s;
}

// A steady climb of 1 m per position. The 5 m/s agree with the spacing of 10 m every 2 s.
std::shared_ptr<KVSession> rideWith(int n) {
    return rideWith(n, [](int i) { return float(300 + i); }, [](int) { return 5.0f; });
}

// Works for each sample type with a distance and a duration. The measured value stays unset, so
// the caller has to fill it in before adding the sample to a ride.
template <class T> std::shared_ptr<T> sample(int i, float distance) {
    auto s = std::make_shared<T>();
    s->setDistance(distance);
    s->setDuration(i * 1000);
    return s;
}

// Each test gets its own settings object, which is handed to the framework in SetUp. A test can
// therefore switch units through the member while views are being created.
class SessionGraph : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        ui::TextMeasurer::install(nullptr);
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            std::make_shared<testsupport::FakeFrameworkDelegate>(), settings, nullptr, {});
    }
    // Series, base and ride are set before updateGraph, which builds the plots from them. The
    // ranges of the returned graph are already widened, not merely fitted.
    std::shared_ptr<SessionGraphView> graphOf(std::shared_ptr<KVSession> ride, std::vector<int> codes, int base = 0) {
        auto g = std::make_shared<SessionGraphView>(ui::Rect(0, 0, 300, 200));
        g->setGraphsToDisplay(std::move(codes));
        g->setGraphBase(base);
        g->setSession(std::move(ride));
        g->updateGraph();
        return g;
    }
    // Looks a series up by its code, since its place in the list depends on what is drawn. A
    // missing series throws, which fails the test at once. The reference does not keep the plot
    // alive.
    static ui::LinePlot& plot(SessionGraphView& g, int code) {
        for (const auto& p : g.graph()->allPlots())
            if (p->identifier == code) return *p;
        throw std::runtime_error("no series");
    }
    std::shared_ptr<testsupport::FakeFrameworkSettings> settings = std::make_shared<testsupport::FakeFrameworkSettings>();
};

TEST_F(SessionGraph, EachSeriesHasAtMostAHundredPointsOfWholeSubsets) {
    // 40 positions: one point each; 1000: each point the mean of 10 (altitudes 300 + i).
    auto small = graphOf(rideWith(40), {SessionGraphView::kGraphElevation});
    EXPECT_EQ(plot(*small, 2).recordCount(), 40u);
    // With 40 positions nothing is merged, so point 7 is position 7: 300 + 7.
    EXPECT_EQ(small->altitudeForIndex(7), 307);
    auto large = graphOf(rideWith(1000), {SessionGraphView::kGraphElevation});
    auto& elevation = plot(*large, 2);
    ASSERT_EQ(elevation.recordCount(), 100u);
    EXPECT_EQ(*elevation.points()[0].second, 304);  // (300 + ... + 309) / 10 = 304.5, whole
    // The last point covers positions 990..999 with altitudes 1290..1299. Their mean is 1294.5, of
    // which the whole part is plotted.
    EXPECT_EQ(*elevation.points()[99].second, 1294);
    // The x value is the centre element's: element 995 of 990..999, in whole metres.
    EXPECT_EQ(*elevation.points()[99].first, 9950);
    // Fast rendering gives the altitude of the centre element, 300 + 995 = 1295, where the mean
    // would be 1294.5. No update follows the switch, so the value is worked out when it is asked
    // for.
    large->setUseFastRendering(true);
    EXPECT_EQ(large->altitudeForIndex(99), 1295);

    large->setGraphBase(SessionGraphView::kGraphBaseDuration);
    EXPECT_EQ(*large->xFieldValueForIndexInLocationArray(99), 1990);  // 1990.999 s, truncated
}

TEST_F(SessionGraph, SpeedAndPaceComeFromSpeedSamplesWhenTheRideHasThem) {
    // Without speed samples the speeds come from the positions: the first ten stand still, the
    // rest move at 4 m/s.
    auto ride = rideWith(30, [](int i) { return float(i); }, [](int i) { return i < 10 ? 0.0f : 4.0f; });
    auto g = graphOf(ride, {SessionGraphView::kGraphSpeed, SessionGraphView::kGraphPace});
    EXPECT_EQ(plot(*g, 0).recordCount(), 30u);
    EXPECT_EQ(*plot(*g, 0).points()[3].second, 0);  // a standstill is a value
    EXPECT_EQ(*plot(*g, 1).points()[3].second, 0);  // and its pace is 0, not infinite
    // Pace is the reciprocal of speed, in seconds per metre: 1 / 4 = 0.25.
    EXPECT_DOUBLE_EQ(*plot(*g, 1).points()[12].second, double(1.0f / 4.0f));

    // 250 samples over 100 points make 2.5 per point, so subsets alternate between three and two
    // samples. The change from 0 to 2 m/s at sample 5 falls on a subset border, so no point mixes
    // the two speeds.
    for (int i = 0; i < 250; ++i) {
        auto s = sample<KVSpeed>(i, float(i * 4));
        s->setSpeed(i < 5 ? 0 : 2);
        ride->speedArray().push_back(s);
    }
    // The view shares the ride, so a reload is enough to pick up the added samples. The 30
    // positions could give only 30 points; 100 shows that the speed samples have taken over.
    g->reloadGraph();
    ASSERT_EQ(plot(*g, 0).recordCount(), 100u);
    // Point 1 covers samples 3..4 (both 0), point 2 samples 5..7.
    EXPECT_EQ(g->speedForIndex(1), 0);
    EXPECT_EQ(*plot(*g, 1).points()[1].second, 0);
    EXPECT_FLOAT_EQ(g->speedForIndex(2), 2);
    EXPECT_EQ(*plot(*g, 0).points()[2].first, 24);  // sample 6's distance
}

TEST_F(SessionGraph, MissingValuesAreGapsNotZeros) {
    // An altitude of this value marks a position without one. It must never enter a mean or a
    // range.
    constexpr float kUndefined = -32768;
    // Points 0..9: positions 0..9; position 3 has no altitude.
    auto ride = rideWith(10, [](int i) { return i == 3 ? kUndefined : 100.0f; }, [](int) { return 1.0f; });
    for (int i = 0; i < 10; ++i) {
        auto hr = sample<KVHeartrate>(i, float(i));
        // Even samples are 0 in both series, but the meaning differs: a heart rate of 0 is a
        // missing reading and leaves a gap, while a cadence of 0 is a real value and is drawn.
        hr->setHeartrate(i % 2 ? 140 : 0);
        ride->heartrateArray().push_back(hr);
        auto cad = sample<KVCadence>(i, float(i));
        cad->setCadence(i % 2 ? 90 : 0);
        ride->cadenceArray().push_back(cad);
    }
    auto g = graphOf(ride, {SessionGraphView::kGraphElevation, SessionGraphView::kGraphHeartrate, SessionGraphView::kGraphCadence});
    // The y value of a point is optional. An empty one is the gap, so it is tested for presence
    // and not compared with 0.
    EXPECT_FALSE(plot(*g, 2).points()[3].second);
    EXPECT_EQ(*plot(*g, 2).points()[4].second, 100);
    EXPECT_FALSE(plot(*g, 3).points()[0].second);
    EXPECT_EQ(*plot(*g, 3).points()[1].second, 140);
    EXPECT_EQ(*plot(*g, 4).points()[0].second, 0);

    // Subsets: the mean skips undefined altitudes and zero heart rates; a subset of nothing
    // but undefined altitudes has no value.
    auto big = rideWith(1000, [](int i) { return i < 10 ? kUndefined : i < 20 && i % 2 ? kUndefined : 50.0f; },
                        [](int) { return 1.0f; });
    g = graphOf(big, {SessionGraphView::kGraphElevation});
    EXPECT_FALSE(plot(*g, 2).points()[0].second);
    // Point 1 covers positions 10..19, of which the five even ones hold 50. Counting the undefined
    // ones as well would give (5 * 50 - 5 * 32768) / 10 = -16359.
    EXPECT_EQ(*plot(*g, 2).points()[1].second, 50);
    // A ride without a single altitude: the fit finds no extremes and keeps a sound range
    // instead of its seeds.
    g = graphOf(rideWith(20, [](int) { return kUndefined; }, [](int) { return 1.0f; }), {SessionGraphView::kGraphElevation});
    const auto& y = g->graph()->allPlotSpaces()[0]->yRange;
    // The bound is loose on purpose: the exact fallback range does not matter here, only that it
    // is not built from huge starting extremes.
    EXPECT_LT(std::abs(y.location) + std::abs(y.length), 1e6);
}

TEST_F(SessionGraph, RangesAreFittedThenWidened) {
    // A 400 m ride, 300..339 m: flatter than 100 m, shorter than 1 km.
    auto ride = rideWith(40);
    for (int i = 0; i < 40; ++i) {
        auto hr = sample<KVHeartrate>(i, float(i * 10));
        hr->setHeartrate(120 + i);
        ride->heartrateArray().push_back(hr);
    }
    auto g = graphOf(ride, {SessionGraphView::kGraphElevation, SessionGraphView::kGraphHeartrate});
    // graphOf has already widened the ranges. Reloading and fitting again brings back the plain
    // fitted ranges, so both stages can be checked on one graph.
    g->graph()->reloadData();
    g->scaleToFitPlotSpace();
    const auto& spaces = g->graph()->allPlotSpaces();
    ASSERT_EQ(spaces.size(), 2u);
    // The altitudes span only 39 m, so the range starts at the lowest one and is stretched to 100
    // m.
    EXPECT_EQ(spaces[0]->yRange, (ui::PlotRange{300, 100}));
    // Heart rates of 120..159 still get the wider range 50..220.
    EXPECT_EQ(spaces[1]->yRange, (ui::PlotRange{50, 170}));
    EXPECT_EQ(spaces[0]->xRange, (ui::PlotRange{0, 390}));

    g->updateGraph();
    // Widening adds an eighth of the length at each end: 170 / 8 = 21.25, so 50..220 becomes
    // 28.75..241.25. For the altitudes it is 12.5, so 300..400 becomes 287.5..412.5.
    EXPECT_DOUBLE_EQ(spaces[1]->yRange.location, 28.75);
    EXPECT_DOUBLE_EQ(spaces[1]->yRange.location + spaces[1]->yRange.length, 241.25);
    EXPECT_EQ(spaces[0]->yRange, (ui::PlotRange{287.5, 125}));
    EXPECT_EQ(spaces[0]->xRange, (ui::PlotRange{0, 1000}));  // at least a kilometre
    // The axes cross where the ranges begin and, on the right, where the x range ends.
    EXPECT_DOUBLE_EQ(g->graph()->xAxis().orthogonalPosition, 287.5);
    EXPECT_DOUBLE_EQ(g->graph()->yAxis().orthogonalPosition, 0);
    EXPECT_DOUBLE_EQ(g->graph()->secondYAxis().orthogonalPosition, 1000);

    // Five positions cover 40 m and less than 9 s, so the minimum alone decides the x range: 60 s
    // by duration, and a mile in whole metres for imperial units.
    struct Case {
        int base;
        bool metric;
        double minimum;
    } cases[] = {{1, true, 60}, {0, false, 1609}};
    for (const auto& c : cases) {
        settings->setIsMetric(c.metric);
        auto other = std::make_shared<SessionGraphView>(ui::Rect(0, 0, 300, 200));  // formatters read the unit now
        other->setGraphsToDisplay({SessionGraphView::kGraphElevation});
        other->setGraphBase(c.base);
        other->setSession(rideWith(5));
        other->updateGraph();
        EXPECT_EQ(other->graph()->allPlotSpaces()[0]->xRange, (ui::PlotRange{0, c.minimum})) << c.base;
    }
}

TEST_F(SessionGraph, ZeroAndNegativeRangesOpenUp) {
    ui::PlotSpace space;
    auto g = graphOf(rideWith(3), {SessionGraphView::kGraphElevation});
    // A flat series has no height to scale by. It still gets a range, 180..225, with its value of
    // 200 inside and not on the edge.
    space.yRange = {200, 0};
    // The x range is pulled back to start at 0 while its end stays at 100 + 5000 = 5100.
    space.xRange = {100, 5000};
    g->expandPlotSpace(space);
    EXPECT_EQ(space.yRange, (ui::PlotRange{180, 45}));
    EXPECT_EQ(space.xRange, (ui::PlotRange{0, 5100}));
    // 10..110 widens by 12.5 at each end to -2.5..122.5. Cutting the start off at 0 must leave the
    // end where it is, so the length shrinks to 122.5.
    space.yRange = {10, 100};
    g->expandPlotSpace(space);
    EXPECT_EQ(space.yRange, (ui::PlotRange{0, 122.5}));  // -2.5 cut off at 0
}

TEST_F(SessionGraph, BuildsOneOrTwoValueAxesWithTitles) {
    auto one = graphOf(rideWith(20), {SessionGraphView::kGraphSpeed});
    EXPECT_EQ(one->graph()->axes().size(), 2u);
    // The right padding is 20 with a single value axis and 40 once a second one needs room for its
    // labels.
    EXPECT_EQ(one->graph()->plotAreaPadding.right, 20);
    EXPECT_EQ(one->graph()->plotAreaPadding.top, 30);
    EXPECT_EQ(one->leftTitleLabel()->text(), "Speed (kph)");
    EXPECT_EQ(one->rightTitleLabel()->text(), "");
    EXPECT_EQ(one->leftTitleLabel()->textColor(), ui::Color::rgb255(0, 194, 223));

    // Three series: the third shares the left axis and the first space with the first, and
    // its title replaces the first's.
    auto three = graphOf(rideWith(20), {SessionGraphView::kGraphSpeed, SessionGraphView::kGraphElevation,
                                        SessionGraphView::kGraphPace, 9});
    EXPECT_EQ(three->graph()->axes().size(), 3u);
    EXPECT_EQ(three->graph()->allPlots().size(), 3u);  // code 9 is not drawn
    EXPECT_EQ(three->graph()->plotAreaPadding.right, 40);
    EXPECT_EQ(plot(*three, 1).space(), plot(*three, 0).space());
    EXPECT_NE(plot(*three, 2).space(), plot(*three, 0).space());
    EXPECT_EQ(three->leftTitleLabel()->text(), "Pace (time/km)");
    EXPECT_EQ(three->rightTitleLabel()->text(), "Elevation (m)");
    // ASSERT stops the test here if the fill is missing, because the next line dereferences it.
    ASSERT_TRUE(plot(*three, 2).areaFill);
    EXPECT_FLOAT_EQ(plot(*three, 2).areaFill->color.a, 0.15f);

    // Built by hand because graphOf updates the graph before a test could turn the titles off.
    // Without them the top padding drops from 30 to 10.
    auto untitled = std::make_shared<SessionGraphView>(ui::Rect(0, 0, 300, 200));
    untitled->setShowAxisTitle(false);
    untitled->setGraphsToDisplay({SessionGraphView::kGraphSpeed});
    untitled->setSession(rideWith(20));
    untitled->updateGraph();
    EXPECT_EQ(untitled->graph()->plotAreaPadding.top, 10);
    EXPECT_EQ(untitled->leftTitleLabel()->text(), "");
}

TEST_F(SessionGraph, WithoutPositionsItShowsTheNoDataPicture) {
    auto ride = std::make_shared<KVSession>();
    // A heart rate sample alone does not count as data: without positions no series is built, not
    // even the one that has samples.
    auto hr = sample<KVHeartrate>(1, 10);
    hr->setHeartrate(130);
    ride->heartrateArray().push_back(hr);
    auto g = graphOf(ride, {SessionGraphView::kGraphHeartrate});
    ASSERT_TRUE(g->viewWithTag(SessionGraphView::kNoDataImageTag));
    EXPECT_TRUE(g->containerView()->isHidden());
    EXPECT_TRUE(g->graph()->allPlots().empty());
    g->updateGraph();  // no second picture
    // viewWithTag would not reveal a duplicate, so the subviews carrying the tag are counted.
    int pictures = 0;
    for (const auto& v : g->subviews()) pictures += v->tag() == SessionGraphView::kNoDataImageTag;
    EXPECT_EQ(pictures, 1);

    // The ride gets positions: the graph is built and the picture goes.
    ride->locationArray() = rideWith(5)->locationArray();
    g->updateGraph();
    EXPECT_FALSE(g->viewWithTag(SessionGraphView::kNoDataImageTag));
    EXPECT_FALSE(g->containerView()->isHidden());
    EXPECT_EQ(g->graph()->allPlots().size(), 1u);
    // And back when the ride goes.
    g->setSession(nullptr);
    g->updateGraph();
    EXPECT_TRUE(g->viewWithTag(SessionGraphView::kNoDataImageTag));
}

TEST_F(SessionGraph, AxisLabelsFollowTheUnitSetting) {
    // Values go in as metres, seconds, metres per second, seconds per metre or beats per minute,
    // and the label converts them. For example, 5 m/s is 18 km/h, padded to four characters, and
    // 0.2 s/m is 200 s per km, shown as 03:20.
    struct Case {
        bool metric;
        int code;
        double value;
        const char* text;
    } cases[] = {
        {true, SessionGraphView::kFormatterDistance, 1500, "1.5 km"},
        {false, SessionGraphView::kFormatterDistance, 1609.344, "1 mi"},
        {true, SessionGraphView::kFormatterDuration, 65, "01:05"},
        {true, SessionGraphView::kFormatterDuration, 3605, "1:00:05"},
        {true, SessionGraphView::kGraphSpeed, 5, "  18"},
        {false, SessionGraphView::kGraphSpeed, 5, "  11"},
        {true, SessionGraphView::kGraphPace, 0.2, "03:20"},
        {false, SessionGraphView::kGraphElevation, 100, "328"},
        {true, SessionGraphView::kGraphHeartrate, 141.6, "142"},
    };
    for (const auto& c : cases) {
        settings->setIsMetric(c.metric);
        // A new view for each case, because the formatters take the unit when the view is created.
        SessionGraphView g(ui::Rect(0, 0, 300, 200));
        EXPECT_EQ(g.formattedValue(c.code, c.value), c.text) << c.code << " " << c.value;
    }
    settings->setIsMetric(false);
    // The order of the codes picks the side: the first series titles the left axis, the second the
    // right one.
    auto g = graphOf(rideWith(20), {SessionGraphView::kGraphElevation, SessionGraphView::kGraphSpeed});
    EXPECT_EQ(g->leftTitleLabel()->text(), "Elevation (ft)");
    EXPECT_EQ(g->rightTitleLabel()->text(), "Speed (mph)");
}

}  // namespace session_graph_test
