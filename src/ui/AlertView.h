#pragma once
// A modal alert: title, message and buttons. The cancel button (if any) has index 0 and the
// other buttons follow in order. A press tells the delegate (or handler) the button's index,
// then the alert goes away. Tests press buttons with pressButton(). The alert fades in over
// kMoveDuration, and out as long when dismissed with animation; meanwhile the window takes no touch.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/View.h"

namespace ui {

class AlertView;
class ScrollView;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView& alert, int index) { (void)alert, (void)index; }
    virtual void willPresentAlertView(AlertView& alert) { (void)alert; }
    virtual void didPresentAlertView(AlertView& alert) { (void)alert; }
    virtual void alertViewWillDismissWithButtonIndex(AlertView& alert, int index) { (void)alert, (void)index; }
    virtual void alertViewDidDismissWithButtonIndex(AlertView& alert, int index) { (void)alert, (void)index; }
    virtual void alertViewCancel(AlertView& alert) { (void)alert; }
};

class AlertView : public View {
public:
    AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
              std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles = {});
    static std::shared_ptr<AlertView> make(std::string title, std::string message,
                                           std::weak_ptr<AlertViewDelegate> delegate, std::string cancelButtonTitle,
                                           std::vector<std::string> otherButtonTitles = {}) {
        return std::make_shared<AlertView>(std::move(title), std::move(message), std::move(delegate),
                                           std::move(cancelButtonTitle), std::move(otherButtonTitles));
    }
    std::string className() const override { return "AlertView"; }
    static constexpr double kMoveDuration = 0.25;  // its fade in or out

    const std::string& title() const { return title_; }
    void setTitle(const std::string& t);
    const std::string& message() const { return message_; }
    void setMessage(const std::string& m);
    void setDelegate(std::weak_ptr<AlertViewDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
    // Called with the button index after the delegate, for code without a delegate object.
    void setHandler(std::function<void(AlertView&, int)> fn) { handler_ = std::move(fn); }

    int addButtonWithTitle(const std::string& title);
    int numberOfButtons() const { return int(buttons_.size()); }
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(int index) { cancelIndex_ = index; }
    int firstOtherButtonIndex() const;

    // Shows the alert over the key window (it is kept alive while shown).
    void show();
    bool isVisible() const { return visible_; }
    // Closes the alert as if that button had been pressed, without telling the delegate of a
    // click (only of the dismissal). Animated, it fades out and the window takes no touch meanwhile.
    void dismissWithClickedButtonIndex(int index, bool animated);
    // What a tap on button `index` does. Out-of-range indexes are ignored.
    void pressButton(int index);
    // The button views (tests may tap them through the window instead).
    Button* buttonView(int index) const;
    const Label& messageLabel() const { return *messageLabel_; }

    // Alerts shown now, oldest first.
    static std::vector<std::shared_ptr<AlertView>> visibleAlerts();
    static std::shared_ptr<AlertView> topAlert();

    void layoutSubviews() override;

protected:
    std::string describeExtra() const override { return "\"" + title_ + "\""; }

private:
    void rebuildButtons();
    void fade(bool in);
    void leaveWindow();
    std::string title_, message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
    std::function<void(AlertView&, int)> handler_;
    std::vector<std::string> buttons_;
    int cancelIndex_ = -1;
    bool visible_ = false;
    std::shared_ptr<View> dim_;
    std::shared_ptr<View> panel_;
    std::shared_ptr<Label> titleLabel_, messageLabel_;
    std::shared_ptr<ScrollView> messageScroll_;
    std::vector<std::shared_ptr<Button>> buttonViews_;
};

}  // namespace ui
