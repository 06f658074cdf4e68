// The line-plot kit: tick placement, a gap in the data breaking the line, area fills, and
// labels of dense ticks that would run into each other.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "ui/RecordingContext.h"
#include "ui/TextMeasurer.h"
#include "ui/XYGraph.h"

namespace {

// Points given as a table; nullopt is a missing value.
struct TableSource : ui::PlotDataSource {
    // The index is the record number, and the order of the rows is the order in which the plot
    // gets its points.
    std::vector<std::pair<double, std::optional<double>>> rows;
    std::size_t numberOfRecordsForPlot(const ui::LinePlot&) override { return rows.size(); }
    // X is present in each row, even for a gap; only the value for the other field can be nullopt.
    std::optional<double> numberForPlot(const ui::LinePlot&, int field, std::size_t i) override {
        return field == ui::LinePlot::kFieldX ? std::optional<double>(rows[i].first) : rows[i].second;
    }
};

TEST(XYGraph, TicksAutomaticOrAtAFixedInterval) {
    constexpr double kMetresPerMile = 1609.344, kFeetPerMetre = 3.2808399;
    struct Case {
        bool automatic;
        double interval;
        // A start and a length, not two ends: {1500, 2000} runs from 1500 to 3500, so an interval
        // of 1000 gives ticks at 2000 and 3000.
        ui::PlotRange range;
        std::vector<double> ticks;  // in the shown unit
        double shownPerData = 1;
        // The default of -1 leaves the step free to be 2.5, as in the first {14, 9} case; 0 asks
        // for steps that whole-number labels can show, and the same range then steps by 2.
        int fractionDigits = -1;
    } cases[] = {
        {true, 0, {0, 1000}, {0, 250, 500, 750, 1000}},
        {true, 0, {28.75, 212.5}, {50, 100, 150, 200}},
        {false, 1000, {0, 2500}, {0, 1000, 2000}},
        {false, 1000, {1500, 2000}, {2000, 3000}},
        {true, 0, {5, 0}, {}},  // an empty range has no ticks
        // Metres shown in miles and feet: round miles and feet, not 3.11 mi or 328 ft.
        {true, 0, {0, 15000}, {0, 2.5, 5, 7.5}, 1 / kMetresPerMile},
        {true, 0, {100, 150}, {400, 500, 600, 700, 800}, kFeetPerMetre},
        // A fixed interval stays one of the data's unit.
        {false, 1000, {0, 2500}, {0, 1000 / kMetresPerMile, 2000 / kMetresPerMile}, 1 / kMetresPerMile},
        // Labels of whole numbers: 14, 16, ... rather than 17.5 shown as 18.
        {true, 0, {14, 9}, {15, 17.5, 20, 22.5}},
        {true, 0, {14, 9}, {14, 16, 18, 20, 22}, 1, 0},
    };
    for (const auto& c : cases) {
        ui::PlotSpace space;
        space.xRange = c.range;
        ui::PlotAxis axis(ui::AxisCoordinate::X);
        axis.space = &space;
        axis.automaticTicks = c.automatic;
        axis.majorIntervalLength = c.interval;
        axis.preferredNumberOfMajorTicks = 4;
        axis.labelUnitsPerDataUnit = c.shownPerData;
        axis.labelFractionDigits = c.fractionDigits;
        const auto ticks = axis.majorTickLocations();
        // Stops here on a mismatch, since the loop below indexes both lists by the same i.
        ASSERT_EQ(ticks.size(), c.ticks.size()) << c.range.location << " " << c.range.length;
        // Ticks come back in the data's unit and are scaled before comparing: the 2.5 mile tick is
        // returned as about 4023.36 metres. The conversion rounds, hence the tolerance.
        for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i] * c.shownPerData, c.ticks[i], 1e-9);
    }
    // A time axis of 2 h 25 min: whole hours rather than 41:40.
    ui::PlotSpace space;
    space.xRange = {0, 8700};
    ui::PlotAxis time(ui::AxisCoordinate::X);
    time.space = &space;
    time.preferredNumberOfMajorTicks = 4;
    // Candidate steps in seconds. Over 8700 s, 600 would give 15 ticks and 3600 only three; the
    // expected 1800 gives five, the last at 7200.
    time.preferredSteps = {60, 600, 1800, 3600};
    EXPECT_EQ(time.majorTickLocations(), (std::vector<double>{0, 1800, 3600, 5400, 7200}));
}

TEST(XYGraph, AGapBreaksTheLineAndTheFillFollowsEachPart) {
    ui::TextMeasurer::install(nullptr);
    TableSource source;
    // The missing value at x = 2 leaves two runs, x from 0 to 1 and x from 3 to 5, so two strokes
    // and two gradient fills are expected below.
    source.rows = {{0, 1}, {1, 2}, {2, std::nullopt}, {3, 2}, {4, 3}, {5, 1}};
    ui::XYGraph graph(ui::Rect(0, 0, 200, 100));
    graph.fill = ui::PlotFill::solid(ui::Color::clear());
    auto* space = graph.addNewPlotSpace().get();
    auto plot = std::make_shared<ui::LinePlot>();
    plot->dataSource = &source;
    plot->lineStyle = ui::PlotLineStyle{ui::Color::red(), 2};
    plot->areaFill = ui::PlotFill::linear(ui::Gradient::twoColors(ui::Color::black(), ui::Color::red()), 90);
    graph.addPlot(plot, space);
    space->scaleToFitPlots({plot.get()});
    EXPECT_EQ(space->xRange, (ui::PlotRange{0, 5}));
    // The y values present run from 1 to 3, which is start 1 and length 2; the gap adds nothing to
    // the range.
    EXPECT_EQ(space->yRange, (ui::PlotRange{1, 2}));
    // Without axes, the strokes and gradients counted below are not mixed with axis drawing.
    graph.setAxes({});

    ui::RecordingContext ctx;
    graph.draw(ctx, graph.bounds());
    std::size_t redStrokes = 0;
    for (const auto& op : ctx.ops) redStrokes += op.kind == ui::DrawOp::Kind::Stroke && op.state.strokeColor == ui::Color::red();
    EXPECT_EQ(redStrokes, 2u);
    EXPECT_EQ(ctx.count(ui::DrawOp::Kind::Gradient), 2u);
}

TEST(XYGraph, LabelsOfDenseTicksDoNotOverlap) {
    ui::TextMeasurer::install(nullptr);
    ui::XYGraph graph(ui::Rect(0, 0, 300, 100));
    auto* space = graph.addNewPlotSpace().get();
    space->xRange = {0, 51000};
    space->yRange = {0, 10};
    auto& x = graph.xAxis();
    x.space = space;
    x.automaticTicks = false;
    // Over 0 to 51000 this makes 52 ticks, less than 6 units apart on a graph 300 wide, too tight
    // for a label at each.
    x.majorIntervalLength = 1000;
    x.labelOffset = -19;
    x.tickDirection = ui::TickDirection::Positive;
    x.labelFormatter = [](double v) { return std::to_string(int(v / 1000)) + " km"; };
    // Keeps only the x axis, so that the recorded texts hold no y labels.
    graph.setAxes({graph.axisX()});
    ui::RecordingContext ctx;
    graph.draw(ctx, graph.bounds());
    const auto texts = ctx.texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "0 km");
    // Fewer texts than the 52 ticks means labels were left out; the lower bound below catches
    // thinning that goes too far.
    EXPECT_LT(texts.size(), 52u);
    EXPECT_GT(texts.size(), 3u);
}

}  // namespace
