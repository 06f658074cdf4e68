/*
 * Keeps the selection as a single index, with -1 for none, over image and button subviews that are
 * found again by tag instead of being stored. The delegate is held weakly, so its owner must keep
 * it alive; once it is gone, selecting still works and nobody is told.
 */
#pragma once
// A row of image options; one can be selected (selecting it again clears the selection), and
// every change is reported to the delegate. A tapped option bounces.
#include <memory>
#include <string>
#include <vector>

#include "ui/Button.h"
#include "ui/ImageView.h"

class VisualOptionView;

class VisualOptionViewDelegate {
public:
    virtual ~VisualOptionViewDelegate() = default;
    virtual void visualOptionViewDidSelectIndex(VisualOptionView& view, int index) = 0;
};

class VisualOptionView : public ui::View {
public:
    // Option 2 has its image at tag 102 and its button at 1002. The two ranges stay apart below
    // 900 options.
    static constexpr int kImageTagBase = 100;
    static constexpr int kButtonTagBase = 1000;

    explicit VisualOptionView(const ui::Rect& frame) : ui::View(frame) {}
    std::string className() const override { return "VisualOptionView"; }

    void setNormalOptionImagesAndSelectedOptionImages(std::vector<std::string> normal,
                                                      std::vector<std::string> selected);
    int selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int index);
    void setDelegate(std::weak_ptr<VisualOptionViewDelegate> delegate) { delegate_ = std::move(delegate); }
    void onOptionClicked(ui::Control& button);

    ui::ImageView* optionImageView(int index) const { return viewWithTagAs<ui::ImageView>(kImageTagBase + index); }

private:
    void bounce(ui::ImageView* view);

    std::vector<std::string> normalOptionImages_, selectedOptionImages_;
    int selectedIndex_ = -1;
    // True only while a tap is being handled, so a selection made by code does not bounce.
    bool optionWasClicked_ = false;
    std::weak_ptr<VisualOptionViewDelegate> delegate_;
};
