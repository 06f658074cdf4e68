/*
 * Lays out, draws and removes a text bubble beside a control. Presenting measures the message,
 * picks the side and the pointer position, and draw later paints from those two results. target_
 * doubles as the sign that the tip is wanted: presenting sets it, dismissing clears it, and the
 * delayed removal looks at it before acting.
 */
#include "app/sensorsettings/KVPopTipView.h"

#include <algorithm>

#include "ui/Animation.h"
#include "ui/GestureRecognizer.h"
#include "ui/GraphicsContext.h"
#include "ui/TextLayout.h"

KVPopTipView::KVPopTipView(std::string message) : message_(std::move(message)) {
    setBackgroundColor(std::nullopt);
    label_ = std::make_shared<ui::Label>();
    label_->setBackgroundColor(std::nullopt);
    label_->setTextColor(ui::Color::white());
    label_->setFont(ui::Font::bold(13));
    label_->setNumberOfLines(0);
    label_->setTextAlignment(ui::TextAlignment::Center);
    label_->setText(message_);
    addSubview(label_);
    addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) { dismissByUser(); }));
}

// Changes the text only. The frame is measured in presentPointingAtView, so a longer message needs
// the tip to be presented again.
void KVPopTipView::setMessage(std::string message) {
    message_ = std::move(message);
    label_->setText(message_);
}

void KVPopTipView::setTextColor(ui::Color c) { label_->setTextColor(c); }

void KVPopTipView::presentPointingAtView(const ui::View& target, ui::View& container, bool animated) {
    target_ = &target;
    const ui::Size text = ui::measureText(message_, label_->font(), {kMaxWidth - 2 * kPadding, 0}, ui::LineBreakMode::WordWrap);
    const float w = std::min(kMaxWidth, text.width + 2 * kPadding);
    const float h = text.height + 2 * kPadding + kPointerHeight;
    const ui::Rect at = target.convertRectTo(target.bounds(), &container);
    const ui::Rect box = container.bounds();
    const float centreX = at.x() + at.width() / 2;
    // Centres the tip on the control but keeps it 4 inside the container. In a container 320 wide,
    // a tip of 200 for a control centred at 300 moves from 200 to 116, and the pointer sits at
    // 184. The inner max keeps the clamp's bounds in order when the tip is wider than the
    // container.
    const float x = std::clamp(centreX - w / 2, box.x() + 4, std::max(box.x() + 4, box.maxX() - w - 4));
    // Below the control when it fits, else above with the pointer down.
    pointsDown_ = at.maxY() + h > box.maxY() && at.y() - h >= box.y();
    // When neither side has room, the tip stays below.
    const float y = pointsDown_ ? at.y() - h : at.maxY();
    pointerX_ = std::clamp(centreX - x, 10.0f, w - 10);
    setFrame({x, y, w, h});
    label_->setFrame({kPadding, (pointsDown_ ? 0 : kPointerHeight) + kPadding, w - 2 * kPadding, text.height});
    if (superview() != &container) {
        removeFromSuperview();
        container.addSubview(shared_from_this());
    }
    setNeedsDisplay();
    if (!animated) {
        setAlpha(1);
        return;
    }
    const ui::Rect end = frame();
    if (presentation_ == Presentation::Slide) {
        // Starts 10 further from the control and moves toward it, whichever side it is on.
        setFrame({end.x(), end.y() + (pointsDown_ ? -10.0f : 10.0f), end.width(), end.height()});
        setAlpha(0);
        ui::Animation::animate(kPresentSeconds, [this, end] {
            setFrame(end);
            setAlpha(1);
        });
    } else {
        setAlpha(0);
        ui::Animation::animate(kPresentSeconds, [this] { setAlpha(1); });
    }
}

void KVPopTipView::dismissAnimated(bool animated) {
    // Cleared at once, so a new presentation during the delay is recognizable by a target that is
    // set again.
    target_ = nullptr;
    if (!animated) return removeFromSuperview();
    // Its superview keeps it alive while it fades.
    std::weak_ptr<ui::View> weak = shared_from_this();
    setAlpha(0);
    ui::Animation::animate(kPresentSeconds, [] {}, [weak](bool) {
        auto self = std::static_pointer_cast<KVPopTipView>(weak.lock());
        // Presented again meanwhile: it stays.
        if (self && !self->target_) self->removeFromSuperview();
    });
}

void KVPopTipView::dismissByUser() {
    // Removal may drop the last owner, and the callback still needs the object.
    auto keep = shared_from_this();
    dismissAnimated(true);
    if (onDismissedByUser_) onDismissedByUser_(*this);
}

void KVPopTipView::draw(ui::GraphicsContext& ctx, const ui::Rect&) {
    // The box leaves a strip of kPointerHeight on the control's side, and the triangle fills it,
    // 16 wide at its base.
    const ui::Rect b = bounds();
    const ui::Rect box = pointsDown_ ? ui::Rect{0, 0, b.width(), b.height() - kPointerHeight}
                                     : ui::Rect{0, kPointerHeight, b.width(), b.height() - kPointerHeight};
    ctx.setFillColor(tipColor_);
    ctx.beginPath();
    ctx.addRoundedRect(box, 6);
    ctx.fillPath();
    ctx.beginPath();
    if (pointsDown_) {
        ctx.moveTo({pointerX_ - kPointerHeight, box.maxY()});
        ctx.addLineTo({pointerX_, b.height()});
        ctx.addLineTo({pointerX_ + kPointerHeight, box.maxY()});
    } else {
        ctx.moveTo({pointerX_ - kPointerHeight, kPointerHeight});
        ctx.addLineTo({pointerX_, 0});
        ctx.addLineTo({pointerX_ + kPointerHeight, kPointerHeight});
    }
    ctx.closePath();
    ctx.fillPath();
}
