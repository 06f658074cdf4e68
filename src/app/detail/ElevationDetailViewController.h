#pragma once
// The elevation graph of a ride: its altitude over the distance ridden, under a header with
// the average speed and the ascent. In live mode it follows the running ride: it redraws on
// every valid position, takes the ride up when one starts or an old one is resumed, and clears
// the graph when the ride stops or is deleted. Main thread only.
#include <memory>

#include "platform/NotificationCenter.h"
#include "ui/Label.h"
#include "ui/ViewController.h"

class KVSession;

class ElevationProfileView : public ui::View {
public:
    using ui::View::View;
    std::string className() const override { return "ElevationProfileView"; }
    void setSession(std::shared_ptr<KVSession> session);
    void draw(ui::GraphicsContext& ctx, const ui::Rect& rect) override;
    // Points drawn at the last draw (tests).
    std::size_t pointCount() const;

private:
    std::shared_ptr<KVSession> session_;
};

class ElevationDetailViewController : public ui::ViewController {
public:
    explicit ElevationDetailViewController(std::shared_ptr<KVSession> session);
    std::string className() const override { return "ElevationDetailViewController"; }

    bool isLiveSession() const { return isLiveSession_; }
    void setIsLiveSession(bool on) { isLiveSession_ = on; }
    void setFrame(const ui::Rect& frame);
    const std::shared_ptr<KVSession>& session() const { return session_; }
    void setSession(std::shared_ptr<KVSession> session);
    void updateGraph();
    void reloadSession();
    void resetGraph();
    void updateHeader();

    const std::shared_ptr<ElevationProfileView>& graphView() const { return graphView_; }
    const std::shared_ptr<ui::Label>& maxSpeedView() const { return maxSpeedView_; }
    const std::shared_ptr<ui::Label>& maxElevationView() const { return maxElevationView_; }

    void viewDidLoad() override;

private:
    void registerNotifications();

    std::shared_ptr<KVSession> session_;
    bool isLiveSession_ = false;
    std::shared_ptr<ui::View> graphContainer_;
    std::shared_ptr<ElevationProfileView> graphView_;
    std::shared_ptr<ui::Label> titleLabel_, maxSpeedView_, maxSpeedUnitView_, maxElevationView_, maxElevationUnitView_;
    platform::ObserverBag observers_;
};
