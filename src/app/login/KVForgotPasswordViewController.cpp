/*
 * Runs a password reset from a single e-mail field. Each edit recomputes whether the button is
 * enabled, and the button or the return key then sends the request with this object as its
 * delegate. The three possible answers meet in one method that removes the overlay and shows an
 * alert. The views are created in viewDidLoad, so the methods that touch them need a loaded view.
 */
#include "app/login/KVForgotPasswordViewController.h"

#include "app/login/KVLoginOverlay.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "framework/common/KVHelper.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/server/KVServerModule.h"
#include "ui/AlertView.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"

namespace {
// Byte offset of the code point at `index` (the text's end when past it).
std::size_t utf8Offset(const std::string& s, std::size_t index) {
    // For the bytes C3 A9 40 (an accented letter and "@") and index 1, the loop steps over C3,
    // then over the continuation byte A9, and returns 2. Index 5 runs out of text and returns 3,
    // the end, so the result is never past the text.
    std::size_t i = 0, n = 0;
    while (i < s.size() && n < index) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        ++n;
    }
    return i;
}
}  // namespace

KVForgotPasswordViewController::KVForgotPasswordViewController()
    : ui::ViewController("KVForgotPasswordViewController") {}

void KVForgotPasswordViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    const float w = view()->bounds().width();
    view()->setBackgroundColor(ui::Color::clear());
    headerLabel_ = std::make_shared<ui::Label>(ui::Rect{20, 20, w - 40, 30});
    headerLabel_->setFont(ui::Font::bold(20));
    headerLabel_->setBackgroundColor(std::nullopt);
    descriptionLabel_ = std::make_shared<ui::Label>(ui::Rect{20, 55, w - 40, 44});
    descriptionLabel_->setNumberOfLines(0);
    descriptionLabel_->setFont(ui::Font::system(14));
    descriptionLabel_->setBackgroundColor(std::nullopt);
    emailTextField_ = std::make_shared<ui::TextField>(ui::Rect{20, 110, w - 40, 31});
    emailTextField_->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    emailTextField_->setKeyboardType(ui::KeyboardType::EmailAddress);
    emailTextField_->setAutocapitalizationType(ui::AutocapitalizationType::None);
    emailTextField_->setAutocorrectionType(ui::AutocorrectionType::No);
    emailTextField_->setReturnKeyType(ui::ReturnKeyType::Send);
    // The pointer aliases this object: it points at the delegate base but shares the controller's
    // ownership. shared_from_this needs a controller already held by a shared pointer, which is
    // not yet so in the constructor.
    emailTextField_->setDelegate(std::shared_ptr<ui::TextFieldDelegate>(shared_from_this(), this));
    resetPasswordButton_ = ui::Button::make(ui::Button::Type::RoundedRect, {20, 155, w - 40, 44});
    // The controller owns the button and the bar item, and these keep their handlers. A strong
    // pointer in a handler would close a cycle and the screen would never be freed.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    resetPasswordButton_->addTarget(
        [weak](ui::Control&) {
            if (auto self = std::static_pointer_cast<KVForgotPasswordViewController>(weak.lock()))
                self->resetPasswordButtonPressed();
        },
        ui::TouchUpInside);
    for (const ui::View::Ptr& v : std::initializer_list<ui::View::Ptr>{headerLabel_, descriptionLabel_, emailTextField_,
                                                                        resetPasswordButton_})
        view()->addSubview(v);
    // Later changes come from the edit callback; this sets the state for the text the field starts
    // with.
    resetPasswordButton_->setEnabled(KVHelper::isEmailValid(emailTextField_->text()));
    cancelButton_ = std::make_shared<ui::BarButtonItem>(ui::BarButtonItem::SystemItem::Cancel, [weak](ui::BarButtonItem&) {
        if (auto self = std::static_pointer_cast<KVForgotPasswordViewController>(weak.lock())) self->cancelButtonPressed();
    });
    navigationItem().setLeftBarButtonItem(cancelButton_);
    if (auto* nav = navigationController()) nav->navigationBar().setTintColor(ui::Color::rgb255(65, 46, 34));
    // Both calls dereference the labels and the button, so they come after all views are made.
    localizeUI();
    styleUI();
}

void KVForgotPasswordViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    emailTextField_->becomeFirstResponder();
}

void KVForgotPasswordViewController::localizeUI() {
    headerLabel_->setText(KVLocalizedString("Forgot password", "Forgot password"));
    descriptionLabel_->setText(KVLocalizedString("Enter the email address associated with your Ambrevold account.",
                                                 "Enter the email address associated with your Ambrevold account."));
    resetPasswordButton_->setTitle(KVLocalizedString("Reset Password", "Reset Password"));
}

void KVForgotPasswordViewController::styleUI() {
    auto sheet = KVStyleSheet::globalStyleSheet();
    sheet->styleElementWithStyles(*this, "KVForgotPasswordViewController");
    sheet->styleElementWithStyles(*resetPasswordButton_, "KVForgotPasswordViewController.resetPasswordButton");
}

bool KVForgotPasswordViewController::textFieldShouldChangeCharactersInRangeReplacementString(
    ui::TextField& tf, ui::TextRange range, const std::string& replacement) {
    std::string after = tf.text();
    const std::size_t from = utf8Offset(after, range.location);
    const std::size_t to = utf8Offset(after, range.location + range.length);
    after.replace(from, to - from, replacement);
    resetPasswordButton_->setEnabled(KVHelper::isEmailValid(after));
    return true;
}

bool KVForgotPasswordViewController::textFieldShouldReturn(ui::TextField& tf) {
    tf.resignFirstResponder();
    // The return key is not held back by the disabled button, so the address is checked again
    // here; an invalid one only closes the keyboard.
    if (KVHelper::isEmailValid(tf.text())) sendServerRequestToResetPasswordWithEmail(tf.text());
    return true;
}

void KVForgotPasswordViewController::resetPasswordButtonPressed() {
    emailTextField_->resignFirstResponder();
    // No check of its own: the button's enabled state, kept up to date by each edit, is the gate.
    sendServerRequestToResetPasswordWithEmail(emailTextField_->text());
}

void KVForgotPasswordViewController::sendServerRequestToResetPasswordWithEmail(const std::string& email) {
    auto server = KVServerModule::sharedKVServerModule();
    // Leaves before the overlay goes up, since no answer would come to take it down.
    if (!server) return;
    server->requestResetPasswordForEmailDelegate(
        email, std::shared_ptr<KVServerResetPasswordDelegate>(shared_from_this(), this));
    kvlogin::showActivity(*this, KVLocalizedString("Resetting Password ...", "Resetting Password ..."));
}

void KVForgotPasswordViewController::cancelButtonPressed() { dismissViewController(true); }

void KVForgotPasswordViewController::showResultAlert(const std::string& message) {
    // The rider left before the answer came: it has no screen to be told on.
    if (!isVisible()) return;
    kvlogin::hideActivity(view().get());
    ui::AlertView::make("", message, {}, KVLocalizedString("OK", "OK"))->show();
}

void KVForgotPasswordViewController::resetPasswordRequestDidSucceedForEmail(const std::string&) {
    showResultAlert(KVLocalizedString("You will receive an email with instructions on how to reset your password shortly.",
                                      "You will receive an email with instructions on how to reset your password shortly."));
}

void KVForgotPasswordViewController::resetPasswordRequestGotNoAnswerForEmail(const std::string&, const std::string& reason) {
    showResultAlert(reason);
}

void KVForgotPasswordViewController::resetPasswordRequestDidFailForEmailStatusCode(const std::string&, int statusCode) {
    // This status has its own text, asking for another address. Any other code is appended to the
    // general text, so 500 ends in " (500)".
    if (statusCode == 402) {
        showResultAlert(KVLocalizedString("The entered email was not found. Please enter your email again.",
                                          "The entered email was not found. Please enter your email again."));
        return;
    }
    showResultAlert(KVLocalizedString("An error occurred while resetting your password.",
                                      "An error occurred while resetting your password.") +
                    " (" + std::to_string(statusCode) + ")");
}
