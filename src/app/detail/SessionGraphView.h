#pragma once
// A ride as line graphs over distance or duration: up to five series (speed, pace, elevation,
// heart rate, cadence), each reduced to at most 100 points, on one x axis, a value axis on the
// left and, with two or more series, a second one on the right. The view is the data source
// of its series; setting a property draws nothing until reloadGraph or updateGraph.
// Main thread only.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/Label.h"
#include "ui/View.h"
#include "ui/XYGraph.h"

class KVSession;

// The white-card look of the ride graphs (transparent background, black 2-point axis lines).
class GraphTheme : public ui::GraphThemeBase {
public:
    void applyThemeToBackground(ui::XYGraph& graph) override;
    void applyThemeToPlotArea(ui::XYGraph& graph) override;
    void applyThemeToAxisSet(ui::XYGraph& graph) override;
};

class SessionGraphView : public ui::View, public ui::PlotDataSource {
public:
    // Series codes, as stored in graphsToDisplay and carried by each series as identifier.
    static constexpr int kGraphSpeed = 0, kGraphPace = 1, kGraphElevation = 2, kGraphHeartrate = 3, kGraphCadence = 4;
    static constexpr int kGraphBaseDistance = 0, kGraphBaseDuration = 1;
    static constexpr int kNoDataImageTag = 123;
    static constexpr std::size_t kMaxPoints = 100;
    static constexpr int kUndefinedAltitude = -32768;

    explicit SessionGraphView(const ui::Rect& frame = {});
    std::string className() const override { return "SessionGraphView"; }

    const std::shared_ptr<KVSession>& session() const { return session_; }
    void setSession(std::shared_ptr<KVSession> session) { session_ = std::move(session); }
    const std::vector<int>& graphsToDisplay() const { return graphsToDisplay_; }
    void setGraphsToDisplay(std::vector<int> codes) { graphsToDisplay_ = std::move(codes); }
    int graphBase() const { return graphBase_; }
    void setGraphBase(int base) { graphBase_ = base; }
    bool useFastRendering() const { return useFastRendering_; }
    void setUseFastRendering(bool on) { useFastRendering_ = on; }
    bool showAxisTitle() const { return showAxisTitle_; }
    void setShowAxisTitle(bool on) { showAxisTitle_ = on; }

    virtual void reloadGraph();
    virtual void updateGraph();
    bool isValidDataAvailable();
    void showNoDataImage();
    void hideNoDataImage();

    std::size_t numberOfRecordsForPlot(const ui::LinePlot& plot) override;
    std::optional<double> numberForPlot(const ui::LinePlot& plot, int field, std::size_t index) override;

    float speedForIndex(std::size_t i) const;
    int altitudeForIndex(std::size_t i) const;
    int heartrateForIndex(std::size_t i) const;
    int cadenceForIndex(std::size_t i) const;
    std::optional<double> xFieldValueForIndexInLocationArray(std::size_t i) const;

    void scaleToFitPlotSpace();
    virtual void expandPlotSpace(ui::PlotSpace& space);

    // The parts a caller or a test reads.
    const std::shared_ptr<ui::XYGraph>& graph() const { return graph_; }
    const std::shared_ptr<ui::GraphHostView>& hostView() const { return hostView_; }
    const std::shared_ptr<ui::View>& containerView() const { return container_; }
    const std::shared_ptr<ui::Label>& leftTitleLabel() const { return leftTitle_; }
    const std::shared_ptr<ui::Label>& rightTitleLabel() const { return rightTitle_; }
    // The axis label text of a value for a series code (the x formatters under -1 and -2:
    // distance and duration).
    std::string formattedValue(int code, double value) const;
    static constexpr int kFormatterDistance = -1, kFormatterDuration = -2;

    void layoutSubviews() override;

protected:
    // The overlay variant: its own theme, one title label, speed only from speed samples.
    struct Variant {
        bool overlay = false;
    };
    SessionGraphView(const ui::Rect& frame, Variant variant);

    void setupFormatter();
    // The source count of a series before the reduction to 100 points.
    std::size_t sourceCount(int code) const;
    bool speedFromLocations() const;
    std::optional<double> xValue(int code, std::size_t i) const;
    std::optional<double> yValue(int code, std::size_t i) const;
    // The y range of a series from its values' extremes.
    virtual ui::PlotRange fittedYRange(int code, double yMin, double yMax) const;
    void placeAxes();
    // The x axis's labels and tick placement for the base, and a value axis's for a series:
    // round ticks in the unit the labels show.
    void dressXAxis(ui::PlotAxis& x) const;
    void dressValueAxis(ui::PlotAxis& axis, int code) const;
    double minimumXLength() const;
    static ui::Color colorForCode(int code);

    Variant variant_;
    std::shared_ptr<KVSession> session_;
    std::vector<int> graphsToDisplay_;
    int graphBase_ = kGraphBaseDistance;
    bool useFastRendering_ = false;
    bool showAxisTitle_ = true;
    bool metric_ = true;  // the unit setting when the formatters were made

    std::unique_ptr<ui::GraphThemeBase> theme_;
    std::shared_ptr<ui::XYGraph> graph_;
    std::shared_ptr<ui::GraphHostView> hostView_;
    std::shared_ptr<ui::View> container_;
    std::shared_ptr<ui::Label> leftTitle_, rightTitle_;
    std::function<std::string(double)> distanceFormatter_, durationFormatter_, speedFormatter_, paceFormatter_,
        altitudeFormatter_, heartrateFormatter_, cadenceFormatter_;
};
