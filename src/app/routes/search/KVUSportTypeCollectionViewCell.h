#pragma once
// One sport type in the route search's sport-type grid: its image drawn in a flat colour and its
// name; the chosen one sits on the highlight image and is drawn white.
#include <memory>

#include "ui/CollectionView.h"

class KVFilledImageView;
namespace ui {
class ImageView;
class Label;
}  // namespace ui

class KVUSportTypeCollectionViewCell : public ui::CollectionViewCell {
public:
    explicit KVUSportTypeCollectionViewCell(const ui::Rect& frame = {});
    std::string className() const override { return "KVUSportTypeCollectionViewCell"; }

    const std::shared_ptr<KVFilledImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ui::Label>& label() const { return label_; }
    const std::shared_ptr<ui::View>& selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(std::shared_ptr<ui::View> v);
    void setSelected(bool on) override;
    void setHighlighted(bool on) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<KVFilledImageView> imageView_;
    std::shared_ptr<ui::Label> label_;
    std::shared_ptr<ui::View> selectedBackgroundView_;
};
