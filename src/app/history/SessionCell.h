#pragma once
// The row of one ride in the history list (100 points): distance, duration, ascent, date and
// sport, a row of icons for what the ride recorded (faint when it did not) and the strip of
// surface, feeling and weather icons. The list fills the texts; setting the ride shows the strip.
#include <memory>
#include <string>

#include "app/detail/KVAdditionalInfoImageView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"

class KVSession;

class SessionCell : public ui::TableViewCell {
public:
    static constexpr const char* kIdentifier = "SessionCell";
    static constexpr float kHeight = 100;
    static constexpr float kIconShown = 1.0f;
    static constexpr float kIconFaint = 0.25f;
    static constexpr float kHighlightedBackgroundAlpha = 0.2f;
    // The training label's place, and where it moves when the not-uploaded icon shows before it.
    static constexpr float kTrainingLabelX = 148;
    static constexpr float kTrainingLabelXWithSyncIcon = 165;

    SessionCell();
    std::string className() const override { return "SessionCell"; }

    const std::shared_ptr<KVSession>& session() const { return session_; }
    void setSession(std::shared_ptr<KVSession> session);

    void setHighlighted(bool on, bool animated = false) override;
    void setSelected(bool on, bool animated = false) override;

    const std::shared_ptr<ui::ImageView>& backgroundImageView() const { return backgroundImageView_; }
    const std::shared_ptr<ui::Label>& distanceLabel() const { return distanceLabel_; }
    const std::shared_ptr<ui::Label>& distanceUnitsLabel() const { return distanceUnitsLabel_; }
    const std::shared_ptr<ui::Label>& durationLabel() const { return durationLabel_; }
    const std::shared_ptr<ui::Label>& dateLabel() const { return dateLabel_; }
    const std::shared_ptr<ui::Label>& sportTypeLabel() const { return sportTypeLabel_; }
    const std::shared_ptr<ui::Label>& elevationLabel() const { return elevationLabel_; }
    const std::shared_ptr<ui::Label>& trainingLabel() const { return trainingLabel_; }
    const std::shared_ptr<ui::ImageView>& syncIconImageView() const { return syncIconImageView_; }
    const std::shared_ptr<ui::ImageView>& gpsIconImageView() const { return gpsIconImageView_; }
    const std::shared_ptr<ui::ImageView>& heartrateIconImageView() const { return heartrateIconImageView_; }
    const std::shared_ptr<ui::ImageView>& cadenceIconImageView() const { return cadenceIconImageView_; }
    const std::shared_ptr<ui::ImageView>& speedIconImageView() const { return speedIconImageView_; }
    const std::shared_ptr<ui::ImageView>& geoImageIconImageView() const { return geoImageIconImageView_; }
    const std::shared_ptr<ui::ImageView>& liveTrackingImageView() const { return liveTrackingImageView_; }
    const std::shared_ptr<ui::ImageView>& routeIconImageView() const { return routeIconImageView_; }
    const std::shared_ptr<KVAdditionalInfoImageView>& additionalInfoImageView() const { return additionalInfoImageView_; }

private:
    void setBackgroundAlpha(bool dimmed, bool animated, double duration);

    std::shared_ptr<KVSession> session_;
    std::shared_ptr<ui::ImageView> backgroundImageView_;
    std::shared_ptr<ui::Label> distanceLabel_, distanceUnitsLabel_, durationLabel_, dateLabel_, sportTypeLabel_,
        elevationLabel_, trainingLabel_;
    std::shared_ptr<ui::ImageView> syncIconImageView_, gpsIconImageView_, heartrateIconImageView_,
        cadenceIconImageView_, speedIconImageView_, geoImageIconImageView_, liveTrackingImageView_, routeIconImageView_;
    std::shared_ptr<KVAdditionalInfoImageView> additionalInfoImageView_;
};
