/*
 * Draws a text bubble with a triangular pointer on its top edge. The constructor sizes the view
 * around the wrapped text, presentPointingAtPoint places it in a host and works out where the
 * pointer goes, and draw uses that position. A touch fades the view out and tells the delegate.
 */
#include "app/share/KVPopTipView.h"

#include <algorithm>
#include <cmath>

#include "ui/Animation.h"
#include "ui/GraphicsContext.h"
#include "ui/TextLayout.h"

namespace {

constexpr float popTip_kFontSize = 14;
constexpr float popTip_kCornerRadius = 6;
constexpr float popTip_kEdgeMargin = 4;  // points the bubble keeps from the host's sides
constexpr double popTip_kFadeSeconds = 0.3;

}  // namespace

namespace sharing {

KVPopTipView::KVPopTipView(const std::string& message, float maxWidth) : message_(message) {
    setBackgroundColor(ui::Color::clear());
    label_ = std::make_shared<ui::Label>();
    label_->setBackgroundColor(std::nullopt);
    label_->setFont(ui::Font::system(popTip_kFontSize));
    label_->setNumberOfLines(0);
    label_->setTextAlignment(ui::TextAlignment::Center);
    label_->setText(message);
    // With a maxWidth of 150 the text wraps at 134. Text measuring 100.3 by 33.4 is rounded up to
    // 101 by 34, which gives a frame of 117 by 58 with the pointer.
    const ui::Size text = ui::measureText(message, label_->font(), ui::Size{maxWidth - 2 * kPadding, 1000}, ui::LineBreakMode::WordWrap);
    const float width = std::ceil(text.width) + 2 * kPadding;
    const float height = std::ceil(text.height) + 2 * kPadding;
    setFrame(ui::Rect(0, 0, width, height + kPointerHeight));
    label_->setFrame(ui::Rect(kPadding, kPointerHeight + kPadding, width - 2 * kPadding, std::ceil(text.height)));
    addSubview(label_);
}

void KVPopTipView::presentPointingAtPoint(ui::View& host, ui::Point target, bool animated) {
    const ui::Rect b = host.bounds();
    const float width = frame().width();
    // Centred on the target, then kept inside the host: a 120 wide bubble aimed at 295 in a 320
    // wide host moves from 235 to 196, with its pointer at 99. The inner max keeps the upper bound
    // from falling below the lower one, which std::clamp does not allow.
    const float x = std::clamp(target.x - width / 2, popTip_kEdgeMargin, std::max(popTip_kEdgeMargin, b.width() - width - popTip_kEdgeMargin));
    setFrame(ui::Rect(x, target.y, width, frame().height()));
    pointerX_ = target.x - x;
    host.addSubview(sharedFromThis());
    if (animated) {
        setAlpha(0);
        ui::Animation::animate(popTip_kFadeSeconds, [this] { setAlpha(1); });
    }
}

void KVPopTipView::dismissAnimated(bool animated) {
    // Leaving the superview may drop the last other reference; this one lasts until the method
    // returns.
    auto keep = sharedFromThis();
    if (!animated) {
        removeFromSuperview();
        return;
    }
    // The animation belongs to this view: its completion must not own the view too.
    std::weak_ptr<ui::View> weak = keep;
    ui::Animation::animate(popTip_kFadeSeconds, [this] { setAlpha(0); }, [weak](bool) {
        if (auto tip = weak.lock()) tip->removeFromSuperview();
    });
}

void KVPopTipView::tapped() {
    // The delegate is told as the fade starts and may let go of the tip; this reference keeps it
    // valid for the call.
    auto keep = sharedFromThis();
    dismissAnimated(true);
    if (auto d = delegate_.lock()) d->popTipViewWasDismissedByUser(*this);
}

void KVPopTipView::touchesEnded(const ui::Touches&) { tapped(); }

void KVPopTipView::draw(ui::GraphicsContext& ctx, const ui::Rect& rect) {
    (void)rect;
    const ui::Rect b = bounds();
    // The top 8 points belong to the pointer, a triangle 16 wide at its base with its tip at y 0.
    const ui::Rect box(0, kPointerHeight, b.width(), b.height() - kPointerHeight);
    ctx.setFillColor(bubble_);
    ctx.beginPath();
    ctx.addRoundedRect(box, popTip_kCornerRadius);
    ctx.moveTo({pointerX_ - kPointerHeight, kPointerHeight});
    ctx.addLineTo({pointerX_, 0});
    ctx.addLineTo({pointerX_ + kPointerHeight, kPointerHeight});
    ctx.closePath();
    ctx.fillPath();
}

}  // namespace sharing
