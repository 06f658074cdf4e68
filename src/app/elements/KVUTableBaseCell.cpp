/*
 * Draws the card's edges in a container that serves as the cell's background view. The constructor
 * makes the lasting parts once, while layoutSubviews places them and builds the caps that suit the
 * cell type. Changing the type just requests a layout, so the caps follow at the next pass.
 */
#include "app/elements/KVUTableBaseCell.h"

KVUTableBaseCell::KVUTableBaseCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
    leftShadowImage_ = ui::Image::named("table_shadow_left.png");
    rightShadowImage_ = ui::Image::named("table_shadow_right.png");
    topImage_ = ui::Image::named("table_top.png");
    bottomImage_ = ui::Image::named("table_bottom");

    dividerView_ = std::make_shared<ui::View>();
    dividerView_->setBackgroundColor(ui::Color::white());
    auto line = std::make_shared<ui::View>(ui::Rect(0, 0, 293, 1));
    line->setBackgroundColor(ui::Color(0, 0, 0, 0.15f));
    dividerView_->addSubview(line);

    leftShadowImageView_ = std::make_shared<ui::ImageView>(leftShadowImage_.stretchable(0, 0));
    rightShadowImageView_ = std::make_shared<ui::ImageView>(rightShadowImage_.stretchable(0, 0));

    backgroundContainerView_ = std::make_shared<ui::View>();
    if (backgroundView()) backgroundView()->setBackgroundColor(ui::Color::clear());
    backgroundContainerView_->addSubview(dividerView_);
    backgroundContainerView_->addSubview(leftShadowImageView_);
    backgroundContainerView_->addSubview(rightShadowImageView_);
    // The cap methods add to backgroundView(), so the container has to be installed before the
    // first layout.
    setBackgroundView(backgroundContainerView_);
}

void KVUTableBaseCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const float h = frame().height();
    // The divider fills the lowest two points, a faint dark line above a white one. Its span of 13
    // to 306 fits exactly between the shadow strips.
    dividerView_->setFrame({13, h - 2, 293, 2});
    backgroundContainerView_->setFrame({0, 0, 320, h});

    // Caps are rebuilt each time, so a reused cell never keeps those of its old position.
    if (topImageView_) topImageView_->removeFromSuperview();
    if (bottomImageView_) bottomImageView_->removeFromSuperview();
    topImageView_.reset();
    bottomImageView_.reset();
    dividerView_->setHidden(cellType_ == Last);

    // The strips stop short where a cap is drawn: 6 points at the top, 3 at the bottom. For h = 75
    // they run from 6 to 72 for Only, 0 to 72 for Last, 6 to 75 for First and the full height
    // otherwise.
    float shadowY = 0, shadowHeight = h;
    switch (cellType_) {
    case Only:
        addTopView();
        addBottomView();
        shadowY = 6;
        shadowHeight = h - 9;
        break;
    case Last:
        addBottomView();
        shadowHeight = h - 3;
        break;
    case First:
        addTopView();
        shadowY = 6;
        shadowHeight = h - 6;
        break;
    default: break;
    }
    leftShadowImageView_->setFrame({11, shadowY, 2, shadowHeight});
    rightShadowImageView_->setFrame({306, shadowY, 2, shadowHeight});
}

void KVUTableBaseCell::addTopView() {
    // An existing cap is kept, which is why layoutSubviews resets both pointers before calling
    // this.
    if (topImageView_) return;
    topImageView_ = std::make_shared<ui::ImageView>(
        ui::Rect(11, -3, topImage_.size().width, topImage_.size().height));
    topImageView_->setImage(topImage_);
    if (backgroundView()) backgroundView()->addSubview(topImageView_);
}

// The cap begins 3 points above the cell's lower edge, just where the shortened shadow strips end,
// and takes its size from the picture.
void KVUTableBaseCell::addBottomView() {
    if (bottomImageView_) return;
    const float h = frame().height();
    bottomImageView_ = std::make_shared<ui::ImageView>(
        ui::Rect(11, h - 3, bottomImage_.size().width, bottomImage_.size().height));
    bottomImageView_->setImage(bottomImage_);
    if (backgroundView()) backgroundView()->addSubview(bottomImageView_);
}
