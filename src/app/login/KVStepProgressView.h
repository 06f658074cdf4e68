#pragma once
// A row of numbered step marks over a thin progress bar; marks up to the active step are
// highlighted and the bar ends under the active mark's centre. Main thread only.
#include <memory>
#include <vector>

#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ProgressView.h"
#include "ui/View.h"

class KVStepProgressView : public ui::View {
public:
    KVStepProgressView(const ui::Rect& frame, int numberOfSteps, const ui::Image& normalStepImage,
                       const ui::Image& highlightedStepImage);
    std::string className() const override { return "KVStepProgressView"; }

    int numberOfSteps() const { return numberOfSteps_; }
    int activeStepIndex() const { return activeStepIndex_; }
    // -1: nothing reached (the bar empty, every mark plain).
    void setActiveStepIndex(int index);

    const std::shared_ptr<ui::ProgressView>& progressView() const { return progressView_; }
    const std::vector<std::shared_ptr<ui::ImageView>>& stepImageViews() const { return stepImageViews_; }
    const std::vector<std::shared_ptr<ui::Label>>& stepLabels() const { return stepLabels_; }
    const ui::Color& stepLabelsActiveColor() const { return activeColor_; }
    void setStepLabelsActiveColor(const ui::Color& c);
    const ui::Color& stepLabelsInactiveColor() const { return inactiveColor_; }
    void setStepLabelsInactiveColor(const ui::Color& c);

private:
    // The spacing of the marks: the width shared out, rounded to whole points.
    int stepWidth() const;
    void updateLabelColors();

    int numberOfSteps_;
    int activeStepIndex_ = -1;
    ui::Image stepBackgroundImage_;
    ui::Image stepBackgroundImageHighlighted_;
    std::shared_ptr<ui::ProgressView> progressView_;
    std::vector<std::shared_ptr<ui::ImageView>> stepImageViews_;
    std::vector<std::shared_ptr<ui::Label>> stepLabels_;
    ui::Color activeColor_ = ui::Color::darkGray();
    ui::Color inactiveColor_ = ui::Color::darkGray();
};
