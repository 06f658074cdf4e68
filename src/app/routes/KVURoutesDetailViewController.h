#pragma once
// One route of the Routes tab: its map (full screen and offline download in the map panel),
// its profile, length and ascent, the community stars with the number of ratings, the rider's
// own rating on a panel that slides over the values, a bookmark, the description with "More",
// the tags, and "Use Route", which hands the route to the ride tab. The trace comes through the
// route manager; until it has come an overlay with a spinner covers the map and "Use Route"
// waits. Main thread only.
#include <memory>
#include <string>

#include "app/routes/KVURateView.h"
#include "app/routes/KVURouteSharing.h"
#include "app/routes/KVURouteElevationView.h"
#include "app/routes/KVURouteMapView.h"
#include "app/routes/KVURoutesSettingsProtocol.h"
#include "app/routes/KVUTagListView.h"
#include "framework/formatter/KVDistanceFormatter.h"
#include "framework/formatter/KVElevationFormatter.h"
#include "framework/records/KVFRouteProtocol.h"
#include "platform/NotificationCenter.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/ViewController.h"

class KVURoutesDetailViewController : public ui::ViewController,
                                      public KVURateViewDelegate,
                                      public KVURouteMapViewDelegate {
public:
    using RouteRef = std::shared_ptr<KVFRouteProtocol>;
    static constexpr double kRatePanelSlide = 0.6;   // s
    static constexpr double kFadeIn = 0.7;           // s: map and profile once the trace came
    static constexpr double kCloseAfterStar = 0.4;   // s
    static constexpr double kFullScreenChange = 0.4; // s
    static constexpr float kPanelShift = 320;        // points the rating panel slides
    static constexpr float kWidth = 320, kHeight = 416;

    KVURoutesDetailViewController();
    ~KVURoutesDetailViewController() override;
    std::string className() const override { return "KVURoutesDetailViewController"; }

    const RouteRef& route() const { return route_; }
    void setRoute(RouteRef route) { route_ = std::move(route); }
    std::shared_ptr<KVURoutesSettingsProtocol> routesSettings() const { return routesSettings_.lock(); }
    void setRoutesSettings(std::weak_ptr<KVURoutesSettingsProtocol> s) { routesSettings_ = std::move(s); }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void localizeUI();
    void updateLabels();
    void updateRatingUI();
    void updateBookmarkButton();

    // ---- actions ----
    void rateRoute();
    void hideRateView();
    void bookmarkThisRoute();
    void useThisRoute();
    void showWholeDescription();
    void rateViewChangedToNewRate(KVURateView& view, float rate) override;

    // ---- the map panel's full screen ----
    void routeMapViewDidRequireFullScreenWithAnimationToFrameCompletion(KVURouteMapView& view, std::function<void(ui::Rect)> animation,
                                                                       std::function<void(bool)> completion) override;
    void routeMapViewDidDismissFullScreenWithAnimationCompletion(KVURouteMapView& view, std::function<void()> animation,
                                                                std::function<void(bool)> completion) override;
    ui::ViewController* presentingViewControllerForRouteMapView() override { return this; }

    // ---- what it shows ----
    const std::shared_ptr<ui::Label>& elevationHeadlineLabel() const { return elevationHeadlineLabel_; }
    const std::shared_ptr<ui::Label>& distanceHeadlineLabel() const { return distanceHeadlineLabel_; }
    const std::shared_ptr<ui::Label>& ratingHeadlineLabel() const { return ratingHeadlineLabel_; }
    const std::shared_ptr<ui::Label>& elevationLabel() const { return elevationLabel_; }
    const std::shared_ptr<ui::Label>& distanceLabel() const { return distanceLabel_; }
    const std::shared_ptr<ui::Label>& tagsHeadlineLabel() const { return tagsHeadlineLabel_; }
    const std::shared_ptr<ui::Label>& descriptionHeadlineLabel() const { return descriptionHeadlineLabel_; }
    const std::shared_ptr<ui::Label>& descriptionLabel() const { return descriptionLabel_; }
    const std::shared_ptr<ui::Button>& rateRouteButton() const { return rateRouteButton_; }
    const std::shared_ptr<ui::Button>& bookmarkButton() const { return bookmarkButton_; }
    const std::shared_ptr<ui::Button>& useRouteButton() const { return useRouteButton_; }
    const std::shared_ptr<ui::Button>& showMoreDescriptionButton() const { return showMoreDescriptionButton_; }
    const std::shared_ptr<KVURateView>& rateStarView() const { return rateStarView_; }
    const std::shared_ptr<KVURateView>& rateStarViewBig() const { return rateStarViewBig_; }
    const ui::View::Ptr& rateBigContainerView() const { return rateBigContainerView_; }
    const ui::View::Ptr& topValuesView() const { return topValuesView_; }
    const ui::View::Ptr& detailBottomView() const { return detailBottomView_; }
    const ui::View::Ptr& bottomContentView() const { return bottomContentView_; }
    const ui::View::Ptr& containerView() const { return containerView_; }
    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<KVURouteMapView>& routeMapView() const { return routeMapView_; }
    const std::shared_ptr<KVURouteElevationView>& elevationGraphView() const { return elevationGraphView_; }
    const std::shared_ptr<KVUTagListView>& tagList() const { return tagList_; }
    const ui::View::Ptr& mapOverlay() const { return mapOverlay_; }
    const std::shared_ptr<ui::ActivityIndicatorView>& traceIndicator() const { return indicator_; }
    const std::shared_ptr<ui::Label>& traceFailureLabel() const { return traceFailureLabel_; }
    bool isMapFullScreen() const { return mapFullScreen_; }
    const std::shared_ptr<KVURouteSharing>& sharing() const { return sharing_; }

private:
    void initializeViewWithRouteValues();
    void registerNotifications();
    void styleUI();
    void showShareButton();
    std::shared_ptr<KVURoutesDetailViewController> self();
    bool metricUnits() const;

    RouteRef route_;
    std::weak_ptr<KVURoutesSettingsProtocol> routesSettings_;
    std::shared_ptr<ui::Label> elevationHeadlineLabel_, distanceHeadlineLabel_, ratingHeadlineLabel_, elevationLabel_, distanceLabel_;
    std::shared_ptr<ui::Label> tagsHeadlineLabel_, descriptionHeadlineLabel_, descriptionLabel_;
    std::shared_ptr<ui::Button> rateRouteButton_, bookmarkButton_, useRouteButton_, showMoreDescriptionButton_;
    std::shared_ptr<KVURateView> rateStarView_, rateStarViewBig_;
    ui::View::Ptr rateBigContainerView_, topValuesView_, detailBottomView_, bottomContentView_, containerView_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<KVURouteMapView> routeMapView_;
    std::shared_ptr<KVURouteElevationView> elevationGraphView_;
    std::shared_ptr<KVDistanceFormatter> distanceFormatter_;
    std::shared_ptr<KVElevationFormatter> elevationFormatter_;
    std::shared_ptr<KVUTagListView> tagList_;
    ui::View::Ptr mapOverlay_;
    std::shared_ptr<ui::ActivityIndicatorView> indicator_;
    std::shared_ptr<ui::Label> traceFailureLabel_;
    std::string lastFailureReason_;  // of the last failed request seen while the trace loads
    bool ignoreRateChanges_ = false;
    bool ratePanelMoving_ = false;  // the rating panel slides in or out
    float tabBarYOrigin_ = 0;
    float mapResizeHeightDelta_ = 0;
    ui::Rect smallMapViewFrame_;
    bool mapFullScreen_ = false;
    std::shared_ptr<KVURouteSharing> sharing_;
    platform::ObserverBag observers_;
};
