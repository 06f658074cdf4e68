/*
 * Shows a dimmed overlay with a card that says the Facebook login has expired, and reports one
 * result to its delegate. Re-login answers at once, while logout and cancel first ask through an
 * alert whose tag records which of the two was meant. All three paths meet in
 * doFinishAnimationAndCallDelegateWithResult, which fades the view out and then calls the
 * delegate. This code only makes the view transparent; it does not take the controller off the
 * screen.
 */
#include "app/login/ReconnectToFBViewController.h"

#include "app/tools/Tools.h"
#include "framework/formatter/KVLocalizedText.h"
#include "ui/Animation.h"
#include "ui/ImageLibrary.h"

namespace {
// The two questions share one alert callback, which tells them apart by these tags.
constexpr int kAlertTagCancel = 1;
constexpr int kAlertTagLogout = 2;

void styleStretchButton(ui::Button& b, const char* normal, const char* pressed) {
    auto& images = ui::ImageLibrary::shared();
    b.setBackgroundImage(images.image(normal).stretchable(20, 44));
    b.setBackgroundImage(images.image(pressed).stretchable(20, 44), ui::StateHighlighted);
    // Long translations shrink to fit the button, down to a size of 10.
    b.titleLabel().setAdjustsFontSizeToFitWidth(true);
    b.titleLabel().setMinimumFontSize(10);
    b.setTitleColor(ui::Color::white());
}
}  // namespace

ReconnectToFBViewController::ReconnectToFBViewController(int type)
    : ui::ViewController("ReconnectToFBViewController"), type_(type) {}

void ReconnectToFBViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    const ui::Rect b = view()->bounds();
    view()->setBackgroundColor(ui::Color::black().withAlpha(0.6f));
    // The card is 250 high and centred: in a view 480 high it starts at (480 - 250) / 2 = 115. The
    // positions below are relative to the card, so the bottom button ends at 190 + 44 = 234,
    // inside it.
    contentView_ = std::make_shared<ui::View>(ui::Rect{20, (b.height() - 250) / 2, b.width() - 40, 250});
    contentView_->setCornerRadius(5);
    contentView_->setShadowOffset({0, 0});
    contentView_->setShadowRadius(6);
    contentView_->setShadowOpacity(0.6f);
    contentView_->setBackgroundColor(std::nullopt);
    view()->addSubview(contentView_);
    const float w = contentView_->bounds().width();
    gradient_ = std::make_shared<KVGradientView>(contentView_->bounds());
    gradient_->setCornerRadius(5);
    // Clips the gradient to its rounded corners. The shadow belongs to contentView_, which is left
    // unclipped because a shadow falls outside the bounds.
    gradient_->setClipsToBounds(true);
    gradient_->addGradientColorWithRedGreenBlueAlphaAtPosition(1, 1, 1, 1, 1.0f);
    gradient_->addGradientColorWithRedGreenBlueAlphaAtPosition(194 / 255.f, 205 / 255.f, 215 / 255.f, 0.8f, 0.15f);
    contentView_->addSubview(gradient_);

    headlineLabel_ = std::make_shared<ui::Label>(ui::Rect{15, 15, w - 30, 44});
    headlineLabel_->setFont(ui::Font::bold(17));
    headlineLabel_->setNumberOfLines(0);
    headlineLabel_->setTextAlignment(ui::TextAlignment::Center);
    headlineLabel_->setBackgroundColor(std::nullopt);
    headlineLabel_->setText(KVLocalizedString("Your Facebook login has expired", "Your Facebook login has expired"));
    infoLabel_ = std::make_shared<ui::Label>(ui::Rect{15, 62, w - 30, 60});
    infoLabel_->setFont(ui::Font::system(14));
    infoLabel_->setNumberOfLines(0);
    infoLabel_->setTextAlignment(ui::TextAlignment::Center);
    infoLabel_->setBackgroundColor(std::nullopt);
    infoLabel_->setText(KVLocalizedString("Please re-login with your Facebook account to continue using Facebook.",
                                          "Please re-login with your Facebook account to continue using Facebook."));
    contentView_->addSubview(headlineLabel_);
    contentView_->addSubview(infoLabel_);

    // The buttons belong to this controller, so their handlers hold it weakly to avoid a cycle.
    // Once it is gone, lock gives null, the cast keeps it null and the tap does nothing.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<ReconnectToFBViewController>(weak.lock()); };
    loginToFBButton_ = ui::Button::make(ui::Button::Type::Custom, {15, 135, w - 30, 44});
    styleStretchButton(*loginToFBButton_, "button_fb_stretch.png", "button_fb_stretch_pressed.png");
    loginToFBButton_->setTitle(KVLocalizedString("Re-login to Facebook", "Re-login to Facebook"));
    loginToFBButton_->addTarget([self](ui::Control&) { if (auto s = self()) s->login(); }, ui::TouchUpInside);
    contentView_->addSubview(loginToFBButton_);

    bottomButton_ = ui::Button::make(ui::Button::Type::Custom, {15, 190, w - 30, 44});
    styleStretchButton(*bottomButton_, "button_standard_stretch.png", "button_standard_stretch_pressed.png");
    // The type decides the way out besides re-login: 0 offers logout, 1 offers cancel. Both lead
    // to a question before anything is reported.
    if (type_ == 0) {
        bottomButton_->setTitle(KVLocalizedString("Logout", "Logout"));
        bottomButton_->addTarget([self](ui::Control&) { if (auto s = self()) s->logout(); }, ui::TouchUpInside);
    } else if (type_ == 1) {
        bottomButton_->setTitle(KVLocalizedString("Cancel", "Cancel"));
        bottomButton_->addTarget([self](ui::Control&) { if (auto s = self()) s->cancel(); }, ui::TouchUpInside);
    }
    contentView_->addSubview(bottomButton_);

    // Set before the animation starts, so that the fade has 0 to run from. The block captures the
    // view itself and needs no reference to the controller.
    view()->setAlpha(0);
    auto v = view();
    ui::Animation::animate(kFadeSeconds, [v] { v->setAlpha(1); });
}

void ReconnectToFBViewController::login() { doFinishAnimationAndCallDelegateWithResult(kResultRelogin); }

// The delegate pointer is built to share ownership with this controller while pointing at its
// AlertViewDelegate base. That needs the controller to be owned by a shared_ptr, or
// shared_from_this throws.
void ReconnectToFBViewController::confirm(int tag, const std::string& message) {
    auto alert = ui::AlertView::make(KVLocalizedString("Continue?", "Continue?"), message,
                                     std::shared_ptr<ui::AlertViewDelegate>(shared_from_this(), this),
                                     KVLocalizedString("Cancel", "Cancel"), {KVLocalizedString("Continue", "Continue")});
    // Must be set before the alert can be answered, as alertViewClickedButtonAtIndex picks the
    // result by it.
    alert->setTag(tag);
    alert->show();
}

void ReconnectToFBViewController::cancel() {
    confirm(kAlertTagCancel,
            KVLocalizedString("You will not be able to post to Facebook anymore. Do you want to continue?",
                              "You will not be able to post to Facebook anymore. Do you want to continue?"));
}

void ReconnectToFBViewController::logout() {
    std::string message = KVLocalizedString("You will be logged out of Facebook and %@. Do you want to continue?",
                                            "You will be logged out of Facebook and %@. Do you want to continue?");
    // Puts the application's display name in place of the two characters of the first "%@". A
    // translation without the placeholder is shown unchanged.
    if (auto at = message.find("%@"); at != std::string::npos) message.replace(at, 2, Tools::bundleDisplayName());
    confirm(kAlertTagLogout, message);
}

void ReconnectToFBViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) {
    // Only an index above 0 counts as Continue; otherwise the overlay stays up and the rider can
    // choose again.
    if (index <= 0) return;
    if (alert.tag() == kAlertTagCancel) doFinishAnimationAndCallDelegateWithResult(kResultCancel);
    else if (alert.tag() == kAlertTagLogout) doFinishAnimationAndCallDelegateWithResult(kResultLogout);
}

void ReconnectToFBViewController::doFinishAnimationAndCallDelegateWithResult(int result) {
    if (finishing_) return;  // a second tap during the fade would answer twice
    // Set before the fade begins and not reset here, so the first result wins, whichever button it
    // came from.
    finishing_ = true;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto v = view();
    // The delegate is called only after the fade has ended. Controller and delegate are both held
    // weakly, so if either has gone by then, no result is delivered.
    ui::Animation::animate(kFadeSeconds, [v] { v->setAlpha(0); }, [weak, result](bool) {
        auto self = std::static_pointer_cast<ReconnectToFBViewController>(weak.lock());
        if (!self) return;
        if (auto d = self->delegate_.lock()) d->reconnectToFBViewControllerDidFinishWithResult(*self, result);
    });
}
