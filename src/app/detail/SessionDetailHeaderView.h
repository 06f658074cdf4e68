#pragma once
// The top of the ride detail table: a small rounded map of the ride (or a picture for a ride
// without positions) beside its distance and duration, and a column of icons for what the ride
// recorded. A tap on the small map enlarges it over the whole screen, with zoom-to-fit, the map
// options, a chooser of the measure that colours the trace and the legend of its range; the
// route the ride followed shows while the map is enlarged. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/elements/KVAlignedContentView.h"
#include "app/elements/KVBubbleChooserView.h"
#include "app/map/KVUMapViewDelegate.h"
#include "app/routes/KVUMapOptionsViewController.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

class KVFSplitCalculatorModel;
class KVSession;
class KVUMapTraceModel;
class KVUMapView;
class KVUValueRangeView;
namespace ui {
class NavigationController;
}

class SessionDetailHeaderViewDelegate {
public:
    virtual ~SessionDetailHeaderViewDelegate() = default;
    // Where the enlarged map lives, and whose bar hides while it does (and presents the options).
    virtual std::shared_ptr<ui::View> superviewForLargeMap() = 0;
    virtual ui::NavigationController* navigationControllerForLargeMap() = 0;
};

class SessionDetailHeaderView : public ui::View,
                                public KVUMapViewDelegate,
                                public KVUMapOptionsDelegate,
                                public KVBubbleChooserViewDelegate {
public:
    static constexpr double kEnlargeSeconds = 0.4;
    static constexpr double kLegendSlideSeconds = 0.3;
    static const ui::Rect kMapViewSmallRect;
    static const ui::Rect kMapEnlargeButtonImageSmallRect;
    static const ui::Rect kMapEnlargeButtonImageLargeRect;

    // Builds the header; call prepareView once it is owned by a shared_ptr (create() does).
    static std::shared_ptr<SessionDetailHeaderView> create(const ui::Rect& frame, std::shared_ptr<KVSession> session);
    SessionDetailHeaderView(const ui::Rect& frame, std::shared_ptr<KVSession> session);
    ~SessionDetailHeaderView() override;
    std::string className() const override { return "SessionDetailHeaderView"; }

    void setDelegate(std::weak_ptr<SessionDetailHeaderViewDelegate> d) { delegate_ = std::move(d); }
    void gpsDataFinishedLoading();
    void setSplitCalculatorModel(const std::shared_ptr<KVFSplitCalculatorModel>& model);
    void updateLabels();
    void resetMap() override;
    bool isMapEnlarged() const { return isMapEnlarged_; }
    bool coloredTraceAllowed() const { return coloredTraceAllowed_; }
    void enlargeMapButtonClicked();
    void zoomToFitButtonTouched();
    void showOptionsButtonTouched();

    // ---- views ----
    const std::shared_ptr<KVSession>& session() const { return session_; }
    const std::shared_ptr<KVUMapView>& map() const { return map_; }
    const std::shared_ptr<ui::View>& mapContainer() const { return mapContainer_; }
    const std::shared_ptr<ui::Button>& mapEnlargeButton() const { return mapEnlargeButton_; }
    const std::shared_ptr<ui::ImageView>& mapEnlargeButtonImage() const { return mapEnlargeButtonImage_; }
    const std::shared_ptr<ui::Button>& zoomToFitButton() const { return zoomToFitButton_; }
    const std::shared_ptr<ui::Button>& showOptionsButton() const { return showOptionsButton_; }
    const std::shared_ptr<KVBubbleChooserView>& coloredTraceChooser() const { return chooser_; }
    const std::shared_ptr<KVUValueRangeView>& valueRangeView() const { return valueRangeView_; }
    const std::shared_ptr<KVUMapTraceModel>& sessionTraceModel() const { return sessionTraceModel_; }
    const std::shared_ptr<KVUMapTraceModel>& routeTraceModel() const { return routeTraceModel_; }
    const std::shared_ptr<ui::ImageView>& noMapImageView() const { return noMapImage_; }
    const std::vector<std::shared_ptr<ui::ImageView>>& dataIcons() const { return dataIcons_; }
    const std::shared_ptr<ui::Label>& distanceLabel() const { return distanceLabel_; }
    const std::shared_ptr<ui::Label>& distanceUnitLabel() const { return distanceUnitLabel_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    // The chooser's options: coloured-trace type and icon name.
    struct Option {
        std::int32_t type;
        std::string image;
        bool disabled = false;
    };
    const std::vector<Option>& bubbleChooserDataSource() const { return options_; }

    // ---- map view ----
    std::vector<int> supportedMapSources() override { return {0, 1, 2, 3, 4, 5}; }
    bool supportsActiveSessionLocationUpdate() override { return false; }
    ui::View::Ptr mapViewViewForAnnotation(KVUMapView& map, const std::shared_ptr<KVUMapAnnotation>& annotation) override;
    // ---- map options ----
    void mapOptionsChanged() override;
    std::optional<bool> changeMapSourceType(std::int32_t sourceType) override;
    std::optional<std::int32_t> shownMapSourceType() const override;
    // ---- chooser ----
    int numberOfOptionsForBubbleChooserView(KVBubbleChooserView&) override { return int(options_.size()); }
    ui::Image bubbleChooserViewImageForArrayIndex(KVBubbleChooserView& chooser, int index) override;
    void bubbleChooserViewDidSelectItemAtIndex(KVBubbleChooserView& chooser, int index) override;

    void layoutSubviews() override;

private:
    void prepareView();
    void createMapContainer();
    void createTrace();
    void createRoute();
    void updateColoredTraceValueRangeBar();
    void enlarge();
    void shrink();
    // The map's legal mark keeps clear of what lies over the map now: the enlarge icon, and
    // the legend bar while it is in.
    void keepLegalMarkClear();

    std::shared_ptr<KVSession> session_;
    std::weak_ptr<SessionDetailHeaderViewDelegate> delegate_;
    std::shared_ptr<KVFSplitCalculatorModel> splitCalculatorModel_;
    bool coloredTraceAllowed_ = false;
    bool isMapEnlarged_ = false;
    std::vector<Option> options_;

    std::shared_ptr<KVUMapView> map_;
    std::shared_ptr<ui::View> mapContainer_;
    std::shared_ptr<ui::Button> mapEnlargeButton_, zoomToFitButton_, showOptionsButton_;
    std::shared_ptr<ui::ImageView> mapEnlargeButtonImage_, noMapImage_;
    std::shared_ptr<KVBubbleChooserView> chooser_;
    std::shared_ptr<KVUValueRangeView> valueRangeView_;
    std::shared_ptr<KVUMapTraceModel> sessionTraceModel_, routeTraceModel_;
    std::shared_ptr<ui::Label> distanceLabel_, distanceUnitLabel_, timeLabel_;
    std::shared_ptr<KVAlignedContentView> distanceCaption_, durationCaption_;
    std::vector<std::shared_ptr<ui::ImageView>> dataIcons_;
};
