#pragma once
// A question with buttons that the framework asks the rider. The framework has no screens: a
// presenter installed by the application shows the alert and reports taps back through
// clickButtonAtIndex. Without a presenter an alert is never seen and never answered (headless).
// Main thread only.
#include <memory>
#include <string>
#include <vector>

class KVAlertView;

class KVAlertViewDelegate {
public:
    virtual ~KVAlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(KVAlertView& alert, int buttonIndex) = 0;
};

class KVAlertPresenter {
public:
    virtual ~KVAlertPresenter() = default;
    virtual void presentAlert(const std::shared_ptr<KVAlertView>& alert) = 0;
    virtual void alertTitleChanged(const std::shared_ptr<KVAlertView>&) {}
    virtual void dismissAlert(const std::shared_ptr<KVAlertView>& alert, bool animated) = 0;
};

class KVAlertView : public std::enable_shared_from_this<KVAlertView> {
public:
    static std::shared_ptr<KVAlertView> make(int tag, std::string title, std::string message,
                                             std::vector<std::string> buttonTitles, KVAlertViewDelegate* delegate);

    static void setPresenter(std::shared_ptr<KVAlertPresenter> presenter);
    static std::shared_ptr<KVAlertPresenter> presenter();

    int tag() const { return tag_; }
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const std::string& message() const { return message_; }
    const std::vector<std::string>& buttonTitles() const { return buttonTitles_; }
    // The first button is the alert's cancel button, placed where the platform puts one: on the
    // left beside a single other button, else last.
    bool hasCancelButton() const { return hasCancelButton_ && !buttonTitles_.empty(); }
    void setHasCancelButton(bool on) { hasCancelButton_ = on; }
    bool isVisible() const { return visible_; }
    // The delegate is an observer; it clears itself (setDelegate(nullptr)) before it goes.
    void setDelegate(KVAlertViewDelegate* d) { delegate_ = d; }

    void show();
    // Closes the alert; it is not an answer, the delegate hears nothing.
    void dismissWithClickedButtonIndexAnimated(int buttonIndex, bool animated);
    // A tap on a button: the alert closes and the delegate gets the answer.
    void clickButtonAtIndex(int buttonIndex);

private:
    KVAlertView() = default;
    int tag_ = 0;
    std::string title_, message_;
    std::vector<std::string> buttonTitles_;
    KVAlertViewDelegate* delegate_ = nullptr;
    bool visible_ = false;
    bool hasCancelButton_ = false;
};
