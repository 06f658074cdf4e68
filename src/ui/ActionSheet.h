/*
 * Declares a button sheet and the delegate it reports to. The sheet refers to its delegate weakly
 * and can also carry a handler function, so a caller may use either, both or neither. Buttons are
 * known by their index throughout: the same number is used for the title, the view, the press and
 * the dismissal callbacks.
 */
#pragma once
// A sheet of buttons sliding up from the bottom: an optional destructive button first, the
// other buttons, and the cancel button last. A press tells the delegate the button's index.
// The window takes no touch while the sheet slides in or out.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/View.h"

namespace ui {

// Named ahead of its definition because the delegate's methods take it by reference.
class ActionSheet;
class BarButtonItem;

// The methods have empty bodies, so a delegate overrides just those it needs. For a pressed button
// the calls come as clicked, will dismiss, did dismiss. Dismissing from code skips the clicked
// call.
class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) { (void)sheet, (void)index; }
    // Runs before the sheet joins the visible list, so isVisible() is still false here.
    virtual void willPresentActionSheet(ActionSheet& sheet) { (void)sheet; }
    // Runs when the slide in ends, and is skipped if the sheet was dismissed before that.
    virtual void didPresentActionSheet(ActionSheet& sheet) { (void)sheet; }
    // The sheet still counts as visible during this call.
    virtual void actionSheetWillDismissWithButtonIndex(ActionSheet& sheet, int index) { (void)sheet, (void)index; }
    // Runs after the sheet has left its window, at the end of the slide if there was one.
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet& sheet, int index) { (void)sheet, (void)index; }
    virtual void actionSheetCancel(ActionSheet& sheet) { (void)sheet; }
};

// Must be owned by a shared_ptr, as make() arranges: showing, pressing and dismissing call
// shared_from_this(), which throws std::bad_weak_ptr for an object on the stack.
class ActionSheet : public View {
public:
    enum class Style { Automatic, Default, BlackTranslucent, BlackOpaque };

    // Empty titles mean no such button.
    ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate, std::string cancelButtonTitle,
                std::string destructiveButtonTitle, std::vector<std::string> otherButtonTitles = {});
    static std::shared_ptr<ActionSheet> make(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
                                             std::string cancelButtonTitle, std::string destructiveButtonTitle,
                                             std::vector<std::string> otherButtonTitles = {}) {
        return std::make_shared<ActionSheet>(std::move(title), std::move(delegate), std::move(cancelButtonTitle),
                                             std::move(destructiveButtonTitle), std::move(otherButtonTitles));
    }
    std::string className() const override { return "ActionSheet"; }

    const std::string& title() const { return title_; }
    void setTitle(const std::string& t);
    void setDelegate(std::weak_ptr<ActionSheetDelegate> d) { delegate_ = std::move(d); }
    // Null once the delegate has been destroyed, since the sheet doesn't keep it alive.
    std::shared_ptr<ActionSheetDelegate> delegate() const { return delegate_.lock(); }
    // Called after the delegate's clicked method and before dismissal starts. A handler that
    // captures a shared pointer to its own sheet keeps that sheet alive until the handler is
    // replaced.
    void setHandler(std::function<void(ActionSheet&, int)> fn) { handler_ = std::move(fn); }
    Style actionSheetStyle() const { return style_; }
    void setActionSheetStyle(Style s) { style_ = s; setNeedsLayout(); }

    int addButtonWithTitle(const std::string& title);
    int numberOfButtons() const { return int(buttons_.size()); }
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return cancelIndex_; }
    // Rebuilds because the index decides a button's colour and place. An index that matches no
    // button, such as -1, leaves the sheet without a cancel button.
    void setCancelButtonIndex(int i) { cancelIndex_ = i; rebuildButtons(); }
    int destructiveButtonIndex() const { return destructiveIndex_; }
    void setDestructiveButtonIndex(int i) { destructiveIndex_ = i; rebuildButtons(); }
    int firstOtherButtonIndex() const;

    // All of these show the sheet over the whole window of the view (or the key window).
    void showInView(View* view);
    void showFromTabBar(View* tabBar) { showInView(tabBar); }
    void showFromToolbar(View* toolbar) { showInView(toolbar); }
    void showFromBarButtonItem(const BarButtonItem* item, bool animated);
    void showFromRect(const Rect& rect, View* view, bool animated);
    // Turns false when dismissal begins, so it is already false while the sheet slides out.
    bool isVisible() const { return visible_; }
    void dismissWithClickedButtonIndex(int index, bool animated);
    // The path a touch takes; calling it from code has the same effect. Ignored when the sheet
    // isn't visible or the index is out of range.
    void pressButton(int index);
    Button* buttonView(int index) const;
    // The panel holding the buttons (it slides in from the bottom).
    View* panel() const { return panel_.get(); }

    // Returns a copy, so a caller can dismiss sheets while walking through it.
    static std::vector<std::shared_ptr<ActionSheet>> visibleSheets();
    // The sheet shown last, or null when none is up.
    static std::shared_ptr<ActionSheet> topSheet();

    void layoutSubviews() override;
    static constexpr double kSlideDuration = 0.3;

protected:
    std::string describeExtra() const override { return "\"" + title_ + "\""; }

private:
    void rebuildButtons();
    std::string title_;
    std::weak_ptr<ActionSheetDelegate> delegate_;
    std::function<void(ActionSheet&, int)> handler_;
    Style style_ = Style::Automatic;
    // Titles by button index; buttonViews_ runs parallel to it and is refilled by
    // rebuildButtons().
    std::vector<std::string> buttons_;
    // -1 means there is no such button.
    int cancelIndex_ = -1, destructiveIndex_ = -1;
    bool visible_ = false;
    std::shared_ptr<View> dim_, panel_;
    std::shared_ptr<Label> titleLabel_;
    std::vector<std::shared_ptr<Button>> buttonViews_;
};

}  // namespace ui
