/*
 * Lays out the ride tab's two sets of buttons and slides between them. The constructor creates
 * both sets at once, and a switch moves the middle pair by one bar height while the two kinds of
 * side buttons trade frames, in two steps of kStepDuration when animated. isInNoSessionMode_
 * records which layout is current and turns a repeated switch into a no-op. A touch on either kind
 * of side button ends in buttonPressed, which gives the delegate the same index for both.
 */
#include "app/ride/ActionButtonView.h"

#include "ui/Animation.h"
#include "ui/ImageLibrary.h"

namespace {
// Moves relative to the present frame, so each shift needs its exact opposite in the other switch.
// Running one switch twice would carry the views 90 points instead of 45.
void moveBy(ui::View& v, float dx, float dy) {
    ui::Rect f = v.frame();
    f.origin.x += dx;
    f.origin.y += dy;
    v.setFrame(f);
}
}  // namespace

ActionButtonView::ActionButtonView() : ui::View(ui::Rect{0, 0, 320, 45}) {
    auto& images = ui::ImageLibrary::shared();
    auto button = [&](const char* image, const ui::Rect& frame) {
        auto b = ui::Button::make(ui::Button::Type::Custom, frame);
        b->setImage(images.image(image));
        // The cast down from Control holds because this target is added to ui::Button objects
        // alone.
        b->addTarget([this](ui::Control& c) { buttonPressed(static_cast<ui::Button*>(&c)); }, ui::TouchUpInside);
        return b;
    };
    singleButtonLeft_ = button("button_curved_left", leftButtonShownRect());
    multiButtonLeft_ = button("button_side_bg", leftButtonHiddenRect());
    singleButtonRight_ = button("button_curved_right", rightButtonShownRect());
    multiButtonRight_ = button("button_side_bg", rightButtonHiddenRect());
    // The middle pair waits at y -45, one bar height above the bar, and a shift of 45 brings it to
    // y 0. Its x ranges, 80 to 160 and 160 to 240, fill the gap between the shown side buttons.
    middleButtonLeft_ = button("button_geotagging", {80, -45, 80, 45});
    middleButtonRight_ = button("button_pacetable", {160, -45, 80, 45});
    multiButtonLeft_->setHidden(true);
    multiButtonRight_->setHidden(true);
    leftButtonImageView_ = std::make_shared<ui::ImageView>(ui::Rect{15, 7, 30, 30});
    leftButtonImageView_->setImage(images.image("button_ipod_icon"));
    // The icons are views of their own, added after the buttons so that one icon serves both side
    // shapes. With interaction off they leave the touch to the button beneath.
    leftButtonImageView_->setUserInteractionEnabled(false);
    rightButtonImageView_ = std::make_shared<ui::ImageView>(ui::Rect{275, 5, 30, 30});
    rightButtonImageView_->setImage(images.image("button_voicefeedback_icon"));
    rightButtonImageView_->setUserInteractionEnabled(false);
    for (auto& v : std::initializer_list<ui::View::Ptr>{singleButtonLeft_, singleButtonRight_, multiButtonLeft_,
                                                        multiButtonRight_, middleButtonLeft_, middleButtonRight_,
                                                        leftButtonImageView_, rightButtonImageView_})
        addSubview(v);
}

void ActionButtonView::buttonPressed(const ui::Button* sender) {
    int index = -1;
    if (sender == singleButtonLeft_.get() || sender == multiButtonLeft_.get()) index = 0;
    else if (sender == middleButtonLeft_.get()) index = 1;
    else if (sender == middleButtonRight_.get()) index = 2;
    else if (sender == singleButtonRight_.get() || sender == multiButtonRight_.get()) index = 3;
    if (delegate_) delegate_->actionButtonViewPressedButtonAtIndex(index);
}

void ActionButtonView::switchToDuringSessionModeAnimated(bool animated) {
    if (!isInNoSessionMode_) return;
    // The flat side buttons must be visible before they slide in, or the step would show nothing
    // moving.
    multiButtonLeft_->setHidden(false);
    multiButtonRight_->setHidden(false);
    if (animated) {
        ui::Animation::beginAnimations("switchToDuringSessionMode");
        // This step waits 0.4 s while the side buttons trade places, then runs 0.4 s. Its end, at
        // about 0.8 s, is the end of the whole switch, so the finishing call hangs on it.
        ui::Animation::setAnimationDelay(kStepDuration);
        ui::Animation::setAnimationDuration(kStepDuration);
        ui::Animation::setAnimationCurve(ui::AnimationCurve::EaseOut);
        ui::Animation::setAnimationDidStop([this](const std::string&, bool) { switchToDuringSessionModeAnimationFinished(); });
    } else {
        switchToDuringSessionModeAnimationFinished();
    }
    moveBy(*middleButtonLeft_, 0, 45);
    moveBy(*middleButtonRight_, 0, 45);
    if (animated) {
        ui::Animation::commitAnimations();
        ui::Animation::beginAnimations("switchToDuringSessionMode");
        ui::Animation::setAnimationDuration(kStepDuration);
        ui::Animation::setAnimationCurve(ui::AnimationCurve::EaseIn);
    }
    multiButtonLeft_->setFrame(leftButtonShownRect());
    multiButtonRight_->setFrame(rightButtonShownRect());
    // A hidden frame still leaves half a button in the bar: x -40 with width 80 covers 0 to 40.
    // That is why the finishing method also sets the hidden flag.
    singleButtonLeft_->setFrame(leftButtonHiddenRect());
    singleButtonRight_->setFrame(rightButtonHiddenRect());
    // The icons follow the flat shapes inwards: the left one from x 15 to 25, the right one from
    // 275 to 265.
    moveBy(*leftButtonImageView_, 10, 0);
    moveBy(*rightButtonImageView_, -10, 0);
    if (animated) ui::Animation::commitAnimations();
    // The mode changes as soon as the switch is set up, not when the animation ends.
    isInNoSessionMode_ = false;
}

void ActionButtonView::switchToDuringSessionModeAnimationFinished() {
    singleButtonLeft_->setHidden(true);
    singleButtonRight_->setHidden(true);
    multiButtonLeft_->setHidden(false);
    multiButtonRight_->setHidden(false);
}

// Plays the steps in the opposite order: the middle pair leaves first, then the side buttons trade
// places after a delay of 0.4 s.
void ActionButtonView::switchTONoSessionModeAnimated(bool animated) {
    if (isInNoSessionMode_) return;
    singleButtonLeft_->setHidden(false);
    singleButtonRight_->setHidden(false);
    if (animated) {
        ui::Animation::beginAnimations("switchToNoSessionMode");
        ui::Animation::setAnimationDuration(kStepDuration);
        ui::Animation::setAnimationCurve(ui::AnimationCurve::EaseIn);
    }
    moveBy(*middleButtonLeft_, 0, -45);
    moveBy(*middleButtonRight_, 0, -45);
    if (animated) {
        ui::Animation::commitAnimations();
        ui::Animation::beginAnimations("switchToDuringSessionMode");
        ui::Animation::setAnimationDelay(kStepDuration);
        ui::Animation::setAnimationDuration(kStepDuration);
        ui::Animation::setAnimationCurve(ui::AnimationCurve::EaseIn);
        // Set on the later step, so the flat buttons stay visible until they have slid out.
        ui::Animation::setAnimationDidStop([this](const std::string&, bool) { switchTONoSessionModeAnimationFinished(); });
    } else {
        switchTONoSessionModeAnimationFinished();
    }
    singleButtonLeft_->setFrame(leftButtonShownRect());
    singleButtonRight_->setFrame(rightButtonShownRect());
    multiButtonLeft_->setFrame(leftButtonHiddenRect());
    multiButtonRight_->setFrame(rightButtonHiddenRect());
    moveBy(*leftButtonImageView_, -10, 0);
    moveBy(*rightButtonImageView_, 10, 0);
    if (animated) ui::Animation::commitAnimations();
    isInNoSessionMode_ = true;
}

void ActionButtonView::switchTONoSessionModeAnimationFinished() {
    singleButtonLeft_->setHidden(false);
    singleButtonRight_->setHidden(false);
    multiButtonLeft_->setHidden(true);
    multiButtonRight_->setHidden(true);
}
