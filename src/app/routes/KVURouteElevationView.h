#pragma once
// A route's altitude profile: the altitude of its trace over the distance along it, one filled
// curve on a background picture, the lowest and highest altitude at the left edge. Enlarged
// (under the full-screen route map) it also writes the middle altitude, the distances at start,
// middle and end, and the altitude unit. The curve has at most kMaxPlotPoints points: a longer
// trace is cut into that many parts, each plotted as its mean altitude (or, with fast rendering,
// its centre point's). The curve is a line plot of the graph kit. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/routes/KVURoutesSettingsProtocol.h"
#include "framework/formatter/KVDistanceFormatter.h"
#include "framework/formatter/KVElevationFormatter.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/XYGraph.h"

class KVLocation;

// A range of the plot's axes: from location over length.
struct KVUPlotRange {
    double location = 0;
    double length = 0;
    double end() const { return location + length; }
    friend bool operator==(const KVUPlotRange&, const KVUPlotRange&) = default;
};

class KVURouteElevationView : public ui::View, public ui::PlotDataSource {
public:
    static constexpr std::size_t kMaxPlotPoints = 100;
    static constexpr int kUndefinedValue = -32768;
    static constexpr float kEnlargedHeight = 82;

    KVURouteElevationView();
    explicit KVURouteElevationView(const ui::Rect& frame);
    std::string className() const override { return "KVURouteElevationView"; }

    const std::vector<std::shared_ptr<KVLocation>>& gpsTrace() const { return gpsTrace_; }
    void setGpsTrace(std::vector<std::shared_ptr<KVLocation>> trace);
    bool isEnlargedView() const { return isEnlargedView_; }
    void setIsEnlargedView(bool on);
    bool useFastRendering() const { return useFastRendering_; }
    void setUseFastRendering(bool on) { useFastRendering_ = on; }
    std::shared_ptr<KVURoutesSettingsProtocol> routesSettings() const { return routesSettings_.lock(); }
    void setRoutesSettings(std::weak_ptr<KVURoutesSettingsProtocol> s) { routesSettings_ = std::move(s); }

    bool isValidDataAvailable() const { return !gpsTrace_.empty(); }
    void reloadGraph();
    void updateGraph();
    void scaleToFitPlotSpace();
    // Widens a plot space's ranges so the curve does not touch the edges; x always starts at 0.
    static void expandPlotSpace(KVUPlotRange& x, KVUPlotRange& y);
    void updateFormatters();

    // ---- the plot's data ----
    std::size_t numberOfRecords() const;
    // Field 0: distance; field 1: altitude (nothing for a part without any altitude).
    std::optional<double> numberForPlot(int field, std::size_t record) const;
    std::size_t numberOfRecordsForPlot(const ui::LinePlot&) override { return numberOfRecords(); }
    std::optional<double> numberForPlot(const ui::LinePlot&, int field, std::size_t index) override {
        return numberForPlot(field, index);
    }
    double xFieldValueForIndexInLocationArray(std::size_t record) const;
    int elevationForIndex(std::size_t record) const;

    const std::shared_ptr<ui::ImageView>& graphView() const { return graphView_; }
    // The graph over the background and its one curve.
    const std::shared_ptr<ui::XYGraph>& graph() const { return graph_; }
    const std::shared_ptr<ui::LinePlot>& plot() const { return plot_; }
    const std::shared_ptr<ui::Label>& maxElevationLabel() const { return maxElevationLabel_; }
    const std::shared_ptr<ui::Label>& halfElevationLabel() const { return halfElevationLabel_; }
    const std::shared_ptr<ui::Label>& minElevationLabel() const { return minElevationLabel_; }
    const std::shared_ptr<ui::Label>& maxDistanceLabel() const { return maxDistanceLabel_; }
    const std::shared_ptr<ui::Label>& halfDistanceLabel() const { return halfDistanceLabel_; }
    const std::shared_ptr<ui::Label>& minDistanceLabel() const { return minDistanceLabel_; }
    const std::shared_ptr<ui::Label>& elevationUnitLabel() const { return elevationUnitLabel_; }
    const KVDistanceFormatter& distanceFormatter() const { return distanceFormatter_; }
    const KVElevationFormatter& elevationFormatter() const { return elevationFormatter_; }
    // The ranges of the two plot spaces: the first carries the x axis, the second the curve.
    KVUPlotRange xAxisXRange() const { return axisX_; }
    KVUPlotRange xAxisYRange() const { return axisY_; }
    KVUPlotRange plotXRange() const { return plotX_; }
    KVUPlotRange plotYRange() const { return plotY_; }
    bool hasPlot() const { return hasPlot_; }

private:
    void build(const ui::Rect& frame);
    void layoutPlot();

    std::vector<std::shared_ptr<KVLocation>> gpsTrace_;
    std::shared_ptr<ui::ImageView> graphView_;
    std::shared_ptr<ui::XYGraph> graph_;
    std::shared_ptr<ui::LinePlot> plot_;
    std::shared_ptr<ui::PlotSpace> axisSpace_, plotSpace_;
    std::shared_ptr<ui::Label> maxElevationLabel_, halfElevationLabel_, minElevationLabel_;
    std::shared_ptr<ui::Label> maxDistanceLabel_, halfDistanceLabel_, minDistanceLabel_, elevationUnitLabel_;
    KVElevationFormatter elevationFormatter_;
    KVDistanceFormatter distanceFormatter_;
    bool useFastRendering_ = false;
    bool isEnlargedView_ = false;
    std::weak_ptr<KVURoutesSettingsProtocol> routesSettings_;
    bool hasPlot_ = false;
    ui::EdgeInsets graphPadding_;
    KVUPlotRange axisX_, axisY_, plotX_, plotY_;
};
