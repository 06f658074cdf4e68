#pragma once
// A table row drawn as a card 293 points wide between two shadow strips, with top and bottom
// cap pictures on the first and last rows of a section and a thin divider between rows.
#include <memory>
#include <string>

#include "ui/ImageView.h"
#include "ui/TableViewCell.h"

class KVUTableBaseCell : public ui::TableViewCell {
public:
    // The cell's position in its section.
    enum CellType { Middle = 0, First = 1, Last = 2, Only = 3 };

    explicit KVUTableBaseCell(std::string reuseIdentifier = {});
    std::string className() const override { return "KVUTableBaseCell"; }

    int cellType() const { return cellType_; }
    void setCellType(int type) {
        cellType_ = type;
        setNeedsLayout();
    }

    void layoutSubviews() override;
    void addTopView();
    void addBottomView();

    const ui::Image& leftShadowImage() const { return leftShadowImage_; }
    const ui::Image& rightShadowImage() const { return rightShadowImage_; }
    const ui::Image& topImage() const { return topImage_; }
    const ui::Image& bottomImage() const { return bottomImage_; }
    const std::shared_ptr<ui::ImageView>& leftShadowImageView() const { return leftShadowImageView_; }
    const std::shared_ptr<ui::ImageView>& rightShadowImageView() const { return rightShadowImageView_; }
    const std::shared_ptr<ui::ImageView>& topImageView() const { return topImageView_; }
    const std::shared_ptr<ui::ImageView>& bottomImageView() const { return bottomImageView_; }
    const std::shared_ptr<ui::View>& dividerView() const { return dividerView_; }
    const std::shared_ptr<ui::View>& backgroundContainerView() const { return backgroundContainerView_; }

private:
    int cellType_ = Middle;
    ui::Image leftShadowImage_, rightShadowImage_, topImage_, bottomImage_;
    std::shared_ptr<ui::ImageView> leftShadowImageView_, rightShadowImageView_, topImageView_, bottomImageView_;
    std::shared_ptr<ui::View> dividerView_, backgroundContainerView_;
};
