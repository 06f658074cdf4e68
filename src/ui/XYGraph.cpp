#include "ui/XYGraph.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ui {

namespace xygraph_detail {

// The "nice" step (1, 2, 2.5 or 5 times a power of ten) whose interval count over the span
// comes closest to `count`; with a `grain` above 0, only whole multiples of it (labels of whole
// numbers cannot show 2.5).
double niceStep(double span, int count, double grain) {
    if (!(span > 0) || count < 1) return 0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(span / count)));
    double best = 0, bestMiss = std::numeric_limits<double>::infinity();
    for (double scale : {1.0, 10.0, 100.0})
        for (double nice : {1.0, 2.0, 2.5, 5.0}) {
            const double step = nice * magnitude * scale;
            if (grain > 0 && std::abs(step / grain - std::round(step / grain)) > 1e-9 * (step / grain + 1)) continue;
            if (grain > 0 && step < grain * (1 - 1e-9)) continue;
            const double miss = std::abs(span / step - count);
            if (miss < bestMiss) best = step, bestMiss = miss;
        }
    return best > 0 ? best : std::max(grain, magnitude);
}

}  // namespace xygraph_detail

using xygraph_detail::niceStep;

void PlotSpace::scaleToFitPlots(const std::vector<LinePlot*>& plots) {
    double xMin = std::numeric_limits<double>::infinity(), xMax = -xMin, yMin = xMin, yMax = -xMin;
    for (LinePlot* plot : plots) {
        if (!plot) continue;
        for (const auto& [x, y] : plot->points()) {
            if (x) xMin = std::min(xMin, *x), xMax = std::max(xMax, *x);
            if (y) yMin = std::min(yMin, *y), yMax = std::max(yMax, *y);
        }
    }
    if (xMin <= xMax) xRange = {xMin, xMax - xMin};
    if (yMin <= yMax) yRange = {yMin, yMax - yMin};
}

Point PlotSpace::plotAreaPoint(double x, double y, const Rect& area) const {
    const double fx = xRange.length != 0 ? (x - xRange.location) / xRange.length : 0;
    const double fy = yRange.length != 0 ? (y - yRange.location) / yRange.length : 0;
    return {float(area.x() + fx * area.width()), float(area.maxY() - fy * area.height())};
}

void LinePlot::reloadData() {
    points_.clear();
    loaded_ = true;
    if (!dataSource) return;
    const std::size_t n = dataSource->numberOfRecordsForPlot(*this);
    points_.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        points_.emplace_back(dataSource->numberForPlot(*this, kFieldX, i), dataSource->numberForPlot(*this, kFieldY, i));
}

PlotRange PlotAxis::range() const {
    if (!space) return {};
    return coordinate == AxisCoordinate::X ? space->xRange : space->yRange;
}

std::vector<double> PlotAxis::majorTickLocations() const {
    const PlotRange r = range();
    // Automatic ticks are placed in the shown unit; a fixed interval is one of the data's.
    const double scale = automaticTicks && labelUnitsPerDataUnit > 0 && std::isfinite(labelUnitsPerDataUnit)
                             ? labelUnitsPerDataUnit
                             : 1;
    const double lo = r.minLimit() * scale, hi = r.maxLimit() * scale;
    const int count = std::max(1, preferredNumberOfMajorTicks);
    const double grain = labelFractionDigits >= 0 ? std::pow(10.0, -labelFractionDigits) : 0;
    double step = automaticTicks ? niceStep(hi - lo, count, grain) : majorIntervalLength;
    if (automaticTicks && !preferredSteps.empty() && hi > lo) {
        double bestMiss = std::numeric_limits<double>::infinity();
        for (double candidate : preferredSteps)
            if (candidate > 0 && std::abs((hi - lo) / candidate - count) < bestMiss)
                step = candidate, bestMiss = std::abs((hi - lo) / candidate - count);
    }
    std::vector<double> ticks;
    if (!(step > 0) || !std::isfinite(lo) || !std::isfinite(hi)) return ticks;
    // A bound on the count keeps a tiny fixed interval over a long range from running away.
    // Each tick is a whole multiple of the step (no sum of steps), so it stays round.
    const double first = std::ceil(lo / step - 1e-9);
    for (double k = first; k * step <= hi + step * 1e-9 && ticks.size() < 200; ++k)
        ticks.push_back(k == 0 ? 0 : k * step / scale);
    return ticks;
}

XYGraph::XYGraph(const Rect& frame)
    : View(frame),
      x_(std::make_shared<PlotAxis>(AxisCoordinate::X)),
      y_(std::make_shared<PlotAxis>(AxisCoordinate::Y)),
      y2_(std::make_shared<PlotAxis>(AxisCoordinate::Y)) {
    setBackgroundColor(Color::clear());
    axes_ = {x_, y_};
}

void XYGraph::applyTheme(GraphThemeBase& theme) {
    theme.applyThemeToBackground(*this);
    theme.applyThemeToPlotArea(*this);
    theme.applyThemeToAxisSet(*this);
    setNeedsDisplay();
}

Rect XYGraph::plotAreaFrame() const {
    const Rect b = bounds();
    const float left = padding.left + plotAreaPadding.left, top = padding.top + plotAreaPadding.top;
    const float w = b.width() - left - padding.right - plotAreaPadding.right;
    const float h = b.height() - top - padding.bottom - plotAreaPadding.bottom;
    return Rect(left, top, std::max(0.0f, w), std::max(0.0f, h));
}

std::shared_ptr<PlotSpace> XYGraph::addNewPlotSpace() {
    spaces_.push_back(std::make_shared<PlotSpace>());
    return spaces_.back();
}

void XYGraph::removePlotSpace(const PlotSpace* space) {
    std::erase_if(spaces_, [&](const auto& s) { return s.get() == space; });
    for (auto& p : plots_)
        if (p->space_ == space) p->space_ = nullptr;
    for (auto* axis : {x_.get(), y_.get(), y2_.get()})
        if (axis->space == space) axis->space = nullptr;
    setNeedsDisplay();
}

void XYGraph::addPlot(const std::shared_ptr<LinePlot>& plot, PlotSpace* space) {
    if (!plot) return;
    plot->space_ = space;
    plots_.push_back(plot);
    if (!plot->loaded_) plot->reloadData();
    setNeedsDisplay();
}

void XYGraph::removePlot(const LinePlot* plot) {
    std::erase_if(plots_, [&](const auto& p) { return p.get() == plot; });
    setNeedsDisplay();
}

std::vector<LinePlot*> XYGraph::plotsInSpace(const PlotSpace* space) const {
    std::vector<LinePlot*> out;
    for (const auto& p : plots_)
        if (p->space_ == space) out.push_back(p.get());
    return out;
}

void XYGraph::reloadData() {
    for (auto& p : plots_) p->reloadData();
    setNeedsDisplay();
}

void XYGraph::draw(GraphicsContext& ctx, const Rect& rect) {
    (void)rect;
    const Rect b = bounds();
    ctx.save();
    if (fill.gradient) {
        ctx.clipToRect(b);
        ctx.drawLinearGradient(*fill.gradient, Point{b.x(), b.maxY()}, Point{b.x(), b.y()});
    } else if (!fill.color.isClear()) {
        ctx.setFillColor(fill.color);
        ctx.fillRect(b);
    }
    ctx.restore();
    const Rect area = plotAreaFrame();
    if (area.width() <= 0 || area.height() <= 0) return;
    // Grid lines under the series, axis lines and labels over them.
    for (const auto& axis : axes_) drawAxis(ctx, *axis, area, false);
    ctx.save();
    ctx.clipToRect(Rect(area.x() - 1, area.y() - 1, area.width() + 2, area.height() + 2));
    for (const auto& plot : plots_) drawPlot(ctx, *plot, area);
    ctx.restore();
    for (const auto& axis : axes_) drawAxis(ctx, *axis, area, true);
    if (borderWidth > 0) {
        ctx.setLineWidth(borderWidth);
        ctx.setStrokeColor(Color::black());
        ctx.strokeRect(b);
    }
}

void XYGraph::drawAxis(GraphicsContext& ctx, const PlotAxis& axis, const Rect& area, bool labelsAndTicks) const {
    if (!axis.space) return;
    const PlotSpace& s = *axis.space;
    const bool isX = axis.coordinate == AxisCoordinate::X;
    // The axis line's position across the plot area.
    auto along = [&](double v) { return isX ? s.plotAreaPoint(v, axis.orthogonalPosition, area) : s.plotAreaPoint(axis.orthogonalPosition, v, area); };
    const PlotRange r = axis.range();
    const Point lineStart = along(r.minLimit()), lineEnd = along(r.maxLimit());
    const auto ticks = axis.majorTickLocations();
    if (!labelsAndTicks) {
        if (!axis.majorGridLineStyle) return;
        ctx.setStrokeColor(axis.majorGridLineStyle->color);
        ctx.setLineWidth(axis.majorGridLineStyle->width);
        for (double t : ticks) {
            const Point p = along(t);
            if (isX) ctx.strokeLine(Point{p.x, area.y()}, Point{p.x, area.maxY()});
            else ctx.strokeLine(Point{area.x(), p.y}, Point{area.maxX(), p.y});
        }
        return;
    }
    if (axis.axisLineStyle) {
        ctx.setStrokeColor(axis.axisLineStyle->color);
        ctx.setLineWidth(axis.axisLineStyle->width);
        ctx.strokeLine(lineStart, lineEnd);
    }
    const TextMeasurer& tm = TextMeasurer::current();
    const float lineHeight = tm.lineHeight(axis.labelTextStyle.font);
    // Dense ticks keep their marks, but a label that would run into the one before is left out.
    float lastLabelEnd = -1e9f;
    for (double t : ticks) {
        const Point p = along(t);
        if (axis.majorTickLineStyle && axis.tickDirection != TickDirection::None) {
            const float dir = axis.tickDirection == TickDirection::Positive ? 1.0f : -1.0f;
            ctx.setStrokeColor(axis.majorTickLineStyle->color);
            ctx.setLineWidth(axis.majorTickLineStyle->width);
            // Positive points into the plot: up for the x axis, right for a y axis.
            if (isX) ctx.strokeLine(p, Point{p.x, p.y - dir * axis.majorTickLength});
            else ctx.strokeLine(p, Point{p.x + dir * axis.majorTickLength, p.y});
        }
        if (!axis.labelFormatter) continue;
        const std::string text = axis.labelFormatter(t);
        if (text.empty()) continue;
        const float w = tm.width(text, axis.labelTextStyle.font);
        // Labels stand on the side away from the ticks (the outer side for the usual
        // inward ticks), a small gap from the line; the offset's size bounds their room.
        const bool outer = axis.labelOffset < 0;
        const bool ticksPositive = axis.tickDirection != TickDirection::Negative;
        const bool below = isX && (outer == ticksPositive);
        const bool leftSide = !isX && (outer == ticksPositive);
        constexpr float kGap = 3;
        Point at;
        if (isX) {
            at = Point{p.x - w / 2, below ? p.y + kGap : p.y - kGap - lineHeight};
            // The first and last labels stay inside the graph.
            at.x = std::clamp(at.x, 0.0f, std::max(0.0f, bounds().width() - w));
            if (at.x < lastLabelEnd + kGap) continue;
            lastLabelEnd = at.x + w;
        } else {
            at = Point{leftSide ? p.x - kGap - w : p.x + kGap, p.y - lineHeight / 2};
        }
        ctx.drawText(text, at, axis.labelTextStyle.font, axis.labelTextStyle.color);
    }
}

namespace {

// The run's line from its first point on (the path's current point is the first point).
void addRunToPath(GraphicsContext& ctx, const std::vector<Point>& run, LinePlot::Interpolation interpolation) {
    for (std::size_t i = 0; i + 1 < run.size(); ++i) {
        if (interpolation == LinePlot::Interpolation::Linear) {
            ctx.addLineTo(run[i + 1]);
            continue;
        }
        // Catmull-Rom through the points, as cubic pieces.
        const Point p0 = run[i == 0 ? 0 : i - 1], p1 = run[i], p2 = run[i + 1];
        const Point p3 = run[std::min(i + 2, run.size() - 1)];
        ctx.addCurveTo(Point{p1.x + (p2.x - p0.x) / 6, p1.y + (p2.y - p0.y) / 6},
                       Point{p2.x - (p3.x - p1.x) / 6, p2.y - (p3.y - p1.y) / 6}, p2);
    }
}

}  // namespace

void XYGraph::drawPlot(GraphicsContext& ctx, const LinePlot& plot, const Rect& area) const {
    if (!plot.space_) return;
    const PlotSpace& s = *plot.space_;
    // Runs of points with both values; a missing value breaks the line.
    std::vector<std::vector<Point>> runs(1);
    for (const auto& [x, y] : plot.points()) {
        if (!x || !y) {
            if (!runs.back().empty()) runs.emplace_back();
            continue;
        }
        runs.back().push_back(s.plotAreaPoint(*x, *y, area));
    }
    if (plot.areaFill) {
        for (const auto& run : runs) {
            if (run.size() < 2) continue;
            const float baseY = s.plotAreaPoint(0, plot.areaBaseValue, area).y;
            ctx.save();
            ctx.beginPath();
            ctx.moveTo(Point{run.front().x, baseY});
            ctx.addLineTo(run.front());
            addRunToPath(ctx, run, plot.interpolation);
            ctx.addLineTo(Point{run.back().x, baseY});
            ctx.closePath();
            if (plot.areaFill->gradient) {
                ctx.clipToPath();
                const double rad = plot.areaFill->angle * M_PI / 180.0;
                const Point c{area.x() + area.width() / 2, area.y() + area.height() / 2};
                const float dx = float(std::cos(rad)) * area.width() / 2, dy = float(std::sin(rad)) * area.height() / 2;
                ctx.drawLinearGradient(*plot.areaFill->gradient, Point{c.x - dx, c.y + dy}, Point{c.x + dx, c.y - dy});
            } else {
                ctx.setFillColor(plot.areaFill->color);
                ctx.fillPath();
            }
            ctx.restore();
        }
    }
    if (!plot.lineStyle) return;
    ctx.setStrokeColor(plot.lineStyle->color);
    ctx.setLineWidth(plot.lineStyle->width);
    ctx.setLineJoin(LineJoin::Round);
    for (const auto& run : runs) {
        if (run.size() < 2) continue;
        ctx.beginPath();
        ctx.moveTo(run.front());
        addRunToPath(ctx, run, plot.interpolation);
        ctx.strokePath();
    }
}

void GraphHostView::setHostedGraph(std::shared_ptr<XYGraph> graph) {
    if (graph_) graph_->removeFromSuperview();
    graph_ = std::move(graph);
    if (graph_) {
        graph_->setFrame(bounds());
        addSubview(graph_);
    }
}

void GraphHostView::layoutSubviews() {
    if (graph_) graph_->setFrame(bounds());
}

}  // namespace ui
