#pragma once
// The bar at the bottom of the route search's map: name, sport, length, ascent and community
// rating of the route whose pin is selected. A tap on it opens the route.
#include <memory>

#include "ui/View.h"

class KVURateView;
namespace ui {
class ImageView;
class Label;
}  // namespace ui

class KVURoutesSearchMapAnnotationView : public ui::View {
public:
    static constexpr float kHeight = 63;  // points
    explicit KVURoutesSearchMapAnnotationView(const ui::Rect& frame);
    std::string className() const override { return "KVURoutesSearchMapAnnotationView"; }

    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& distanceLabel() const { return distanceLabel_; }
    const std::shared_ptr<ui::Label>& elevationLabel() const { return elevationLabel_; }
    const std::shared_ptr<ui::ImageView>& sportTypeImageView() const { return sportTypeImageView_; }
    const std::shared_ptr<KVURateView>& ratingView() const { return ratingView_; }

private:
    std::shared_ptr<ui::Label> nameLabel_, distanceLabel_, elevationLabel_;
    std::shared_ptr<ui::ImageView> sportTypeImageView_, distanceImageView_, elevationImageView_;
    std::shared_ptr<KVURateView> ratingView_;
};
