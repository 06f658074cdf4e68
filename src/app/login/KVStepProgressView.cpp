/*
 * Lays out evenly spaced, numbered marks over a bar and recolours them as the active step moves.
 * The constructor creates one image view and one label per step, and the later loops rely on both
 * vectors holding exactly numberOfSteps_ entries. stepWidth serves both the marks and the bar,
 * which is what makes the bar end at a mark's centre.
 */
#include "app/login/KVStepProgressView.h"

#include <cmath>
#include <string>

KVStepProgressView::KVStepProgressView(const ui::Rect& frame, int numberOfSteps, const ui::Image& normalStepImage,
                                       const ui::Image& highlightedStepImage)
    : ui::View(frame), numberOfSteps_(numberOfSteps < 0 ? 0 : numberOfSteps), stepBackgroundImage_(normalStepImage),
      stepBackgroundImageHighlighted_(highlightedStepImage) {
    setBackgroundColor(std::nullopt);
    const float w = frame.width(), h = frame.height();
    progressView_ = std::make_shared<ui::ProgressView>(ui::ProgressView::Style::Bar);
    progressView_->setFrame({0, std::round(h * 0.5f) - 4, w, 8});
    progressView_->setProgressTintColor(ui::Color(0.43f, 0.12f, 0.51f, 1));
    // Added before the marks so that they are drawn on top of the bar.
    addSubview(progressView_);

    const int s = stepWidth();
    const ui::Size imageSize = normalStepImage.size();
    for (int i = 0; i < numberOfSteps_; ++i) {
        // Width 320 with 3 steps gives a spacing of 107 and centres at 53, 160 and 267; s / 2 is a
        // whole-number division, as in setActiveStepIndex.
        const float centre = float(s / 2 + i * s);
        auto mark = std::make_shared<ui::ImageView>(
            ui::Rect{std::round(centre - imageSize.width / 2), std::round(h / 2 - imageSize.height / 2),
                     imageSize.width, imageSize.height});
        mark->setImage(normalStepImage);
        mark->setHighlightedImage(highlightedStepImage);
        mark->setBackgroundColor(std::nullopt);
        auto label = std::make_shared<ui::Label>(ui::Rect{0, 0, imageSize.width, imageSize.height});
        label->setOpaque(false);
        label->setBackgroundColor(ui::Color::clear());
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setFont(ui::Font::bold(10));
        label->setTextColor(ui::Color::darkGray());
        label->setText(std::to_string(i + 1));
        mark->addSubview(label);
        addSubview(mark);
        stepImageViews_.push_back(mark);
        stepLabels_.push_back(label);
    }
}

int KVStepProgressView::stepWidth() const {
    // Avoids a division by zero in a view without steps.
    if (numberOfSteps_ == 0) return 0;
    return int(std::lround(bounds().width() / float(numberOfSteps_)));
}

void KVStepProgressView::setActiveStepIndex(int index) {
    activeStepIndex_ = index;
    const int s = stepWidth();
    const float w = bounds().width();
    // With width 320, 3 steps and index 1 this is (107 + 53) / 320 = 0.5. A negative index or a
    // view without width gives an empty bar, the latter also avoiding a division by zero.
    progressView_->setProgress(index < 0 || w <= 0 ? 0.f : float(s * index + s / 2) / w);
    for (int j = 0; j < numberOfSteps_; ++j) stepImageViews_[std::size_t(j)]->setHighlighted(j <= index);
    // Reads activeStepIndex_, so the new index has to be stored before this call.
    updateLabelColors();
}

void KVStepProgressView::setStepLabelsActiveColor(const ui::Color& c) {
    activeColor_ = c;
    updateLabelColors();
}

void KVStepProgressView::setStepLabelsInactiveColor(const ui::Color& c) {
    inactiveColor_ = c;
    updateLabelColors();
}

void KVStepProgressView::updateLabelColors() {
    for (int j = 0; j < numberOfSteps_; ++j)
        stepLabels_[std::size_t(j)]->setTextColor(j <= activeStepIndex_ ? activeColor_ : inactiveColor_);
}
