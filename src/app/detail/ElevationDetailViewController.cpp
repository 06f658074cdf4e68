#include "app/detail/ElevationDetailViewController.h"

#include <algorithm>
#include <cstdio>

#include "app/ride/RideScreenSettings.h"
#include "framework/common/KVLocalization.h"
#include "framework/common/KVUnitConverter.h"
#include "framework/core/KVNotifications.h"
#include "framework/records/KVSession.h"
#include "framework/session/SessionModule.h"
#include "ui/GraphicsContext.h"

namespace {

// Altitudes below this carry no elevation (the engine's undefined value and below).
constexpr float kProfileUndefinedAltitude = -32768;

std::shared_ptr<ui::Label> elevationHeaderLabel(const ui::Rect& frame, float size, ui::TextAlignment alignment) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setFont(ui::Font::bold(size));
    l->setTextColor(ui::Color::white());
    l->setBackgroundColor(ui::Color::clear());
    l->setTextAlignment(alignment);
    return l;
}

}  // namespace

void ElevationProfileView::setSession(std::shared_ptr<KVSession> session) {
    session_ = std::move(session);
    setNeedsDisplay();
}

std::size_t ElevationProfileView::pointCount() const { return session_ ? session_->locationArray().size() : 0; }

void ElevationProfileView::draw(ui::GraphicsContext& ctx, const ui::Rect& rect) {
    (void)rect;
    const ui::Rect b = bounds();
    const auto* points = session_ ? &session_->locationArray() : nullptr;
    if (!points || points->size() < 2) {
        ctx.drawText(KVLocalizedStringWithComment("No Data", "No Data"), ui::Rect(0, b.height() / 2 - 10, b.width(), 20),
                     ui::Font::bold(14), ui::Color::white(0.5f), ui::TextAlignment::Center);
        return;
    }
    float lo = 1e9f, hi = -1e9f;
    for (const auto& p : *points) {
        if (p->altitude() <= kProfileUndefinedAltitude) continue;
        lo = std::min(lo, p->altitude());
        hi = std::max(hi, p->altitude());
    }
    if (lo > hi) lo = hi = 0;
    hi = std::max(hi, lo + 20);  // a flat ride still shows as a line, not noise
    const float total = std::max(1.0f, points->back()->distanceInMeter());
    auto at = [&](const KVLocation& p) {
        const float alt = p.altitude() <= kProfileUndefinedAltitude ? lo : p.altitude();
        return ui::Point{b.width() * p.distanceInMeter() / total, b.height() - 4 - (b.height() - 8) * (alt - lo) / (hi - lo)};
    };
    ctx.beginPath();
    ctx.moveTo(ui::Point{0, b.height()});
    for (const auto& p : *points) ctx.addLineTo(at(*p));
    ctx.addLineTo(ui::Point{b.width() * points->back()->distanceInMeter() / total, b.height()});
    ctx.closePath();
    ctx.setFillColor(ui::Color(0.60f, 0.75f, 0.45f, 0.8f));
    ctx.fillPath();
    ctx.beginPath();
    ctx.moveTo(at(*points->front()));
    for (const auto& p : *points) ctx.addLineTo(at(*p));
    ctx.setStrokeColor(ui::Color(0.25f, 0.45f, 0.15f, 1));
    ctx.setLineWidth(1.5f);
    ctx.strokePath();
    // The scale: the highest and the lowest altitude of the ride.
    char text[32];
    std::snprintf(text, sizeof text, "%.0f m", double(hi));
    ctx.drawText(text, ui::Point{4, 2}, ui::Font::system(10), ui::Color::white(0.35f));
    std::snprintf(text, sizeof text, "%.0f m", double(lo));
    ctx.drawText(text, ui::Point{4, b.height() - 16}, ui::Font::system(10), ui::Color::white(0.35f));
}

ElevationDetailViewController::ElevationDetailViewController(std::shared_ptr<KVSession> session)
    : ui::ViewController("ElevationDetailViewController"), session_(std::move(session)) {}

void ElevationDetailViewController::viewDidLoad() {
    view()->setBackgroundColor(ui::Color::rgb255(38, 38, 38));
    const float w = view()->bounds().width();
    auto caption = [&](float x, const std::string& text) {
        auto l = elevationHeaderLabel(ui::Rect(x, 10, 160, 25), 13, ui::TextAlignment::Center);
        l->setFont(ui::Font::system(13));
        l->setText(text);
        view()->addSubview(l);
    };
    caption(5, KVLocalizedStringWithComment("AVERAGE SPEED", "Average Speed"));
    caption(160, KVLocalizedStringWithComment("ELEVATION", "Elevation"));
    maxSpeedView_ = elevationHeaderLabel(ui::Rect(5, 35, 95, 45), 35, ui::TextAlignment::Right);
    maxSpeedUnitView_ = elevationHeaderLabel(ui::Rect(102, 48, 60, 30), 23, ui::TextAlignment::Left);
    maxElevationView_ = elevationHeaderLabel(ui::Rect(160, 35, 95, 45), 35, ui::TextAlignment::Right);
    maxElevationUnitView_ = elevationHeaderLabel(ui::Rect(257, 48, 60, 30), 23, ui::TextAlignment::Left);
    for (auto& l : {maxSpeedView_, maxSpeedUnitView_, maxElevationView_, maxElevationUnitView_}) view()->addSubview(l);
    graphContainer_ = std::make_shared<ui::View>(ui::Rect(10, 90, 300, std::max(60.0f, view()->bounds().height() - 150)));
    graphContainer_->setBackgroundColor(ui::Color::white());
    graphContainer_->setCornerRadius(6);
    graphContainer_->setClipsToBounds(true);
    view()->addSubview(graphContainer_);
    titleLabel_ = elevationHeaderLabel(ui::Rect(5, 0, 290, 25), 15, ui::TextAlignment::Left);
    titleLabel_->setTextColor(ui::Color::white(0.2f));
    titleLabel_->setText(KVLocalizedStringWithComment("ELEVATION", "Elevation"));
    graphContainer_->addSubview(titleLabel_);
    graphView_ = std::make_shared<ElevationProfileView>(ui::Rect(0, 30, 300, graphContainer_->bounds().height() - 40));
    graphView_->setBackgroundColor(ui::Color::white());
    graphContainer_->addSubview(graphView_);
    (void)w;
    graphView_->setSession(session_);
    registerNotifications();
    updateHeader();
}

void ElevationDetailViewController::registerNotifications() {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.observe(observers_, kNotifyGpsDataValid, nullptr, [this](const platform::Notification&) { updateGraph(); });
    for (const char* name : {kNotifySessionWillResumeOld, kNotifySessionDidStart})
        center.observe(observers_, name, nullptr, [this](const platform::Notification&) { reloadSession(); });
    for (const char* name : {kNotifySessionWillStop, kNotifySessionDelete})
        center.observe(observers_, name, nullptr, [this](const platform::Notification&) { resetGraph(); });
}

void ElevationDetailViewController::setFrame(const ui::Rect& frame) {
    view()->setFrame(frame);
    if (!graphContainer_) return;
    graphContainer_->setFrame(ui::Rect(10, 90, 300, std::max(60.0f, frame.height() - 150)));
    graphView_->setFrame(ui::Rect(0, 30, 300, graphContainer_->bounds().height() - 40));
}

void ElevationDetailViewController::setSession(std::shared_ptr<KVSession> session) {
    if (session != session_) {
        session_ = std::move(session);
        if (graphView_) graphView_->setSession(session_);
    }
    updateHeader();
}

void ElevationDetailViewController::updateGraph() {
    if (!isLiveSession_) return;
    if (graphView_) graphView_->setNeedsDisplay();
    updateHeader();
}

void ElevationDetailViewController::reloadSession() {
    if (!isLiveSession_) return;
    auto module = SessionModule::sharedSessionModule();
    setSession(module ? module->curSession() : nullptr);
}

void ElevationDetailViewController::resetGraph() {
    if (!isLiveSession_) return;
    setSession(nullptr);
}

void ElevationDetailViewController::updateHeader() {
    if (!maxSpeedView_) return;
    const bool metric = ridescreen::isMetric();
    const float speed = session_ ? session_->avgSpeedInMeterPerSecond() : 0;
    const float up = session_ ? float(session_->upwardInMeter()) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", double(metric ? speed * 3.6f : KVUnitConverter::mpsToMph(speed)));
    maxSpeedView_->setText(text);
    std::snprintf(text, sizeof text, "%.0f", double(metric ? up : KVUnitConverter::meterToFeet(up)));
    maxElevationView_->setText(text);
    maxSpeedUnitView_->setText(metric ? KVLocalizedStringWithComment("kph", "unit kph") : KVLocalizedStringWithComment("mph", "unit mph"));
    maxElevationUnitView_->setText(metric ? KVLocalizedStringWithComment("m", "unit m (meter)")
                                          : KVLocalizedStringWithComment("ft", "unit ft (feet)"));
}
