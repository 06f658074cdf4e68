#include "app/detail/GradeDetailViewController.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "app/ride/RideScreenSettings.h"
#include "app/tools/Tools.h"
#include "framework/common/KVLocalization.h"
#include "framework/formatter/KVDistanceFormatter.h"
#include "framework/formatter/KVDurationFormatter.h"
#include "framework/formatter/KVGradeFormatter.h"
#include "framework/records/KVFGradeData.h"
#include "ui/ImageLibrary.h"

namespace {

const ui::Color grade_kBrown = ui::Color::rgb255(65, 46, 34);
const ui::Color grade_kPanel = ui::Color::rgb255(43, 31, 24);

std::string grade_capitalized(std::string s) {
    bool start = true;
    for (auto& c : s) {
        const auto u = static_cast<unsigned char>(c);
        c = char(start ? std::toupper(u) : std::tolower(u));
        start = std::isspace(u) != 0;
    }
    return s;
}

std::shared_ptr<ui::Label> grade_label(const ui::Rect& frame, const ui::Font& font, const ui::Color& color,
                                       ui::TextAlignment alignment = ui::TextAlignment::Left) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setBackgroundColor(std::nullopt);
    l->setFont(font);
    l->setTextColor(color);
    l->setTextAlignment(alignment);
    return l;
}

// Halves away from zero, as the shares are shown.
int grade_share(double part, double onePercent) {
    if (!(onePercent > 0)) return 0;
    return int(std::lround(float(part / onePercent)));
}

}  // namespace

GradeDetailViewController::GradeDetailViewController() : ui::ViewController("GradeDetailViewController") {}

std::array<int, 3> GradeDetailViewController::timeShares(std::int32_t upMs, std::int32_t flatMs, std::int32_t downMs) {
    const double t = double(std::int64_t(upMs) + flatMs + downMs) * 0.01;
    return {grade_share(upMs, t), grade_share(flatMs, t), grade_share(downMs, t)};
}

std::array<int, 3> GradeDetailViewController::distanceShares(float upMetres, float flatMetres, float downMetres) {
    // Whole metres of the ride, then one percent of them; under a metre every share is 0.
    const double d = double(std::trunc(downMetres + (upMetres + flatMetres))) * 0.01;
    return {grade_share(upMetres, d), grade_share(flatMetres, d), grade_share(downMetres, d)};
}

std::shared_ptr<ui::View> GradeDetailViewController::makeChartPanel(const ui::Rect& frame, std::shared_ptr<ui::Label>& title,
                                                                    std::array<ZoneRow, 3>& zones, std::shared_ptr<PieChart>& pie) {
    auto panel = std::make_shared<ui::View>(frame);
    panel->setBackgroundColor(grade_kPanel);
    auto background = std::make_shared<ui::ImageView>(ui::Rect(11, 14, 95, 95));
    background->setImage(ui::ImageLibrary::shared().image("chart_glow-and-gradient_full.png"));
    background->setBackgroundColor(std::nullopt);
    auto pieContainer = std::make_shared<ui::View>(ui::Rect(8, 5, 100, 120));
    pieContainer->setBackgroundColor(std::nullopt);
    pie = std::make_shared<PieChart>(ui::Rect(0, 0, 100, 120));
    pie->setupColorsForGrade();
    pie->setRadius(kPieRadius);
    pieContainer->addSubview(pie);
    panel->addSubview(pieContainer);
    panel->addSubview(background);
    title = grade_label(ui::Rect(120, 8, 170, 22), ui::Font::bold(16), ui::Color::white());
    panel->addSubview(title);
    // Uphill, flat, downhill, each with the colour its slice wears.
    const int pieZone[3] = {2, 1, 0};
    for (int i = 0; i < 3; ++i) {
        const float y = 40 + i * 30;
        auto swatch = std::make_shared<ui::View>(ui::Rect(120, y + 5, 10, 10));
        swatch->setBackgroundColor(pie->colors()[std::size_t(pieZone[i])]);
        swatch->setCornerRadius(2);
        panel->addSubview(swatch);
        zones[i].title = grade_label(ui::Rect(136, y, 62, 20), ui::Font::system(13), ui::Color::white(0.85f));
        zones[i].percentage = grade_label(ui::Rect(194, y, 28, 20), ui::Font::bold(14), ui::Color::white(), ui::TextAlignment::Right);
        auto percent = grade_label(ui::Rect(223, y + 2, 12, 18), ui::Font::system(10), ui::Color::white(0.6f));
        percent->setText("%");
        zones[i].value = grade_label(ui::Rect(236, y, 58, 20), ui::Font::system(13), ui::Color::white(0.85f), ui::TextAlignment::Right);
        zones[i].value->setAdjustsFontSizeToFitWidth(true);
        zones[i].value->setMinimumFontSize(9);
        for (auto& l : {zones[i].title, zones[i].percentage, percent, zones[i].value}) panel->addSubview(l);
    }
    return panel;
}

GradeDetailViewController::InfoPanel GradeDetailViewController::makeInfoPanel(const ui::Rect& frame) {
    InfoPanel p;
    p.container = std::make_shared<ui::View>(frame);
    p.container->setBackgroundColor(grade_kPanel);
    p.background = std::make_shared<ui::ImageView>(ui::Rect(0, 0, frame.width(), frame.height()));
    p.background->setImage(ui::ImageLibrary::shared().image("grades_table").stretchable(0, 0));
    p.background->setBackgroundColor(std::nullopt);
    p.container->addSubview(p.background);
    const float w = frame.width();
    p.title = grade_label(ui::Rect(10, 6, w - 20, 20), ui::Font::bold(15), ui::Color::white());
    p.distanceValue = grade_label(ui::Rect(10, 28, w - 20, 24), ui::Font::bold(20), ui::Color::white());
    p.averageLabel = grade_label(ui::Rect(10, 58, 50, 20), ui::Font::system(13), ui::Color::white(0.6f));
    p.averageValue = grade_label(ui::Rect(60, 58, w - 70, 20), ui::Font::bold(15), ui::Color::white(), ui::TextAlignment::Right);
    p.maxLabel = grade_label(ui::Rect(10, 80, 50, 20), ui::Font::system(13), ui::Color::white(0.6f));
    p.maxValue = grade_label(ui::Rect(60, 80, w - 70, 20), ui::Font::bold(15), ui::Color::white(), ui::TextAlignment::Right);
    for (auto& l : {p.title, p.distanceValue, p.averageLabel, p.averageValue, p.maxLabel, p.maxValue}) {
        l->setText("-");
        p.container->addSubview(l);
    }
    return p;
}

void GradeDetailViewController::viewDidLoad() {
    view()->setBackgroundColor(grade_kBrown);
    const ui::Rect b = view()->bounds();
    scrollView_ = std::make_shared<ui::ScrollView>(b);
    scrollView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    scrollView_->setBackgroundColor(std::nullopt);
    view()->addSubview(scrollView_);
    contentView_ = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 440));
    contentView_->setBackgroundColor(std::nullopt);
    scrollView_->addSubview(contentView_);

    durationPanel_ = makeChartPanel(ui::Rect(10, 10, 300, 140), durationTitle_, durationZones_, durationPie_);
    distancePanel_ = makeChartPanel(ui::Rect(10, 160, 300, 140), distanceTitle_, distanceZones_, distancePie_);
    upZone_ = makeInfoPanel(ui::Rect(10, 310, 145, 110));
    downZone_ = makeInfoPanel(ui::Rect(165, 310, 145, 110));
    if (!Tools::isIphone5()) {
        // The shorter screen stacks the panels tighter.
        ui::Rect d = durationPanel_->frame();
        durationPanel_->setFrame(ui::Rect(d.x(), d.y(), d.width(), d.height() + 10));
        d = durationPanel_->frame();
        const ui::Rect s = distancePanel_->frame();
        distancePanel_->setFrame(ui::Rect(s.x(), d.y() + d.height() + 22, s.width(), s.height() + 10));
        const ui::Rect s2 = distancePanel_->frame();
        const ui::Rect u = upZone_.container->frame();
        upZone_.container->setFrame(ui::Rect(u.x(), s2.y() + s2.height() + 8, u.width(), u.height()));
        const ui::Rect dn = downZone_.container->frame();
        downZone_.container->setFrame(ui::Rect(dn.x(), upZone_.container->frame().y(), dn.width(), dn.height()));
    }
    float bottom = 0;
    for (const auto& panel : {durationPanel_, distancePanel_, upZone_.container, downZone_.container}) {
        panel->setCornerRadius(5);
        contentView_->addSubview(panel);
        bottom = std::max(bottom, panel->frame().y() + panel->frame().height());
    }
    contentView_->setFrame(ui::Rect(0, 0, 320, bottom + 10));
    float height = 0;
    for (const auto& sub : scrollView_->subviews()) height += sub->frame().height();
    scrollView_->setContentSize({contentView_->frame().width(), height + 22});

    const bool metric = ridescreen::isMetric();
    if (gradeData_) {
        KVDurationFormatter duration(1, metric);
        KVDistanceFormatter distance(1, metric, true);
        distance.setShowInLargeUnitOnly(true);
        const KVFGradeZoneData* zones[3] = {&gradeData_->upwardZone(), &gradeData_->flatZone(), &gradeData_->downwardZone()};
        for (int i = 0; i < 3; ++i) {
            const int seconds = int(zones[i]->duration() * 0.001);
            durationZones_[i].value->setText(duration.stringForObjectValue(platform::Value(seconds)).value_or("-"));
            distanceZones_[i].value->setText(distance.stringForObjectValue(platform::Value(zones[i]->distance())).value_or("-"));
        }
        KVGradeFormatter grade(0, metric, 1, true);
        auto fill = [&](const KVFGradeZoneData& zone, InfoPanel& panel) {
            if (!zone.isValid()) return;
            panel.distanceValue->setText(distance.stringForObjectValue(platform::Value(zone.distance())).value_or("-"));
            panel.averageValue->setText(grade.stringForObjectValue(platform::Value(zone.average())).value_or("-"));
            panel.maxValue->setText(grade.stringForObjectValue(platform::Value(zone.max())).value_or("-"));
        };
        fill(gradeData_->upwardZone(), upZone_);
        fill(gradeData_->downwardZone(), downZone_);
    }
    setPercentages();
    localizeUI();
}

void GradeDetailViewController::viewDidAppear(bool) {
    // The shorter screen shows the scroll indicators once, as the panels do not all fit.
    if (!Tools::isIphone5() && scrollView_) scrollView_->setShowsVerticalScrollIndicator(true);
}

void GradeDetailViewController::setPercentages() {
    std::array<int, 3> time{}, distance{};
    if (gradeData_) {
        time = timeShares(gradeData_->upwardZone().duration(), gradeData_->flatZone().duration(), gradeData_->downwardZone().duration());
        distance = distanceShares(gradeData_->upwardZone().distance(), gradeData_->flatZone().distance(),
                                  gradeData_->downwardZone().distance());
    }
    for (int i = 0; i < 3; ++i) {
        durationZones_[i].percentage->setText(std::to_string(time[i]));
        distanceZones_[i].percentage->setText(std::to_string(distance[i]));
    }
    // Slices from the fractions downhill, flat, uphill.
    durationPie_->setValues(PieChartData::arrayWithGradeZoneStatistics({time[2] * 0.01f, time[1] * 0.01f, time[0] * 0.01f}));
    distancePie_->setValues(
        PieChartData::arrayWithGradeZoneStatistics({distance[2] * 0.01f, distance[1] * 0.01f, distance[0] * 0.01f}));
}

void GradeDetailViewController::localizeUI() {
    setTitle(grade_capitalized(KVLocalizedStringWithComment("Grade", "Grade - title string for grade")));
    durationTitle_->setText(KVLocalizedStringWithComment("Duration", "Duration"));
    distanceTitle_->setText(KVLocalizedStringWithComment("Distance", "Distance"));
    const std::string names[3] = {KVLocalizedStringWithComment("Uphill", "Uphill - title for uphill grade zone"),
                                  KVLocalizedStringWithComment("Flat", "Flat - title for flate grade zone"),
                                  KVLocalizedStringWithComment("Downhill", "Downhill - title for downhill grade zone")};
    for (int i = 0; i < 3; ++i) {
        durationZones_[i].title->setText(names[i]);
        distanceZones_[i].title->setText(names[i]);
    }
    upZone_.title->setText(names[0]);
    downZone_.title->setText(names[2]);
    const std::string avg = KVLocalizedStringWithComment("Avg", "Short form of average, don't use the symbol \u2205 for this string");
    const std::string max = grade_capitalized(KVLocalizedStringWithComment("max", "max"));
    for (InfoPanel* p : {&upZone_, &downZone_}) {
        p->averageLabel->setText(avg);
        p->maxLabel->setText(max);
    }
}
