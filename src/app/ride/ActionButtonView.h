#pragma once
// The 45-point bar of buttons on the ride tab: outside a ride music (left) and voice coaching
// (right) with curved shapes; during a ride flat side buttons and, slid down into the middle,
// photo and split table. Every press reaches the delegate as an index: 0 music, 1 photo,
// 2 split table, 3 voice coaching (-1 for anything else).
#include <memory>

#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/View.h"

class ActionButtonViewDelegate {
public:
    virtual ~ActionButtonViewDelegate() = default;
    virtual void actionButtonViewPressedButtonAtIndex(int index) = 0;
};

class ActionButtonView : public ui::View {
public:
    static constexpr double kStepDuration = 0.4;
    static ui::Rect leftButtonShownRect() { return {0, 0, 80, 45}; }
    static ui::Rect leftButtonHiddenRect() { return {-40, 0, 80, 45}; }
    static ui::Rect rightButtonShownRect() { return {240, 0, 80, 45}; }
    static ui::Rect rightButtonHiddenRect() { return {280, 0, 80, 45}; }

    ActionButtonView();
    std::string className() const override { return "ActionButtonView"; }

    void switchToDuringSessionModeAnimated(bool animated);
    void switchTONoSessionModeAnimated(bool animated);
    void switchToDuringSessionModeAnimationFinished();
    void switchTONoSessionModeAnimationFinished();
    void buttonPressed(const ui::Button* sender);

    ActionButtonViewDelegate* delegate() const { return delegate_; }
    void setDelegate(ActionButtonViewDelegate* d) { delegate_ = d; }
    bool isInNoSessionMode() const { return isInNoSessionMode_; }

    ui::Button& singleButtonLeft() { return *singleButtonLeft_; }
    ui::Button& multiButtonLeft() { return *multiButtonLeft_; }
    ui::Button& singleButtonRight() { return *singleButtonRight_; }
    ui::Button& multiButtonRight() { return *multiButtonRight_; }
    ui::Button& middleButtonLeft() { return *middleButtonLeft_; }
    ui::Button& middleButtonRight() { return *middleButtonRight_; }
    ui::ImageView& leftButtonImageView() { return *leftButtonImageView_; }
    ui::ImageView& rightButtonImageView() { return *rightButtonImageView_; }

private:
    std::shared_ptr<ui::Button> singleButtonLeft_, multiButtonLeft_, singleButtonRight_, multiButtonRight_,
        middleButtonLeft_, middleButtonRight_;
    std::shared_ptr<ui::ImageView> leftButtonImageView_, rightButtonImageView_;
    bool isInNoSessionMode_ = true;
    ActionButtonViewDelegate* delegate_ = nullptr;
};
