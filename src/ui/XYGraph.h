#pragma once
// A small XY line-plot kit: a graph view with value spaces (an x and a y range each), axes
// with automatic or fixed ticks, and line series that read their points from a data source,
// with an optional area fill of a colour or a gradient down (or up) to a base value.
// Series cache their points at reloadData; drawing reads only the cache. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/GraphicsContext.h"
#include "ui/View.h"

namespace ui {

struct PlotRange {
    double location = 0;
    double length = 0;
    double minLimit() const { return length < 0 ? location + length : location; }
    double maxLimit() const { return length < 0 ? location : location + length; }
    bool operator==(const PlotRange&) const = default;
};

// One value space: maps data (x, y) to the plot area.
class PlotSpace {
public:
    PlotRange xRange, yRange;
    // Fits both ranges to the points of the given series (a range without points stays).
    void scaleToFitPlots(const std::vector<class LinePlot*>& plots);
    Point plotAreaPoint(double x, double y, const Rect& plotArea) const;
};

struct PlotLineStyle {
    Color color = Color::black();
    float width = 1;
};

struct PlotTextStyle {
    Font font = Font::system(12);
    Color color = Color::black();
};

// A solid colour, or a linear gradient whose angle in degrees turns its start-to-end
// direction from left-to-right (0) to bottom-to-top (90).
struct PlotFill {
    Color color = Color::clear();
    std::optional<Gradient> gradient;
    float angle = 0;
    static PlotFill solid(const Color& c) { return {c, std::nullopt, 0}; }
    static PlotFill linear(Gradient g, float angle) { return {Color::clear(), std::move(g), angle}; }
};

class LinePlot;

class PlotDataSource {
public:
    virtual ~PlotDataSource() = default;
    virtual std::size_t numberOfRecordsForPlot(const LinePlot& plot) = 0;
    // Field 0 is x, 1 is y; no value leaves a gap in the line.
    virtual std::optional<double> numberForPlot(const LinePlot& plot, int field, std::size_t index) = 0;
};

class LinePlot {
public:
    static constexpr int kFieldX = 0, kFieldY = 1;

    int identifier = -1;
    PlotDataSource* dataSource = nullptr;  // not owned; its owner outlives the graph
    std::optional<PlotLineStyle> lineStyle;
    std::optional<PlotFill> areaFill;
    double areaBaseValue = 0;
    // Straight lines between the points, or a smooth curve through them.
    enum class Interpolation { Linear, Curved };
    Interpolation interpolation = Interpolation::Linear;

    void reloadData();
    std::size_t recordCount() const { return points_.size(); }
    // The cached points (x, y), read at the last reloadData.
    const std::vector<std::pair<std::optional<double>, std::optional<double>>>& points() const { return points_; }
    PlotSpace* space() const { return space_; }

private:
    friend class XYGraph;
    PlotSpace* space_ = nullptr;
    bool loaded_ = false;
    std::vector<std::pair<std::optional<double>, std::optional<double>>> points_;
};

enum class AxisCoordinate { X, Y };
enum class TickDirection { None, Positive, Negative };

class PlotAxis {
public:
    explicit PlotAxis(AxisCoordinate c) : coordinate(c) {}
    AxisCoordinate coordinate;
    PlotSpace* space = nullptr;
    bool automaticTicks = true;
    double majorIntervalLength = 1;  // with fixed ticks, in the data's unit
    int preferredNumberOfMajorTicks = 5;
    // How many of the unit the labels show one data unit is (metres shown as miles:
    // 1 / 1609.344). Automatic ticks fall on round values of the shown unit, not on round
    // data values that the labels turn into 3.11 mi or 328 ft.
    double labelUnitsPerDataUnit = 1;
    // The most fraction digits the labels show (-1: any): automatic steps are whole multiples
    // of the smallest such digit, so a label never rounds a tick to an uneven neighbour.
    int labelFractionDigits = -1;
    // Steps automatic placement may choose from, in the shown unit (times, for instance);
    // empty: 1, 2, 2.5 and 5 times a power of ten.
    std::vector<double> preferredSteps;
    int minorTicksPerInterval = 0;
    std::optional<PlotLineStyle> axisLineStyle, majorTickLineStyle, majorGridLineStyle, minorGridLineStyle;
    PlotTextStyle labelTextStyle;
    // Distance of the labels from the axis line: positive toward the plot's inside (up or
    // right of the line), negative outside.
    float labelOffset = 2;
    TextAlignment labelAlignment = TextAlignment::Center;
    TickDirection tickDirection = TickDirection::None;
    float majorTickLength = 5;
    double orthogonalPosition = 0;  // where it crosses the other coordinate
    float titleOffset = 30;
    std::function<std::string(double)> labelFormatter;

    // Tick locations inside the axis's range.
    std::vector<double> majorTickLocations() const;
    PlotRange range() const;
};

// Look of a graph; applied once when the graph is made.
class GraphThemeBase {
public:
    virtual ~GraphThemeBase() = default;
    virtual void applyThemeToBackground(class XYGraph& graph) = 0;
    virtual void applyThemeToPlotArea(XYGraph& graph) = 0;
    virtual void applyThemeToAxisSet(XYGraph& graph) = 0;
};

class XYGraph : public View {
public:
    explicit XYGraph(const Rect& frame = {});
    std::string className() const override { return "XYGraph"; }

    // Applies the theme's three steps in order.
    void applyTheme(GraphThemeBase& theme);

    PlotFill fill = PlotFill::solid(Color::white());
    float borderWidth = 0;
    EdgeInsets padding{0, 0, 0, 0};          // graph margins
    EdgeInsets plotAreaPadding{20, 20, 20, 20};  // inside the margins, around the plot area
    Rect plotAreaFrame() const;

    std::shared_ptr<PlotSpace> addNewPlotSpace();
    void removePlotSpace(const PlotSpace* space);
    const std::vector<std::shared_ptr<PlotSpace>>& allPlotSpaces() const { return spaces_; }
    PlotSpace* defaultPlotSpace() const { return spaces_.empty() ? nullptr : spaces_.front().get(); }

    void addPlot(const std::shared_ptr<LinePlot>& plot, PlotSpace* space);
    void removePlot(const LinePlot* plot);
    const std::vector<std::shared_ptr<LinePlot>>& allPlots() const { return plots_; }
    std::vector<LinePlot*> plotsInSpace(const PlotSpace* space) const;

    // The axis set: the first three axes are made with the graph (x, y, a second y); axes()
    // are the ones shown, in order.
    PlotAxis& xAxis() { return *x_; }
    PlotAxis& yAxis() { return *y_; }
    PlotAxis& secondYAxis() { return *y2_; }
    void setAxes(std::vector<std::shared_ptr<PlotAxis>> axes) { axes_ = std::move(axes); setNeedsDisplay(); }
    const std::vector<std::shared_ptr<PlotAxis>>& axes() const { return axes_; }
    std::shared_ptr<PlotAxis> axisX() const { return x_; }
    std::shared_ptr<PlotAxis> axisY() const { return y_; }
    std::shared_ptr<PlotAxis> axisY2() const { return y2_; }

    // Every series reads its data source again.
    void reloadData();

    void draw(GraphicsContext& ctx, const Rect& rect) override;

private:
    void drawAxis(GraphicsContext& ctx, const PlotAxis& axis, const Rect& area, bool labelsAndTicks) const;
    void drawPlot(GraphicsContext& ctx, const LinePlot& plot, const Rect& area) const;

    std::vector<std::shared_ptr<PlotSpace>> spaces_;
    std::vector<std::shared_ptr<LinePlot>> plots_;
    std::shared_ptr<PlotAxis> x_, y_, y2_;
    std::vector<std::shared_ptr<PlotAxis>> axes_;
};

// Shows one graph filling its bounds.
class GraphHostView : public View {
public:
    using View::View;
    std::string className() const override { return "GraphHostView"; }
    void setHostedGraph(std::shared_ptr<XYGraph> graph);
    const std::shared_ptr<XYGraph>& hostedGraph() const { return graph_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<XYGraph> graph_;
};

}  // namespace ui
