/*
 * Puts an editable post text over the key window and reports the rider's choice once. A static
 * pointer owns the editor on screen, so at most one is registered, and opening another cancels the
 * one before. Both buttons lead through close(), which takes the view down and drops that pointer
 * before the delegate is called. For a module's post, a shared delegate finds the module again
 * through the editor's userInfo.
 */
#include "app/social/KVPostController.h"

#include "framework/formatter/KVLocalizedText.h"
#include "ui/Window.h"

namespace {

std::shared_ptr<KVPostController>& shownEditor() {
    static std::shared_ptr<KVPostController> editor;
    return editor;
}

// Hands the rider's choice to the module that asked for the edit (the editor's userInfo).
class ModuleEditing : public KVPostControllerDelegate {
public:
    void postControllerDidPostTextWithResult(KVPostController& editor, const std::string& text, bool) override {
        if (auto m = module(editor)) m->didEndEditingSuccessfullyWithMessage(text);
    }
    void postControllerDidCancel(KVPostController& editor) override {
        if (auto m = module(editor)) m->didCancelEditing();
    }

private:
    // The cast is unchecked: userInfo must hold exactly a weak pointer of this type, as
    // showForEditingDelegate sets it. A module that has gone in the meantime yields null and is
    // not told.
    static std::shared_ptr<KVMessageEditingViewDelegate> module(KVPostController& editor) {
        auto holder = std::static_pointer_cast<std::weak_ptr<KVMessageEditingViewDelegate>>(editor.userInfo());
        return holder ? holder->lock() : nullptr;
    }
};

}  // namespace

bool KVPostController::showForEditingDelegate(const std::string& text, std::weak_ptr<KVMessageEditingViewDelegate> module) {
    // Static because the editor keeps its delegate weakly: a local one would be gone before the
    // rider answers. It has no state, so all editors can share it.
    static auto editing = std::make_shared<ModuleEditing>();
    auto editor = std::make_shared<KVPostController>(text);
    editor->setUserInfo(std::make_shared<std::weak_ptr<KVMessageEditingViewDelegate>>(std::move(module)));
    editor->setDelegate(editing);
    return editor->showInKeyWindow();
}

KVPostController::KVPostController(const std::string& text) {
    setBackgroundColor(ui::Color::black().withAlpha(0.5f));
    box_ = std::make_shared<ui::View>();
    box_->setBackgroundColor(ui::Color::white());
    box_->setCornerRadius(8);
    addSubview(box_);
    textView_ = std::make_shared<ui::TextView>();
    textView_->setFont(ui::Font::system(16));
    textView_->setText(text);
    box_->addSubview(textView_);
    cancel_ = ui::Button::make(ui::Button::Type::RoundedRect);
    cancel_->setTitle(KVLocalizedString("Cancel", "Cancel"));
    post_ = ui::Button::make(ui::Button::Type::RoundedRect);
    post_->setTitle(KVLocalizedString("Post", "Post"));
    box_->addSubview(cancel_);
    box_->addSubview(post_);
    // The buttons hold the editor weakly: it is kept alive by shownEditor() while on screen.
    cancel_->addTarget([this](ui::Control&) { cancel(); }, ui::TouchUpInside);
    // A shared pointer to the editor cannot be captured here, since shared_from_this() does not
    // work inside a constructor.
    post_->addTarget([this](ui::Control&) { post(); }, ui::TouchUpInside);
}

bool KVPostController::showInKeyWindow() {
    ui::Window* window = ui::Window::keyWindow();
    // Leaving before anything changes keeps an editor that is already open in place.
    if (!window) return false;
    const ui::Rect b = window->bounds();
    setFrame(b);
    const float width = b.width() - 2 * kMargin;
    box_->setFrame(ui::Rect(kMargin, kBoxTop, width, kBoxHeight));
    // The text gets what the buttons and three margins leave: 200 - 30 - 36 = 134 points. In a
    // window 320 wide the box is 300, and each button (300 - 30) / 2 = 135.
    textView_->setFrame(ui::Rect(kMargin, kMargin, width - 2 * kMargin, kBoxHeight - 3 * kMargin - kButtonHeight));
    const float buttonWidth = (width - 3 * kMargin) / 2;
    const float buttonTop = kBoxHeight - kMargin - kButtonHeight;
    cancel_->setFrame(ui::Rect(kMargin, buttonTop, buttonWidth, kButtonHeight));
    post_->setFrame(ui::Rect(2 * kMargin + buttonWidth, buttonTop, buttonWidth, kButtonHeight));
    // The old editor must be cancelled before the pointer is replaced, or its delegate would never
    // hear that the edit ended.
    if (auto old = shownEditor()) old->cancel();
    shownEditor() = std::static_pointer_cast<KVPostController>(shared_from_this());
    window->addOverlay(shownEditor());
    textView_->becomeFirstResponder();
    return true;
}

std::shared_ptr<KVPostController> KVPostController::shown() { return shownEditor(); }

void KVPostController::close() {
    // The window and shownEditor() may hold the last references, so this one keeps the editor
    // alive to the end of the method.
    auto keep = std::static_pointer_cast<KVPostController>(shared_from_this());
    textView_->resignFirstResponder();
    if (auto* w = window()) w->removeOverlay(this);
    else removeFromSuperview();
    if (shownEditor().get() == this) shownEditor().reset();
}

void KVPostController::post() {
    auto keep = std::static_pointer_cast<KVPostController>(shared_from_this());
    const std::string edited = text();
    // Closing comes before the delegate call: a delegate that opens a new editor would otherwise
    // find this one still registered and cancel it after its post.
    close();
    if (auto d = delegate_.lock()) d->postControllerDidPostTextWithResult(*this, edited, true);
}

void KVPostController::cancel() {
    auto keep = std::static_pointer_cast<KVPostController>(shared_from_this());
    close();
    if (auto d = delegate_.lock()) d->postControllerDidCancel(*this);
}
