/*
 * Lays out the route row and the header row at fixed positions and leaves the content to the list.
 * The constructors create the views and add them to the content view; after that only the ascent
 * text and its icon move, in layoutSubviews, because they depend on the width of the text.
 */
#include "app/routes/KVURouteCell.h"

#include <cmath>

#include "ui/Font.h"

namespace {

const ui::Color routeCell_kDarkText = ui::Color(0.2f, 0.2f, 0.2f, 1);
const ui::Color routeCell_kGreyText = ui::Color(0.45f, 0.45f, 0.45f, 1);

// Shared by both cells. The clear background lets the cell's own background show behind the text.
std::shared_ptr<ui::Label> routeCell_makeLabel(const ui::Rect& frame, const ui::Font& font, const ui::Color& color,
                                     ui::TextAlignment alignment = ui::TextAlignment::Left) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(font);
    label->setTextColor(color);
    label->setBackgroundColor(ui::Color::clear());
    label->setTextAlignment(alignment);
    return label;
}

}  // namespace

KVURouteCell::KVURouteCell(std::string reuseIdentifier) : KVUTableGradientBaseCell(std::move(reuseIdentifier)) {
    ui::View& content = contentView();
    traceImageView_ = std::make_shared<ui::ImageView>(ui::Rect(20, 9, 56, 56));
    traceImageView_->setCornerRadius(2);
    // Without clipping, the picture would cover the rounded corners.
    traceImageView_->setClipsToBounds(true);
    nameLabel_ = routeCell_makeLabel({84, 8, 184, 20}, ui::Font::bold(15), routeCell_kDarkText);
    sportTypeImageView_ = std::make_shared<ui::ImageView>(ui::Rect(272, 7, 26, 26));
    sportTypeImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    distanceLabel_ = routeCell_makeLabel({84, 30, 80, 17}, ui::Font::bold(13), routeCell_kDarkText);
    elevationImageView_ = std::make_shared<ui::ImageView>(ui::Rect(166, 31, 14, 14));
    elevationImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    elevationImageView_->setImage(ui::Image::named("icn_dark_elevation.png"));
    elevationLabel_ = routeCell_makeLabel({182, 30, 64, 17}, ui::Font::bold(13), routeCell_kDarkText, ui::TextAlignment::Right);
    ratingView_ = std::make_shared<KVURateView>(ui::Rect(84, 50, 70, 14));
    locationLabel_ = routeCell_makeLabel({156, 49, 112, 16}, ui::Font::system(11), routeCell_kGreyText, ui::TextAlignment::Right);
    identificationPinImageView_ = std::make_shared<ui::ImageView>(ui::Rect(275, 37, 22, 28));
    identificationPinImageView_->setImage(ui::Image::named("route_pin.png"));
    identificationLabel_ = routeCell_makeLabel({275, 39, 22, 16}, ui::Font::bold(12), ui::Color::white(), ui::TextAlignment::Center);
    // The order is the stacking order: the mark's label comes after the pin, so its white text
    // lies on top of it.
    for (const ui::View::Ptr& v : std::initializer_list<ui::View::Ptr>{
             traceImageView_, nameLabel_, sportTypeImageView_, distanceLabel_, elevationImageView_, elevationLabel_, ratingView_,
             locationLabel_, identificationPinImageView_, identificationLabel_})
        content.addSubview(v);

    // What loading from the storyboard did: left-aligned small stars one point apart.
    ratingView_->setAlignment(KVURateView::AlignLeft);
    ratingView_->setPadding(1);
    ratingView_->setFullStarImage(ui::Image::named("route-detail_icn_star_yellow_small.png"));
    ratingView_->setEmptyStarImage(ui::Image::named("route-detail_icn_star_grey_small.png"));
}

// Runs on every layout, so a reused row with a new ascent text is fitted again. It can repeat
// without drift, since the new frame keeps the old right edge.
void KVURouteCell::layoutSubviews() {
    KVUTableGradientBaseCell::layoutSubviews();
    // The ascent text grows to the left from a fixed right edge; its icon follows the start.
    const ui::Rect old = elevationLabel_->frame();
    const ui::Size fit = elevationLabel_->sizeThatFits({0, 0});
    const float top = std::trunc(old.midY() - fit.height / 2);
    // The label starts as 182 to 246. A text 40 wide and 16 high gets x = 246 - 40 = 206 and top =
    // trunc(38.5 - 8) = 30; cutting to whole points keeps the text sharp.
    elevationLabel_->setFrame({old.maxX() - fit.width, top, fit.width, fit.height});
    const ui::Rect label = elevationLabel_->frame();
    const ui::Rect icon = elevationImageView_->frame();
    // For that label the 14-point icon is centred at 206 - 7 - 2 = 197. It then spans 190 to 204,
    // two points short of the text.
    elevationImageView_->setCenter({label.x() - std::trunc(icon.width() / 2) - kIconGap, label.midY()});
}

// The title ends at 220, where the right-aligned count begins, so the two labels do not overlap.
KVURouteHeaderCell::KVURouteHeaderCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
    titleLabel_ = routeCell_makeLabel({20, 5, 200, 20}, ui::Font::bold(14), routeCell_kDarkText);
    numberOfSessionsLabel_ = routeCell_makeLabel({220, 5, 80, 20}, ui::Font::system(13), routeCell_kGreyText, ui::TextAlignment::Right);
    contentView().addSubview(titleLabel_);
    contentView().addSubview(numberOfSessionsLabel_);
}
