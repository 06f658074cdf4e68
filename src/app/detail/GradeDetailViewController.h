#pragma once
// How a stored ride divides into the grade zones uphill, flat and downhill: the share of its
// time and of its distance in each zone as whole percentages beside two pies, the time and
// distance in each zone, and the distance, average and maximum grade of the uphill and downhill
// parts. Built once from the grade statistics the ride detail hands over; it only displays.
#include <array>
#include <cstdint>
#include <memory>

#include "app/charts/PieChart.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/ViewController.h"

class KVFGradeData;

class GradeDetailViewController : public ui::ViewController {
public:
    static constexpr float kPieRadius = 48;

    GradeDetailViewController();  // from the layout "GradeDetailViewController"
    std::string className() const override { return "GradeDetailViewController"; }

    const std::shared_ptr<KVFGradeData>& gradeData() const { return gradeData_; }
    void setGradeData(std::shared_ptr<KVFGradeData> data) { gradeData_ = std::move(data); }

    // Whole-percent shares of uphill, flat and downhill, each rounded by itself (they need not
    // add up to 100); all 0 when the total is nothing.
    static std::array<int, 3> timeShares(std::int32_t upMs, std::int32_t flatMs, std::int32_t downMs);
    static std::array<int, 3> distanceShares(float upMetres, float flatMetres, float downMetres);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void setPercentages();
    void localizeUI();

    // Zone rows of both panels: 0 uphill, 1 flat, 2 downhill.
    struct ZoneRow {
        std::shared_ptr<ui::Label> title, percentage, value;
    };
    struct InfoPanel {
        std::shared_ptr<ui::View> container;
        std::shared_ptr<ui::ImageView> background;
        std::shared_ptr<ui::Label> title, averageLabel, averageValue, maxLabel, maxValue, distanceValue;
    };
    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<ui::View>& durationChartContainerView() const { return durationPanel_; }
    const std::shared_ptr<ui::View>& distanceChartContainerView() const { return distancePanel_; }
    const std::shared_ptr<ui::Label>& durationChartTitleLabel() const { return durationTitle_; }
    const std::shared_ptr<ui::Label>& distanceChartTitleLabel() const { return distanceTitle_; }
    const std::array<ZoneRow, 3>& durationZones() const { return durationZones_; }
    const std::array<ZoneRow, 3>& distanceZones() const { return distanceZones_; }
    const InfoPanel& upZone() const { return upZone_; }
    const InfoPanel& downZone() const { return downZone_; }
    const std::shared_ptr<PieChart>& durationPieChart() const { return durationPie_; }
    const std::shared_ptr<PieChart>& distancePieChart() const { return distancePie_; }

private:
    std::shared_ptr<ui::View> makeChartPanel(const ui::Rect& frame, std::shared_ptr<ui::Label>& title,
                                             std::array<ZoneRow, 3>& zones, std::shared_ptr<PieChart>& pie);
    InfoPanel makeInfoPanel(const ui::Rect& frame);

    std::shared_ptr<KVFGradeData> gradeData_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<ui::View> contentView_, durationPanel_, distancePanel_;
    std::shared_ptr<ui::Label> durationTitle_, distanceTitle_;
    std::array<ZoneRow, 3> durationZones_, distanceZones_;
    InfoPanel upZone_, downZone_;
    std::shared_ptr<PieChart> durationPie_, distancePie_;
};
