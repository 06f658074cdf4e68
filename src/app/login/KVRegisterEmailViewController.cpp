/*
 * Builds the form for address, password and repeated password, and decides in canGoNext whether
 * the user may go on. Leaving the address field starts a server check, which ends later in
 * checkEmailResponse or, without an answer, in checkGotNoAnswer. checkedEmailAddress_ and
 * emailExists_ carry the result over to canGoNext, which refuses to go on until an answer is in.
 * The complaints share one error line, so some methods look at its present text before they clear
 * it.
 */
#include "app/login/KVRegisterEmailViewController.h"

#include "app/stylesheet/KVStyleSheet.h"
#include "framework/common/KVHelper.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/records/KVLoginUserModel.h"
#include "framework/server/KVServerCallback.h"
#include "framework/server/KVServerModule.h"
#include "framework/server/KVServerOperation.h"
#include "ui/Animation.h"
#include "ui/Keyboard.h"

namespace {
// Counts characters, not bytes, in UTF-8 text: continuation bytes have the bit pattern 10xxxxxx
// and are skipped. "äöü" takes six bytes but counts as 3, so canGoNext still finds it too short.
std::size_t characterCount(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}
std::string invalidEmailText() {
    return KVLocalizedString("Please enter a valid email address!", "Please enter a valid email address! - error message");
}
// passwordsChanged recognises the mismatch complaint by comparing the error line with this text,
// so a mismatch shown in any other wording would stay after the passwords agree.
std::string mismatchText() {
    return KVLocalizedString("Passwords don't match!", "Passwords don't match! - error message");
}
std::string noPasswordText() {
    return KVLocalizedString("Please enter a password!", "Please enter a password! - error message");
}
}  // namespace

KVRegisterEmailViewController::KVRegisterEmailViewController(std::shared_ptr<KVLoginUserModel> userModel,
                                                             int loginModuleType)
    : KVRegisterViewController(std::move(userModel), "KVRegisterEmailViewController", loginModuleType) {}

std::shared_ptr<KVRegisterViewController> KVRegisterEmailViewController::create(std::shared_ptr<KVLoginUserModel> userModel,
                                                                                int mode) {
    return std::make_shared<KVRegisterEmailViewController>(std::move(userModel), mode);
}

void KVRegisterEmailViewController::viewDidLoad() {
    KVRegisterViewController::viewDidLoad();
    const float w = view()->bounds().width();
    contentView_ = std::make_shared<ui::View>(ui::Rect{0, kContentTop, w, 260});
    contentView_->setBackgroundColor(std::nullopt);
    view()->addSubview(contentView_);
    const ui::Color color = textColor();
    emailLabel_ = makeLabel({20, 0, w - 40, 21}, color);
    emailTextField_ = makeField({20, 23, w - 40, 31});
    emailTextField_->setKeyboardType(ui::KeyboardType::EmailAddress);
    emailTextField_->setAutocapitalizationType(ui::AutocapitalizationType::None);
    emailTextField_->setReturnKeyType(ui::ReturnKeyType::Next);
    passwordLabel_ = makeLabel({20, 62, w - 40, 21}, color);
    passwordTextField_ = makeField({20, 85, w - 40, 31});
    passwordTextField_->setSecureTextEntry(true);
    passwordTextField_->setReturnKeyType(ui::ReturnKeyType::Next);
    repeatPasswordLabel_ = makeLabel({20, 124, w - 40, 21}, color);
    repeatPasswordTextField_ = makeField({20, 147, w - 40, 31});
    repeatPasswordTextField_->setSecureTextEntry(true);
    repeatPasswordTextField_->setReturnKeyType(ui::ReturnKeyType::Done);
    errorLabel_ = makeLabel({20, 186, w - 40, 40}, ui::Color::rgb255(200, 30, 30));
    errorLabel_->setFont(ui::Font::bold(13));
    errorLabel_->setNumberOfLines(2);
    // Points at the TextFieldDelegate base but shares ownership with the controller.
    // shared_from_this needs the controller to be held by a shared_ptr already, as create
    // arranges, so this cannot move into the constructor.
    auto asDelegate = std::shared_ptr<ui::TextFieldDelegate>(shared_from_this(), this);
    for (const ui::View::Ptr& v : std::initializer_list<ui::View::Ptr>{emailLabel_, emailTextField_, passwordLabel_,
                                                                        passwordTextField_, repeatPasswordLabel_,
                                                                        repeatPasswordTextField_, errorLabel_})
        contentView_->addSubview(v);
    for (const auto& f : {emailTextField_, passwordTextField_, repeatPasswordTextField_}) f->setDelegate(asDelegate);
    // The fields belong to this controller, so a strong pointer in their handlers would form a
    // cycle and keep the screen alive.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    for (const auto& f : {passwordTextField_, repeatPasswordTextField_})
        f->addTarget([weak](ui::Control&) {
            if (auto s = std::static_pointer_cast<KVRegisterEmailViewController>(weak.lock())) s->passwordsChanged();
        }, ui::EditingChanged);

    showError("");
    contentViewIsUp_ = false;
    // A prefilled address counts as unchecked: checkedEmailAddress_ is still false, so forward
    // starts a check even if the user leaves the field alone.
    if (!userModel()->email().empty()) emailTextField_->setText(userModel()->email());
    sendStepEvent("Register.Step.EmailPassword");
    if (showTermsOfServiceInfoView()) addTermsOfServiceNotice();
    KVStyleSheet::globalStyleSheet()->styleElementWithStyles(*this, "KVRegisterEmailViewController");
    emailLabel_->setText(KVLocalizedString("Email", "Email"));
    passwordLabel_->setText(KVLocalizedString("Password", "Password"));
    repeatPasswordLabel_->setText(KVLocalizedString("Repeat Password", "Repeat Password"));
}

void KVRegisterEmailViewController::moveContentUp() {
    // Where no keyboard covers the screen the form stays put: a field moving away under the
    // pointer would take the click, and the letters typed after it, somewhere else.
    if (contentViewIsUp_ || !ui::Keyboard::coversScreen()) return;
    // Set before the animation, so that going from the password to the repeat field does not raise
    // the form twice. From its starting place at 101 the form goes to 58.
    contentViewIsUp_ = true;
    auto v = contentView_;
    ui::Animation::animate(kRaiseSeconds, [v] {
        const ui::Rect f = v->frame();
        v->setFrame({0, f.y() - kContentRaise, f.width(), f.height()});
    });
}

void KVRegisterEmailViewController::moveContentDown() {
    // The way down adds back what moveContentUp took. Without this guard, a tap on a form at rest
    // would push it 43 points too low.
    if (!contentViewIsUp_) return;
    contentViewIsUp_ = false;
    auto v = contentView_;
    ui::Animation::animate(kRaiseSeconds, [v] {
        const ui::Rect f = v->frame();
        v->setFrame({0, f.y() + kContentRaise, f.width(), f.height()});
    });
}

void KVRegisterEmailViewController::textFieldDidBeginEditing(ui::TextField& tf) {
    if (&tf == emailTextField_.get()) moveContentDown();
    else moveContentUp();
}

void KVRegisterEmailViewController::textFieldDidEndEditing(ui::TextField& tf) {
    if (&tf != emailTextField_.get()) return;
    // What was learned belongs to the text before this edit. Left standing, an old answer that the
    // address is free would let canGoNext accept a different one.
    checkedEmailAddress_ = false;
    emailExists_ = false;
    checkIfEmailExists();
}

void KVRegisterEmailViewController::checkIfEmailExists() {
    if (!checkSpinner_) {
        checkSpinner_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
        checkSpinner_->setFrame({0, 0, 20, 20});
    }
    emailTextField_->setRightView(checkSpinner_);
    emailTextField_->setRightViewMode(ui::TextFieldViewMode::Always);
    checkSpinner_->startAnimating();
    // Numbers the checks so that a late failure can be told from a current one: if check 1 fails
    // after check 2 has started, 1 differs from 2 and checkGotNoAnswer ignores it.
    const unsigned check = ++checkCount_;
    auto server = KVServerModule::sharedKVServerModule();
    // Without a server module the failure is reported at once, by the same path as a lost
    // connection, so the spinner just started does not keep turning.
    if (!server) {
        checkGotNoAnswer(check);
        return;
    }
    auto callback = KVServerCallback::make(std::static_pointer_cast<KVRegisterEmailViewController>(shared_from_this()),
                                           &KVRegisterEmailViewController::checkEmailResponse);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Carries its own number, since checkCount_ may have moved on by then, and holds the
    // controller weakly: if the screen is gone, nothing happens.
    callback.noAnswer = [weak, check] {
        if (auto s = std::static_pointer_cast<KVRegisterEmailViewController>(weak.lock())) s->checkGotNoAnswer(check);
    };
    server->requestCheckUserExistWithTargetSelectorEmailOrFacebookUserId(callback, emailTextField_->text(), "");
}

// A check that ended without an answer (no connection, a refusal, offline mode) stops turning
// and says so; the address stays unchecked, so forward asks again.
void KVRegisterEmailViewController::checkGotNoAnswer(unsigned check) {
    if (check != checkCount_ || checkedEmailAddress_) return;  // a later check runs, or answered
    if (checkSpinner_) checkSpinner_->stopAnimating();
    emailTextField_->setRightView(nullptr);
    showError(KVServerOperation::noConnectionText());
}

// Records the answer for canGoNext. A free address is written to the record, an existing one is
// not. A good answer clears the error line of the connection failure alone, so a password
// complaint stays visible.
void KVRegisterEmailViewController::checkEmailResponse(const platform::Value& answer) {
    checkedEmailAddress_ = true;
    emailExists_ = answer["exists"].toBool();
    if (emailExists_)
        showError(KVLocalizedString("A user with this email address already exists.",
                                    "Registration error that user already exists"));
    else
        userModel()->setEmail(emailTextField_->text());
    // An earlier check's failure is over now that one was answered.
    if (!emailExists_ && errorLabel_->text() == KVServerOperation::noConnectionText()) showError("");
    if (checkSpinner_) checkSpinner_->stopAnimating();
    emailTextField_->setRightView(nullptr);
}

bool KVRegisterEmailViewController::textFieldShouldReturn(ui::TextField& tf) {
    const std::string& password = passwordTextField_->text();
    const std::string& repeat = repeatPasswordTextField_->text();
    if (&tf == emailTextField_.get()) {
        showError(KVHelper::isEmailValid(tf.text()) ? "" : invalidEmailText());
        passwordTextField_->becomeFirstResponder();
    } else if (&tf == passwordTextField_.get()) {
        // A filled password with an empty repeat matches none of these three cases, so the error
        // line stays as it is: the user may simply not have reached the second field yet.
        if (password.empty() && !repeat.empty()) showError(noPasswordText());
        else if (password.empty() && repeat.empty()) showError("");
        else if (!password.empty() && !repeat.empty()) showError(password == repeat ? "" : mismatchText());
        repeatPasswordTextField_->becomeFirstResponder();
    } else {
        if (password == repeat) showError(password.empty() ? noPasswordText() : "");
        else showError(mismatchText());
        tf.resignFirstResponder();
        moveContentDown();
        // Asks to go on even after a complaint was shown. The tests in this method are hints; the
        // password length and the address are judged in canGoNext.
        askForNextStep();
    }
    return true;
}

// The mismatch complaint goes once the two agree; any other waits for its rule to run again.
void KVRegisterEmailViewController::passwordsChanged() {
    if (errorLabel_->text() == mismatchText() && passwordTextField_->text() == repeatPasswordTextField_->text())
        showError("");
}

void KVRegisterEmailViewController::touchesEnded(const ui::Touches&) {
    for (const auto& f : {emailTextField_, passwordTextField_, repeatPasswordTextField_}) f->resignFirstResponder();
    moveContentDown();
}

bool KVRegisterEmailViewController::canGoNext() {
    const std::string& password = passwordTextField_->text();
    // Comparison comes before length, so "abc" against "abd" is reported as a mismatch although
    // both are too short. Two empty fields agree here and fail the length rule below, with 0
    // characters against 6.
    if (password != repeatPasswordTextField_->text()) {
        showError(mismatchText());
        return false;
    }
    if (characterCount(password) < kMinimumPasswordLength) {
        showError(KVLocalizedString("Please enter a password with at least 6 characters!",
                                    "Please enter a password with at least 6 characters! - error message"));
        return false;
    }
    // The password is stored as soon as its own rules pass, so the record may hold it even when
    // the address is then refused.
    userModel()->setPassword(password);
    if (!KVHelper::isEmailValid(emailTextField_->text())) {
        showError(invalidEmailText());
        return false;
    }
    // The check reports through the flags and not by a return value, so this press is refused
    // whatever the outcome.
    if (!checkedEmailAddress_) {
        // The user presses forward again once the answer is in.
        checkIfEmailExists();
        return false;
    }
    if (emailExists_) {
        showError(KVLocalizedString("A user with this email address already exists.",
                                    "Registration error that user already exists"));
        return false;
    }
    userModel()->setEmail(emailTextField_->text());
    showError("");
    return true;
}
