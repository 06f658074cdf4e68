// The route's altitude profile: how a trace becomes at most a hundred plotted points, the
// ranges and labels, gaps where altitudes are missing, and units.
#include <gtest/gtest.h>

#include "RoutesTestSupport.h"
#include "app/routes/KVURouteElevationView.h"

using namespace routes_test;

namespace {

class RouteElevation : public RoutesTest {
protected:
    std::shared_ptr<KVURouteElevationView> view(std::vector<std::shared_ptr<KVLocation>> trace, bool enlarged = false) {
        auto v = std::make_shared<KVURouteElevationView>(ui::Rect(0, 0, 320, 82));
        v->setRoutesSettings(routesSettings);
        v->setIsEnlargedView(enlarged);
        v->setGpsTrace(std::move(trace));
        return v;
    }
    // Stretches of the curve: a plotted part without altitude breaks it.
    static std::size_t runs(const KVURouteElevationView& v) {
        std::size_t n = 0;
        bool inRun = false;
        for (const auto& [x, y] : v.plot()->points()) {
            if (x && y && !inRun) ++n;
            inRun = x && y;
        }
        return n;
    }
    std::shared_ptr<RoutesSettings> routesSettings = std::make_shared<RoutesSettings>();
};

TEST_F(RouteElevation, ALongTraceIsCutIntoAHundredPartsAShortOneKeepsItsPoints) {
    struct Case { int points; std::size_t records; } cases[] = {{250, 100}, {100, 100}, {60, 60}, {1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.points);
        auto v = view(makeTrace(c.points, [](int i) { return 100 + i; }));
        EXPECT_EQ(v->numberOfRecords(), c.records);
        EXPECT_EQ(v->plot()->recordCount(), c.records);
    }
    // 250 points: record i averages points round(2.5 i) to round(2.5 (i + 1)) - 1.
    auto v = view(makeTrace(250, [](int i) { return 100 + i; }));
    EXPECT_EQ(v->elevationForIndex(0), (100 + 101 + 102) / 3);
    EXPECT_EQ(*v->numberForPlot(0, 0), 10);  // the centre point, 10 m along
    v->setUseFastRendering(true);
    EXPECT_EQ(v->elevationForIndex(0), 101);
}

TEST_F(RouteElevation, AFlatRouteGetsATenMetreBandAndEqualLabels) {
    auto v = view(makeTrace(100, [](int) { return 250; }));
    EXPECT_EQ(v->minElevationLabel()->text(), "250");
    EXPECT_EQ(v->maxElevationLabel()->text(), "250");
    // 250 to 260 before widening by a quarter about its middle.
    EXPECT_DOUBLE_EQ(v->plotYRange().location, 255 - 6.25);
    EXPECT_DOUBLE_EQ(v->plotYRange().length, 12.5);
    // A single point plots on its own with the same band.
    auto one = view(makeTrace(1, [](int) { return 40; }));
    EXPECT_EQ(runs(*one), 1u);
    EXPECT_DOUBLE_EQ(one->plotYRange().length, 12.5);
}

TEST_F(RouteElevation, RisingRouteLabelsAndRangesStartAtZero) {
    auto v = view(makeTrace(60, [](int i) { return 300 + 5 * i; }), true);
    EXPECT_EQ(v->minElevationLabel()->text(), "300");
    EXPECT_EQ(v->maxElevationLabel()->text(), "595");
    EXPECT_EQ(v->halfElevationLabel()->text(), "447");
    EXPECT_EQ(v->minDistanceLabel()->text(), "0 m");
    EXPECT_EQ(v->halfDistanceLabel()->text(), "295 m");
    EXPECT_EQ(v->maxDistanceLabel()->text(), "590 m");
    EXPECT_EQ(v->elevationUnitLabel()->text(), "m");
    EXPECT_EQ(v->graphView()->image().name(), ui::Image::named("map_elevationgraph_bg").name());
    // The x axis starts at 0 however far along the first plotted point lies.
    EXPECT_DOUBLE_EQ(v->plotXRange().location, 0);
    EXPECT_DOUBLE_EQ(v->plotXRange().length, 590);
    // A lower range never goes below sea level.
    auto low = view(makeTrace(10, [](int i) { return i; }));
    EXPECT_DOUBLE_EQ(low->plotYRange().location, 0);
}

// The small profile writes only its two altitudes; the unit and the distances are the enlarged
// form's, the unit at the bottom left under the lowest altitude.
TEST_F(RouteElevation, OnlyTheEnlargedFormWritesTheDistancesAndTheUnit) {
    const struct {
        bool metric;
        const char *high, *low, *unit;
    } cases[] = {{true, "131", "0", "m"}, {false, "429", "0", "ft"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        routesSettings->metric = c.metric;
        const auto trace = makeTrace(60, [](int i) { return i < 30 ? 131 * i / 29 : 131 * (59 - i) / 29; });
        auto v = view(trace);
        EXPECT_EQ(v->maxElevationLabel()->text(), c.high);
        EXPECT_EQ(v->minElevationLabel()->text(), c.low);
        for (const auto& l : {v->halfElevationLabel(), v->minDistanceLabel(), v->halfDistanceLabel(), v->maxDistanceLabel(),
                              v->elevationUnitLabel()})
            EXPECT_EQ(l->text(), "");

        auto big = view(trace, true);
        EXPECT_EQ(big->elevationUnitLabel()->text(), c.unit);
        EXPECT_EQ(big->elevationUnitLabel()->frame(), (ui::Rect{2, 82 - 17, 26, 13}));
        EXPECT_NE(big->maxDistanceLabel()->text(), "");
        // Back to the small form, the enlarged texts go.
        big->setIsEnlargedView(false);
        EXPECT_EQ(big->elevationUnitLabel()->text(), "");
        EXPECT_EQ(big->maxDistanceLabel()->text(), "");
    }
}

// The enlarged profile's distances share one unit, the one the route's whole length reads in:
// a start at "0 mi" beside "6.8 mi", never "0 ft"; a middle in kilometres beside kilometres.
TEST_F(RouteElevation, TheDistanceAxisReadsInTheUnitOfItsLargestValue) {
    const struct {
        bool metric;
        int points;  // 10 m apart
        const char *start, *middle, *end;
    } cases[] = {
        {true, 60, "0 m", "295 m", "590 m"},
        {true, 150, "0 km", "0.7 km", "1.5 km"},
        {true, 1500, "0 km", "7.5 km", "15.0 km"},
        {false, 60, "0 ft", "968 ft", "1,936 ft"},
        {false, 200, "0 mi", "0.6 mi", "1.2 mi"},
        {false, 2300, "0 mi", "7.1 mi", "14.3 mi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        routesSettings->metric = c.metric;
        auto v = view(makeTrace(c.points, [](int i) { return 200 + i % 50; }), true);
        EXPECT_EQ(v->minDistanceLabel()->text(), c.start);
        EXPECT_EQ(v->halfDistanceLabel()->text(), c.middle);
        EXPECT_EQ(v->maxDistanceLabel()->text(), c.end);
    }
}

TEST_F(RouteElevation, MissingAltitudesLeaveGapsAndStayOutOfAveragesAndLabels) {
    // 200 points, two to a plotted part: points 80 to 119 have no altitude, every odd one
    // elsewhere has none either.
    auto v = view(makeTrace(200, [](int i) {
        if (i >= 80 && i < 120) return -32768;
        return i % 2 ? -32768 : 100 + i;
    }));
    EXPECT_EQ(v->elevationForIndex(0), 100);
    EXPECT_EQ(v->elevationForIndex(1), 102);
    EXPECT_FALSE(v->numberForPlot(1, 45).has_value());
    EXPECT_EQ(runs(*v), 2u);  // two runs around the gap
    EXPECT_EQ(v->minElevationLabel()->text(), "100");
    EXPECT_EQ(v->maxElevationLabel()->text(), "298");
    // No altitude anywhere: nothing plotted and no labels.
    auto none = view(makeTrace(5, [](int) { return -32768; }));
    EXPECT_EQ(runs(*none), 0u);
    EXPECT_EQ(none->maxElevationLabel()->text(), "");
}

TEST_F(RouteElevation, UnitsFollowTheSettingsAtTheNextReload) {
    auto v = view(makeTrace(60, [](int i) { return 300 + 5 * i; }), true);
    routesSettings->metric = false;
    EXPECT_EQ(v->maxElevationLabel()->text(), "595");
    v->reloadGraph();
    EXPECT_EQ(v->minElevationLabel()->text(), "984");
    EXPECT_EQ(v->maxElevationLabel()->text(), "1952");
    EXPECT_EQ(v->maxDistanceLabel()->text(), "1,936 ft");
    EXPECT_EQ(v->elevationUnitLabel()->text(), "ft");
}

TEST_F(RouteElevation, EmptyTraceShowsOnlyTheBackground) {
    auto v = view({});
    EXPECT_FALSE(v->isValidDataAvailable());
    EXPECT_FALSE(v->hasPlot());
    EXPECT_EQ(v->maxElevationLabel()->text(), "");
}

}  // namespace
