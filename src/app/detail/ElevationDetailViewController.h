#pragma once
// The elevation chart: a ride's elevation with one second series (speed, pace or heart rate)
// over distance or duration, under a header with the average speed and the ascent. A tap on
// the graph changes the second series, the toggle under it the base. The ride detail pushes it
// for a stored ride; the ride tab embeds it live, and then it follows the running ride: it
// redraws on every valid position, takes the ride up when one starts or an old one is resumed,
// and clears the graph when the ride stops or is deleted. Main thread only.
#include <memory>
#include <vector>

#include "app/detail/KVImageToggleButton.h"
#include "app/detail/SessionGraphView.h"
#include "platform/NotificationCenter.h"
#include "ui/Label.h"
#include "ui/ViewController.h"

class KVSession;
class KVAlignedContentView;
class KVGradientView;

class ElevationDetailViewController : public ui::ViewController, public KVImageToggleButtonDelegate {
public:
    // The second series: speed, pace, heart rate.
    static constexpr int kSecondSpeed = 0, kSecondPace = 1, kSecondHeartrate = 2;

    explicit ElevationDetailViewController(std::shared_ptr<KVSession> session);
    std::string className() const override { return "ElevationDetailViewController"; }

    bool isLiveSession() const { return isLiveSession_; }
    void setIsLiveSession(bool on) { isLiveSession_ = on; }
    void setFrame(const ui::Rect& frame);
    const std::shared_ptr<KVSession>& session() const { return session_; }
    void setSession(std::shared_ptr<KVSession> session);
    int currentGraphToDisplay() const { return currentGraphToDisplay_; }
    std::vector<int> graphsToDisplay() const;

    // The ride graph, made on first call; null for a manually entered ride.
    std::shared_ptr<SessionGraphView> graphView();
    void graphWasTaped();
    void reloadGraphAndFlipBack();

    // The live handlers: each does nothing unless the screen follows the running ride.
    void updateGraph();
    void reloadSession();
    void resetGraph();
    void updateHeader();

    void toggleButtonSelectedIndex(KVImageToggleButton& toggle, int index) override;
    void toggleButtonStyleLabel(ui::Label& label) override;

    const std::shared_ptr<ui::Label>& maxSpeedView() const { return maxSpeedView_; }
    const std::shared_ptr<ui::Label>& maxElevationView() const { return maxElevationView_; }
    const std::shared_ptr<ui::Label>& maxSpeedUnitView() const { return maxSpeedUnitView_; }
    const std::shared_ptr<ui::Label>& maxElevationUnitView() const { return maxElevationUnitView_; }
    const std::shared_ptr<KVAlignedContentView>& maxSpeedAlignedView() const { return maxSpeedAlignedView_; }
    const std::shared_ptr<KVAlignedContentView>& maxElevationAlignedView() const { return maxElevationAlignedView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::View>& graphContainer() const { return graphContainer_; }
    const std::shared_ptr<KVImageToggleButton>& toggleButton() const { return toggleButton_; }
    const std::shared_ptr<ui::Button>& graphTapButton() const { return graphTapButton_; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    void registerNotifications();
    void localizeUI();
    void layoutHeaderValues();
    void placeToggle();
    void layoutCard();
    std::string cardTitle() const;

    std::shared_ptr<KVSession> session_;
    bool isLiveSession_ = false;
    int currentGraphToDisplay_ = kSecondSpeed;
    std::shared_ptr<KVAlignedContentView> maxSpeedAlignedView_, maxElevationAlignedView_;
    std::shared_ptr<ui::View> graphContainer_;
    std::shared_ptr<SessionGraphView> graphView_;
    std::shared_ptr<ui::Button> graphTapButton_;
    std::shared_ptr<KVImageToggleButton> toggleButton_;
    std::shared_ptr<KVGradientView> backgroundView_;
    std::shared_ptr<ui::Label> titleLabel_, maxSpeedView_, maxSpeedUnitView_, maxElevationView_, maxElevationUnitView_;
    platform::ObserverBag observers_;
};
