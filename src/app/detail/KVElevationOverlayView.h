#pragma once
// A small translucent graph panel for the running ride: a rounded dark panel with the ride's
// elevation that switches, on a tap, between the whole ride and a window of the values just
// ahead. The graph inside is a compact ride graph with white axes and one value axis.
// No screen of the application places the panel yet. Main thread only.
#include <memory>
#include <vector>

#include "app/detail/SessionGraphView.h"
#include "platform/NotificationCenter.h"
#include "ui/Button.h"

// White axes on a transparent background.
class FennowlarkOverlayGraphTheme : public ui::GraphThemeBase {
public:
    void applyThemeToBackground(ui::XYGraph& graph) override;
    void applyThemeToPlotArea(ui::XYGraph& graph) override;
    void applyThemeToAxisSet(ui::XYGraph& graph) override;
};

class SessionValueOverlayGraphView : public SessionGraphView {
public:
    explicit SessionValueOverlayGraphView(const ui::Rect& frame = {});
    std::string className() const override { return "SessionValueOverlayGraphView"; }

    bool showOnlyApproachingValues() const { return showOnlyApproachingValues_; }
    void setShowOnlyApproachingValues(bool on) { showOnlyApproachingValues_ = on; }
    // Start of the window of values ahead, in metres (distance) or seconds (duration).
    int positionForApproachingValues() const { return positionForApproachingValues_; }
    void setPositionForApproachingValues(int position) { positionForApproachingValues_ = position; }

    const std::shared_ptr<ui::Label>& titleLabel() const { return leftTitle_; }

    void reloadGraph() override;
    void updateGraph() override;
    void expandPlotSpace(ui::PlotSpace& space) override;

protected:
    ui::PlotRange fittedYRange(int code, double yMin, double yMax) const override;

private:
    bool showOnlyApproachingValues_ = false;
    int positionForApproachingValues_ = 0;
};

class KVElevationOverlayView : public ui::View {
public:
    explicit KVElevationOverlayView(const ui::Rect& frame);
    std::string className() const override { return "KVElevationOverlayView"; }

    const std::shared_ptr<KVSession>& session() const { return session_; }
    void setSession(std::shared_ptr<KVSession> session);
    bool isLiveSession() const { return isLiveSession_; }
    void setIsLiveSession(bool on) { isLiveSession_ = on; }
    const std::vector<int>& graphsToDisplay() const { return graphsToDisplay_; }

    // Made on first call; null for a manually entered ride.
    std::shared_ptr<SessionValueOverlayGraphView> graphView();
    const std::shared_ptr<ui::Button>& tapButton() const { return tapButton_; }
    void graphTaped();

    // The live handlers: each does nothing unless the panel follows the running ride.
    void updateGraph();
    void reloadSession();
    void resetGraph();

    void draw(ui::GraphicsContext& ctx, const ui::Rect& rect) override;

private:
    void registerNotifications();

    std::shared_ptr<KVSession> session_;
    bool isLiveSession_ = false;
    std::vector<int> graphsToDisplay_;
    std::shared_ptr<SessionValueOverlayGraphView> graphView_;
    std::shared_ptr<ui::Button> tapButton_;
    platform::ObserverBag observers_;
};
