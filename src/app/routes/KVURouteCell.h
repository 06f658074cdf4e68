#pragma once
// The rows of the route lists: KVURouteCell shows one route (map thumbnail, name, sport type,
// length, ascent with its icon, community stars, distance to its start and the search's mark
// on a pin); KVURouteHeaderCell is the header row above a list's routes. The list fills them.
#include <memory>
#include <string>

#include "app/elements/KVUTableGradientBaseCell.h"
#include "app/routes/KVURateView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

class KVURouteCell : public KVUTableGradientBaseCell {
public:
    static constexpr int kThumbnailPixels = 112;  // the static map is asked for at this size
    static constexpr float kIconGap = 2;          // points between the ascent icon and its text

    explicit KVURouteCell(std::string reuseIdentifier = "contentCell");
    std::string className() const override { return "KVURouteCell"; }

    void layoutSubviews() override;

    const std::shared_ptr<ui::ImageView>& traceImageView() const { return traceImageView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& locationLabel() const { return locationLabel_; }
    const std::shared_ptr<ui::Label>& elevationLabel() const { return elevationLabel_; }
    const std::shared_ptr<ui::Label>& distanceLabel() const { return distanceLabel_; }
    const std::shared_ptr<ui::ImageView>& sportTypeImageView() const { return sportTypeImageView_; }
    const std::shared_ptr<KVURateView>& ratingView() const { return ratingView_; }
    const std::shared_ptr<ui::ImageView>& elevationImageView() const { return elevationImageView_; }
    const std::shared_ptr<ui::ImageView>& identificationPinImageView() const { return identificationPinImageView_; }
    const std::shared_ptr<ui::Label>& identificationLabel() const { return identificationLabel_; }
    // The address whose thumbnail the cell waits for; a late answer for an earlier row is dropped.
    const std::string& thumbnailUrl() const { return thumbnailUrl_; }
    void setThumbnailUrl(std::string url) { thumbnailUrl_ = std::move(url); }

private:
    std::shared_ptr<ui::ImageView> traceImageView_;
    std::shared_ptr<ui::Label> nameLabel_, locationLabel_, elevationLabel_, distanceLabel_;
    std::shared_ptr<ui::ImageView> sportTypeImageView_;
    std::shared_ptr<KVURateView> ratingView_;
    std::shared_ptr<ui::ImageView> elevationImageView_, identificationPinImageView_;
    std::shared_ptr<ui::Label> identificationLabel_;
    std::string thumbnailUrl_;
};

class KVURouteHeaderCell : public ui::TableViewCell {
public:
    explicit KVURouteHeaderCell(std::string reuseIdentifier = "headerCell");
    std::string className() const override { return "KVURouteHeaderCell"; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& numberOfSessionsLabel() const { return numberOfSessionsLabel_; }

private:
    std::shared_ptr<ui::Label> titleLabel_, numberOfSessionsLabel_;
};
