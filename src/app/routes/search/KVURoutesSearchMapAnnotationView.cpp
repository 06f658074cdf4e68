/*
 * Creates the bar's subviews once, at fixed places, and leaves them empty for its owner to fill
 * through the accessors. The name takes the upper line; length, ascent and stars share the lower
 * one. The places fit a width of 320 points and do not depend on the frame passed in.
 */
#include "app/routes/search/KVURoutesSearchMapAnnotationView.h"

#include "app/routes/KVURateView.h"
#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

KVURoutesSearchMapAnnotationView::KVURoutesSearchMapAnnotationView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color(0.13f, 0.13f, 0.13f, 1));
    // Adds the label to the bar as well as returning it, so a caller only has to store it.
    auto label = [this](const ui::Rect& r, float size, bool bold) {
        auto l = std::make_shared<ui::Label>(r);
        l->setFont(bold ? ui::Font::bold(size) : ui::Font::system(size));
        l->setTextColor(ui::Color::white(1, 1));
        l->setBackgroundColor(ui::Color(0, 0, 0, 0));
        addSubview(l);
        return l;
    };
    // The sport pictures are drawn dark: a light tile keeps them in sight on the bar's ground.
    sportTypeImageView_ = std::make_shared<ui::ImageView>(ui::Rect{8, 12, 38, 38});
    sportTypeImageView_->setBackgroundColor(ui::Color::white(0.9f, 1));
    sportTypeImageView_->setCornerRadius(6);
    // Centre mode leaves the picture at its own size within the 38-point tile.
    sportTypeImageView_->setContentMode(ui::ContentMode::Center);
    addSubview(sportTypeImageView_);
    nameLabel_ = label(ui::Rect{54, 6, 258, 20}, 15, true);
    distanceImageView_ = std::make_shared<ui::ImageView>(ui::Image::named("icon_distance"));
    // The lower line is centred at y 39: a 14-point icon from 32 and an 18-point text from 30 both
    // have their middle there. Each icon ends 4 points before its text, here 54 + 14 = 68 against
    // 72.
    distanceImageView_->setFrame(ui::Rect{54, 32, 14, 14});
    addSubview(distanceImageView_);
    distanceLabel_ = label(ui::Rect{72, 30, 80, 18}, 13, false);
    elevationImageView_ = std::make_shared<ui::ImageView>(ui::Image::named("icon_elevationUp"));
    elevationImageView_->setFrame(ui::Rect{156, 32, 14, 14});
    addSubview(elevationImageView_);
    elevationLabel_ = label(ui::Rect{174, 30, 70, 18}, 13, false);
    // Stars to the left, one point apart.
    ratingView_ = std::make_shared<KVURateView>(ui::Rect{248, 32, 66, 14});
    ratingView_->setFullStarImage(ui::Image::named("route-detail_icn_star_yellow_small"));
    ratingView_->setEmptyStarImage(ui::Image::named("route-detail_icn_star_grey_small"));
    ratingView_->setAlignment(0);
    ratingView_->setPadding(1);
    addSubview(ratingView_);
}
