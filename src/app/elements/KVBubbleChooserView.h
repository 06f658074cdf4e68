#pragma once
// A small square button showing the current option's image; tapping it opens a speech-bubble
// column of all options above it, and tapping an option closes the bubble, shows that option on
// the button and tells the delegate.
#include <memory>
#include <vector>

#include "app/elements/KVBubbleChooserArrowView.h"
#include "ui/Button.h"

class KVBubbleChooserView;

class KVBubbleChooserViewDelegate {
public:
    virtual ~KVBubbleChooserViewDelegate() = default;
    virtual void bubbleChooserViewDidSelectItemAtIndex(KVBubbleChooserView& chooser, int index) = 0;
    virtual int numberOfOptionsForBubbleChooserView(KVBubbleChooserView& chooser) = 0;
    virtual ui::Image bubbleChooserViewImageForArrayIndex(KVBubbleChooserView& chooser, int index) = 0;
};

class KVBubbleChooserView : public ui::View {
public:
    // The frame is the closed chooser; its size is also each option cell's.
    KVBubbleChooserView(const ui::Rect& frame, std::weak_ptr<KVBubbleChooserViewDelegate> delegate,
                        const ui::Color& componentBackgroundColor, const ui::Color& dividerColor);
    std::string className() const override { return "KVBubbleChooserView"; }

    void setSelectedIndex(int index);
    int selectedIndex() const { return selectedIndex_; }
    void openOptionOverlay();
    void closeOptionOverlay();
    void mainButtonPressed();
    void optionClicked(ui::Control& option);

    bool optionsClosed() const { return optionsClosed_; }
    const std::vector<std::shared_ptr<ui::Button>>& buttons() const { return buttons_; }
    const std::shared_ptr<ui::Button>& mainButton() const { return mainButton_; }
    float popupHeight() const { return popupHeight_; }
    ui::Rect originalFrame() const { return originalFrame_; }
    const std::shared_ptr<ui::View>& popupView() const { return popupView_; }
    const std::shared_ptr<KVBubbleChooserArrowView>& arrowView() const { return arrowView_; }
    int numberOfElements() const { return numberOfElements_; }
    const ui::Color& dividerColor() const { return dividerColor_; }
    const ui::Color& componentBackroundColor() const { return componentBackroundColor_; }

private:
    void initializeUI();

    bool optionsClosed_ = true;
    bool bubbleMoving_ = false;  // fading in or out
    int selectedIndex_ = 0;
    std::vector<std::shared_ptr<ui::Button>> buttons_;
    std::shared_ptr<ui::Button> mainButton_;
    std::weak_ptr<KVBubbleChooserViewDelegate> delegate_;
    float popupHeight_ = 0;
    ui::Rect originalFrame_;
    ui::Color dividerColor_;
    std::shared_ptr<ui::View> popupView_;
    std::shared_ptr<KVBubbleChooserArrowView> arrowView_;
    ui::Color componentBackroundColor_;
    int numberOfElements_ = 0;
};
