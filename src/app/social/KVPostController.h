#pragma once
// The post editor: the proposed text of a social post in an editable box over the key
// window, with "Cancel" and "Post". The delegate hears which one the rider chose; userInfo
// carries whatever the opener needs back (the module that asked for the edit).
#include <memory>
#include <string>

#include "framework/core/KVMessageEditingViewDelegate.h"
#include "ui/Button.h"
#include "ui/TextView.h"
#include "ui/View.h"

class KVPostController;

class KVPostControllerDelegate {
public:
    virtual ~KVPostControllerDelegate() = default;
    virtual void postControllerDidPostTextWithResult(KVPostController& editor, const std::string& text, bool result) = 0;
    virtual void postControllerDidCancel(KVPostController& editor) = 0;
};

class KVPostController : public ui::View {
public:
    static constexpr float kMargin = 10;      // points around the box
    static constexpr float kBoxTop = 30;      // points below the window's top, above the keyboard
    static constexpr float kBoxHeight = 200;  // points
    static constexpr float kButtonHeight = 36;

    explicit KVPostController(const std::string& text);
    std::string className() const override { return "KVPostController"; }

    std::shared_ptr<void> userInfo() const { return userInfo_; }
    void setUserInfo(std::shared_ptr<void> info) { userInfo_ = std::move(info); }
    void setDelegate(std::weak_ptr<KVPostControllerDelegate> d) { delegate_ = std::move(d); }

    std::string text() const { return textView_->text(); }
    ui::TextView& textView() { return *textView_; }
    ui::Button& postButton() { return *post_; }
    ui::Button& cancelButton() { return *cancel_; }

    // Over the key window, with the text ready for typing; false when there is no window.
    bool showInKeyWindow();
    void post();
    void cancel();

    // The editor on screen now, or null.
    static std::shared_ptr<KVPostController> shown();
    // The editor for a module's post: the edited text goes to didEndEditingSuccessfullyWithMessage,
    // a cancel to didCancelEditing. False (and nothing shown) without a window.
    static bool showForEditingDelegate(const std::string& text, std::weak_ptr<KVMessageEditingViewDelegate> module);

private:
    void close();

    std::shared_ptr<ui::View> box_;
    std::shared_ptr<ui::TextView> textView_;
    std::shared_ptr<ui::Button> post_, cancel_;
    std::shared_ptr<void> userInfo_;
    std::weak_ptr<KVPostControllerDelegate> delegate_;
};
