#pragma once
// A small image toggle: one image per state, a caption per state laid side by side over it;
// each press moves to the next state and wraps, and the delegate hears of every change.
#include <memory>
#include <string>
#include <vector>

#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/Label.h"

class KVImageToggleButton;

class KVImageToggleButtonDelegate {
public:
    virtual ~KVImageToggleButtonDelegate() = default;
    // The selected state changed or was set again.
    virtual void toggleButtonSelectedIndex(KVImageToggleButton& toggle, int index) = 0;
    // Styles one newly made caption label.
    virtual void toggleButtonStyleLabel(ui::Label& label) = 0;
};

class KVImageToggleButton : public ui::View {
public:
    explicit KVImageToggleButton(const ui::Rect& frame);
    std::string className() const override { return "KVImageToggleButton"; }

    const std::vector<ui::Image>& toggleImages() const { return toggleImages_; }
    // Keeps the images (at least one) and selects the first.
    void setToggleImages(std::vector<ui::Image> images);
    const std::vector<std::string>& toggleLabelTitles() const { return toggleLabelTitles_; }
    void setToggleLabelTitles(std::vector<std::string> titles);
    int selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int index);
    void setDelegate(std::weak_ptr<KVImageToggleButtonDelegate> delegate) { delegate_ = std::move(delegate); }

    const std::shared_ptr<ui::Button>& button() const { return button_; }
    const std::vector<std::shared_ptr<ui::Label>>& labels() const { return labels_; }
    void togglePressed();

private:
    void updateState();

    std::shared_ptr<ui::Button> button_;
    std::vector<ui::Image> toggleImages_;
    std::vector<std::string> toggleLabelTitles_;
    std::vector<std::shared_ptr<ui::Label>> labels_;
    int selectedIndex_ = 0;
    std::weak_ptr<KVImageToggleButtonDelegate> delegate_;
};
