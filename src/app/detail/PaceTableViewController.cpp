#include "app/detail/PaceTableViewController.h"

#include <cmath>
#include <cstdio>

#include "app/detail/PaceTableCell.h"
#include "app/elements/KVGradientView.h"
#include "app/ride/RideScreenSettings.h"
#include "framework/common/KVLocalization.h"
#include "framework/common/KVUnitConverter.h"
#include "framework/core/KVNotifications.h"
#include "framework/records/KVCadence.h"
#include "framework/records/KVHeartrate.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "platform/UserDefaults.h"
#include "platform/analytics/Analytics.h"
#include "ui/ImageLibrary.h"

namespace {

constexpr int paceTable_kSegmentMultiples[4] = {1, 2, 5, 10};

std::string paceTable_unit(const char* metricKey, const char* metricComment, const char* imperialKey,
                           const char* imperialComment, bool metric) {
    return metric ? KVLocalizedStringWithComment(metricKey, metricComment)
                  : KVLocalizedStringWithComment(imperialKey, imperialComment);
}
std::string paceTable_distanceUnit(bool metric) { return paceTable_unit("km", "unit km (kilometer)", "mi", "unit mi (miles)", metric); }

std::string paceTable_upper(std::string s) {
    for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::shared_ptr<ui::Label> paceTable_label(const ui::Rect& frame, const ui::Font& font, const ui::Color& color,
                                           ui::TextAlignment alignment) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setBackgroundColor(std::nullopt);
    l->setFont(font);
    l->setTextColor(color);
    l->setTextAlignment(alignment);
    return l;
}

// Walks samples by their ride distance and gives each split the value `valueAt` has when the
// sample that ends it comes; a sample beyond several marks gives the following splits the same
// value. `restart` runs where a new split begins.
template <class Sample, class Value, class Restart>
void paceTable_fillBySamples(const std::vector<std::shared_ptr<Sample>>& samples, std::vector<PaceTableViewObject>& rows,
                             std::int32_t interval, float PaceTableViewObject::*field, Value valueAt, Restart restart) {
    std::size_t r = 0;
    double mark = interval;
    for (std::size_t i = 0; i < samples.size() && r < rows.size(); ++i) {
        if (!samples[i]) continue;
        const bool last = i + 1 == samples.size();
        const float value = valueAt(i);
        if (!(samples[i]->distance() > mark) && !last) continue;
        rows[r].*field = value;
        if (last) break;
        if (++r >= rows.size()) break;
        mark += interval;
        restart(i);
        while (samples[i]->distance() > mark && r < rows.size()) {
            rows[r].*field = rows[r - 1].*field;
            ++r;
            mark += interval;
        }
    }
}

}  // namespace

PaceTableViewController::PaceTableViewController() : ui::ViewController("PaceTableViewController") {}

std::int32_t PaceTableViewController::intervalForSegment(int segment, bool metric) {
    const int n = segment >= 0 && segment < 4 ? paceTable_kSegmentMultiples[segment] : 1;
    return metric ? n * 1000 : std::int32_t(KVUnitConverter::milesToMeter(float(n)));
}

std::int32_t PaceTableViewController::currentInterval() const {
    const int segment = splitDistanceControl_ ? splitDistanceControl_->selectedSegmentIndex()
                                              : int(platform::UserDefaults::standard().integerForKey(kSelectedSplitSegmentKey));
    return intervalForSegment(segment, ridescreen::isMetric());
}

PaceTableViewController::Splits PaceTableViewController::computeSplits(const KVSession& session, std::int32_t interval) {
    Splits out;
    if (interval <= 0) interval = 1000;
    out.rows.emplace_back();
    const auto& positions = session.locationArray();
    std::size_t fastest = SIZE_MAX, steepest = SIZE_MAX;
    double mark = interval;
    std::size_t b = 0;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const auto& p = positions[i];
        if (!p || !positions[b]) continue;
        const bool last = i + 1 == positions.size();
        if (!(p->distanceInMeter() > mark) && !last) continue;
        auto& row = out.rows.back();
        const auto& start = *positions[b];
        const double dt = (p->sessionDurationInMilliseconds() - start.sessionDurationInMilliseconds()) / 1000.0;
        row.speedInMPS = dt > 0 ? float((p->distanceInMeter() - start.distanceInMeter()) / dt) : 0.0f;
        row.upwardInMeter = float(p->upwardInMeter() - start.upwardInMeter());
        row.distanceMark = std::int32_t(mark);
        if (row.speedInMPS > out.maxSpeedSplit) {
            out.maxSpeedSplit = row.speedInMPS;
            fastest = out.rows.size() - 1;
        }
        if (row.upwardInMeter > out.maxElevationSplit) {
            out.maxElevationSplit = row.upwardInMeter;
            steepest = out.rows.size() - 1;
        }
        if (last) {
            row.distanceMark = std::int32_t(p->distanceInMeter());
            break;
        }
        const float speed = row.speedInMPS;
        out.rows.emplace_back();
        mark += interval;
        b = i;
        // One step over several marks: the marks passed get the speed of the split before.
        while (p->distanceInMeter() > mark) {
            out.rows.back().speedInMPS = speed;
            out.rows.back().distanceMark = std::int32_t(mark);
            out.rows.emplace_back();
            mark += interval;
        }
    }

    const auto& cadence = session.cadenceArray();
    std::size_t cadenceStart = 0;
    paceTable_fillBySamples(
        cadence, out.rows, interval, &PaceTableViewObject::cadence,
        [&](std::size_t i) {
            const auto& s = cadence[cadenceStart];
            const double dt = s ? (cadence[i]->duration() - s->duration()) / 1000.0 : 0;
            return dt > 0 ? float((cadence[i]->totalCrankRevolutions() - s->totalCrankRevolutions()) / (dt / 60)) : 0.0f;
        },
        [&](std::size_t i) { cadenceStart = i; });

    // Heart rate weighted by the time each reading held. The first reading counts from the
    // ride's start, so the first split's time does too; an average taken over less time than
    // was summed would rise above every reading when the sensor came late.
    const auto& heart = session.heartrateArray();
    double sum = 0;
    std::int32_t previousMs = 0, splitStartMs = 0;
    paceTable_fillBySamples(
        heart, out.rows, interval, &PaceTableViewObject::heartrate,
        [&](std::size_t i) {
            const auto& h = *heart[i];
            sum += h.heartrate() * ((h.duration() - previousMs) / 1000.0);
            previousMs = h.duration();
            const double t = (h.duration() - splitStartMs) / 1000.0;
            return t > 0 ? float(sum / t) : 0.0f;
        },
        [&](std::size_t i) {
            sum = 0;
            splitStartMs = heart[i]->duration();
        });

    if (fastest < out.rows.size()) out.rows[fastest].hasMaxSpeed = true;
    if (steepest < out.rows.size()) out.rows[steepest].hasMaxElevation = true;
    return out;
}

void PaceTableViewController::viewDidLoad() {
    const ui::Rect b = view()->bounds();
    const bool metric = ridescreen::isMetric();
    view()->setBackgroundColor(ui::Color::rgb255(38, 38, 38));
    background_ = std::make_shared<KVGradientView>(b);
    background_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    background_->setUpForHistoryView();
    view()->addSubview(background_);
    headerBackground_ = std::make_shared<ui::ImageView>(ui::Rect(0, 0, b.width(), kHeaderHeight));
    headerBackground_->setImage(ui::ImageLibrary::shared().image("background_splittable.png"));
    headerBackground_->setBackgroundColor(std::nullopt);
    view()->addSubview(headerBackground_);

    // The two header figures, side by side.
    struct Figure {
        const char* icon;
        std::shared_ptr<ui::Label>*title, *value, *unit;
    };
    const Figure figures[2] = {{"dataGrid_speedMaxIcon.png", &maxSpeedTitle_, &maxSpeedValue_, &maxSpeedUnit_},
                               {"dataGrid_elevationUpIcon.png", &maxElevationTitle_, &maxElevationValue_, &maxElevationUnit_}};
    for (int i = 0; i < 2; ++i) {
        const float x = i * b.width() / 2 + 12;
        auto icon = std::make_shared<ui::ImageView>(ui::Rect(x, 10, 20, 20));
        icon->setImage(ui::ImageLibrary::shared().image(figures[i].icon));
        icon->setBackgroundColor(std::nullopt);
        view()->addSubview(icon);
        *figures[i].title = paceTable_label(ui::Rect(x + 24, 10, b.width() / 2 - 40, 20), ui::Font::bold(11), ui::Color::white(0.75f),
                                            ui::TextAlignment::Left);
        *figures[i].value = paceTable_label(ui::Rect(x, 32, 86, 36), ui::Font::bold(30), ui::Color::white(), ui::TextAlignment::Right);
        (*figures[i].value)->setAdjustsFontSizeToFitWidth(true);
        (*figures[i].value)->setMinimumFontSize(14);
        *figures[i].unit = paceTable_label(ui::Rect(x + 90, 44, 50, 20), ui::Font::system(14), ui::Color::white(0.75f),
                                           ui::TextAlignment::Left);
        for (auto* l : {figures[i].title, figures[i].value, figures[i].unit}) view()->addSubview(*l);
    }
    maxSpeedTitle_->setText(paceTable_upper(KVLocalizedStringWithComment("Fastest Split", "Fastest Split")));
    maxElevationTitle_->setText(paceTable_upper(KVLocalizedStringWithComment("Max Elevation", "Max Elevation")));

    splitDistanceControl_ = std::make_shared<ui::SegmentedControl>();
    splitDistanceControl_->setFrame(ui::Rect(10, 76, b.width() - 20, 30));
    splitDistanceControl_->setSegmentedControlStyle(ui::SegmentedControl::Style::Bar);
    splitDistanceControl_->setTintColor(ui::Color::rgb255(65, 46, 34));
    const std::string unit = paceTable_distanceUnit(metric);
    for (int i = 0; i < 4; ++i) {
        char title[32];
        std::snprintf(title, sizeof title, "%d %s", paceTable_kSegmentMultiples[i], unit.c_str());
        splitDistanceControl_->insertSegmentWithTitle(title, i);
    }
    auto& defaults = platform::UserDefaults::standard();
    if (!defaults.hasKey(kSelectedSplitSegmentKey)) defaults.setInt(kSelectedSplitSegmentKey, 0);
    const auto stored = defaults.integerForKey(kSelectedSplitSegmentKey);
    splitDistanceControl_->setSelectedSegmentIndex(stored >= 0 && stored < 4 ? int(stored) : 0);
    splitDistanceControl_->addTarget([this](ui::Control&) { splitDistanceControlChanged(); }, ui::ValueChanged);
    view()->addSubview(splitDistanceControl_);

    // The column header: each column's unit, the values with their icon.
    columnHeader_ = std::make_shared<ui::View>(ui::Rect(0, kHeaderHeight - 30, b.width(), 30));
    columnHeader_->setBackgroundColor(ui::Color(0, 0, 0, 0.35f));
    const char* icons[5] = {nullptr, "dataGrid_speedIcon.png", "dataGrid_elevationUpIcon.png", "dataGrid_cadenceIcon.png",
                            "dataGrid_heartrateIcon.png"};
    for (int i = 0; i < 5; ++i) {
        const float x = PaceTableCell::kColumnX[i], w = PaceTableCell::kColumnWidth[i];
        if (icons[i]) {
            auto icon = std::make_shared<ui::ImageView>(ui::Rect(x + 2, 7, 16, 16));
            icon->setImage(ui::ImageLibrary::shared().image(icons[i]));
            icon->setBackgroundColor(std::nullopt);
            columnHeader_->addSubview(icon);
        }
        auto l = paceTable_label(ui::Rect(icons[i] ? x + 20 : x, 0, icons[i] ? w - 20 : w, 30), ui::Font::bold(12),
                                 ui::Color::white(0.85f), icons[i] ? ui::TextAlignment::Left : ui::TextAlignment::Center);
        columnHeader_->addSubview(l);
        columnUnits_.push_back(std::move(l));
    }
    view()->addSubview(columnHeader_);

    tableView_ = std::make_shared<ui::TableView>(ui::Rect(0, kHeaderHeight, b.width(), b.height() - kHeaderHeight));
    // Pushed in the History tab, the screen is laid out for the whole screen first and then
    // takes the height above the tab bar: the table follows it down to its last split.
    tableView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    tableView_->setSeparatorStyle(ui::TableViewSeparatorStyle::None);
    tableView_->setBackgroundColor(std::nullopt);
    tableView_->setAllowsSelection(false);
    tableView_->setTableFooterView(std::make_shared<ui::View>(ui::Rect(0, 0, b.width(), 1)));
    tableView_->tableFooterView()->setBackgroundColor(std::nullopt);
    dataSource_ = std::make_shared<PaceTableDataSource>(session_, showInHistory_);
    tableView_->setDataSource(dataSource_);
    tableView_->setTableDelegate(dataSource_);
    view()->addSubview(tableView_);

    platform::NotificationCenter::defaultCenter().observe(observers_, kNotifyGpsDataValid, nullptr,
                                                          [this](const platform::Notification&) {
                                                              if (view()->window()) reloadPaceTable();  // shown somewhere
                                                          });
    if (showInHistory_) setTitle(KVLocalizedStringWithComment("Split Table", "Split Table"));
    reloadPaceTable();
    localizeUnits();
}

void PaceTableViewController::viewWillAppear(bool) {
    // A position may have come while another page was shown.
    reloadPaceTable();
}

void PaceTableViewController::setFrame(const ui::Rect& frame) {
    view()->setFrame(frame);
    if (background_) background_->setFrame(ui::Rect(0, 0, frame.width(), frame.height()));
    if (tableView_) tableView_->setFrame(ui::Rect(0, kHeaderHeight, frame.width(), frame.height() - kHeaderHeight));
}

void PaceTableViewController::setSession(std::shared_ptr<KVSession> session) {
    if (session != session_) {
        session_ = std::move(session);
        if (dataSource_) dataSource_->setSession(session_);
    }
    reloadPaceTable();
}

void PaceTableViewController::setShowInHistory(bool on) {
    showInHistory_ = on;
    if (dataSource_) dataSource_->setShowInHistory(on);
}

void PaceTableViewController::reloadPaceTable() {
    Splits splits;
    if (session_) splits = computeSplits(*session_, currentInterval());
    else splits.rows.emplace_back();
    paceTableArray_ = std::move(splits.rows);
    maxSpeedSplit_ = splits.maxSpeedSplit;
    maxElevationSplit_ = splits.maxElevationSplit;
    updateHeader();
    if (dataSource_) dataSource_->setPaceTableArray(paceTableArray_);
    if (tableView_) tableView_->reloadData();
}

void PaceTableViewController::splitDistanceControlChanged() {
    reloadPaceTable();
    const int segment = splitDistanceControl_->selectedSegmentIndex();
    auto& defaults = platform::UserDefaults::standard();
    defaults.setInt(kSelectedSplitSegmentKey, segment);
    defaults.synchronize();
    const int distance = segment >= 0 && segment < 4 ? paceTable_kSegmentMultiples[segment] : 0;
    platform::Analytics::shared().logEvent(showInHistory_ ? "SportSession.SplitTable.DistanceChanged.History"
                                                          : "SportSession.SplitTable.DistanceChanged.Live",
                                           {{"IntervalDistance", platform::Value(distance)}});
}

void PaceTableViewController::updateHeader() {
    if (!maxSpeedValue_) return;
    const bool metric = ridescreen::isMetric();
    char text[32];
    std::snprintf(text, sizeof text, "%.1f",
                  double(metric ? KVUnitConverter::mpsToKph(maxSpeedSplit_) : KVUnitConverter::mpsToMph(maxSpeedSplit_)));
    maxSpeedValue_->setText(text);
    std::snprintf(text, sizeof text, "%.0f", double(metric ? maxElevationSplit_ : KVUnitConverter::meterToFeet(maxElevationSplit_)));
    maxElevationValue_->setText(text);
}

void PaceTableViewController::localizeUnits() {
    if (!maxSpeedUnit_) return;
    const bool metric = ridescreen::isMetric();
    const std::string speed = paceTable_unit("kph", "unit kph", "mph", "unit mph", metric);
    const std::string height = paceTable_unit("m", "unit m (meter)", "ft", "unit ft (feet)", metric);
    maxSpeedUnit_->setText(speed);
    maxElevationUnit_->setText(height);
    const std::string units[5] = {paceTable_distanceUnit(metric), speed, height, KVLocalizedStringWithComment("rpm", "unit rpm"),
                                  KVLocalizedStringWithComment("bpm", "unit bpm")};
    for (std::size_t i = 0; i < columnUnits_.size() && i < 5; ++i) columnUnits_[i]->setText(units[i]);
}
