/*
 * Builds a rating alert with two or three buttons and turns the position of the tapped one into a
 * fixed code for the listeners. The constructor records where the optional and last buttons land,
 * and the click callback reads those positions through buttonForIndex before it passes the code
 * on. The alert points back at this object as its delegate, so that link is cut whenever the two
 * part. The thank-you alert stands apart from all this and reports to nobody.
 */
#include "framework/rate/KVRateViewPresenter.h"

#include <cstdio>

#include "framework/common/KVLocalization.h"
#include "platform/Bundle.h"

KVRateViewPresenter::KVRateViewPresenter(const std::string& title, const std::string& message, const std::string& cancelButtonTitle,
                                         const std::optional<std::string>& remindLaterButtonTitle,
                                         const std::string& rateButtonTitle) {
    std::vector<std::string> buttons{cancelButtonTitle};
    // With a remind-later title the order is cancel 0, remind 1, rate 2; without it rate moves up
    // to 1 and the remind index stays -1.
    if (remindLaterButtonTitle) {
        buttons.push_back(*remindLaterButtonTitle);
        remindMeLaterButtonIndex_ = 1;
    }
    buttons.push_back(rateButtonTitle);
    rateButtonIndex_ = int(buttons.size()) - 1;
    alertView_ = KVAlertView::make(0, title, message, std::move(buttons), this);
    alertView_->setHasCancelButton(true);
}

KVRateViewPresenter::~KVRateViewPresenter() {
    // The alert is shared and can outlive this object, so its pointer back must be cleared first.
    if (alertView_) alertView_->setDelegate(nullptr);
}

std::shared_ptr<KVAlertView> KVRateViewPresenter::presentThankYouForRatingView() {
    std::string name = platform::Bundle::main().infoValue("CFBundleDisplayName").toString();
    if (name.empty()) name = platform::Bundle::main().infoValue("CFBundleName").toString();
    const std::string format = KVLocalizedStringWithComment("We really appreciate your rating of %@ in the App Store.",
                                                            "E.g. We really appreciate your rating of Ambrevold in the App Store.");
    std::string message = format;
    // A translation without the placeholder is shown unchanged.
    if (auto at = message.find("%@"); at != std::string::npos) message.replace(at, 2, name);
    auto alert = KVAlertView::make(0, KVLocalizedStringWithComment("Thank You", "Thank You"), message,
                                   {KVLocalizedStringWithComment("Close", "Close")}, nullptr);
    alert->show();
    return alert;
}

void KVRateViewPresenter::addRateViewPresenterDelegate(const std::shared_ptr<KVRateViewPresenterDelegate>& delegate) {
    if (delegate) delegateArray_.push_back(delegate);
}

void KVRateViewPresenter::presentRateView() {
    if (alertView_) alertView_->show();
}

void KVRateViewPresenter::setAlertView(std::shared_ptr<KVAlertView> alert) {
    // The old alert may still be held elsewhere and would go on reporting here. The stored button
    // indices are not recomputed, so a replacement needs the same button order.
    if (alertView_) alertView_->setDelegate(nullptr);
    alertView_ = std::move(alert);
    if (alertView_) alertView_->setDelegate(this);
}

int KVRateViewPresenter::buttonForIndex(int buttonIndex) const {
    if (buttonIndex == rateButtonIndex_) return kButtonRate;
    // The test for >= 0 keeps an index of -1 from matching an absent remind-later button; it falls
    // through to declined.
    if (remindMeLaterButtonIndex_ >= 0 && buttonIndex == remindMeLaterButtonIndex_) return kButtonRemindMeLater;
    return kButtonDeclined;
}

void KVRateViewPresenter::alertViewClickedButtonAtIndex(KVAlertView&, int buttonIndex) {
    const int button = buttonForIndex(buttonIndex);
    // A copy: a listener may add another while being told.
    const auto listeners = delegateArray_;
    for (const auto& weak : listeners)
        if (auto d = weak.lock()) d->rateViewPresenterDidDismissWithButton(*this, button);
}
