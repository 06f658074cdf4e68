#include "app/detail/KVUValueRangeView.h"

#include <cmath>

#include "ui/GraphicsContext.h"
#include "ui/TextLayout.h"

namespace {
std::shared_ptr<ui::Label> legend_legendLabel() {
    auto l = std::make_shared<ui::Label>(ui::Rect());
    l->setTextColor(ui::Color::white());
    l->setBackgroundColor(ui::Color::clear());
    l->setFont(ui::Font::system(14));
    return l;
}
ui::Rect legend_rounded(float x, float y, float w, float h) {
    return ui::Rect(std::round(x), std::round(y), std::round(w), std::round(h));
}
}  // namespace

KVUValueRangeView::KVUValueRangeView(const ui::Rect& frame)
    : ui::View(ui::Rect(frame.x(), frame.y(), frame.width(), kHeight)) {
    left_ = legend_legendLabel();
    right_ = legend_legendLabel();
    centre_ = legend_legendLabel();
    addSubview(left_);
    addSubview(right_);
    addSubview(centre_);
}

void KVUValueRangeView::setFrame(const ui::Rect& frame) {
    ui::View::setFrame(ui::Rect(frame.x(), frame.y(), frame.width(), kHeight));
}

void KVUValueRangeView::setLeftText(const std::string& text) {
    left_->setText(text);
    setNeedsLayout();
}
void KVUValueRangeView::setRightText(const std::string& text) {
    right_->setText(text);
    setNeedsLayout();
}
void KVUValueRangeView::setCenterText(const std::string& text) {
    centre_->setText(text);
    setNeedsLayout();
}

void KVUValueRangeView::setIconImage(const ui::Image& image) {
    if (icon_) icon_->removeFromSuperview();
    icon_.reset();
    if (image) {
        icon_ = std::make_shared<ui::ImageView>(image);
        icon_->setContentMode(ui::ContentMode::ScaleAspectFit);
        icon_->setBackgroundColor(std::nullopt);
        addSubview(icon_);
    }
    setNeedsLayout();
}

void KVUValueRangeView::layoutSubviews() {
    ui::View::layoutSubviews();
    const ui::Rect b = bounds();
    const float top = kStripHeight, height = b.height() - kStripHeight;
    const float left = kSideInset, right = b.width() - kSideInset;
    auto fit = [](const std::shared_ptr<ui::Label>& l) {
        return ui::measureText(l->text(), l->font(), {0, 0}, ui::LineBreakMode::Clip, 1);
    };
    const ui::Size l = fit(left_), r = fit(right_), c = fit(centre_);
    left_->setFrame(legend_rounded(left, top + (height - l.height) / 2, l.width, l.height));
    right_->setFrame(legend_rounded(right - r.width, top + (height - r.height) / 2, r.width, r.height));
    const float cx = (left + right) / 2 - c.width / 2;
    centre_->setFrame(legend_rounded(cx, top + (height - c.height) / 2, c.width, c.height));
    if (icon_) icon_->setFrame(legend_rounded(cx - kIconGap - c.height, top + (height - c.height) / 2, c.height, c.height));
}

void KVUValueRangeView::draw(ui::GraphicsContext& ctx, const ui::Rect& rect) {
    ui::View::draw(ctx, rect);
    const float w = bounds().width();
    ctx.setFillColor(ui::Color::black());
    ctx.fillRect(ui::Rect(0, 0, w, 4));
    ctx.save();
    ctx.clipToRect(ui::Rect(0, 2, w, 6));
    const ui::Gradient scale({{0.0f, ui::Color::rgb255(34, 255, 67)},
                              {0.25f, ui::Color::rgb255(230, 249, 70)},
                              {0.5f, ui::Color::rgb255(255, 254, 72)},
                              {0.75f, ui::Color::rgb255(252, 103, 37)},
                              {1.0f, ui::Color::rgb255(251, 0, 24)}});
    ctx.drawLinearGradient(scale, {0, 0}, {w, 0});
    ctx.restore();
}
