#include "app/detail/PaceTableViewController.h"

#include <cstdio>

#include "app/ride/RideScreenSettings.h"
#include "framework/analysis/KVFSplitCalculator.h"
#include "framework/common/KVLocalization.h"
#include "framework/common/KVUnitConverter.h"
#include "framework/core/KVNotifications.h"
#include "framework/records/KVSession.h"
#include "ui/TableViewCell.h"

namespace {

constexpr float kSplitMetersPerMile = 1609.344f;

std::string splitClock(double seconds) {
    const long long s = static_cast<long long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%02lld:%02lld", s / 60, s % 60);
    return text;
}

std::string splitSpeedText(float mps, bool metric) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", double(metric ? KVUnitConverter::mpsToKph(mps) : KVUnitConverter::mpsToMph(mps)),
                  metric ? KVLocalizedStringWithComment("kph", "unit kph").c_str()
                         : KVLocalizedStringWithComment("mph", "unit mph").c_str());
    return text;
}

std::shared_ptr<ui::Label> splitHeaderValue(const ui::Rect& frame, float size) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setFont(ui::Font::bold(size));
    l->setTextColor(ui::Color::white());
    l->setBackgroundColor(ui::Color::clear());
    l->setTextAlignment(ui::TextAlignment::Center);
    return l;
}

}  // namespace

PaceTableViewController::PaceTableViewController() : ui::ViewController("PaceTableViewController") {}

void PaceTableViewController::viewDidLoad() {
    const ui::Rect b = view()->bounds();
    view()->setBackgroundColor(ui::Color::rgb255(38, 38, 38));
    header_ = std::make_shared<ui::View>(ui::Rect(0, 0, b.width(), kHeaderHeight));
    header_->setBackgroundColor(ui::Color::rgb255(65, 46, 34));
    headerLabel_ = splitHeaderValue(ui::Rect(10, 8, b.width() - 20, 24), 15);
    headerLabel_->setText(KVLocalizedStringWithComment("Splits", "Splits"));
    distanceLabel_ = splitHeaderValue(ui::Rect(0, 45, b.width() / 3, 50), 22);
    durationLabel_ = splitHeaderValue(ui::Rect(b.width() / 3, 45, b.width() / 3, 50), 22);
    speedLabel_ = splitHeaderValue(ui::Rect(2 * b.width() / 3, 45, b.width() / 3, 50), 22);
    const char* captions[][2] = {{"Distance", "Distance"}, {"Duration", "Duration"}, {"Avg. Speed", "Avg. Speed"}};
    for (int i = 0; i < 3; ++i) {
        auto caption = splitHeaderValue(ui::Rect(i * b.width() / 3, 95, b.width() / 3, 20), 12);
        caption->setFont(ui::Font::system(12));
        caption->setTextColor(ui::Color::white(0.8f));
        caption->setText(KVLocalizedStringWithComment(captions[i][0], captions[i][1]));
        header_->addSubview(caption);
    }
    for (auto& l : {distanceLabel_, durationLabel_, speedLabel_}) {
        l->setAdjustsFontSizeToFitWidth(true);
        l->setMinimumFontSize(12);
    }
    for (auto& l : {headerLabel_, distanceLabel_, durationLabel_, speedLabel_}) header_->addSubview(l);
    view()->addSubview(header_);
    tableView_ = std::make_shared<ui::TableView>(ui::Rect(0, kHeaderHeight, b.width(), b.height() - kHeaderHeight));
    tableView_->setDataSource(std::static_pointer_cast<PaceTableViewController>(shared_from_this()));
    view()->addSubview(tableView_);
    platform::NotificationCenter::defaultCenter().observe(observers_, kNotifyGpsDataValid, nullptr,
                                                          [this](const platform::Notification&) {
                                                              if (view()->window()) recalculate();  // shown somewhere
                                                          });
    updateHeader();
}

void PaceTableViewController::setFrame(const ui::Rect& frame) {
    view()->setFrame(frame);
    if (header_) header_->setFrame(ui::Rect(0, 0, frame.width(), kHeaderHeight));
    if (tableView_) tableView_->setFrame(ui::Rect(0, kHeaderHeight, frame.width(), frame.height() - kHeaderHeight));
}

void PaceTableViewController::setSession(std::shared_ptr<KVSession> session) {
    session_ = std::move(session);
    recalculate();
}

void PaceTableViewController::recalculate() {
    splits_.clear();
    if (session_) {
        KVFSplitCalculator calculator(ridescreen::isMetric() ? 1000.0f : kSplitMetersPerMile);
        calculator.addCalculations(KVFSplitCalculator::allSplitCalculations());
        calculator.calculateSplitsForSession(session_);
        if (calculator.model()) splits_ = calculator.model()->splitItems();
    }
    updateHeader();
    if (tableView_) tableView_->reloadData();
}

void PaceTableViewController::updateHeader() {
    if (!distanceLabel_) return;
    const bool metric = ridescreen::isMetric();
    const float meters = session_ ? session_->distanceInMeter() : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%.2f %s", double(metric ? meters / 1000 : KVUnitConverter::meterToMiles(meters)),
                  metric ? KVLocalizedStringWithComment("km", "unit km (kilometer)").c_str()
                         : KVLocalizedStringWithComment("mi", "unit mi (miles)").c_str());
    distanceLabel_->setText(text);
    durationLabel_->setText(splitClock(session_ ? session_->durationInMilliseconds() / 1000.0 : 0));
    speedLabel_->setText(splitSpeedText(session_ ? session_->avgSpeedInMeterPerSecond() : 0, metric));
}

int PaceTableViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) { return int(splits_.size()); }

std::shared_ptr<ui::TableViewCell> PaceTableViewController::tableViewCellForRowAtIndexPath(ui::TableView& tv,
                                                                                          const ui::IndexPath& ip) {
    auto cell = tv.dequeueReusableCellWithIdentifier("split");
    if (!cell) cell = ui::TableViewCell::make(ui::TableViewCellStyle::Value1, "split");
    const bool metric = ridescreen::isMetric();
    const auto& split = splits_.at(std::size_t(ip.row));
    char text[48];
    std::snprintf(text, sizeof text, "%d %s   %s", ip.row + 1,
                  metric ? KVLocalizedStringWithComment("km", "unit km (kilometer)").c_str()
                         : KVLocalizedStringWithComment("mi", "unit mi (miles)").c_str(),
                  splitClock(split->splitDuration() / 1000.0).c_str());
    cell->textLabel().setText(text);
    if (auto* detail = cell->detailTextLabel()) detail->setText(splitSpeedText(split->speed(), metric));
    return cell;
}
