#pragma once
// The zone screen of a stored ride: heart rate in five zones or cadence in four, as a pie and a
// table (per zone its value range, time and share of the ride, then the time outside all
// zones), the ride's average and maximum below them, and a graph of the values over the ride's
// duration, all in one scrolling page.
// It keeps the ride detail's statistic object; the heart-rate screen follows changes of the
// heart-rate zone settings while it exists.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/charts/PieChart.h"
#include "platform/NotificationCenter.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/ViewController.h"

class KVSession;
class KVSessionStatistic;

class ChartsDetailViewController : public ui::ViewController {
public:
    static constexpr int kHeartRateZones = 5;
    static constexpr int kCadenceZones = 4;
    // The ride graph's series codes drawn under the table.
    static constexpr int kGraphSeriesHeartRate = 3;
    static constexpr int kGraphSeriesCadence = 4;

    // Makes the graph of a ride's series over its duration filling a frame; the ride graph
    // view installs itself here. Without one the graph area stays empty.
    using GraphViewMaker = std::function<std::shared_ptr<ui::View>(const ui::Rect& frame, std::shared_ptr<KVSession> session,
                                                                   int seriesCode)>;
    static void setGraphViewMaker(GraphViewMaker maker);

    ChartsDetailViewController(int numberOfZones, std::shared_ptr<KVSessionStatistic> statistic);
    std::string className() const override { return "ChartsDetailViewController"; }

    int numberOfZones() const { return numberOfZones_; }
    const std::shared_ptr<KVSessionStatistic>& statistic() const { return statistic_; }

    // The range text of each zone from its borders: each zone up to the next border minus 1,
    // the top zone up to the end border itself.
    static std::vector<std::string> rangeTexts(const std::vector<int>& borders);
    // The zone borders in force for a ride: its own when it has them, else the settings'.
    static std::vector<int> bordersForSession(const KVSession& session, bool heartRate);

    void viewDidLoad() override;
    void updateValues();
    // Zone borders again: from a settings screen or from another device.
    void settingsChanged(const platform::Notification& n);

    struct ZoneRow {
        std::shared_ptr<ui::Label> name, fromTo, time, percent;
        std::shared_ptr<ui::View> swatch;
    };
    // Rows 0 to 4 are the zones (row 0 hidden with four zones), row 5 outside all zones.
    const std::array<ZoneRow, 6>& zoneRows() const { return rows_; }
    const std::shared_ptr<ui::Label>& avgLabel() const { return avgLabel_; }
    const std::shared_ptr<ui::Label>& maxLabel() const { return maxLabel_; }
    const std::shared_ptr<ui::Label>& avgValue() const { return avgValue_; }
    const std::shared_ptr<ui::Label>& maxValue() const { return maxValue_; }
    const std::shared_ptr<PieChart>& chart() const { return chart_; }
    // The panel of the pie, the zone rows and the figures, and the pie's own container in it.
    const std::shared_ptr<ui::View>& backgroundView() const { return backgroundView_; }
    const std::shared_ptr<ui::View>& chartContainer() const { return chartContainer_; }
    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<ui::View>& graphContainer() const { return graphContainer_; }
    const std::shared_ptr<ui::View>& graphView() const { return graphView_; }

private:
    void localizeUI();

    int numberOfZones_;
    std::shared_ptr<KVSessionStatistic> statistic_;
    std::shared_ptr<PieChart> chart_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<ui::View> contentView_, backgroundView_, chartContainer_, graphContainer_, graphView_;
    std::shared_ptr<ui::ImageView> backgroundImageView_;
    std::shared_ptr<ui::Label> avgLabel_, maxLabel_, avgValue_, maxValue_;
    std::array<ZoneRow, 6> rows_;
    platform::ObserverBag observers_;
};
