// The zone pies and the zone screen: slices ordered from the zone shares, drawn clockwise from
// the top; the statistics cell's info line; the zone screen's ranges, times and shares from
// the ride's own borders or the settings', and its reaction to zone settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/charts/ChartsCell.h"
#include "app/charts/ChartsDetailViewController.h"
#include "app/charts/PieChart.h"
#include "framework/analysis/KVSessionStatistic.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVNotifications.h"
#include "framework/records/KVCadence.h"
#include "framework/records/KVHeartrate.h"
#include "framework/records/KVSession.h"
#include "platform/NotificationCenter.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"
#include "ui/ImageLibrary.h"
#include "ui/TextLayout.h"

namespace charts_test {

// Reduces slices to their zone indexes in list order, so that a test can compare the order of
// drawing without the shares.
std::vector<int> zonesOf(const std::vector<PieChartData>& slices) {
    std::vector<int> z;
    for (const auto& s : slices) z.push_back(s.zone);
    return z;
}

// The last share given for heart rate and cadence is the time outside the zones, and it closes the
// list whatever its size. The zones before it run from the largest share to the smallest.
TEST(PieChartSlices, OrderedByShareThenOutside) {
    EXPECT_EQ(zonesOf(PieChartData::arrayWithHeartRateZoneStatistics({0.10f, 0.35f, 0.30f, 0.15f, 0.05f, 0.05f})),
              (std::vector<int>{1, 2, 3, 0, 4, 5}));
    // The outside share of 0.2 is larger than zone 1's 0.1 and still comes last; sorted by share
    // alone, the order would be 0, 2, 4, 1, 3. Zone 3 keeps its slice although its share is 0.
    EXPECT_EQ(zonesOf(PieChartData::arrayWithCadenceZoneStatistics({0.4f, 0.1f, 0.3f, 0.0f, 0.2f})),
              (std::vector<int>{0, 2, 1, 3, 4}));
    // Grade slices are not sorted by share: they come in reverse index order, here 0.3, 0.6, 0.1.
    const auto grade = PieChartData::arrayWithGradeZoneStatistics({0.1f, 0.6f, 0.3f});
    EXPECT_EQ(zonesOf(grade), (std::vector<int>{2, 1, 0}));
    // The share travels with its zone: the first slice is zone 2 and carries zone 2's 0.3.
    EXPECT_FLOAT_EQ(grade[0].percentage, 0.3f);

    // Drawn clockwise from the top, each slice in its zone's colour, over whatever total.
    PieChart pie(ui::Rect(0, 0, 100, 120));
    pie.setupColorsForHeartrate();
    pie.setValues(PieChartData::arrayWithHeartRateZoneStatistics({0.10f, 0.35f, 0.30f, 0.15f, 0.05f, 0.05f}));
    const auto arcs = pie.arcs();
    ASSERT_EQ(arcs.size(), 6u);
    // Angles are in degrees and grow clockwise, with 270 at the top. They are not wrapped at 360,
    // so the last arc ends at 630.
    EXPECT_FLOAT_EQ(arcs[0].startDegrees, 270);
    // The largest share comes first: 0.35 of 360 degrees is 126.
    EXPECT_NEAR(arcs[0].endDegrees, 270 + 126, 1e-3);
    EXPECT_NEAR(arcs[5].endDegrees, 270 + 360, 1e-3);
    // The colour goes by zone and not by position in the list: the first arc is zone 1, the last
    // the grey of the time outside the zones.
    EXPECT_EQ(arcs[0].color, ui::Color::rgb255(10, 180, 21));
    EXPECT_EQ(arcs[5].color, ui::Color::white(0.9f));
    // The centre sits at the middle of the width but 4 points above the middle of the height, 56
    // instead of 60.
    EXPECT_EQ(pie.centre(), (ui::Point{50, 56}));
    // With shares that add up to 0 there is no total to divide the circle by, and no arcs come
    // out.
    pie.setValues(PieChartData::arrayWithGradeZoneStatistics({0, 0, 0}));
    EXPECT_TRUE(pie.arcs().empty());
}

// Gives each test known zone borders in the settings and a framework that hands those settings to
// the screens. The tests rely on these numbers: heart rate zones start at 100, 120, 140, 155 and
// 171 and end at 190, cadence zones start at 40, 60, 80 and 100 and end at 120.
class Charts : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        settings->setHeartRateZoneBegin(100);
        settings->setHeartRateZone12(120);
        settings->setHeartRateZone23(140);
        settings->setHeartRateZone34(155);
        settings->setHeartRateZone45(171);
        settings->setHeartRateZoneEnd(190);
        settings->setCadenceZoneBegin(40);
        settings->setCadenceZone12(60);
        settings->setCadenceZone23(80);
        settings->setCadenceZone34(100);
        settings->setCadenceZoneEnd(120);
        // The framework shares this very settings object, so a border that a test changes later is
        // the one the screens see. No database and no modules are needed, as the rides are built
        // in memory.
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            std::make_shared<testsupport::FakeFrameworkDelegate>(), settings, nullptr, {});
    }
    // A ride of 100 s: heart rate 130 for 59.999 s then 160; cadence 70 throughout.
    static std::shared_ptr<KVSession> ride() {
        // Sets no zone borders on the ride, so the settings' borders apply unless a test adds its
        // own.
        auto s = std::make_shared<KVSession>();
        s->setDurationInMilliseconds(100000);
        s->setDistanceInMeter(500);
        s->setAvgHeartRate(142);
        // The maximum lies above the highest sample, 160, so a screen that reads 178 took it from
        // the session and not from the samples. The cadence maximum of 88 against samples of 70
        // works the same way.
        s->setMaxHeartRate(178);
        s->setAvgCadence(70);
        s->setMaxCadence(88);
        // A record's duration is the ride time at which it ends, not its own length: the second
        // covers 59,999 to 100,000 ms. Weighted by time, 130 and 160 give the average of 142 set
        // above.
        for (auto [ms, bpm] : {std::pair{59999, 130}, std::pair{100000, 160}}) {
            auto h = std::make_shared<KVHeartrate>();
            h->setDuration(ms);
            h->setDistance(ms / 200.0f);
            // At 200 ms per metre the last record ends at 500 m, the distance of the ride.
            h->setHeartrate(bpm);
            s->heartrateArray().push_back(h);
        }
        for (int ms = 10000; ms <= 100000; ms += 10000) {
            auto c = std::make_shared<KVCadence>();
            c->setDuration(ms);
            c->setDistance(ms / 200.0f);
            c->setCadence(70);
            s->cadenceArray().push_back(c);
        }
        return s;
    }
    // The tests pass 5 zones for the heart rate screen and 4 for the cadence screen.
    std::shared_ptr<ChartsDetailViewController> open(int zones, std::shared_ptr<KVSession> session) {
        auto screen = std::make_shared<ChartsDetailViewController>(zones, std::make_shared<KVSessionStatistic>(std::move(session)));
        // Called for its effect alone: asking for the view builds it, so the labels can be read as
        // soon as this returns.
        screen->view();
        return screen;
    }
    std::shared_ptr<testsupport::FakeFrameworkSettings> settings = std::make_shared<testsupport::FakeFrameworkSettings>();
};

TEST_F(Charts, CellShowsAverageAndMaximumOrOneLine) {
    auto session = ride();
    ChartsCell pie(session, ChartsCell::kChartTypePie, "Heart Rate Zones");
    EXPECT_EQ(pie.frame(), ui::Rect(0, 0, 300, 70));
    // A cell counts as loading from its construction until loadingSessionDataFinished(), and its
    // pie is drawn at 0.7 alpha for that time.
    EXPECT_TRUE(pie.isLoading());
    // The pie between its shadow and its glow, both our own pictures and centred on it.
    const auto& layers = pie.contentView().subviews();
    // Position among the subviews: a later one is drawn over an earlier one.
    auto depth = [&](const std::shared_ptr<ui::View>& v) { return std::find(layers.begin(), layers.end(), v) - layers.begin(); };
    ASSERT_TRUE(pie.chartShadow() && pie.chartGlow());
    EXPECT_LT(depth(pie.chartShadow()), depth(pie.chart()));
    EXPECT_LT(depth(pie.chart()), depth(pie.chartGlow()));
    // The pie gives its centre in its own coordinates, while the pictures' frames are in the
    // content view's, so the point is converted before they are compared.
    const ui::Point centre = pie.chart()->convertPointTo(pie.chart()->centre(), &pie.contentView());
    for (const auto& picture : {pie.chartShadow(), pie.chartGlow()}) {
        EXPECT_FALSE(picture->image().isNull());
        EXPECT_FLOAT_EQ(picture->frame().midX(), centre.x);
        EXPECT_FLOAT_EQ(picture->frame().midY(), centre.y);
    }
    // The picture is asked for by its png name, and the library answers with the path of an svg.
    EXPECT_NE(ui::ImageLibrary::shared().pathFor("chart_shadow_small.png").find("chart_shadow_small.svg"), std::string::npos);
    // The keys name the session values to show, here the 142 and 178 set in ride().
    pie.setValue1KeyWithinSession("avgHeartRate");
    pie.setValue2KeyWithinSession("maxHeartRate");
    pie.layoutSubviews();
    EXPECT_EQ(pie.infoLabel()->text(), "avg 142 / max 178");
    EXPECT_FLOAT_EQ(pie.chart()->radius(), ChartsCell::kPieRadius);
    EXPECT_FLOAT_EQ(pie.chart()->alpha(), 0.7f);
    pie.loadingSessionDataFinished();
    EXPECT_FALSE(pie.isLoading());
    EXPECT_FLOAT_EQ(pie.chart()->alpha(), 1);

    // In the detail table's width the split table's info line shows whole, at most a little
    // smaller than its 14 points.
    ChartsCell picture(session, ChartsCell::kChartTypeIcon, "Split Table");
    picture.setInfoText("Fastest Split, Max. Elevation");
    picture.setFrame(ui::Rect(0, 0, 320, 50));
    picture.layoutIfNeeded();
    const ui::Label& info = *picture.infoLabel();
    // The smallest size allowed is 0.8 of the label's font, 11.2 for 14 points. A text still too
    // wide at that size fails the next check.
    const float drawn = ui::fittingFontSize(info.text(), info.font(), info.frame().width(), info.font().size() * 0.8f);
    EXPECT_LE(ui::TextMeasurer::current().width(info.text(), info.font().withSize(drawn)), info.frame().width());
    EXPECT_LE(info.convertRectTo(info.bounds(), &picture).maxX(), picture.bounds().width());
    EXPECT_FALSE(picture.chart());
    // With one line the headline moves down from 4 to 15 to fill the room of the hidden info line.
    // Switching back must restore both.
    picture.setSingleLineEnabled(true);
    EXPECT_TRUE(picture.infoLabel()->isHidden());
    EXPECT_FLOAT_EQ(picture.headlineLabel()->frame().y(), 15);
    picture.setSingleLineEnabled(false);
    EXPECT_FALSE(picture.infoLabel()->isHidden());
    EXPECT_FLOAT_EQ(picture.headlineLabel()->frame().y(), 4);
}

// Every row has the grey arrow at its right; a pie row also the table's disclosure accessory,
// in the same place; a picture row has no accessory. The texts end before the arrow.
TEST_F(Charts, EveryRowHasTheGreyArrowAndAPieRowTheDisclosureAccessory) {
    const struct {
        int type;
        bool accessory;
    } rows[] = {{ChartsCell::kChartTypePie, true}, {ChartsCell::kChartTypeIcon, false}};
    for (const auto& row : rows) {
        ChartsCell cell(ride(), row.type, "Heart Rate Zones");
        cell.setFrame(ui::Rect(0, 0, 320, 70));
        cell.layoutIfNeeded();
        const auto& arrow = cell.detailDisclosureArrow();
        ASSERT_TRUE(arrow) << row.type;
        EXPECT_FALSE(arrow->image().isNull()) << row.type;
        // The arrow belongs to the cell itself and not to its content view, so its frame can be
        // compared directly with the cell's 320 points of width.
        EXPECT_EQ(arrow->superview(), &cell) << row.type;
        EXPECT_FALSE(arrow->isHidden()) << row.type;
        EXPECT_GT(arrow->frame().x(), 280) << row.type;
        EXPECT_LE(arrow->frame().maxX(), 310) << row.type;
        EXPECT_NEAR(arrow->frame().midY(), 35, 1) << row.type;
        EXPECT_EQ(cell.accessoryType(), row.accessory ? ui::TableViewCellAccessory::DisclosureIndicator
                                                      : ui::TableViewCellAccessory::None)
            << row.type;
        EXPECT_EQ(bool(cell.accessoryView()), row.accessory) << row.type;
        if (cell.accessoryView()) {
            // The accessory is a view of its own, not the arrow handed out twice, yet it is
            // centred on the same x.
            EXPECT_NE(cell.accessoryView(), std::static_pointer_cast<ui::View>(arrow));
            EXPECT_FLOAT_EQ(cell.accessoryView()->frame().midX(), arrow->frame().midX());
        }
        const ui::Label& headline = *cell.headlineLabel();
        EXPECT_LE(headline.convertRectTo(headline.bounds(), &cell).maxX(), arrow->frame().x()) << row.type;
    }
}

TEST_F(Charts, RangesFromTheBordersInForce) {
    using C = ChartsDetailViewController;
    // Six borders give five ranges. Each range ends one below the next border, so that no value
    // belongs to two zones, except the last, which includes its end: 171 - 190.
    EXPECT_EQ(C::rangeTexts({100, 120, 140, 155, 171, 190}),
              (std::vector<std::string>{"100 - 119", "120 - 139", "140 - 154", "155 - 170", "171 - 190"}));
    auto own = ride();
    own->setCadenceZoneBegin(50);
    own->setCadenceZone12(70);
    own->setCadenceZone23(90);
    own->setCadenceZone34(110);
    own->setCadenceZoneEnd(150);
    // A complete set of borders on the ride goes before the settings'. The false asks for the
    // cadence borders instead of the heart rate ones.
    EXPECT_EQ(C::rangeTexts(C::bordersForSession(*own, false)),
              (std::vector<std::string>{"50 - 69", "70 - 89", "90 - 109", "110 - 150"}));
    // One border of 0 makes the ride's whole set count as missing: all four ranges come from the
    // settings, not only the last.
    own->setCadenceZoneEnd(0);
    EXPECT_EQ(C::rangeTexts(C::bordersForSession(*own, false)),
              (std::vector<std::string>{"40 - 59", "60 - 79", "80 - 99", "100 - 120"}));
}

TEST_F(Charts, HeartRateScreenFillsItsRowsAndFollowsZoneSettings) {
    auto screen = open(5, ride());
    EXPECT_EQ(screen->title(), "Heart Rate Zones");
    // A reference to the screen's own rows, so the checks after each notification read the updated
    // labels.
    const auto& rows = screen->zoneRows();
    EXPECT_EQ(rows[0].name->text(), "Easy");
    EXPECT_EQ(rows[4].name->text(), "Red Line");
    EXPECT_EQ(rows[5].name->text(), "Not in zones");
    EXPECT_EQ(rows[1].fromTo->text(), "120 - 139");
    EXPECT_EQ(rows[4].fromTo->text(), "171 - 190");
    // 59 999 ms at 130 (zone 2) reads 00:00:59; 60 % of the ride.
    EXPECT_EQ(rows[1].time->text(), "00:00:59");
    // The time is cut to whole seconds but the share is rounded: 59.999 % reads 60.
    EXPECT_EQ(rows[1].percent->text(), "60");
    // 160 lies in 155 - 170, the fourth zone, for the remaining 40.001 s.
    EXPECT_EQ(rows[3].percent->text(), "40");
    EXPECT_EQ(rows[5].fromTo->text(), "");
    EXPECT_EQ(screen->avgValue()->text(), "142");
    EXPECT_EQ(screen->maxValue()->text(), "178");
    EXPECT_EQ(screen->avgLabel()->text(), "AVG");
    // The pie's first slice is the largest share, the 60 % of zone index 1.
    EXPECT_EQ(zonesOf(screen->chart()->values()).front(), 1);

    // A new border: 130 now lies in the first zone.
    settings->setHeartRateZone12(135);
    platform::NotificationCenter::defaultCenter().post("kNotifySettingsData", nullptr,
                                                       platform::Dictionary{{"heartRateZone12", 135}});
    EXPECT_EQ(rows[0].percent->text(), "60");
    EXPECT_EQ(rows[1].percent->text(), "0");
    EXPECT_EQ(rows[0].fromTo->text(), "100 - 134");

    // A border from another device: the cloud settings name the settings they took.
    settings->setHeartRateZone12(125);
    // This notification carries an array of names without values, where the one before had a
    // dictionary with the value. The screen must react to both forms and take the border from the
    // settings. With 125, the 130 is back in the second zone.
    postNotificationNameObjectUserObject(kNotifySettingsData, nullptr, platform::Array{"heartRateZone12"});
    EXPECT_EQ(rows[0].percent->text(), "0");
    EXPECT_EQ(rows[1].percent->text(), "60");
    EXPECT_EQ(rows[0].fromTo->text(), "100 - 124");
}

TEST_F(Charts, CadenceScreenHidesZoneZeroAndIgnoresZoneSettings) {
    auto screen = open(4, ride());
    EXPECT_EQ(screen->title(), "Cadence Zones");
    const auto& rows = screen->zoneRows();
    // The cadence zones fill rows 1 to 4, so a row's index is one more than its zone's: row 2
    // shows the second range, 60 - 79.
    EXPECT_TRUE(rows[0].name->isHidden());
    EXPECT_EQ(rows[1].name->text(), "Low");
    EXPECT_EQ(rows[2].name->text(), "Normal");
    EXPECT_EQ(rows[2].fromTo->text(), "60 - 79");
    EXPECT_EQ(rows[2].percent->text(), "100");
    EXPECT_EQ(screen->maxValue()->text(), "88");
    // With this border 70 would leave the second zone for the third, so an unchanged range and
    // share show that nothing was recalculated.
    settings->setCadenceZone23(65);
    platform::NotificationCenter::defaultCenter().post("kNotifySettingsData", nullptr,
                                                       platform::Dictionary{{"cadenceZone23", 65}});
    EXPECT_EQ(rows[2].fromTo->text(), "60 - 79");
    EXPECT_EQ(rows[2].percent->text(), "100");
}

// Without zone 0 the rows below it move up: the time outside all zones 38 points (its range
// 37), the average and maximum 32; the graph moves 39 points up and grows by as much. Zone
// rows 1 to 4 stay, the outside row takes zone 0's place, and nothing shown overlaps.
TEST_F(Charts, FourZonesMoveTheRowsBelowZoneZeroAndTheGraph) {
    auto five = open(5, ride());
    auto four = open(4, ride());
    const auto& h = five->zoneRows();
    const auto& c = four->zoneRows();
    using V = std::shared_ptr<ui::View>;
    // The moves expected from the five-zone to the four-zone screen: dy is the change of the top
    // edge, dh that of the height. Negative is upwards.
    const struct {
        const char* what;
        V inFive, inFour;
        float dy, dh;
    } moves[] = {
        {"zone 1 name", h[1].name, c[1].name, 0, 0},
        {"zone 4 range", h[4].fromTo, c[4].fromTo, 0, 0},
        {"zone 3 share", h[3].percent, c[3].percent, 0, 0},
        {"outside name", h[5].name, c[5].name, -38, 0},
        {"outside time", h[5].time, c[5].time, -38, 0},
        {"outside share", h[5].percent, c[5].percent, -38, 0},
        {"outside range", h[5].fromTo, c[5].fromTo, -37, 0},
        {"average caption", five->avgLabel(), four->avgLabel(), -32, 0},
        {"average", five->avgValue(), four->avgValue(), -32, 0},
        {"maximum caption", five->maxLabel(), four->maxLabel(), -32, 0},
        {"maximum", five->maxValue(), four->maxValue(), -32, 0},
        {"graph", five->graphContainer(), four->graphContainer(), -39, 39},
    };
    for (const auto& m : moves) {
        EXPECT_FLOAT_EQ(m.inFour->frame().y() - m.inFive->frame().y(), m.dy) << m.what;
        EXPECT_FLOAT_EQ(m.inFour->frame().height() - m.inFive->frame().height(), m.dh) << m.what;
    }
    EXPECT_FLOAT_EQ(c[5].name->frame().y(), h[0].name->frame().y());

    for (const auto& screen : {five, four}) {
        const int n = screen->numberOfZones();
        // The labels' frames are in this panel's coordinates, so they are checked against its
        // bounds. The pie lies in a container of its own and is converted first.
        const ui::View& panel = *screen->backgroundView();
        std::vector<std::pair<std::string, ui::Rect>> shown;
        for (int i = 0; i < 6; ++i) {
            const auto& r = screen->zoneRows()[std::size_t(i)];
            // Hidden labels are left out because they take no room on the screen: the outside row
            // stands in the place of the hidden zone 0.
            for (const auto& l : {r.name, r.fromTo, r.time, r.percent})
                if (!l->isHidden()) shown.emplace_back("row " + std::to_string(i) + " " + l->text(), l->frame());
        }
        for (const auto& l : {screen->avgLabel(), screen->avgValue(), screen->maxLabel(), screen->maxValue()})
            shown.emplace_back(l->text(), l->frame());
        shown.emplace_back("pie", screen->chartContainer()->convertRectTo(screen->chart()->frame(), &panel));
        for (std::size_t a = 0; a < shown.size(); ++a) {
            const ui::Rect& r = shown[a].second;
            EXPECT_TRUE(r.x() >= 0 && r.y() >= 0 && r.maxX() <= panel.bounds().width() && r.maxY() <= panel.bounds().height())
                << n << " zones: " << shown[a].first << " outside the panel";
            // Starts after a, so each pair is compared once and no rectangle with itself.
            for (std::size_t b = a + 1; b < shown.size(); ++b)
                EXPECT_FALSE(r.intersects(shown[b].second)) << n << " zones: " << shown[a].first << " over " << shown[b].first;
        }
        // The graph lies outside the panel, so here the panel's frame is used and not its bounds.
        EXPECT_GT(screen->graphContainer()->frame().y(), panel.frame().maxY()) << n;
    }
}

TEST_F(Charts, GraphOnlyForARecordedRide) {
    int made = 0;
    int series = -1;
    // The maker is set for the class and not for one screen, so it serves both screens opened
    // below. It counts its calls and keeps the code of the series asked for.
    ChartsDetailViewController::setGraphViewMaker([&](const ui::Rect& frame, std::shared_ptr<KVSession>, int code) {
        ++made;
        series = code;
        return std::make_shared<ui::View>(frame);
    });
    auto recorded = open(4, ride());
    EXPECT_EQ(made, 1);
    EXPECT_EQ(series, ChartsDetailViewController::kGraphSeriesCadence);
    EXPECT_TRUE(recorded->graphView());
    // This ride has the same samples as the recorded one; only the flag differs, so the missing
    // graph is due to the flag and not to missing data.
    auto manual = ride();
    manual->setManuallyEntered(true);
    auto entered = open(5, manual);
    // Still 1: the maker was not even called for the entered ride.
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(entered->graphView());
    // The maker holds references to this test's local variables and would outlive them, so it is
    // removed before the test ends.
    ChartsDetailViewController::setGraphViewMaker(nullptr);
}

}  // namespace charts_test
