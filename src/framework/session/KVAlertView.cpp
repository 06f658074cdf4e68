/*
 * Keeps each alert's state and passes its changes to one process-wide presenter, with visible_
 * deciding whether title changes, dismissals and taps go any further.
 */
#include "framework/session/KVAlertView.h"

namespace {
std::shared_ptr<KVAlertPresenter>& presenterSlot() {
    static std::shared_ptr<KVAlertPresenter> p;
    return p;
}
}  // namespace

std::shared_ptr<KVAlertView> KVAlertView::make(int tag, std::string title, std::string message,
                                               std::vector<std::string> buttonTitles, KVAlertViewDelegate* delegate) {
    // The constructor is private, so std::make_shared cannot be used; shared ownership is required
    // by shared_from_this() below.
    auto a = std::shared_ptr<KVAlertView>(new KVAlertView());
    a->tag_ = tag;
    a->title_ = std::move(title);
    a->message_ = std::move(message);
    a->buttonTitles_ = std::move(buttonTitles);
    a->delegate_ = delegate;
    return a;
}

void KVAlertView::setPresenter(std::shared_ptr<KVAlertPresenter> presenter) { presenterSlot() = std::move(presenter); }
std::shared_ptr<KVAlertPresenter> KVAlertView::presenter() { return presenterSlot(); }

void KVAlertView::setTitle(std::string title) {
    title_ = std::move(title);
    if (visible_)
        if (auto p = presenter()) p->alertTitleChanged(shared_from_this());
}

void KVAlertView::show() {
    // Set before presenting, so a presenter that clicks from inside presentAlert is not ignored.
    visible_ = true;
    if (auto p = presenter()) p->presentAlert(shared_from_this());
}

void KVAlertView::dismissWithClickedButtonIndexAnimated(int, bool animated) {
    if (!visible_) return;
    // Cleared first, so a repeated dismissal from within the presenter returns at once.
    visible_ = false;
    if (auto p = presenter()) p->dismissAlert(shared_from_this(), animated);
}

void KVAlertView::clickButtonAtIndex(int buttonIndex) {
    // With two buttons, 0 and 1 pass while -1 and 2 are dropped, as is a second tap after closing.
    if (!visible_ || buttonIndex < 0 || buttonIndex >= static_cast<int>(buttonTitles_.size())) return;
    auto self = shared_from_this();  // the delegate may drop its reference while answering
    dismissWithClickedButtonIndexAnimated(buttonIndex, true);
    if (delegate_) delegate_->alertViewClickedButtonAtIndex(*this, buttonIndex);
}
