#include "app/elements/KVBubbleChooserView.h"

#include <cmath>

#include "ui/Animation.h"

KVBubbleChooserView::KVBubbleChooserView(const ui::Rect& frame, std::weak_ptr<KVBubbleChooserViewDelegate> delegate,
                                         const ui::Color& componentBackgroundColor, const ui::Color& dividerColor)
    : ui::View(frame),
      delegate_(std::move(delegate)),
      dividerColor_(dividerColor),
      componentBackroundColor_(componentBackgroundColor) {
    initializeUI();
}

void KVBubbleChooserView::initializeUI() {
    auto delegate = delegate_.lock();
    if (!delegate) return;
    const float w = frame().width(), h = frame().height();
    numberOfElements_ = delegate->numberOfOptionsForBubbleChooserView(*this);
    setBackgroundColor(ui::Color::clear());

    mainButton_ = ui::Button::make(ui::Button::Type::Custom, bounds());
    mainButton_->setBackgroundColor(componentBackroundColor_);
    mainButton_->setCornerRadius(8);
    mainButton_->setImage(delegate->bubbleChooserViewImageForArrayIndex(*this, 0));
    mainButton_->setTag(0);
    mainButton_->addTarget([this](ui::Control&) { mainButtonPressed(); }, ui::TouchUpInside);
    addSubview(mainButton_);

    originalFrame_ = frame();
    popupView_ = std::make_shared<ui::View>(ui::Rect(0, 0, w, 0));

    // The top cap: the upper, rounded half of a 10-point view.
    auto cap = std::make_shared<ui::View>(ui::Rect(0, 0, w, 5));
    cap->setClipsToBounds(true);
    auto rounded = std::make_shared<ui::View>(ui::Rect(0, 0, w, 10));
    rounded->setCornerRadius(4);
    rounded->setBackgroundColor(componentBackroundColor_);
    cap->addSubview(rounded);
    popupView_->addSubview(cap);

    float y = 5;
    const int n = numberOfElements_;
    for (int i = 0; i < n; ++i) {
        const bool first = i == 0, last = i == n - 1;
        // The first cell shares its top with the cap, the last its foot with the arrow's bar.
        float cellHeight = h - (first ? 5.0f : 0.0f) - (last ? 5.0f : 0.0f);
        auto cell = std::make_shared<ui::View>(ui::Rect(0, y, w, cellHeight));
        cell->setBackgroundColor(componentBackroundColor_);
        cell->setClipsToBounds(true);
        auto button = ui::Button::make(ui::Button::Type::Custom, {0, first ? -5.0f : 0.0f, w, h});
        button->setTag(i);
        button->setImage(delegate->bubbleChooserViewImageForArrayIndex(*this, i));
        button->addTarget([this](ui::Control& c) { optionClicked(c); }, ui::TouchUpInside);
        cell->addSubview(button);
        buttons_.push_back(button);
        y = std::trunc(y + cellHeight);
        if (!last) {
            auto divider = std::make_shared<ui::View>(ui::Rect(0, y, w, 1));
            divider->setBackgroundColor(dividerColor_);
            popupView_->addSubview(divider);
            y += 1;
        }
        popupView_->addSubview(cell);
    }

    arrowView_ = std::make_shared<KVBubbleChooserArrowView>(ui::Rect(0, y, w, 15));
    arrowView_->setFillColor(componentBackroundColor_);
    popupView_->addSubview(arrowView_);
    popupHeight_ = y + 18;  // 3 points between the arrow's tip and the button
    popupView_->setAlpha(0);
    addSubview(popupView_);
}

void KVBubbleChooserView::setSelectedIndex(int index) {
    selectedIndex_ = index;
    if (mainButton_ && index >= 0 && index < static_cast<int>(buttons_.size()))
        mainButton_->setImage(buttons_[static_cast<std::size_t>(index)]->imageForState(ui::StateNormal));
}

void KVBubbleChooserView::openOptionOverlay() {
    // An open bubble keeps the frame it had when closed, so closing it restores that one.
    if (!optionsClosed_ || !popupView_) return;
    originalFrame_ = frame();
    ui::Rect popup = popupView_->frame();
    popupView_->setFrame({popup.x(), popup.y(), popup.width(), popupHeight_});
    const ui::Rect f = frame();
    setFrame({f.x(), f.y() - popupHeight_, f.width(), f.height() + popupHeight_});
    const ui::Rect b = mainButton_->frame();
    mainButton_->setFrame({b.x(), b.y() + popupHeight_, b.width(), b.height()});
    std::weak_ptr<ui::View> self = sharedFromThis();
    std::weak_ptr<ui::View> popupRef = popupView_;
    bubbleMoving_ = true;
    ui::Animation::animate(
        0.2,
        [popupRef] {
            if (auto p = popupRef.lock()) p->setAlpha(1);
        },
        [self, this](bool) {
            if (self.lock()) bubbleMoving_ = false;
        });
    optionsClosed_ = false;
    setNeedsDisplay();
}

void KVBubbleChooserView::closeOptionOverlay() {
    if (optionsClosed_ || !popupView_) return;
    std::weak_ptr<ui::View> self = sharedFromThis();
    std::weak_ptr<ui::View> popupRef = popupView_;
    bubbleMoving_ = true;
    ui::Animation::animate(
        0.2,
        [popupRef] {
            if (auto p = popupRef.lock()) p->setAlpha(0);
        },
        [self, this](bool) {
            if (!self.lock()) return;
            setFrame(originalFrame_);
            const ui::Rect b = mainButton_->frame();
            mainButton_->setFrame({0, 0, b.width(), b.height()});
            optionsClosed_ = true;
            bubbleMoving_ = false;
            setNeedsDisplay();
        });
}

void KVBubbleChooserView::mainButtonPressed() {
    // The button stays where it is while the bubble fades in or out: a second press meanwhile
    // would undo the first.
    if (bubbleMoving_) return;
    if (optionsClosed_) openOptionOverlay();
    else closeOptionOverlay();
}

void KVBubbleChooserView::optionClicked(ui::Control& option) {
    closeOptionOverlay();
    if (auto d = delegate_.lock()) d->bubbleChooserViewDidSelectItemAtIndex(*this, option.tag());
    if (auto* button = dynamic_cast<ui::Button*>(&option))
        if (mainButton_) mainButton_->setImage(button->imageForState(ui::StateNormal));
}
