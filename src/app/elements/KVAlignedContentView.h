#pragma once
// An icon and a text side by side, aligned left (0), centre (1) or right (2) as one block.
#include <memory>
#include <string>

#include "ui/ImageView.h"
#include "ui/Label.h"

class KVAlignedContentView : public ui::View {
public:
    KVAlignedContentView(const ui::Rect& frame, const ui::Image& image, const std::string& text, int alignment);
    explicit KVAlignedContentView(const ui::Rect& frame) : KVAlignedContentView(frame, ui::Image(), "", 1) {}
    std::string className() const override { return "KVAlignedContentView"; }

    void setFrame(const ui::Rect& frame) override;
    const ui::Image& iconImage() const { return iconView_->image(); }
    void setIconImage(const ui::Image& image);
    const std::string& text() const { return textLabel_->text(); }
    void setText(const std::string& text);
    int alignment() const { return alignment_; }
    void setAlignment(int alignment);
    int iconLabelGap() const { return iconLabelGap_; }
    void setIconLabelGap(int gap) { iconLabelGap_ = gap; }
    int getXOffsetForLabelSize(ui::Size labelSize) const;
    void realignContent();

    const std::shared_ptr<ui::ImageView>& iconView() const { return iconView_; }
    const std::shared_ptr<ui::Label>& textLabel() const { return textLabel_; }

private:
    std::shared_ptr<ui::ImageView> iconView_;
    std::shared_ptr<ui::Label> textLabel_;
    int iconLabelGap_ = 2;
    int alignment_ = 1;
};
