#pragma once
// The legend bar above an enlarged ride map coloured by a measure (30 points high): a colour
// strip from green to red along the top, the scale's lower bound at the left, the upper at the
// right, and the measure's icon and name in the middle.
#include <memory>
#include <string>

#include "ui/ImageView.h"
#include "ui/Label.h"

class KVUValueRangeView : public ui::View {
public:
    static constexpr float kHeight = 30;
    static constexpr float kStripHeight = 6;
    static constexpr float kSideInset = 12;
    static constexpr float kIconGap = 4;

    explicit KVUValueRangeView(const ui::Rect& frame);
    std::string className() const override { return "KVUValueRangeView"; }

    void setFrame(const ui::Rect& frame) override;
    void setLeftText(const std::string& text);
    void setRightText(const std::string& text);
    void setCenterText(const std::string& text);
    // Replaces the icon view with a new one (none for a null image).
    void setIconImage(const ui::Image& image);

    const std::shared_ptr<ui::Label>& leftTextLabel() const { return left_; }
    const std::shared_ptr<ui::Label>& rightTextLabel() const { return right_; }
    const std::shared_ptr<ui::Label>& centeredTextLabel() const { return centre_; }
    const std::shared_ptr<ui::ImageView>& iconImageView() const { return icon_; }

    void layoutSubviews() override;
    void draw(ui::GraphicsContext& ctx, const ui::Rect& rect) override;

private:
    std::shared_ptr<ui::Label> left_, right_, centre_;
    std::shared_ptr<ui::ImageView> icon_;
};
