/*
 * Builds the rows under the ride header as a list of sections: ride details, additional info and,
 * when the ride recorded suitable data, statistics. The constructor creates the rows once through
 * initCells, which uses valueRow, headerRow and chartRow as factories and keeps the cells that
 * later calls must reach. Values that depend on the unit system are written by updateCellValues,
 * so they can be refreshed without rebuilding rows. The session and the controller are held
 * weakly: with no session the table stays empty, and a tap whose controller is gone does nothing.
 * Section order matters, because removeGradeCell finds the statistics by index.
 */
#include "app/detail/SessionDetailTableModel.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "framework/common/KVLocalization.h"
#include "framework/common/KVSportTypesHelper.h"
#include "framework/common/KVUnitConverter.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVFRouteProtocol.h"
#include "ui/ImageLibrary.h"

namespace {

// Works byte by byte. The cast to unsigned char is needed because toupper is undefined for
// negative values, which a plain char can hold for non-ASCII text.
std::string detailTable_upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string detailTable_localized(const std::string& key) { return KVLocalizedStringWithComment(key, key); }

// The pattern must consume exactly one double. Output longer than 47 characters is cut off, since
// snprintf keeps the last byte of the buffer for the terminator.
std::string detailTable_format(const char* pattern, double v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, pattern, v);
    return buf;
}

// Falls back to metric while there are no settings.
bool detailTable_metricUnits() {
    auto settings = KVFramework::sharedKVFramework()->settings();
    return !settings || settings->isMetric();
}

}  // namespace

SessionDetailTableModel::SessionDetailTableModel(const std::shared_ptr<KVSession>& session,
                                                 std::weak_ptr<SessionDetailRowActions> controller)
    : session_(session), controller_(std::move(controller)) {
    initCells();
}

// Takes metres per second and keeps one decimal: 10 m/s gives "36.0" in metric, as 10 * 3.6 = 36.
SessionDetailTableModel::ValueText SessionDetailTableModel::speedText(float mps, bool metric) {
    if (metric) return {detailTable_format("%.1f", mps * 3.6f), KVLocalizedStringWithComment("kph", "unit kph")};
    return {detailTable_format("%.1f", KVUnitConverter::mpsToMph(mps)), KVLocalizedStringWithComment("mph", "unit mph")};
}

// Metres are already whole and print as they are, while feet are rounded to the nearest whole
// number: 100 m is about 328.08 ft and shows "328".
SessionDetailTableModel::ValueText SessionDetailTableModel::elevationText(std::int32_t metres, bool metric) {
    if (metric) return {std::to_string(metres), KVLocalizedStringWithComment("m", "unit m (meter)")};
    return {std::to_string(static_cast<long long>(std::lround(KVUnitConverter::meterToFeet(static_cast<float>(metres))))),
            KVLocalizedStringWithComment("ft", "unit ft (feet)")};
}

SessionDetailTableModel::ValueText SessionDetailTableModel::paceText(float mps, bool metric) {
    return {KVUnitConverter::meterPerSecondToPaceStringIsMetric(mps, metric),
            metric ? KVLocalizedStringWithComment("min/km", "unit min/km")
                   : KVLocalizedStringWithComment("min/mi", "unit min/mi (minutes per mile)")};
}

// The title is a localisation key, not finished text. The value and unit labels are left for the
// caller to fill.
std::shared_ptr<SessionDetailCell> SessionDetailTableModel::valueRow(const std::string& title, const std::string& icon) const {
    auto cell = std::make_shared<SessionDetailCell>();
    cell->typeLabel()->setText(detailTable_localized(title));
    cell->typeIcon()->setImage(ui::ImageLibrary::shared().image(icon));
    cell->setHeight(kValueRowHeight);
    return cell;
}

// With withSport the cell takes the Value1 style, which provides the second label that shows the
// sport. The label pointer is still checked before use, and an expired session gives an empty
// text.
std::shared_ptr<SessionDetailBaseCell> SessionDetailTableModel::headerRow(const std::string& key, bool withSport) const {
    auto cell = std::make_shared<SessionDetailBaseCell>(withSport ? ui::TableViewCellStyle::Value1 : ui::TableViewCellStyle::Default,
                                                        "headerCell");
    cell->setBackgroundColor(std::nullopt);
    auto& text = cell->textLabel();
    text.setFont(ui::Font::bold(14));
    text.setText(detailTable_upper(detailTable_localized(key)));
    text.setTextColor(ui::Color::white(0.3f));
    text.setBackgroundColor(std::nullopt);
    text.setFrame(ui::Rect(15, 5, 250, 20));
    if (withSport && cell->detailTextLabel()) {
        auto session = session_.lock();
        auto* detail = cell->detailTextLabel();
        detail->setText(session ? KVSportTypesHelper::stringForSportType(session->sportType()) : std::string());
        detail->setFont(ui::Font::system(14));
        detail->setTextColor(ui::Color::white(0.7f));
        detail->setBackgroundColor(std::nullopt);
    }
    cell->setHeight(kHeaderRowHeight);
    return cell;
}

// The headline must already be localised, unlike the title of valueRow. The action is a pointer to
// a method of the controller's interface, so one factory serves all chart rows.
std::shared_ptr<ChartsCell> SessionDetailTableModel::chartRow(int chartType, const std::string& headline,
                                                              void (SessionDetailRowActions::*action)()) const {
    auto cell = std::make_shared<ChartsCell>(session_.lock(), chartType, headline);
    cell->setHeight(kChartRowHeight);
    // The closure captures a weak copy, so a cell that outlives the controller neither keeps it
    // alive nor calls into it.
    std::weak_ptr<SessionDetailRowActions> target = controller_;
    cell->setAction([target, action] {
        if (auto t = target.lock()) ((*t).*action)();
    });
    return cell;
}

void SessionDetailTableModel::initCells() {
    auto session = session_.lock();
    // Leaves the sections empty and the cell members null, a state that updateCellValues and
    // removeGradeCell both check for.
    if (!session) return;
    std::shared_ptr<SessionDetailCell> routeCell;
    if (auto route = session->route()) {
        routeCell = valueRow("", "history_detail_routes");
        // A route name is data rather than a localisation key, so it is set directly instead of
        // passing through valueRow's lookup.
        routeCell->typeLabel()->setText(route->name());
        routeCell->typeLabel()->setFont(ui::Font::system(routeCell->typeLabel()->font().size()));
    }
    speedCell_ = valueRow("Avg. Speed", "history_detail_speed");
    elevationCell_ = valueRow("Elevation up", "history_detail_elevation");
    auto caloriesCell = valueRow("Calories", "history_detail_calories");
    auto delegate = KVFramework::sharedKVFramework()->delegate();
    // Calories do not depend on the unit system, so they are written once here and
    // updateCellValues leaves them alone.
    caloriesCell->valueLabel()->setText(detailTable_format("%.0f", session->caloriesForUser(delegate ? delegate->currentUser() : nullptr)));
    caloriesCell->valueUnitLabel()->setText(KVLocalizedStringWithComment("cal", "unit calories"));
    elevationDownCell_ = valueRow("Elevation down", "history_detail_elevation_down.png");
    avgPaceCell_ = valueRow("Avg. Pace", "history_detail_pace.png");
    maxSpeedCell_ = valueRow("Max. Speed", "history_detail_speed_max.png");
    // Must come after all five unit-dependent cells exist, because updateCellValues tests only the
    // speed cell before filling the others.
    updateCellValues();

    SessionDetailSection details;
    auto& rows = details.tableCells();
    rows.push_back(headerRow("details", true));
    if (routeCell) rows.push_back(routeCell);
    rows.insert(rows.end(), {speedCell_, maxSpeedCell_, elevationCell_, elevationDownCell_, caloriesCell, avgPaceCell_});
    // Strictly greater: a pause of exactly kShownPauseMs gets no row.
    if (session->pauseInMilliseconds() > kShownPauseMs) {
        auto pause = valueRow("Pause", "history_detail_pause.png");
        pause->valueLabel()->setText(KVUnitConverter::hhmmssStringFromDuration(session->pauseInMilliseconds()));
        pause->valueUnitLabel()->setText(KVLocalizedStringWithComment("h:m:s", "unit h:m:s"));
        rows.push_back(pause);
    }
    sections_.push_back(std::move(details));

    SessionDetailSection info;
    info.tableCells().push_back(headerRow("additional info", false));
    auto infoCell = std::make_shared<AdditionalInfosCell>(session);
    infoCell->setHeight(kAdditionalInfoRowHeight);
    std::weak_ptr<SessionDetailRowActions> target = controller_;
    infoCell->setAction([target] {
        if (auto t = target.lock()) t->additionalInfosCellPressed();
    });
    info.tableCells().push_back(infoCell);
    sections_.push_back(std::move(info));

    const bool heart = session->hasHeartrateData(), cadence = session->hasCadenceData(),
               positions = session->hasLocationData(), speed = session->hasSensorSpeedData();
    // A ride with none of these ends with two sections, so no statistics header appears without
    // rows beneath it.
    if (!(heart || cadence || positions || speed)) return;
    SessionDetailSection stats;
    auto& charts = stats.tableCells();
    charts.push_back(headerRow("statistics", false));
    if (heart) {
        heartrateChartCell_ = chartRow(ChartsCell::kChartTypePie, detailTable_localized("Heart Rate Zones"),
                                       &SessionDetailRowActions::heartrateCellPressed);
        heartrateChartCell_->setValueKeys("avgHeartRate", "maxHeartRate");
        charts.push_back(heartrateChartCell_);
    }
    if (cadence) {
        cadenceChartCell_ = chartRow(ChartsCell::kChartTypePie, detailTable_localized("Cadence Zones"),
                                     &SessionDetailRowActions::cadenceCellPressed);
        cadenceChartCell_->setValueKeys("avgCadence", "maxCadence");
        charts.push_back(cadenceChartCell_);
    }
    // Shares chartRow's tap handling but shows a fixed picture and an info text. It localises the
    // headline and info itself, so callers pass keys.
    auto iconRow = [&](const std::string& headline, const char* image, const std::string& info,
                       void (SessionDetailRowActions::*action)()) {
        auto cell = chartRow(ChartsCell::kChartTypeIcon, detailTable_localized(headline), action);
        cell->headlineLabel()->setTextColor(ui::Color::white(0.4f));
        cell->headlineLabel()->setFont(ui::Font::bold(14));
        cell->setChartImage(image);
        cell->setInfoText(detailTable_localized(info));
        return cell;
    };
    if (positions) {
        gradeChartCell_ = chartRow(ChartsCell::kChartTypePie, KVLocalizedStringWithComment("Grade", "Grade - title string for grade"),
                                   &SessionDetailRowActions::gradeCellPressed);
        charts.push_back(gradeChartCell_);
        elevationChartCell_ = iconRow("Elevation Charts", "chart_elevation.png", "Speed, Pace, Heart Rate",
                                      &SessionDetailRowActions::elevationCellPressed);
        charts.push_back(elevationChartCell_);
    }
    // Either source is enough: a ride with only sensor speed gets a statistics section holding the
    // header and this row.
    if (speed || positions) {
        splitTableCell_ = iconRow("Split Table", "chart_splittable.png", "Fastest Split, Max. Elevation",
                                  &SessionDetailRowActions::splitTableCellPressed);
        charts.push_back(splitTableCell_);
    }
    sections_.push_back(std::move(stats));
}

// Can be called again after the unit setting changes; it rewrites the labels of the existing
// cells.
void SessionDetailTableModel::updateCellValues() {
    auto session = session_.lock();
    // The speed cell stands for all five, since initCells creates them together before the first
    // call here.
    if (!session || !speedCell_) return;
    const bool metric = detailTable_metricUnits();
    auto fill = [](const std::shared_ptr<SessionDetailCell>& cell, const ValueText& t) {
        cell->valueLabel()->setText(t.value);
        cell->valueUnitLabel()->setText(t.unit);
    };
    fill(speedCell_, speedText(session->avgSpeedInMeterPerSecond(), metric));
    fill(maxSpeedCell_, speedText(session->maxSpeedInMeterPerSecond(), metric));
    fill(elevationCell_, elevationText(session->upwardInMeter(), metric));
    fill(elevationDownCell_, elevationText(session->downwardInMeter(), metric));
    // Pace comes from the same average as the speed row: 5 m/s is 18.0 kph, or 3 min 20 s per
    // kilometre.
    fill(avgPaceCell_, paceText(session->avgSpeedInMeterPerSecond(), metric));
}

void SessionDetailTableModel::removeGradeCell() {
    // Index 2 is the statistics section, which exists only if the ride had data for it.
    if (sections_.size() <= 2 || !gradeChartCell_) return;
    auto& cells = sections_[2].tableCells();
    // Compares pointers, so only this row goes. The member keeps its cell, and a second call finds
    // nothing to erase.
    std::erase(cells, std::static_pointer_cast<SessionDetailBaseCell>(gradeChartCell_));
}
