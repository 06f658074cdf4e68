#pragma once
// The music cell: previous, play/pause and next buttons. Play/pause tells the remote-control
// module to ignore remote events for a moment (the tap itself is one); previous and next do
// nothing. The buttons lie above the cell's selection button so that they can be tapped.
#include <memory>

#include "app/grid/KVDataView.h"

class KVDataIPodView : public KVDataView {
public:
    static constexpr float kButtonSize = 20, kButtonTop = 20;  // points

    explicit KVDataIPodView(const platform::Value& properties);
    KVDataIPodView(const ui::Rect& frame, bool glossy);
    std::string className() const override { return "KVDataIPodView"; }

    void prevButtonPressed() {}
    void playPauseButtonPressed();
    void nextButtonPressed() {}
    void setFrames() override;

    ui::Button& prevButton() { return *prevButton_; }
    ui::Button& playPauseButton() { return *playPauseButton_; }
    ui::Button& nextButton() { return *nextButton_; }

private:
    std::shared_ptr<ui::Button> button(float x, const char* image, void (KVDataIPodView::*action)());

    std::shared_ptr<ui::Button> prevButton_, playPauseButton_, nextButton_;
};
