/*
 * Builds the screen once in viewDidLoad and fills it through updateValues, which sets the pie, the
 * table rows and the average and maximum together. The layout is written for five heart rate
 * zones; for cadence the same views are then hidden or moved up by fixed offsets. Rows, slices and
 * swatches are matched by zone index alone, so the row order, the colour sets and the order of the
 * statistic list must agree. A changed heart rate border resets the statistic and runs
 * updateValues again, while the graph is made only on loading.
 */
#include "app/charts/ChartsDetailViewController.h"

#include <cmath>
#include <cstdio>

#include "app/ride/RideScreenSettings.h"
#include "app/tools/Tools.h"
#include "framework/analysis/KVSessionStatistic.h"
#include "framework/common/KVLocalization.h"
#include "framework/core/KVNotifications.h"
#include "framework/records/KVSession.h"
#include "ui/ImageLibrary.h"

namespace {

// Held in a function so that it is constructed on first use, which lets another source file
// install its maker during static initialisation, whatever the order. An empty function means no
// graph.
ChartsDetailViewController::GraphViewMaker& charts_graphViewMaker() {
    static ChartsDetailViewController::GraphViewMaker maker;
    return maker;
}

const char* const charts_kHeartRateZoneSettings[] = {"heartRateZoneBegin", "heartRateZone12", "heartRateZone23",
                                                     "heartRateZone34",    "heartRateZone45", "heartRateZoneEnd"};

// The panel: the zone rows down its left, the highest zone on top and zone 0 lowest, then the
// time outside all zones; the pie to their right; the ride's average and maximum below.
constexpr float charts_kPanelHeight = 300;
// Zone row i starts at 8 + (4 - i) * 38, so zone 4 is at 8 and zone 0 at 160; the outside row
// follows at 198.
constexpr float charts_kRowsTop = 8;
constexpr float charts_kRowHeight = 38;      // a zone's name and share, its range and time below
constexpr float charts_kRowWidth = 180;
constexpr float charts_kSecondLineY = 19;    // the range and time under the name
constexpr float charts_kChartX = 178, charts_kChartY = 50;
constexpr float charts_kFiguresTop = 244;    // average and maximum
constexpr float charts_kGraphTop = 330;
// What the taller phone shows below the panel; the shorter one scrolls to it.
constexpr float charts_kGraphHeight = 92;
constexpr float charts_kBottomMargin = 8;
// Without zone 0 the rows below it and the graph move up, and the panel ends sooner.
constexpr float charts_kFourZonesFiguresUp = 32, charts_kFourZonesOutsideUp = 38, charts_kFourZonesOutsideRangeUp = 37;
// Used twice, as the move up and as the growth, so the graph's lower edge stays where it was: 330
// + 92 = 422 and 291 + 131 = 422.
constexpr float charts_kFourZonesGraphUp = 39;
// Equal to the shift of the figures, so the space under them stays 6 points: 300 - 294 with five
// zones, 268 - 262 with four.
constexpr float charts_kFourZonesPanelShorter = 32;

std::shared_ptr<ui::Label> charts_label(const ui::Rect& frame, const ui::Font& font, const ui::Color& color,
                                        ui::TextAlignment alignment = ui::TextAlignment::Left) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setBackgroundColor(std::nullopt);
    l->setFont(font);
    l->setTextColor(color);
    l->setTextAlignment(alignment);
    return l;
}

std::string charts_upper(std::string s) {
    for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

void charts_moveBy(const std::shared_ptr<ui::View>& v, float dy, float grow = 0) {
    if (!v) return;
    const ui::Rect f = v->frame();
    v->setFrame(ui::Rect(f.x(), f.y() + dy, f.width(), f.height() + grow));
}

}  // namespace

void ChartsDetailViewController::setGraphViewMaker(GraphViewMaker maker) { charts_graphViewMaker() = std::move(maker); }

// A count other than 4 becomes 5, so the rest of the code has just two cases to tell apart.
ChartsDetailViewController::ChartsDetailViewController(int numberOfZones, std::shared_ptr<KVSessionStatistic> statistic)
    : ui::ViewController("ChartsDetailViewController"),
      numberOfZones_(numberOfZones == kCadenceZones ? kCadenceZones : kHeartRateZones),
      statistic_(std::move(statistic)) {}

// Borders 100, 120, 140 give "100 - 119" and "120 - 140", so neighbouring zones share no value.
// There is one text fewer than there are borders; none or one border gives an empty list, which
// updateValues shows as blank ranges.
std::vector<std::string> ChartsDetailViewController::rangeTexts(const std::vector<int>& borders) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i + 1 < borders.size(); ++i) {
        const bool top = i + 2 == borders.size();
        char text[32];
        std::snprintf(text, sizeof text, "%d - %d", borders[i], top ? borders[i + 1] : borders[i + 1] - 1);
        out.emplace_back(text);
    }
    return out;
}

// A ride counts as having its own borders when its end border is at least 1; otherwise the current
// settings supply all of them, so the two sources are never mixed. The result has six borders for
// heart rate, five for cadence, or none when there are no settings either.
std::vector<int> ChartsDetailViewController::bordersForSession(const KVSession& s, bool heartRate) {
    if (heartRate && s.heartRateZoneEnd() >= 1)
        return {s.heartRateZoneBegin(), s.heartRateZone12(), s.heartRateZone23(), s.heartRateZone34(), s.heartRateZone45(),
                s.heartRateZoneEnd()};
    if (!heartRate && s.cadenceZoneEnd() >= 1)
        return {s.cadenceZoneBegin(), s.cadenceZone12(), s.cadenceZone23(), s.cadenceZone34(), s.cadenceZoneEnd()};
    auto settings = ridescreen::settings();
    if (!settings) return {};
    if (heartRate)
        return {settings->heartRateZoneBegin(), settings->heartRateZone12(), settings->heartRateZone23(),
                settings->heartRateZone34(),    settings->heartRateZone45(), settings->heartRateZoneEnd()};
    return {settings->cadenceZoneBegin(), settings->cadenceZone12(), settings->cadenceZone23(), settings->cadenceZone34(),
            settings->cadenceZoneEnd()};
}

// Views come first, then the shifts for the phone and for cadence, then the content height taken
// from the shifted graph. updateValues and localizeUI need the labels to exist, and the
// notification is observed last, when everything it updates is in place.
void ChartsDetailViewController::viewDidLoad() {
    const bool cadence = numberOfZones_ == kCadenceZones;
    const ui::Rect b = view()->bounds();
    view()->setBackgroundColor(ui::Color::rgb255(65, 46, 34));
    // The table and the graph are taller than the shorter phone shows above the tab bar.
    scrollView_ = std::make_shared<ui::ScrollView>(b);
    scrollView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    scrollView_->setBackgroundColor(std::nullopt);
    view()->addSubview(scrollView_);
    contentView_ = std::make_shared<ui::View>(
        ui::Rect(0, 0, b.width(), charts_kGraphTop + charts_kGraphHeight + charts_kBottomMargin));
    contentView_->setBackgroundColor(std::nullopt);
    scrollView_->addSubview(contentView_);
    backgroundView_ = std::make_shared<ui::View>(ui::Rect(10, 10, b.width() - 20, charts_kPanelHeight));
    backgroundView_->setBackgroundColor(ui::Color::rgb255(43, 31, 24));
    backgroundView_->setCornerRadius(5);
    backgroundImageView_ = std::make_shared<ui::ImageView>(backgroundView_->bounds());
    backgroundImageView_->setBackgroundColor(std::nullopt);
    // Shortened with the panel for four zones, so it stays clear of the graph below.
    backgroundImageView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    if (cadence) backgroundImageView_->setImage(ui::ImageLibrary::shared().image("background4Zones.png"));
    backgroundView_->addSubview(backgroundImageView_);
    contentView_->addSubview(backgroundView_);

    chartContainer_ = std::make_shared<ui::View>(ui::Rect(charts_kChartX, charts_kChartY, 120, 135));
    chartContainer_->setBackgroundColor(std::nullopt);
    chart_ = std::make_shared<PieChart>(ui::Rect(8, 5, 100, 120));
    chart_->setRadius(48);
    // The colours must be set before the rows are built, because each swatch copies its colour
    // from the chart.
    if (cadence) chart_->setupColorsForCadence();
    else chart_->setupColorsForHeartrate();
    chartContainer_->addSubview(chart_);
    // Lies over the pie because it is added after it, and is centred on it to within half a point:
    // PieChart::centre gives (50, 56) for the 100 by 120 frame, which is (58, 61) in the
    // container, and this 95 point square has its middle at (58.5, 61.5).
    auto glow = std::make_shared<ui::ImageView>(ui::Rect(11, 14, 95, 95));
    glow->setImage(ui::ImageLibrary::shared().image("chart_glow-and-gradient_full.png"));
    glow->setBackgroundColor(std::nullopt);
    chartContainer_->addSubview(glow);
    backgroundView_->addSubview(chartContainer_);

    const float half = backgroundView_->bounds().width() / 2;
    avgLabel_ = charts_label(ui::Rect(0, charts_kFiguresTop, half, 16), ui::Font::bold(12), ui::Color::white(0.6f),
                             ui::TextAlignment::Center);
    avgValue_ = charts_label(ui::Rect(0, charts_kFiguresTop + 16, half, 34), ui::Font::bold(28), ui::Color::white(),
                             ui::TextAlignment::Center);
    maxLabel_ = charts_label(ui::Rect(half, charts_kFiguresTop, half, 16), ui::Font::bold(12), ui::Color::white(0.6f),
                             ui::TextAlignment::Center);
    maxValue_ = charts_label(ui::Rect(half, charts_kFiguresTop + 16, half, 34), ui::Font::bold(28), ui::Color::white(),
                             ui::TextAlignment::Center);
    for (auto& l : {avgLabel_, avgValue_, maxLabel_, maxValue_}) backgroundView_->addSubview(l);

    for (int i = 0; i < 6; ++i) {
        auto& r = rows_[std::size_t(i)];
        // Zone 4 on top down to zone 0; the outside row last.
        const float y = charts_kRowsTop + (i == 5 ? 5 : 4 - i) * charts_kRowHeight;
        const float second = y + charts_kSecondLineY;
        const ui::Color color = i < 5 ? ui::Color::white(0.85f) : ui::Color::white(0.6f);
        r.swatch = std::make_shared<ui::View>(ui::Rect(10, y + 5, 10, 10));
        r.swatch->setCornerRadius(2);
        // The swatch wears its slice's colour: cadence rows 1 to 4 are zones 0 to 3.
        const int zone = i == 5 ? numberOfZones_ : (cadence ? i - 1 : i);
        // For cadence, row 0 gives zone -1, which this check skips, and row 5 takes index 4, the
        // last of five colours. For heart rate, row 5 takes index 5, the last of six.
        if (zone >= 0 && zone < int(chart_->colors().size())) r.swatch->setBackgroundColor(chart_->colors()[std::size_t(zone)]);
        r.name = charts_label(ui::Rect(26, y, 112, charts_kSecondLineY), ui::Font::bold(13), color);
        r.percent = charts_label(ui::Rect(138, y, charts_kRowWidth - 142, charts_kSecondLineY), ui::Font::bold(13),
                                 ui::Color::white(), ui::TextAlignment::Right);
        r.fromTo = charts_label(ui::Rect(26, second, 72, 16), ui::Font::system(12), ui::Color::white(0.6f));
        r.time = charts_label(ui::Rect(98, second, charts_kRowWidth - 102, 16), ui::Font::system(12), color,
                              ui::TextAlignment::Right);
        // A longer translation of a zone's name shrinks before it is cut.
        r.name->setAdjustsFontSizeToFitWidth(true);
        r.name->setMinimumScaleFactor(0.75f);
        for (auto v : {r.swatch, std::shared_ptr<ui::View>(r.name), std::shared_ptr<ui::View>(r.fromTo),
                       std::shared_ptr<ui::View>(r.time), std::shared_ptr<ui::View>(r.percent)})
            backgroundView_->addSubview(v);
    }

    graphContainer_ = std::make_shared<ui::View>(ui::Rect(10, charts_kGraphTop, b.width() - 20, charts_kGraphHeight));
    graphContainer_->setBackgroundColor(std::nullopt);
    graphContainer_->setCornerRadius(5);
    graphContainer_->setClipsToBounds(true);
    contentView_->addSubview(graphContainer_);

    if (Tools::isIphone5()) {
        charts_moveBy(chartContainer_, 20);
        charts_moveBy(graphContainer_, 25);
    }
    if (cadence) {
        // No zone 0: the rows below it (the time outside all zones, the average and maximum)
        // and the graph move up.
        for (auto v : {rows_[0].swatch, std::shared_ptr<ui::View>(rows_[0].name), std::shared_ptr<ui::View>(rows_[0].fromTo),
                       std::shared_ptr<ui::View>(rows_[0].time), std::shared_ptr<ui::View>(rows_[0].percent)})
            v->setHidden(true);
        const ZoneRow& outside = rows_[5];
        for (auto v : {outside.swatch, std::shared_ptr<ui::View>(outside.name), std::shared_ptr<ui::View>(outside.time),
                       std::shared_ptr<ui::View>(outside.percent)})
            charts_moveBy(v, -charts_kFourZonesOutsideUp);
        charts_moveBy(outside.fromTo, -charts_kFourZonesOutsideRangeUp);
        for (auto& l : {avgLabel_, avgValue_, maxLabel_, maxValue_}) charts_moveBy(l, -charts_kFourZonesFiguresUp);
        charts_moveBy(backgroundView_, 0, -charts_kFourZonesPanelShorter);
        charts_moveBy(graphContainer_, -charts_kFourZonesGraphUp, charts_kFourZonesGraphUp);
        setTitle(KVLocalizedStringWithComment("Cadence Zones", "Cadence Zones"));
    } else {
        setTitle(KVLocalizedStringWithComment("Heart Rate Zones", "Heart Rate Zones"));
    }

    // The content ends with the graph.
    const float contentHeight = graphContainer_->frame().maxY() + charts_kBottomMargin;
    // Taken from the graph's final frame, so it is 430, or 455 where the graph was moved down by
    // 25, for heart rate and cadence alike.
    contentView_->setFrame(ui::Rect(0, 0, b.width(), contentHeight));
    scrollView_->setContentSize({b.width(), contentHeight});

    updateValues();

    auto session = statistic_ ? statistic_->session() : nullptr;
    // A ride entered by hand gets no card, line or graph; the transparent container still keeps
    // its place in the content height.
    if (session && !session->manuallyEntered()) {
        // The graph on a light card: its lines, grid and labels are drawn for a light ground,
        // and the cadence line's dark brown would vanish on the screen's brown.
        graphContainer_->setBackgroundColor(ui::Color::white());
        const ui::Rect g = graphContainer_->bounds();
        // The graph ends one point short of the card, which leaves the bottom point to the line
        // added below. With no maker, or one that returns null, the card shows just that line.
        if (auto& maker = charts_graphViewMaker())
            graphView_ = maker(ui::Rect(0, 0, g.width(), g.height() - 1), session,
                               cadence ? kGraphSeriesCadence : kGraphSeriesHeartRate);
        if (graphView_) graphContainer_->addSubview(graphView_);
        auto line = std::make_shared<ui::View>(ui::Rect(0, g.height() - 1, g.width(), 1));
        line->setBackgroundColor(ui::Color::white(0.86f));
        graphContainer_->addSubview(line);
    }
    localizeUI();

    // The observer holds the screen weakly, so the callback does not keep it alive and does
    // nothing once it is gone. shared_from_this needs the screen to be owned by a shared_ptr
    // already, which rules out registering in the constructor.
    std::weak_ptr<ChartsDetailViewController> weak = std::static_pointer_cast<ChartsDetailViewController>(shared_from_this());
    platform::NotificationCenter::defaultCenter().observe(observers_, "kNotifySettingsData", nullptr,
                                                          [weak](const platform::Notification& n) {
                                                              if (auto s = weak.lock()) s->settingsChanged(n);
                                                          });
}

// Does nothing without a statistic or before viewDidLoad has made the chart. The pie and the
// percentages come from the same shares, while the times come from the list itself.
void ChartsDetailViewController::updateValues() {
    if (!statistic_ || !chart_) return;
    const bool heart = numberOfZones_ == kHeartRateZones;
    const auto list = heart ? statistic_->statisticForHeartrate() : statistic_->statisticForCadence();
    const auto shares = KVSessionStatistic::numberArrayForStatistic(*list);
    chart_->setValues(heart ? PieChartData::arrayWithHeartRateZoneStatistics(shares)
                            : PieChartData::arrayWithCadenceZoneStatistics(shares));
    // The list holds the zones from the lowest up and the outside entry last. Cadence starts at
    // row 1: entries 0 to 3 go to rows 1 to 4, and entry 4 to row 5.
    const int firstRow = heart ? 0 : 1;
    auto session = statistic_->session();
    const auto ranges = session ? rangeTexts(bordersForSession(*session, heart)) : std::vector<std::string>{};
    for (std::size_t i = 0; i < list->size(); ++i) {
        const bool outside = i + 1 == list->size();
        auto& row = rows_[outside ? 5 : std::size_t(firstRow) + i];
        row.time->setText(Tools::fullDigitalStringForTimeInSeconds(float((*list)[i].durationInZone() / 1000)));
        // A share of 0.256 becomes "26", with no percent sign. Each share is rounded on its own,
        // so the column need not add up to 100.
        row.percent->setText(std::to_string(std::lround(i < shares.size() ? shares[i] * 100 : 0)));
        // The outside entry has no range, so its label is left alone; a zone without borders shows
        // blank.
        if (!outside) row.fromTo->setText(i < ranges.size() ? ranges[i] : "");
    }
    if (session) {
        avgValue_->setText(std::to_string(heart ? session->avgHeartRate() : session->avgCadence()));
        maxValue_->setText(std::to_string(heart ? session->maxHeartRate() : session->maxCadence()));
    }
    chart_->setNeedsDisplay();
}

// The cadence screen gets the same notification and ignores it, as the heart rate screen does when
// none of the six borders is named.
void ChartsDetailViewController::settingsChanged(const platform::Notification& n) {
    if (numberOfZones_ != kHeartRateZones || !statistic_) return;
    bool zones = false;
    for (const char* name : charts_kHeartRateZoneSettings) zones |= settingsDataNamesSetting(n, name);
    if (!zones) return;
    // The reset has to come first, because updateValues reads the statistic again straight away.
    statistic_->resetStatisticsForHeartrate();
    updateValues();
}

void ChartsDetailViewController::localizeUI() {
    avgLabel_->setText(charts_upper(KVLocalizedStringWithComment("avg", "avg")));
    maxLabel_->setText(charts_upper(KVLocalizedStringWithComment("max", "max")));
    struct Name {
        const char *key, *comment;
    };
    const Name heart[5] = {{"Easy", "Heartrate zone 1: Easy"},
                           {"Fat Burning", "Heartrate zone 2: Fat Burning"},
                           {"Aerobic", "Heartrate zone 3: Aerobic"},
                           {"Anaerobic", "Heartrate zone 4: Anaerobic"},
                           {"Red Line", "Heartrate zone 5: Red Line"}};
    // The first entry holds the place of the hidden row 0, so that entry i names row i in both
    // tables.
    const Name cadence[5] = {{"", ""}, {"Low", "Low"}, {"Normal", "Normal"}, {"High", "High"}, {"Very high", "Very high"}};
    const Name* names = numberOfZones_ == kHeartRateZones ? heart : cadence;
    for (int i = 0; i < 5; ++i)
        if (*names[i].key) rows_[std::size_t(i)].name->setText(KVLocalizedStringWithComment(names[i].key, names[i].comment));
    rows_[5].name->setText(KVLocalizedStringWithComment("Not in zones", "Not in zones"));
}
