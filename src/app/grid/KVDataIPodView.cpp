/*
 * Builds a cell of three fixed buttons and routes their taps to member functions. Both
 * constructors run the frame one, which sets the frame, makes the buttons and then lays the cell
 * out; each later layout raises the buttons again.
 */
#include "app/grid/KVDataIPodView.h"

#include "framework/core/KVNotifications.h"

KVDataIPodView::KVDataIPodView(const ui::Rect& frame, bool glossy) {
    (void)glossy;
    ui::View::setFrame(frame);
    // The x positions leave 10 points between the 20-point buttons: 10 to 30, 40 to 60 and 70 to
    // 90.
    prevButton_ = button(10, "previous.png", &KVDataIPodView::prevButtonPressed);
    playPauseButton_ = button(40, "pause.png", &KVDataIPodView::playPauseButtonPressed);
    nextButton_ = button(70, "skip.png", &KVDataIPodView::nextButtonPressed);
    setFrames();
}

KVDataIPodView::KVDataIPodView(const platform::Value& properties) : KVDataIPodView(ui::Rect(), false) {
    (void)properties;
}

std::shared_ptr<ui::Button> KVDataIPodView::button(float x, const char* image, void (KVDataIPodView::*action)()) {
    auto b = ui::Button::make(ui::Button::Type::Custom, {x, kButtonTop, kButtonSize, kButtonSize});
    b->setImage(ui::Image::named(image));
    b->addTarget([this, action](ui::Control&) { (this->*action)(); }, ui::TouchUpInside);
    addSubview(b);
    return b;
}

void KVDataIPodView::playPauseButtonPressed() {
    platform::NotificationCenter::defaultCenter().post(kNotifyTemporarlyDisableListeningForRemoteEvents, this);
}

void KVDataIPodView::setFrames() {
    KVDataView::setFrames();
    // There is nothing to raise until the constructor has made the buttons.
    if (!prevButton_) return;
    for (auto* b : {prevButton_.get(), playPauseButton_.get(), nextButton_.get()}) bringSubviewToFront(b);
    if (auto* s = superview())
        if (auto* outer = s->superview()) outer->bringSubviewToFront(this);
}
