/*
 * Draws the values of one ride as line plots over distance or time, with up to two value axes. A
 * full build sets up spaces, axes and one plot for each requested code; an update then reads the
 * points through the data-source callbacks, fits and widens the ranges and moves the axes to their
 * edges. The code stored as the plot's identifier picks its samples, colour and formatter. Points
 * stay in metres, seconds and metres per second; only labels convert units. Long sources are
 * condensed point by point, either to a mean or, in fast rendering, to the centre sample.
 */
#include "app/detail/SessionGraphView.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/ride/RideScreenSettings.h"
#include "app/tools/NumberSubset.h"
#include "framework/common/KVLocalization.h"
#include "framework/common/KVUnitConverter.h"
#include "framework/formatter/DurationFormatter.h"
#include "framework/formatter/KVFormatterLocale.h"
#include "framework/formatter/PaceFormatter.h"
#include "framework/records/KVSession.h"
#include "ui/ImageView.h"

namespace session_graph {

// Seeds of the range fit: any value beats them.
constexpr double kFitMinSeed = 3.4028235e38;
// A series without values leaves the minimum above the maximum, which is how scaleToFitPlotSpace
// recognises it.
constexpr double kFitMaxSeed = -100000;
// Heart rate always spans 50 to 220 bpm.
constexpr double kHeartrateAxisStart = 50, kHeartrateAxisLength = 170;
constexpr float kMinElevationSpan = 100;  // metres; flatter rides are not blown up into noise
constexpr double kMetresToFeet = 3.2808399;
constexpr double kMpsToKph = 3.6, kMpsToMph = 2.23693629;
// Ticks of a time axis fall on whole minutes and hours.
const std::vector<double> kDurationTickSteps = {15, 30, 60, 120, 300, 600, 900, 1200, 1800, 3600, 7200, 10800, 21600};
// Ticks of a pace axis fall on whole quarter, half and full minutes per kilometre or mile.
const std::vector<double> kPaceTickSteps = {5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600};
// Lower bounds for the length of the x axis, in data units. The imperial one is a mile in metres,
// because the plots hold metres whatever unit the labels show.
constexpr double kMinXSeconds = 60, kMinXMetresMetric = 1000, kMinXMetresImperial = 1609;
constexpr int kDistanceFractionDigits = 2;  // "2.25 mi" at most

// Start and end (exclusive) of point i's elements in a source of n, and its centre element.
struct Subset {
    std::size_t start = 0, end = 0, centre = 0;
};
// Up to kMaxPoints elements, each point is one element; beyond that, each point stands for a run
// of them. The centre is rounded down: a run from 10 to 13 (exclusive) has its centre at 11, one
// from 10 to 14 at 12. Callers must keep i below both n and kMaxPoints, as a short source returns
// i unchecked.
Subset subsetOf(std::size_t n, std::size_t i) {
    if (n <= SessionGraphView::kMaxPoints) return {i, i + 1, i};
    Subset s;
    number_subset_detail::bounds(n, i, SessionGraphView::kMaxPoints, &s.start, &s.end);
    s.end = std::min(s.end, n);
    s.centre = std::min(std::size_t(std::floor(double(s.start) + double(s.end - s.start) * 0.5)), n - 1);
    return s;
}

std::string numberText(double v, int maxFraction, const KVFormatterLocale& locale) {
    return KVFormatNumber(v, KVNumberStyle{true, false, 0, maxFraction}, locale);
}

}  // namespace session_graph

using namespace session_graph;

// The clear fill lets whatever lies behind the graph show through.
void GraphTheme::applyThemeToBackground(ui::XYGraph& graph) {
    graph.fill = ui::PlotFill::solid(ui::Color(0, 0, 0, 0));
    graph.borderWidth = 0;
}

void GraphTheme::applyThemeToPlotArea(ui::XYGraph& graph) { (void)graph; }

// These lines last only until the first reloadGraph, which sets its own line style on the same
// three axes.
void GraphTheme::applyThemeToAxisSet(ui::XYGraph& graph) {
    for (auto* axis : {&graph.xAxis(), &graph.yAxis(), &graph.secondYAxis()})
        axis->axisLineStyle = ui::PlotLineStyle{ui::Color::black(), 2};
}

SessionGraphView::SessionGraphView(const ui::Rect& frame) : SessionGraphView(frame, Variant{}) {}

// The container holds the plot and the titles, so hiding it leaves room for the "no data" image,
// which is added beside it. The overlay variant gets neither the theme nor a right title, so
// rightTitle_ stays null there.
SessionGraphView::SessionGraphView(const ui::Rect& frame, Variant variant) : ui::View(frame), variant_(variant) {
    setBackgroundColor(ui::Color::clear());
    graph_ = std::make_shared<ui::XYGraph>(bounds());
    theme_ = std::make_unique<GraphTheme>();
    hostView_ = std::make_shared<ui::GraphHostView>(bounds());
    hostView_->setHostedGraph(graph_);
    container_ = std::make_shared<ui::View>(bounds());
    container_->setBackgroundColor(ui::Color::clear());
    container_->addSubview(hostView_);
    auto title = [](ui::TextAlignment alignment) {
        auto l = std::make_shared<ui::Label>(ui::Rect{});
        l->setFont(ui::Font::bold(12));
        l->setBackgroundColor(ui::Color::clear());
        l->setTextAlignment(alignment);
        // Longer words of other languages shrink rather than lose their unit.
        l->setAdjustsFontSizeToFitWidth(true);
        l->setMinimumScaleFactor(0.6f);
        return l;
    };
    leftTitle_ = title(ui::TextAlignment::Left);
    container_->addSubview(leftTitle_);
    if (!variant_.overlay) {
        graph_->applyTheme(*theme_);
        rightTitle_ = title(ui::TextAlignment::Right);
        container_->addSubview(rightTitle_);
    }
    addSubview(container_);
    setupFormatter();
}

// Only the container and the plot follow the bounds here; the titles get their frames in
// reloadGraph, and only when axis titles are shown.
void SessionGraphView::layoutSubviews() {
    container_->setFrame(bounds());
    hostView_->setFrame(bounds());
}

// The formatters capture unit and locale by value, and the axes keep copies of the formatters.
// After a change of units this has to run again before reloadGraph: the axis titles there ask for
// the current setting, while the labels follow metric_ and these closures.
void SessionGraphView::setupFormatter() {
    metric_ = ridescreen::isMetric();
    const bool metric = metric_;
    const auto locale = KVFormatterLocale::currentShared();
    const std::string km = metric ? KVLocalizedStringWithComment("km", "unit km (kilometer)")
                                  : KVLocalizedStringWithComment("mi", "unit mi (miles)");
    distanceFormatter_ = [metric, locale, km](double metres) {
        const double v = metric ? metres * 0.001 : double(KVUnitConverter::meterToMiles(1)) * metres;
        std::string s = numberText(v, kDistanceFractionDigits, *locale);
        // A negative distance is shown without its unit.
        return v >= 0 ? s + " " + km : s;
    };
    durationFormatter_ = [](double seconds) { return DurationFormatter().stringForObjectValue(platform::Value(seconds)).value_or(""); };
    speedFormatter_ = [metric, locale](double mps) {
        std::string s = numberText(mps * (metric ? kMpsToKph : kMpsToMph), 0, *locale);
        // Padded on the left to at least four characters: 5 m/s is 18 km/h and gives two spaces
        // and "18".
        if (s.size() < 4) s.insert(0, 4 - s.size(), ' ');
        return s;
    };
    paceFormatter_ = [metric](double secondsPerMetre) {
        PaceFormatter f;
        f.setIsMetric(metric);
        return f.stringForObjectValue(platform::Value(secondsPerMetre)).value_or("");
    };
    altitudeFormatter_ = [metric, locale](double metres) { return numberText(metric ? metres : metres * kMetresToFeet, 0, *locale); };
    heartrateFormatter_ = [locale](double bpm) { return numberText(bpm, 0, *locale); };
    cadenceFormatter_ = heartrateFormatter_;
}

// Any base other than distance counts as time. labelUnitsPerDataUnit tells the axis how much of
// the shown unit one data unit is, so ticks can fall on round labels: at 0.001, a tick every 1000
// metres reads as whole kilometres.
void SessionGraphView::dressXAxis(ui::PlotAxis& x) const {
    const bool overTime = graphBase_ != kGraphBaseDistance;
    x.labelFormatter = overTime ? durationFormatter_ : distanceFormatter_;
    x.labelUnitsPerDataUnit = overTime ? 1 : metric_ ? 0.001 : double(KVUnitConverter::meterToMiles(1));
    x.preferredSteps = overTime ? kDurationTickSteps : std::vector<double>{};
    x.labelFractionDigits = overTime ? 0 : kDistanceFractionDigits;
}

// The axes outlive a rebuild, so steps and scale are reset first; otherwise the pace steps would
// stay on an axis that now shows another value. When several graphs share a side, the last one
// dressed decides its labels.
void SessionGraphView::dressValueAxis(ui::PlotAxis& axis, int code) const {
    axis.labelUnitsPerDataUnit = 1;
    axis.preferredSteps.clear();
    axis.labelFractionDigits = 0;  // every value axis shows whole numbers (or whole seconds)
    switch (code) {
    case kGraphSpeed:
        axis.labelFormatter = speedFormatter_;
        axis.labelUnitsPerDataUnit = metric_ ? kMpsToKph : kMpsToMph;
        break;
    case kGraphPace: {
        // Seconds per metre, shown per kilometre or mile.
        const double perUnit = metric_ ? 1000 : double(KVUnitConverter::pacePerMeterToPacePerMile(1));
        axis.labelUnitsPerDataUnit = perUnit;
        axis.preferredSteps = kPaceTickSteps;
        // The pace text drops the part of a second; a tick on a whole second must not read
        // one second less for a rounding error below it.
        axis.labelFormatter = [format = paceFormatter_, perUnit](double secondsPerMetre) {
            // A tick that comes out as 299.9999 seconds per kilometre is rounded to 300 and passed
            // on as 300.25, so cutting the fraction gives 5:00 and not 4:59.
            return format((std::round(secondsPerMetre * perUnit) + 0.25) / perUnit);
        };
        break;
    }
    case kGraphElevation:
        axis.labelFormatter = altitudeFormatter_;
        axis.labelUnitsPerDataUnit = metric_ ? 1 : kMetresToFeet;
        break;
    case kGraphHeartrate: axis.labelFormatter = heartrateFormatter_; break;
    default: axis.labelFormatter = cadenceFormatter_; break;
    }
}

// Expects the value in the unit of the plots: metres, seconds, metres per second, or seconds per
// metre for pace. An unknown code gives an empty string.
std::string SessionGraphView::formattedValue(int code, double value) const {
    switch (code) {
    case kFormatterDistance: return distanceFormatter_(value);
    case kFormatterDuration: return durationFormatter_(value);
    case kGraphSpeed: return speedFormatter_(value);
    case kGraphPace: return paceFormatter_(value);
    case kGraphElevation: return altitudeFormatter_(value);
    case kGraphHeartrate: return heartrateFormatter_(value);
    case kGraphCadence: return cadenceFormatter_ ? cadenceFormatter_(value) : std::string();
    default: return {};
    }
}

// reloadGraph uses the same colour for a plot's line and its axis title, which is what ties the
// two together for the reader.
ui::Color SessionGraphView::colorForCode(int code) {
    switch (code) {
    case kGraphSpeed: return ui::Color::rgb255(0, 194, 223);
    case kGraphPace: return ui::Color::rgb255(97, 185, 0);
    case kGraphElevation: return ui::Color::rgb255(119, 119, 119);
    case kGraphHeartrate: return ui::Color::rgb255(254, 23, 41);
    case kGraphCadence: return ui::Color::rgb255(81, 59, 46);
    default: return ui::Color::clear();
    }
}

// ---- points ----

bool SessionGraphView::speedFromLocations() const {
    // Without speed samples, the speeds stored with the positions stand in, except in the overlay,
    // which reads speed samples only. sourceCount, xValue and speedForIndex all ask here, so a
    // point's x and y come from the same source. They check for a null session first, since false
    // here would send them on to its speed array.
    return !variant_.overlay && session_ && session_->speedArray().empty();
}

// The number of raw samples, before condensing. A missing session, an unknown code and cadence in
// the overlay count as empty.
std::size_t SessionGraphView::sourceCount(int code) const {
    if (!session_) return 0;
    switch (code) {
    case kGraphSpeed:
    case kGraphPace: return speedFromLocations() ? session_->locationArray().size() : session_->speedArray().size();
    case kGraphElevation: return session_->locationArray().size();
    case kGraphHeartrate: return session_->heartrateArray().size();
    case kGraphCadence: return variant_.overlay ? 0 : session_->cadenceArray().size();
    default: return 0;
    }
}

// A longer source is condensed to kMaxPoints points, each covering the run that subsetOf gives it.
std::size_t SessionGraphView::numberOfRecordsForPlot(const ui::LinePlot& plot) {
    return std::min(sourceCount(plot.identifier), kMaxPoints);
}

// The bounds check protects xValue, which indexes the samples without one of its own. An empty
// result marks a point without a value, and the range fit skips it.
std::optional<double> SessionGraphView::numberForPlot(const ui::LinePlot& plot, int field, std::size_t index) {
    if (index >= numberOfRecordsForPlot(plot)) return std::nullopt;
    return field == ui::LinePlot::kFieldX ? xValue(plot.identifier, index) : yValue(plot.identifier, index);
}

// Needs a session and a valid index; xValue and numberForPlot see to that. Distance is cut to
// whole metres, so 1234.7 becomes 1234.
std::optional<double> SessionGraphView::xFieldValueForIndexInLocationArray(std::size_t i) const {
    const auto& points = session_->locationArray();
    const auto& p = points[subsetOf(points.size(), i).centre];
    return graphBase_ == kGraphBaseDistance ? double(std::int64_t(p->distanceInMeter()))
                                            : double(p->sessionDurationInMilliseconds() / 1000);
}

// The x of a condensed point is that of its centre sample, even where its y is a mean over the
// whole run.
std::optional<double> SessionGraphView::xValue(int code, std::size_t i) const {
    if (!session_) return std::nullopt;
    auto fromSample = [&](const auto& samples) -> std::optional<double> {
        const auto& s = samples[subsetOf(samples.size(), i).centre];
        return graphBase_ == kGraphBaseDistance ? double(std::int64_t(s->distance())) : double(s->duration() / 1000);
    };
    switch (code) {
    case kGraphSpeed:
    case kGraphPace:
        return speedFromLocations() ? xFieldValueForIndexInLocationArray(i) : fromSample(session_->speedArray());
    case kGraphElevation: return xFieldValueForIndexInLocationArray(i);
    case kGraphHeartrate: return fromSample(session_->heartrateArray());
    case kGraphCadence: return fromSample(session_->cadenceArray());
    default: return 0.0;
    }
}

// Decides which readings count as "no value" and which as a real zero. Undefined altitude and a
// heart rate of 0 are left out, as is zero speed in the overlay; a cadence of 0 stays a point on
// the line.
std::optional<double> SessionGraphView::yValue(int code, std::size_t i) const {
    switch (code) {
    case kGraphSpeed: {
        const float v = speedForIndex(i);
        // The overlay leaves standstills out of its line.
        if (variant_.overlay && v == 0) return std::nullopt;
        return double(v);
    }
    case kGraphPace: {
        const float v = speedForIndex(i);
        // Pace is the inverse of speed: 5 m/s gives 0.2 seconds per metre, or 3:20 per kilometre.
        // A standstill would divide by zero, so it is plotted as 0.
        return v == 0 ? 0.0 : double(1.0f / v);
    }
    case kGraphElevation: {
        const int v = altitudeForIndex(i);
        return v == kUndefinedAltitude ? std::nullopt : std::optional<double>(v);
    }
    case kGraphHeartrate: {
        const int v = heartrateForIndex(i);
        return v == 0 ? std::nullopt : std::optional<double>(v);
    }
    case kGraphCadence: return double(cadenceForIndex(i));
    default: return 0.0;
    }
}

// Unlike heart rate and cadence, zeros count in this mean: 0, 4 and 8 m/s give 4, so short stops
// pull the line down. An index outside the source gives 0.
float SessionGraphView::speedForIndex(std::size_t i) const {
    if (!session_) return 0;
    auto mean = [&](const auto& source, auto speedOf) {
        const Subset s = subsetOf(source.size(), i);
        if (useFastRendering_) return speedOf(*source[s.centre]);
        float sum = 0;
        for (std::size_t k = s.start; k < s.end; ++k) sum += speedOf(*source[k]);
        return s.end > s.start ? sum / float(s.end - s.start) : 0.0f;
    };
    if (speedFromLocations()) {
        if (i >= std::min(session_->locationArray().size(), kMaxPoints)) return 0;
        return mean(session_->locationArray(), [](const KVLocation& p) { return p.speedInMeterPerSecond(); });
    }
    if (i >= std::min(session_->speedArray().size(), kMaxPoints)) return 0;
    return mean(session_->speedArray(), [](const KVSpeed& p) { return p.speed(); });
}

// Samples without an altitude are left out of the mean, and a run with none at all gives
// kUndefinedAltitude, which yValue turns into a missing point.
int SessionGraphView::altitudeForIndex(std::size_t i) const {
    if (!session_ || i >= std::min(session_->locationArray().size(), kMaxPoints)) return kUndefinedAltitude;
    const auto& points = session_->locationArray();
    const Subset s = subsetOf(points.size(), i);
    if (useFastRendering_) return int(points[s.centre]->altitude());
    int sum = 0, count = 0;
    for (std::size_t k = s.start; k < s.end; ++k) {
        const float alt = points[k]->altitude();
        if (alt == float(kUndefinedAltitude)) continue;
        // The running sum drops its fraction at each step: two samples of 100.6 m add up to 100,
        // then 200, and the mean is 100.
        sum = int(float(sum) + alt);
        ++count;
    }
    return count ? sum / count : kUndefinedAltitude;
}

namespace session_graph {
// The mean of the non-zero values of point i (0 when all are zero); fast: the centre's value.
template <class Samples, class ValueOf> int nonZeroMean(const Samples& samples, std::size_t i, bool fast, ValueOf valueOf) {
    if (i >= std::min(samples.size(), SessionGraphView::kMaxPoints)) return 0;
    const Subset s = subsetOf(samples.size(), i);
    // The centre is taken as it is, so a zero there makes the whole point 0 even if its neighbours
    // hold values.
    if (fast) return valueOf(*samples[s.centre]);
    int sum = 0, count = 0;
    for (std::size_t k = s.start; k < s.end; ++k) {
        const int v = valueOf(*samples[k]);
        // Zeros are not averaged in: 0, 120 and 131 give 251 / 2 = 125, the fraction dropped.
        if (v == 0) continue;
        sum += v;
        ++count;
    }
    return count ? sum / count : 0;
}
}  // namespace session_graph

int SessionGraphView::heartrateForIndex(std::size_t i) const {
    if (!session_) return 0;
    return nonZeroMean(session_->heartrateArray(), i, useFastRendering_, [](const KVHeartrate& h) { return int(h.heartrate()); });
}

int SessionGraphView::cadenceForIndex(std::size_t i) const {
    if (!session_) return 0;
    return nonZeroMean(session_->cadenceArray(), i, useFastRendering_, [](const KVCadence& c) { return int(c.cadence()); });
}

// ---- states ----

bool SessionGraphView::isValidDataAvailable() {
    // Positions decide for every graph, even for heart rate or cadence with samples of their own.
    // Asking also has an effect: it switches between the plot and the "no data" image.
    const bool valid = session_ && !session_->locationArray().empty();
    if (valid) hideNoDataImage();
    else showNoDataImage();
    return valid;
}

// The image is added to this view and not to the container, which is hidden here and would hide it
// too. The tag lookup keeps repeated calls from stacking up images.
void SessionGraphView::showNoDataImage() {
    if (!viewWithTag(kNoDataImageTag)) {
        auto image = std::make_shared<ui::ImageView>(bounds());
        image->setImage(ui::Image::named("nograph.png"));
        image->setContentMode(ui::ContentMode::Center);
        image->setTag(kNoDataImageTag);
        addSubview(image);
    }
    container_->setHidden(true);
}

// The image is removed, not just hidden, so the next showNoDataImage builds one that fits the
// bounds of that moment.
void SessionGraphView::hideNoDataImage() {
    if (auto* tagged = viewWithTag(kNoDataImageTag)) tagged->removeFromSuperview();
    container_->setHidden(false);
}

// ---- building ----

void SessionGraphView::reloadGraph() {
    // Past this check the session is known to exist and to have positions; the code below relies
    // on both.
    if (!isValidDataAvailable()) return;
    const ui::Rect b = bounds();
    hostView_->setFrame(b);
    container_->setFrame(b);
    // Cleared on each build, since a graph shown before may be gone now and its title would
    // otherwise remain.
    leftTitle_->setText("");
    rightTitle_->setText("");
    if (showAxisTitle_) {
        leftTitle_->setFrame(ui::Rect(15, 10, 110, 15));
        rightTitle_->setFrame(ui::Rect(container_->bounds().width() - 125, 10, 110, 15));
    }
    const bool twoSides = graphsToDisplay_.size() >= 2;
    graph_->padding = {0, 0, 0, 0};
    // With titles, 30 points instead of 10 keep the plot clear of them, as they end at 25. A
    // second value axis gets 40 points instead of 20 for its labels.
    graph_->plotAreaPadding = {showAxisTitle_ ? 30.0f : 10.0f, 40, 20, twoSides ? 40.0f : 20.0f};

    while (!graph_->allPlots().empty()) graph_->removePlot(graph_->allPlots().front().get());
    while (!graph_->allPlotSpaces().empty()) graph_->removePlotSpace(graph_->allPlotSpaces().front().get());
    // Both spaces are made even for a single graph, because the right axis is set up below in
    // either case. The graph keeps them alive; these raw pointers are good only until the next
    // rebuild removes them.
    ui::PlotSpace* spaces[2] = {graph_->addNewPlotSpace().get(), graph_->addNewPlotSpace().get()};
    // A provisional range in metres; scaleToFitPlotSpace replaces it for spaces whose plots have
    // points, also when x is time.
    for (auto* s : spaces) s->xRange = {0, double(session_->distanceInMeter())};

    auto& x = graph_->xAxis();
    auto& left = graph_->yAxis();
    auto& right = graph_->secondYAxis();
    x.space = spaces[0];
    left.space = spaces[0];
    right.space = spaces[1];
    // The order matters: placeAxes tells the left from the right value axis by its index in this
    // list, 1 and 2.
    graph_->setAxes(twoSides ? std::vector{graph_->axisX(), graph_->axisY(), graph_->axisY2()}
                             : std::vector{graph_->axisX(), graph_->axisY()});
    const ui::PlotLineStyle line{ui::Color::white(0.35f), 1};
    const ui::PlotTextStyle text{ui::Font::named("Helvetica-Bold", 10), ui::Color::white(0.5f)};
    for (auto* axis : {&x, &left, &right}) {
        axis->axisLineStyle = line;
        axis->majorTickLineStyle = line;
        axis->labelTextStyle = text;
        axis->automaticTicks = true;
        axis->preferredNumberOfMajorTicks = 4;
        axis->minorTicksPerInterval = 0;
        // Grid lines are cleared on all three axes and set again only for the left one below, so
        // two value scales don't draw two competing grids.
        axis->majorGridLineStyle.reset();
    }
    x.tickDirection = ui::TickDirection::Positive;
    x.labelOffset = -25;
    dressXAxis(x);
    left.tickDirection = ui::TickDirection::Positive;
    left.labelOffset = -30;
    left.labelAlignment = ui::TextAlignment::Right;
    // Provisional, like the right axis's position below: placeAxes moves both once the ranges are
    // fitted.
    left.orthogonalPosition = 0;
    if (showAxisTitle_) left.titleOffset = -40;
    left.majorGridLineStyle = ui::PlotLineStyle{ui::Color::white(0.8f), 1};
    right.tickDirection = ui::TickDirection::Negative;
    right.labelOffset = -40;
    right.labelAlignment = ui::TextAlignment::Left;
    right.orthogonalPosition = session_->distanceInMeter();
    if (showAxisTitle_) right.titleOffset = -40;

    const bool metric = ridescreen::isMetric();
    for (std::size_t p = 0; p < graphsToDisplay_.size(); ++p) {
        const int code = graphsToDisplay_[p];
        // Graphs alternate between the sides: first left, second right, and a third would share
        // the left space, axis and title with the first.
        const bool even = p % 2 == 0;
        ui::PlotSpace* space = spaces[even ? 0 : 1];
        ui::PlotAxis& axis = even ? left : right;
        auto* label = showAxisTitle_ ? (even ? leftTitle_ : rightTitle_).get() : nullptr;
        auto plot = std::make_shared<ui::LinePlot>();
        plot->identifier = code;
        plot->dataSource = this;
        // Leaves an unknown code out before its plot joins the graph. The test relies on the graph
        // codes forming one unbroken range from speed to cadence.
        if (code < kGraphSpeed || code > kGraphCadence) continue;
        plot->lineStyle = ui::PlotLineStyle{colorForCode(code), 2};
        plot->areaBaseValue = 0;
        if (code == kGraphElevation) {
            ui::Color fill = colorForCode(code);
            fill.a = 0.15f;
            plot->areaFill = ui::PlotFill::solid(fill);
        }
        graph_->addPlot(plot, space);
        // Only heart rate and cadence can lack samples here: elevation reads the positions, known
        // to exist, and speed and pace fall back on them.
        const bool ownSamples = code == kGraphHeartrate ? !session_->heartrateArray().empty()
                              : code == kGraphCadence   ? !session_->cadenceArray().empty()
                                                        : true;
        if (ownSamples) {
            space->scaleToFitPlots({plot.get()});
        } else {
            space->xRange = {50, 170};
            space->yRange = {0, 0};
        }
        dressValueAxis(axis, code);
        std::string word, unit;
        switch (code) {
        case kGraphSpeed:
            word = "Speed";
            unit = metric ? KVLocalizedStringWithComment("kph", "unit kph") : KVLocalizedStringWithComment("mph", "unit mph");
            break;
        case kGraphPace:
            word = "Pace";
            unit = metric ? KVLocalizedStringWithComment("time/km", "unit time/km")
                          : KVLocalizedStringWithComment("time/mi", "unit time/mi");
            break;
        case kGraphElevation:
            word = "Elevation";
            unit = metric ? KVLocalizedStringWithComment("m", "unit m (meter)") : KVLocalizedStringWithComment("ft", "unit ft (feet)");
            break;
        case kGraphHeartrate:
            word = "Heart Rate";
            unit = KVLocalizedStringWithComment("bpm", "unit bpm");
            break;
        default:
            word = "Cadence";
            unit = KVLocalizedStringWithComment("rpm", "unit rpm");
            break;
        }
        if (label) {
            label->setText(KVLocalizedStringWithComment(word, word) + " (" + unit + ")");
            label->setTextColor(colorForCode(code));
        }
    }
    // Without this check, a build that added no plots would loop forever, since updateGraph calls
    // back here when it finds none.
    if (!graph_->allPlots().empty()) updateGraph();
}

// ---- ranges ----

ui::PlotRange SessionGraphView::fittedYRange(int code, double yMin, double yMax) const {
    if (code == kGraphHeartrate) return {kHeartrateAxisStart, kHeartrateAxisLength};
    // The headroom is a tenth of the maximum itself, not of the span: values from 3 to 10 give a
    // range from 3 to 11.
    float length = float(yMax * 1.1 - yMin);
    // A ride between 200 and 210 metres would span 231 - 200 = 31; it is raised to 100, so the
    // range runs from 200 to 300.
    if (code == kGraphElevation && length < kMinElevationSpan) length = kMinElevationSpan;
    return {yMin, double(length)};
}

// The first plot with points supplies the x range, and every other plot's space gets the same one,
// so graphs on both sides line up. The y range is fitted per plot; where two share a space, the
// later one wins.
void SessionGraphView::scaleToFitPlotSpace() {
    double xMin = kFitMinSeed, xMax = kFitMaxSeed;
    bool xDone = false;
    for (const auto& plot : graph_->allPlots()) {
        const std::size_t n = numberOfRecordsForPlot(*plot);
        // A plot without points is passed over before xDone is set, leaving the x range to the
        // next plot that has some.
        if (n == 0 || !plot->space()) continue;
        const bool setsX = !xDone;
        // Heart rate has a fixed y range, so its values need not be read for the fit.
        const bool readY = plot->identifier != kGraphHeartrate || setsX;
        double yMin = kFitMinSeed, yMax = kFitMaxSeed;
        for (std::size_t i = 0; i < n; ++i) {
            if (setsX)
                if (auto x = numberForPlot(*plot, ui::LinePlot::kFieldX, i)) xMin = std::min(xMin, *x), xMax = std::max(xMax, *x);
            if (readY)
                if (auto y = numberForPlot(*plot, ui::LinePlot::kFieldY, i)) yMin = std::min(yMin, *y), yMax = std::max(yMax, *y);
        }
        xDone = true;
        ui::PlotSpace& space = *plot->space();
        if (xMin <= xMax) space.xRange = {xMin, xMax - xMin};
        // A series without a single value keeps the range it was given while building.
        if (plot->identifier == kGraphHeartrate || yMin <= yMax) space.yRange = fittedYRange(plot->identifier, yMin, yMax);
    }
}

// Keeps a short ride from being stretched over the full width: 300 metres are drawn on an axis of
// 1000 in metric units.
double SessionGraphView::minimumXLength() const {
    if (graphBase_ != kGraphBaseDistance) return kMinXSeconds;
    return metric_ ? kMinXMetresMetric : kMinXMetresImperial;
}

// Each call widens the y range again, so it must follow a fresh fit, as in updateGraph.
void SessionGraphView::expandPlotSpace(ui::PlotSpace& space) {
    ui::PlotRange y = space.yRange;
    const double oldLength = y.length;
    y.length = oldLength * 1.25;
    // Half of the added quarter goes below and half above: a range of 80 from 100 becomes 100 from
    // 90.
    y.location -= 0.125 * oldLength;
    // A range without height could not be drawn, so one is made from its position: 40 with length
    // 0 becomes 9 from 36.
    if (y.length == 0) {
        y.location *= 0.9;
        y.length = y.location * 0.25;
    }
    // A lower end below zero is cut off while the upper end stays: 40 from 2 widens to 50 from -3
    // and ends as 47 from 0.
    if (y.location < 0) {
        y.length += y.location;
        y.location = 0;
    }
    ui::PlotRange x = space.xRange;
    // The x axis starts at 0 and keeps its right end: 600 seconds from 120 become 720 from 0. The
    // minimum length applies only after that.
    x.length += x.location;
    x.location = 0;
    x.length = std::max(x.length, minimumXLength());
    space.xRange = x;
    space.yRange = y;
}

// Has to run after the ranges are final, because the axes sit on their edges: x at the bottom of
// the first space, the value axes at the two ends of the x range.
void SessionGraphView::placeAxes() {
    const auto& spaces = graph_->allPlotSpaces();
    if (spaces.empty()) return;
    const double yStart = spaces.front()->yRange.location;
    const ui::PlotRange xr = graph_->xAxis().space ? graph_->xAxis().space->xRange : spaces.front()->xRange;
    const auto& axes = graph_->axes();
    for (std::size_t k = 0; k < axes.size(); ++k) {
        if (axes[k]->coordinate == ui::AxisCoordinate::X) axes[k]->orthogonalPosition = yStart;
        else axes[k]->orthogonalPosition = k % 2 == 1 ? xr.minLimit() : xr.maxLimit();
    }
}

// Refreshes the existing plots when the data or the rendering mode changes. Without plots it
// leaves the work to reloadGraph, which calls back here once it has added some.
void SessionGraphView::updateGraph() {
    if (!isValidDataAvailable()) return;
    if (graph_->allPlots().empty()) {
        reloadGraph();
        return;
    }
    if (container_->isHidden()) hideNoDataImage();
    graph_->reloadData();
    // The order is fixed: fitting overwrites the ranges, widening builds on the fitted ones, and
    // the axes are placed by the widened result.
    scaleToFitPlotSpace();
    for (const auto& space : graph_->allPlotSpaces()) expandPlotSpace(*space);
    placeAxes();
    graph_->setNeedsDisplay();
}
