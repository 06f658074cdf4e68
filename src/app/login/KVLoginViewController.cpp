/*
 * Runs an email and password form with a Facebook alternative. viewDidLoad builds the controls,
 * records where the fields rest, applies the styles and sets the texts. Starting to edit raises
 * the fields, and Return in the password field or a touch on the view lowers them again. Return in
 * the password field also validates the input and, if it passes, tells the delegate to go on.
 * Complaints share one label, whose text also tells inputChanged which complaint is showing.
 */
#include "app/login/KVLoginViewController.h"

#include <algorithm>
#include <cctype>

#include "app/stylesheet/KVStyleSheet.h"
#include "framework/common/KVHelper.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/records/KVLoginUserModel.h"
#include "ui/Animation.h"
#include "ui/ImageLibrary.h"
#include "ui/Keyboard.h"

namespace {
// The complaint shown to the user has the number 6 written into its text, so the two must change
// together.
constexpr std::size_t kMinimumPasswordLength = 6;

// Works byte by byte. The unsigned char parameter matters because std::toupper is undefined for
// negative values, which bytes above 127 become where char is signed.
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

std::shared_ptr<ui::Label> label(const ui::Rect& frame) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setBackgroundColor(std::nullopt);
    return l;
}

// Capitalization and correction are off because addresses and passwords must stay exactly as
// typed.
std::shared_ptr<ui::TextField> field(const ui::Rect& frame) {
    auto f = std::make_shared<ui::TextField>(frame);
    f->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    f->setAutocapitalizationType(ui::AutocapitalizationType::None);
    f->setAutocorrectionType(ui::AutocorrectionType::No);
    return f;
}
}  // namespace

KVLoginViewController::KVLoginViewController(std::shared_ptr<KVLoginUserModel> userModel, const std::string& nibName)
    : ui::ViewController(nibName), userModel_(std::move(userModel)) {}

void KVLoginViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    const float w = view()->bounds().width();
    view()->setBackgroundColor(ui::Color::clear());
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Callbacks keep only the weak pointer and lock it on each event, so the controls do not hold
    // the controller that owns them, and events after its end are ignored.
    auto self = [weak] { return std::static_pointer_cast<KVLoginViewController>(weak.lock()); };

    facebookButton_ = ui::Button::make(ui::Button::Type::Custom, {20, 40, w - 40, 44});
    facebookButton_->addTarget([self](ui::Control&) { if (auto s = self()) s->loginWithFacebook(); }, ui::TouchUpInside);
    borderLabel_ = label({0, 95, w, 20});
    borderLabel_->setTextAlignment(ui::TextAlignment::Center);
    borderLabel_->setFont(ui::Font::system(12));
    borderLabel_->setTextColor(ui::Color::gray());
    emailLabel_ = label({20, 120, w - 40, 21});
    emailTextField_ = field({20, 143, w - 40, 31});
    emailTextField_->setKeyboardType(ui::KeyboardType::EmailAddress);
    emailTextField_->setReturnKeyType(ui::ReturnKeyType::Next);
    passwordLabel_ = label({20, 182, w - 40, 21});
    passwordTextField_ = field({20, 205, w - 40, 31});
    passwordTextField_->setSecureTextEntry(true);
    passwordTextField_->setReturnKeyType(ui::ReturnKeyType::Go);
    errorLabel_ = label({20, 242, w - 40, 21});
    errorLabel_->setTextColor(ui::Color::rgb255(200, 30, 30));
    errorLabel_->setFont(ui::Font::bold(13));
    errorLabel_->setAdjustsFontSizeToFitWidth(true);
    forgotPasswordButton_ = ui::Button::make(ui::Button::Type::Custom, {20, 268, w - 40, 30});
    forgotPasswordButton_->titleLabel().setFont(ui::Font::system(14));
    forgotPasswordButton_->addTarget([self](ui::Control&) { if (auto s = self()) s->forgotPasswordButtonPressed(); },
                                     ui::TouchUpInside);
    // The band is 88 high, the label's 80 plus a margin of 4 above and below. It stays hidden
    // unless showReloginInfo reveals it.
    reloginBackgroundView_ = std::make_shared<ui::View>(ui::Rect{0, 310, w, 88});
    reloginBackgroundView_->setBackgroundColor(ui::Color::rgb255(65, 46, 34, 0.9f));
    reloginInfoLabel_ = label({10, 4, w - 20, 80});
    reloginInfoLabel_->setNumberOfLines(0);
    reloginInfoLabel_->setFont(ui::Font::system(13));
    reloginInfoLabel_->setTextColor(ui::Color::white());
    reloginInfoLabel_->setTextAlignment(ui::TextAlignment::Center);
    reloginBackgroundView_->addSubview(reloginInfoLabel_);
    reloginBackgroundView_->setHidden(true);
    // The relogin band is added last because its slide, from 222 down to 310, passes over the
    // password field, the error label and the forgot button.
    for (const ui::View::Ptr& v : std::initializer_list<ui::View::Ptr>{
             facebookButton_, borderLabel_, emailLabel_, emailTextField_, passwordLabel_, passwordTextField_, errorLabel_,
             forgotPasswordButton_, reloginBackgroundView_})
        view()->addSubview(v);
    emailTextField_->addTarget([self](ui::Control&) { if (auto s = self()) s->inputChanged(); }, ui::EditingChanged);
    passwordTextField_->addTarget([self](ui::Control&) { if (auto s = self()) s->inputChanged(); }, ui::EditingChanged);
    // The aliasing constructor gives a pointer to the TextFieldDelegate part of this object that
    // shares ownership with the controller, so no second control block arises.
    auto asDelegate = std::shared_ptr<ui::TextFieldDelegate>(shared_from_this(), this);
    emailTextField_->setDelegate(asDelegate);
    passwordTextField_->setDelegate(asDelegate);

    showErrorMessage("");
    emailLabel_->setTextColor(textColor);
    passwordLabel_->setTextColor(textColor);
    forgotPasswordButton_->setTitleColor(forgotPasswordTextColor);
    forgotPasswordButton_->setTitleShadowColor(forgotPasswordShadowColor);
    forgotPasswordButton_->setTitleShadowColor(forgotPasswordTextColor, ui::StateHighlighted);
    // Resting positions for moveFields, which computes each position from them. They must be taken
    // before the first move, and their order must match the array there.
    downFrames_[0] = emailLabel_->frame();
    downFrames_[1] = emailTextField_->frame();
    downFrames_[2] = passwordLabel_->frame();
    downFrames_[3] = passwordTextField_->frame();
    // Comes after the controls are built, since it writes to the band, its label and the email
    // field.
    if (isRelogin_) showReloginInfo();
    facebookButton_->setBackgroundImage(
        ui::ImageLibrary::shared().image("fb_button_login").resizable({10, 30, 10, 10}));
    facebookButton_->setTitleColor(ui::Color::white());
    facebookButton_->titleLabel().setFont(ui::Font::bold(16));
    facebookButton_->titleLabel().setAdjustsFontSizeToFitWidth(true);
    facebookButton_->titleLabel().setMinimumFontSize(8);
    // Applied after the defaults above, so that the style sheet has the last word over them.
    KVStyleSheet::globalStyleSheet()->styleElementWithStyles(*this, "KVLoginViewController");
    localizeUI();
}

// Needs all controls to exist. It starts from the fixed pattern each time, so calling it again
// gives the same result.
void KVLoginViewController::localizeUI() {
    emailLabel_->setText(KVLocalizedString("Email", "Email"));
    emailTextField_->setAccessibilityLabel(emailLabel_->text());
    passwordLabel_->setText(KVLocalizedString("Password", "Password"));
    passwordTextField_->setAccessibilityLabel(passwordLabel_->text());
    std::string border = "________________  %@  ________________";
    const std::string orText = upper(KVLocalizedString("or", "or - in the sense of this OR that"));
    // The pattern is a literal that contains the mark, so find succeeds. With "or" the line
    // becomes "________________  OR  ________________".
    border.replace(border.find("%@"), 2, orText);
    borderLabel_->setText(border);
    borderLabel_->setAccessibilityLabel(orText);  // read as the word, not as its lines
    forgotPasswordButton_->setTitle(KVLocalizedString("Forgot your password?", "Forgot your password?"));
    facebookButton_->setTitle(KVLocalizedString("Login with Facebook", "Login with Facebook"));
}

namespace {
// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx. "é" is C3
// A9: C3 counts and A9 does not, giving 1, so "müller" has 7 bytes but a length of 6. A combining
// accent counts as a character of its own.
std::size_t login_characterCount(const std::string& text) {
    std::size_t length = 0;
    for (unsigned char c : text) length += (c & 0xC0) != 0x80;
    return length;
}
}  // namespace

// inputChanged compares the label with this text to recognize the complaint. The places that show
// the complaint spell out the same key, so a change here has to be made there too, or the message
// would no longer clear while typing.
std::string KVLoginViewController::emailMessage() {
    return KVLocalizedString("Please enter a valid email address!", "Please enter a valid email address! - error message");
}

std::string KVLoginViewController::passwordMessage() {
    return KVLocalizedString("Password must be at least 6 letters!", "Password must be at least 6 letters! - error message");
}

// A complaint goes as soon as what it complained about is mended; a new one waits for Return.
void KVLoginViewController::inputChanged() {
    const std::string& shown = errorLabel_->text();
    if (shown.empty()) return;
    // Each complaint is cleared only by its own field. While the password complaint shows,
    // correcting the email changes nothing, but extending "abcde" to "abcdef" reaches 6 and clears
    // it.
    if ((shown == passwordMessage() && login_characterCount(passwordTextField_->text()) >= kMinimumPasswordLength) ||
        (shown == emailMessage() && KVHelper::isEmailValid(emailTextField_->text())))
        showErrorMessage("");
}

// Checks both fields and leaves one message. The email is judged first and the password may
// overwrite its complaint: a bad address with "abc" ends with the password message, while a bad
// address with "abcdef" keeps the email message. Both cases return false.
bool KVLoginViewController::validateInput() {
    bool valid = KVHelper::isEmailValid(emailTextField_->text());
    if (valid)
        showErrorMessage("");
    else
        showErrorMessage(KVLocalizedString("Please enter a valid email address!",
                                           "Please enter a valid email address! - error message"));
    // Counted in characters as typed, not bytes.
    std::size_t length = 0;
    for (unsigned char c : passwordTextField_->text()) length += (c & 0xC0) != 0x80;
    // The password is long enough, so the result is that of the email check, whose message is
    // already set or cleared.
    if (length >= kMinimumPasswordLength) return valid;
    showErrorMessage(KVLocalizedString("Password must be at least 6 letters!",
                                       "Password must be at least 6 letters! - error message"));
    return false;
}

// An empty message hides the label, and inputChanged takes an empty text to mean that no complaint
// is showing.
void KVLoginViewController::showErrorMessage(const std::string& message) {
    errorLabel_->setText(message);
    errorLabel_->setHidden(message.empty());
}

// Explains why the user must log in again, fills in the known email and slides the band into
// place. Without a user model it uses the password/email wording and leaves the field as it is.
void KVLoginViewController::showReloginInfo() {
    reloginInfoLabel_->setHidden(false);
    reloginBackgroundView_->setHidden(false);
    const bool social = userModel_ && userModel_->isFacebookUser();
    const std::string first =
        social ? KVLocalizedString("Facebook authentication invalid. Please try to login again.",
                                   "Facebook authentication invalid. Please try to login again.")
               : KVLocalizedString("It seems that your password/email has changed. Please login again.",
                                   "It seems that your password/email has changed. Please login again.");
    reloginInfoLabel_->setText(first + "\n" +
                               KVLocalizedString("Or logout to use a different account", "Or logout to use a different account"));
    if (userModel_ && !userModel_->email().empty()) emailTextField_->setText(userModel_->email());
    const ui::Rect laidOut = reloginBackgroundView_->frame();
    // Starts one band height above the final place: with y 310 and height 88 it begins at 222 and
    // the animation brings it back to 310.
    reloginBackgroundView_->setFrame({laidOut.x(), laidOut.y() - laidOut.height(), laidOut.width(), laidOut.height()});
    // The animation holds its own reference to the band, so it does not depend on the controller
    // staying alive.
    auto v = reloginBackgroundView_;
    ui::AnimationOptions options;
    options.curve = ui::AnimationCurve::EaseOut;
    ui::Animation::animate(kNoticeSeconds, 0, options, [v, laidOut] { v->setFrame(laidOut); });
}

// Raises the fields for typing or returns them to rest. Only raising is conditional; lowering
// always runs and is harmless when the fields are already down.
void KVLoginViewController::moveFields(bool up) {
    // Where no keyboard covers the screen the form stays put, so a click lands where it aims.
    if (up && !ui::Keyboard::coversScreen()) return;
    const float dy = up ? -kFieldsRaise : 0;
    // A strong reference, so the controller and its views exist whenever the animation block runs.
    auto self = std::static_pointer_cast<KVLoginViewController>(shared_from_this());
    ui::Animation::animate(kKeyboardSeconds, [self, dy, up] {
        const std::shared_ptr<ui::View> moved[4] = {self->emailLabel_, self->emailTextField_, self->passwordLabel_,
                                                    self->passwordTextField_};
        for (int i = 0; i < 4; ++i) {
            // Calculated from the resting frame and not the current one, so a second raise, as
            // when focus passes from email to password, does not add up.
            const ui::Rect d = self->downFrames_[i];
            moved[i]->setFrame({d.x(), d.y() + dy, d.width(), d.height()});
        }
        // The Facebook button and the "or" line lie above the fields, so they fade out while the
        // fields are raised and return with them.
        self->facebookButton_->setAlpha(up ? 0 : 1);
        self->borderLabel_->setAlpha(up ? 0 : 1);
    });
}

void KVLoginViewController::textFieldDidBeginEditing(ui::TextField&) { moveFields(true); }

// Return in the email field moves on to the password even if the address is bad; it only shows the
// complaint. Return in the password field closes the form and submits it.
bool KVLoginViewController::textFieldShouldReturn(ui::TextField& tf) {
    if (&tf == emailTextField_.get()) {
        tf.resignFirstResponder();
        if (!KVHelper::isEmailValid(tf.text()))
            showErrorMessage(KVLocalizedString("Please enter a valid email address!",
                                               "Please enter a valid email address! - error message"));
        passwordTextField_->becomeFirstResponder();
        return true;
    }
    tf.resignFirstResponder();
    moveFields(false);
    // The delegate is asked to go on only when both fields pass; otherwise the complaint set by
    // validateInput stays on screen.
    if (validateInput())
        if (auto d = delegate_.lock()) d->nextStep(this);
    return true;
}

// A touch that reaches the view ends editing in whichever field has it and lowers the form,
// without validating or submitting.
void KVLoginViewController::touchesEnded(const ui::Touches& touches) {
    (void)touches;
    emailTextField_->resignFirstResponder();
    passwordTextField_->resignFirstResponder();
    moveFields(false);
}

// Bypasses validateInput, since this route uses neither the email nor the password field.
void KVLoginViewController::loginWithFacebook() {
    if (auto d = delegate_.lock()) d->loginWithFacebookButtonClicked();
}

// Also skips validation, so the delegate cannot assume that the email field holds a valid address.
void KVLoginViewController::forgotPasswordButtonPressed() {
    if (auto d = delegate_.lock()) d->forgotPasswordButtonPressed();
}
