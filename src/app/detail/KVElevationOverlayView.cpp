#include "app/detail/KVElevationOverlayView.h"

#include <cmath>

#include "app/ride/RideScreenSettings.h"
#include "framework/common/KVLocalization.h"
#include "framework/core/KVNotifications.h"
#include "framework/records/KVSession.h"
#include "framework/session/SessionModule.h"

namespace elevation_overlay {

// The window of values ahead: its height (in the plotted unit, whatever the unit setting) and
// how far below the widened start it begins; its width in metres or seconds.
constexpr double kWindowHeightMetric = 500, kWindowHeightImperial = 1500;
constexpr double kWindowDropMetric = 250, kWindowDropImperial = 750;
constexpr double kWindowSeconds = 60, kWindowMetresMetric = 2000, kWindowMetresImperial = 3218;
constexpr double kXTickInterval = 1000;  // metres or seconds
constexpr float kPanelCornerRadius = 5;

ui::Color overlayColor(int code) {
    switch (code) {
    case SessionGraphView::kGraphSpeed: return ui::Color::rgb255(0, 194, 223);
    case SessionGraphView::kGraphPace: return ui::Color::rgb255(179, 223, 0);
    case SessionGraphView::kGraphHeartrate: return ui::Color::rgb255(214, 3, 96);
    default: return ui::Color::white();
    }
}

}  // namespace elevation_overlay

using namespace elevation_overlay;

void FennowlarkOverlayGraphTheme::applyThemeToBackground(ui::XYGraph& graph) {
    graph.fill = ui::PlotFill::solid(ui::Color(0, 0, 0, 0));
    graph.borderWidth = 0;
}

void FennowlarkOverlayGraphTheme::applyThemeToPlotArea(ui::XYGraph& graph) { (void)graph; }

void FennowlarkOverlayGraphTheme::applyThemeToAxisSet(ui::XYGraph& graph) {
    for (auto* axis : {&graph.xAxis(), &graph.yAxis(), &graph.secondYAxis()})
        axis->axisLineStyle = ui::PlotLineStyle{ui::Color::white(), 2};
}

SessionValueOverlayGraphView::SessionValueOverlayGraphView(const ui::Rect& frame) : SessionGraphView(frame, Variant{true}) {
    theme_ = std::make_unique<FennowlarkOverlayGraphTheme>();
    graph_->applyTheme(*theme_);
    leftTitle_->setTextAlignment(ui::TextAlignment::Right);
    leftTitle_->setTextColor(ui::Color::white());
    cadenceFormatter_ = nullptr;  // the overlay knows no cadence series
}

void SessionValueOverlayGraphView::reloadGraph() {
    if (!isValidDataAvailable()) return;
    const ui::Rect b = bounds();
    hostView_->setFrame(b);
    container_->setFrame(b);
    leftTitle_->setFrame(ui::Rect(10, 10, 60, 15));
    leftTitle_->setText("");
    leftTitle_->setTextColor(ui::Color::white());
    graph_->padding = {0, 0, 0, 0};
    graph_->plotAreaPadding = {5, 30, 13, 10};

    while (!graph_->allPlots().empty()) graph_->removePlot(graph_->allPlots().front().get());
    while (!graph_->allPlotSpaces().empty()) graph_->removePlotSpace(graph_->allPlotSpaces().front().get());
    ui::PlotSpace* space = graph_->addNewPlotSpace().get();
    space->xRange = {0, double(session_->distanceInMeter())};

    auto& x = graph_->xAxis();
    auto& y = graph_->yAxis();
    x.space = space;
    y.space = space;
    graph_->setAxes({graph_->axisX(), graph_->axisY()});
    const ui::PlotTextStyle text{ui::Font::system(9), ui::Color::white()};
    x.labelTextStyle = text;
    y.labelTextStyle = text;
    x.automaticTicks = false;
    x.majorIntervalLength = kXTickInterval;
    x.preferredNumberOfMajorTicks = 4;
    x.minorTicksPerInterval = 0;
    x.tickDirection = ui::TickDirection::Positive;
    x.labelOffset = -19;
    x.axisLineStyle = x.majorTickLineStyle = ui::PlotLineStyle{ui::Color::white(1, 0.6f), 1};
    x.majorGridLineStyle = ui::PlotLineStyle{ui::Color::white(1, 0.4f), 1};
    x.minorGridLineStyle = ui::PlotLineStyle{ui::Color::white(1, 0), 1};
    dressXAxis(x);
    y.automaticTicks = true;
    y.preferredNumberOfMajorTicks = 4;
    y.minorTicksPerInterval = 0;
    y.tickDirection = ui::TickDirection::Positive;
    y.labelOffset = -30;
    y.labelAlignment = ui::TextAlignment::Right;
    y.orthogonalPosition = 0;
    y.titleOffset = -30;
    y.axisLineStyle = y.majorTickLineStyle = ui::PlotLineStyle{ui::Color::white(1, 0.8f), 1};
    y.majorGridLineStyle = ui::PlotLineStyle{ui::Color::white(1, 0.4f), 1};

    const bool metric = ridescreen::isMetric();
    for (std::size_t p = 0; p < graphsToDisplay_.size(); ++p) {
        const int code = graphsToDisplay_[p];
        // One value axis only: a series at an odd position has nowhere to go and is left out.
        if (p % 2 == 1 || code < kGraphSpeed || code > kGraphHeartrate) continue;
        auto plot = std::make_shared<ui::LinePlot>();
        plot->identifier = code;
        plot->dataSource = this;
        plot->lineStyle = ui::PlotLineStyle{ui::Color::white(), 2};
        plot->areaBaseValue = 0;
        if (code != kGraphElevation) plot->areaFill = ui::PlotFill::solid(overlayColor(code).withAlpha(0.1f));
        graph_->addPlot(plot, space);
        if (code == kGraphHeartrate && session_->heartrateArray().empty()) {
            space->xRange = {50, 170};
            space->yRange = {0, 0};
        } else {
            space->scaleToFitPlots({plot.get()});
        }
        dressValueAxis(y, code);
        std::string title;
        switch (code) {
        case kGraphSpeed:
            title = metric ? KVLocalizedStringWithComment("kph", "unit kph") : KVLocalizedStringWithComment("mph", "unit mph");
            break;
        case kGraphPace:
            title = metric ? KVLocalizedStringWithComment("time/km", "unit time/km")
                           : KVLocalizedStringWithComment("time/mi", "unit time/mi");
            break;
        case kGraphElevation: break;
        default: title = KVLocalizedStringWithComment("bpm", "unit bpm"); break;
        }
        leftTitle_->setText(title);
        leftTitle_->setTextColor(overlayColor(code));
    }
    if (!graph_->allPlots().empty()) updateGraph();
}

ui::PlotRange SessionValueOverlayGraphView::fittedYRange(int code, double yMin, double yMax) const {
    if (code == kGraphHeartrate) return {50, 170};
    return {yMin, yMax - yMin};
}

void SessionValueOverlayGraphView::expandPlotSpace(ui::PlotSpace& space) {
    if (!showOnlyApproachingValues_) {
        SessionGraphView::expandPlotSpace(space);
        return;
    }
    ui::PlotRange y = space.yRange;
    const double widenedStart = y.location - 0.125 * y.length;
    y.length = metric_ ? kWindowHeightMetric : kWindowHeightImperial;
    y.location = widenedStart - (metric_ ? kWindowDropMetric : kWindowDropImperial);
    if (y.location < 0) y.location = 0;
    ui::PlotRange x;
    x.length = graphBase_ != kGraphBaseDistance ? kWindowSeconds : metric_ ? kWindowMetresMetric : kWindowMetresImperial;
    x.location = positionForApproachingValues_;
    space.xRange = x;
    space.yRange = y;
}

void SessionValueOverlayGraphView::updateGraph() {
    SessionGraphView::updateGraph();
    if (container_->isHidden()) return;
    for (const auto& plot : graph_->allPlots()) {
        const ui::PlotSpace* space = plot->space();
        if (!space) continue;
        const double yMin = space->yRange.minLimit(), yMax = space->yRange.maxLimit();
        float start = float(yMin / yMax);
        // A range ending at 0 has no sound ratio: the dark end then starts at the bottom.
        if (!std::isfinite(start)) start = 0;
        ui::Gradient gradient({{std::clamp(start, 0.0f, 1.0f), ui::Color(0.45f, 0.05f, 0.05f, 0.1f)},
                               {1, ui::Color(1, 0.1f, 0.1f, 0.9f)}});
        plot->areaFill = ui::PlotFill::linear(std::move(gradient), 90);
        plot->areaBaseValue = 0;
    }
    graph_->setNeedsDisplay();
}

// ---- the panel ----

KVElevationOverlayView::KVElevationOverlayView(const ui::Rect& frame) : ui::View(frame) {
    registerNotifications();
    graphsToDisplay_ = {SessionGraphView::kGraphElevation};
    setBackgroundColor(ui::Color::white(0.1f, 0.9f));
    setClipsToBounds(true);
}

std::shared_ptr<SessionValueOverlayGraphView> KVElevationOverlayView::graphView() {
    if (graphView_) return graphView_;
    if (session_ && session_->manuallyEntered()) return nullptr;
    graphView_ = std::make_shared<SessionValueOverlayGraphView>(bounds());
    graphView_->setUseFastRendering(isLiveSession_);
    graphView_->setGraphsToDisplay(graphsToDisplay_);
    graphView_->setGraphBase(SessionGraphView::kGraphBaseDistance);
    addSubview(graphView_);
    tapButton_ = ui::Button::make(ui::Button::Type::Custom, bounds());
    tapButton_->setBackgroundColor(ui::Color::clear());
    tapButton_->addTarget([this](ui::Control&) { graphTaped(); }, ui::TouchUpInside);
    addSubview(tapButton_);
    return graphView_;
}

void KVElevationOverlayView::setSession(std::shared_ptr<KVSession> session) {
    if (session == session_) return;
    session_ = std::move(session);
    if (auto graph = graphView()) {
        graph->setSession(session_);
        graph->updateGraph();
    }
}

void KVElevationOverlayView::draw(ui::GraphicsContext& ctx, const ui::Rect& rect) {
    (void)rect;
    ctx.setFillColor(ui::Color::white(0.1f, 0.9f));
    ctx.beginPath();
    ctx.addRoundedRect(bounds(), kPanelCornerRadius);
    ctx.fillPath();
}

void KVElevationOverlayView::graphTaped() {
    if (!graphView_) return;
    graphView_->setShowOnlyApproachingValues(!graphView_->showOnlyApproachingValues());
    graphView_->reloadGraph();
}

void KVElevationOverlayView::registerNotifications() {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.observe(observers_, kNotifyGpsDataValid, nullptr, [this](const platform::Notification&) { updateGraph(); });
    for (const char* name : {kNotifySessionWillResumeOld, kNotifySessionDidStart})
        center.observe(observers_, name, nullptr, [this](const platform::Notification&) { reloadSession(); });
    for (const char* name : {kNotifySessionWillStop, kNotifySessionDelete})
        center.observe(observers_, name, nullptr, [this](const platform::Notification&) { resetGraph(); });
}

void KVElevationOverlayView::updateGraph() {
    if (!isLiveSession_) return;
    if (auto graph = graphView()) graph->updateGraph();
}

void KVElevationOverlayView::reloadSession() {
    if (!isLiveSession_) return;
    auto module = SessionModule::sharedSessionModule();
    setSession(module ? module->curSession() : nullptr);
}

void KVElevationOverlayView::resetGraph() {
    if (!isLiveSession_) return;
    setSession(nullptr);
}
