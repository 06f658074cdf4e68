/*
 * Plots the altitude of a GPS trace over its distance and labels the extremes. A new trace or a
 * change of size mode goes through reloadGraph, which replaces the plot and its spaces and then
 * calls updateGraph. That one has the plot read its points, which come back through
 * numberOfRecords and numberForPlot, fits the ranges to them, widens these and hands them to the
 * graph in layoutPlot. The ranges kept in this class are the ones that count; the plot spaces just
 * receive copies.
 */
#include "app/routes/KVURouteElevationView.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "app/tools/NumberSubset.h"
#include "framework/records/KVLocation.h"
#include "ui/Font.h"
#include "ui/GraphicsContext.h"

namespace {

// The curve: RGB 43, 135, 222, 3 points wide, its area a quarter as strong.
const ui::Color elevation_kLineColor(0.169f, 0.529f, 0.871f, 1);
constexpr float elevation_kLineWidth = 3;
constexpr float elevation_kAreaAlpha = 0.25f;
// The filled area reaches down to altitude 0, or to the lower edge of the plot if that is higher.
constexpr double elevation_kAreaBase = 0;
constexpr double elevation_kMinAltitudeSpan = 10;  // metres: a flat route still gets a readable band
// A quarter more height in total: an eighth above the curve and an eighth below.
constexpr double elevation_kExpandFactor = 1.25;
// Start value for the minima, with elevation_kLowStart for the maxima, chosen so that the first
// real value replaces it.
constexpr float elevation_kFloatMax = 3.4028235e38f;
constexpr double elevation_kLowStart = -100000;
// Padding of the graph and of its plot area, points.
constexpr ui::EdgeInsets elevation_kGraphPadding{12, 0, 7, 0};
constexpr ui::EdgeInsets elevation_kEnlargedGraphPadding{15, 0, 21, 20};
constexpr float elevation_kPlotAreaLeft = 40, elevation_kPlotAreaRight = 15;

std::shared_ptr<ui::Label> elevation_makeLabel(const ui::Rect& frame, const ui::Font& font, ui::TextAlignment alignment, bool shrinks) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(font);
    label->setTextColor(ui::Color::lightGray());
    label->setBackgroundColor(ui::Color::clear());
    label->setTextAlignment(alignment);
    if (shrinks) {
        label->setAdjustsFontSizeToFitWidth(true);
        label->setMinimumFontSize(9);
    }
    return label;
}

}  // namespace

// ---- the view ----

KVURouteElevationView::KVURouteElevationView() : KVURouteElevationView(ui::Rect(0, 0, 320, kEnlargedHeight)) {}

KVURouteElevationView::KVURouteElevationView(const ui::Rect& frame) : ui::View(frame) {
    build(frame);
}

// Positions come from the frame given at construction. reloadGraph later fits the graph to the
// current bounds and, in the enlarged view, moves the altitude labels.
void KVURouteElevationView::build(const ui::Rect& frame) {
    const float w = frame.width(), h = frame.height();
    setBackgroundColor(ui::Color::clear());
    graphView_ = std::make_shared<ui::ImageView>(ui::Rect(0, 0, w, h));
    graphView_->setImage(ui::Image::named("routedetail_elevationgraph_bg"));
    graph_ = std::make_shared<ui::XYGraph>(ui::Rect(0, 0, w, h));
    graph_->setBackgroundColor(ui::Color::clear());
    // Graph and fill are clear so that the background picture in graphView_ shows through. No axes
    // are drawn; the labels added below take their place.
    graph_->fill = ui::PlotFill::solid(ui::Color::clear());
    graph_->setAxes({});
    graphView_->addSubview(graph_);
    addSubview(graphView_);

    // Before the settings come both start imperial; updateFormatters puts them right.
    auto settings = routesSettings();
    const bool metric = settings && settings->isMetric();
    elevationFormatter_ = KVElevationFormatter(0, metric);
    distanceFormatter_ = KVDistanceFormatter(1, metric, true);

    maxElevationLabel_ = elevation_makeLabel({2, 8, 26, 12}, ui::Font::bold(11), ui::TextAlignment::Right, true);
    halfElevationLabel_ = elevation_makeLabel({2, h * 0.5f - 6, 26, 12}, ui::Font::bold(11), ui::TextAlignment::Right, true);
    minElevationLabel_ = elevation_makeLabel({2, h - 15, 26, 12}, ui::Font::bold(11), ui::TextAlignment::Right, true);
    minDistanceLabel_ = elevation_makeLabel({42, h - 17, 70, 13}, ui::Font::bold(12), ui::TextAlignment::Left, false);
    // At a width of 320 the three distance labels span 42 to 112, 130 to 200 and 215 to 285, so
    // they stay clear of each other.
    halfDistanceLabel_ = elevation_makeLabel({(w + 70) * 0.5f - 65, h - 17, 70, 13}, ui::Font::bold(12), ui::TextAlignment::Center, false);
    maxDistanceLabel_ = elevation_makeLabel({w - 105, h - 17, 70, 13}, ui::Font::bold(12), ui::TextAlignment::Right, false);
    elevationUnitLabel_ = elevation_makeLabel({2, h - 17, 26, 13}, ui::Font::bold(12), ui::TextAlignment::Right, false);
    for (const auto& l : {maxElevationLabel_, halfElevationLabel_, minElevationLabel_, minDistanceLabel_, halfDistanceLabel_,
                          maxDistanceLabel_, elevationUnitLabel_})
        addSubview(l);
}

// Takes the trace by value and moves it in; the points themselves stay shared with the caller. If
// isValidDataAvailable turns the trace down, reloadGraph returns before it touches plot or labels.
void KVURouteElevationView::setGpsTrace(std::vector<std::shared_ptr<KVLocation>> trace) {
    gpsTrace_ = std::move(trace);
    reloadGraph();
}

void KVURouteElevationView::setIsEnlargedView(bool on) {
    // A rebuild reads the whole trace again, so setting the same mode twice costs nothing.
    if (on == isEnlargedView_) return;
    isEnlargedView_ = on;
    reloadGraph();
}

// Called before each rebuild and update, so a change of units shows the next time the graph is
// refreshed. Without settings the formatters stay as they are.
void KVURouteElevationView::updateFormatters() {
    auto settings = routesSettings();
    if (!settings) return;
    if (elevationFormatter_.metric() != settings->isMetric()) elevationFormatter_.setMetric(settings->isMetric());
    if (distanceFormatter_.metric() != settings->isMetric()) distanceFormatter_.setMetric(settings->isMetric());
}

// Copies padding and ranges into the graph and asks for a redraw. A range changed elsewhere in
// this class has no effect on screen until this runs.
void KVURouteElevationView::layoutPlot() {
    const ui::Rect b = graphView_->bounds();
    graph_->setFrame(b);
    graph_->padding = graphPadding_;
    graph_->plotAreaPadding = {0, elevation_kPlotAreaLeft, 0, elevation_kPlotAreaRight};
    if (axisSpace_) {
        axisSpace_->xRange = {axisX_.location, axisX_.length};
        axisSpace_->yRange = {axisY_.location, axisY_.length};
    }
    if (plotSpace_) {
        // A one-point route still spans something across.
        plotSpace_->xRange = {plotX_.location, plotX_.length > 0 ? plotX_.length : 1};
        plotSpace_->yRange = {plotY_.location, plotY_.length};
    }
    graph_->setNeedsDisplay();
}

void KVURouteElevationView::reloadGraph() {
    if (!isValidDataAvailable()) return;
    updateFormatters();
    graphView_->setFrame(bounds());
    graphPadding_ = elevation_kGraphPadding;

    // A fresh plot: both plot spaces span the whole route.
    const double length = gpsTrace_.back()->distanceInMeter();
    axisX_ = plotX_ = {0, length};
    axisY_ = plotY_ = {0, 1};
    // Every plot and plot space goes; the first new space carries the x axis, the second the curve.
    if (plot_) graph_->removePlot(plot_.get());
    plot_.reset();
    // Loops over a copy of the list, because removing a space changes the graph's own list.
    for (const auto& space : std::vector<std::shared_ptr<ui::PlotSpace>>(graph_->allPlotSpaces())) graph_->removePlotSpace(space.get());
    axisSpace_ = graph_->addNewPlotSpace();
    plotSpace_ = graph_->addNewPlotSpace();
    hasPlot_ = false;

    if (isEnlargedView_) {
        graphView_->setImage(ui::Image::named("map_elevationgraph_bg"));
        graphPadding_ = elevation_kEnlargedGraphPadding;
        const float h = graphView_->frame().height();
        // Changes only the height at which a label sits; x and size stay as build set them.
        auto moveY = [](ui::Label& l, float y) { l.setFrame({l.frame().x(), y, l.frame().width(), l.frame().height()}); };
        moveY(*maxElevationLabel_, 12);
        moveY(*halfElevationLabel_, h * 0.5f - 8);
        moveY(*minElevationLabel_, h - 29);
        elevationUnitLabel_->setText(distanceFormatter_.unit(platform::Value(1)).value_or(""));
    } else {
        graphView_->setImage(ui::Image::named("routedetail_elevationgraph_bg"));
    }

    plot_ = std::make_shared<ui::LinePlot>();
    plot_->interpolation = ui::LinePlot::Interpolation::Curved;
    plot_->lineStyle = ui::PlotLineStyle{elevation_kLineColor, elevation_kLineWidth};
    plot_->areaFill = ui::PlotFill::solid(elevation_kLineColor.withAlpha(elevation_kAreaAlpha));
    plot_->areaBaseValue = elevation_kAreaBase;
    // Added empty: updateGraph reads the trace once (the averages are the cost of a rebuild).
    graph_->addPlot(plot_, plotSpace_.get());
    // The plot calls back into this view for its points, so the view has to live as long as the
    // plot asks for data.
    plot_->dataSource = this;
    // Must be set before updateGraph, which calls reloadGraph while it is false; otherwise the two
    // would call each other without end.
    hasPlot_ = true;
    updateGraph();
}

// The order matters: reloadData fills the points, scaleToFitPlotSpace measures them,
// expandPlotSpace adds room and layoutPlot applies the result. Measuring first would fit the
// ranges to the previous points.
void KVURouteElevationView::updateGraph() {
    if (!isValidDataAvailable()) return;
    updateFormatters();
    if (!hasPlot_) {
        reloadGraph();
        return;
    }
    if (plot_) plot_->reloadData();
    scaleToFitPlotSpace();
    expandPlotSpace(axisX_, axisY_);
    expandPlotSpace(plotX_, plotY_);
    layoutPlot();
}

// Sets the plot's ranges from the plotted points and the label texts from the trace. With no
// points it leaves both alone.
void KVURouteElevationView::scaleToFitPlotSpace() {
    if (!plot_ || plot_->points().empty()) return;
    double minX = elevation_kFloatMax, maxX = elevation_kLowStart, minY = elevation_kFloatMax, maxY = elevation_kLowStart;
    for (const auto& [px, y] : plot_->points()) {
        const double x = px.value_or(0);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        // A record without an altitude still counts for the distance, but not for the height.
        if (y) {
            minY = std::min(minY, *y);
            maxY = std::max(maxY, *y);
        }
        // A route that is flat at 100 m gets the range 100 to 110 instead of one without height.
        if (maxY - minY < elevation_kMinAltitudeSpan) maxY = minY + elevation_kMinAltitudeSpan;
    }
    plotX_ = {minX, maxX - minX};
    plotY_ = {minY, maxY - minY};

    // The labels read the whole trace, not the plotted parts. Points without an altitude are
    // no altitude at all, so they never make the lowest one.
    int lowest = INT_MAX, highest = int(elevation_kLowStart);
    for (const auto& p : gpsTrace_) {
        if (int(p->altitude()) == kUndefinedValue) continue;
        lowest = std::min(lowest, int(p->altitude()));
        highest = std::max(highest, int(p->altitude()));
    }
    // If no point had an altitude, the start values are still in place and the labels stay blank
    // instead of showing them.
    const bool anyAltitude = lowest != INT_MAX;
    auto altitudeText = [&](int v) { return anyAltitude ? elevationFormatter_.stringForObjectValue(platform::Value(v)).value_or("") : ""; };
    minElevationLabel_->setText(altitudeText(lowest));
    maxElevationLabel_->setText(altitudeText(highest));
    if (isEnlargedView_) {
        // Whole-number division: 103 and 250 give 176.
        halfElevationLabel_->setText(altitudeText((lowest + highest) / 2));
        const double d = gpsTrace_.back()->distanceInMeter();
        // One unit along the axis, the one its largest value reads in: "0 mi", "6.8 mi", "13.7 mi",
        // never "0 ft" beside miles. The start reads as a whole 0.
        KVDistanceFormatter axis = distanceFormatter_;
        axis.setShowInLargeUnitOnly(axis.usesLargeUnit(float(d)));
        // Copied after the unit was chosen, so the start reads in the same unit as the other two
        // labels. distanceFormatter_ itself is not changed.
        KVDistanceFormatter start = axis;
        start.setStyle(0);
        auto distanceText = [&](double v) { return axis.stringForObjectValue(platform::Value(v)).value_or(""); };
        minDistanceLabel_->setText(start.stringForObjectValue(platform::Value(0.0)).value_or(""));
        halfDistanceLabel_->setText(distanceText(d * 0.5));
        maxDistanceLabel_->setText(distanceText(d));
    } else {
        // The small view shows only the lowest and highest altitude. Clearing the others removes
        // what an enlarged view had written.
        for (const auto& l : {halfElevationLabel_, minDistanceLabel_, halfDistanceLabel_, maxDistanceLabel_, elevationUnitLabel_})
            l->setText("");
    }
}

// Widens y around its middle and makes x start at 0. For altitudes 10 to 50 the height grows from
// 40 to 50 around 30, giving 5 to 55.
void KVURouteElevationView::expandPlotSpace(KVUPlotRange& x, KVUPlotRange& y) {
    KVUPlotRange nx = x, ny = y;
    const double middle = ny.location + ny.length / 2;
    ny.length *= elevation_kExpandFactor;
    ny.location = middle - ny.length / 2;
    // A range without height would have nothing to scale by: one at 100 becomes 90 with a height
    // of 22.5.
    if (ny.length == 0) {
        ny.location *= 0.9;
        ny.length = ny.location * 0.25;
    }
    // Cuts off what lies below 0 and keeps the top: 2 to 42 widens to -3 to 47 and ends as 0 to
    // 47.
    if (ny.location < 0) {
        ny.length += ny.location;
        ny.location = 0;
    }
    nx = {0, x.location + x.length};
    x = nx;
    y = ny;
}

// ---- the plot's data ----

std::size_t KVURouteElevationView::numberOfRecords() const {
    return countForSubsetWithMaxValues(gpsTrace_, kMaxPlotPoints);
}

// The middle point stands for its part of the trace, cut to whole metres. A record without a
// middle point gives 0.
double KVURouteElevationView::xFieldValueForIndexInLocationArray(std::size_t record) const {
    const auto* centre = centerObjectInSubsetForIndexWithMaxSubsets(gpsTrace_, record, kMaxPlotPoints);
    return centre ? double(int((*centre)->distanceInMeter())) : 0;
}

// Fast rendering takes the altitude of the middle point alone; otherwise the points of the part
// are averaged, which smooths the curve but reads each of them.
int KVURouteElevationView::elevationForIndex(std::size_t record) const {
    if (useFastRendering_) {
        const auto* centre = centerObjectInSubsetForIndexWithMaxSubsets(gpsTrace_, record, kMaxPlotPoints);
        return centre ? int((*centre)->altitude()) : kUndefinedValue;
    }
    int sum = 0, count = 0;
    for (const auto& p : subsetForIndexWithMaxSubsets(gpsTrace_, record, kMaxPlotPoints)) {
        // Left out of both sum and count, so a gap in the altitudes does not pull the average
        // towards kUndefinedValue.
        if (p->altitude() == float(kUndefinedValue)) continue;
        // The sum is cut to a whole number at each step: 10.6 and 10.6 add up to 20 and average
        // 10.
        sum = int(float(sum) + p->altitude());
        ++count;
    }
    return count == 0 ? kUndefinedValue : sum / count;
}

// Field 0 is the distance, any other the altitude. An unknown altitude becomes an empty value
// here, so kUndefinedValue is never plotted as a height.
std::optional<double> KVURouteElevationView::numberForPlot(int field, std::size_t record) const {
    if (field == 0) return xFieldValueForIndexInLocationArray(record);
    const int altitude = elevationForIndex(record);
    if (altitude == kUndefinedValue) return std::nullopt;
    return double(altitude);
}
