/*
 * Shows two name fields, filled from the record when it has a first name, and writes the trimmed
 * names back in canGoNext. Return in the first field moves to the second, and Return there asks
 * for the next step; both report an empty field but stop nothing. canGoNext trims before it tests,
 * so a field of blanks passes Return but is refused there.
 */
#include "app/login/KVRegisterNameViewController.h"

#include "app/stylesheet/KVStyleSheet.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/records/KVLoginUserModel.h"

namespace {
// Blanks inside the name stay. "  Ann Lee\t" has its first character at 2 and its last at 8,
// giving a length of 8 - 2 + 1 = 7. For a text of blanks alone, the early return keeps npos out of
// the arithmetic.
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}
std::string noFirstNameText() {
    return KVLocalizedString("Please enter your first name!", "Please enter your first name! - error message");
}
std::string noLastNameText() {
    return KVLocalizedString("Please enter your last name!", "Please enter your last name! - error message");
}
}  // namespace

KVRegisterNameViewController::KVRegisterNameViewController(std::shared_ptr<KVLoginUserModel> userModel,
                                                           int loginModuleType)
    : KVRegisterViewController(std::move(userModel), "KVRegisterNameViewController", loginModuleType) {}

std::shared_ptr<KVRegisterViewController> KVRegisterNameViewController::create(std::shared_ptr<KVLoginUserModel> userModel,
                                                                               int mode) {
    return std::make_shared<KVRegisterNameViewController>(std::move(userModel), mode);
}

void KVRegisterNameViewController::viewDidLoad() {
    KVRegisterViewController::viewDidLoad();
    const float w = view()->bounds().width();
    const ui::Color color = textColor();
    firstNameLabel_ = makeLabel({20, 85, w - 40, 21}, color);
    firstNameTextField_ = makeField({20, 108, w - 40, 31});
    firstNameTextField_->setAutocapitalizationType(ui::AutocapitalizationType::Words);
    firstNameTextField_->setReturnKeyType(ui::ReturnKeyType::Next);
    lastNameLabel_ = makeLabel({20, 147, w - 40, 21}, color);
    lastNameTextField_ = makeField({20, 170, w - 40, 31});
    lastNameTextField_->setAutocapitalizationType(ui::AutocapitalizationType::Words);
    lastNameTextField_->setReturnKeyType(ui::ReturnKeyType::Next);
    errorLabel_ = makeLabel({20, 209, w - 40, 21}, ui::Color::rgb255(200, 30, 30));
    errorLabel_->setFont(ui::Font::bold(13));
    for (const ui::View::Ptr& v : std::initializer_list<ui::View::Ptr>{firstNameLabel_, firstNameTextField_, lastNameLabel_,
                                                                        lastNameTextField_, errorLabel_})
        view()->addSubview(v);
    // The same object seen as a TextFieldDelegate, sharing the controller's ownership; a
    // shared_ptr must already hold the controller when the view loads.
    auto asDelegate = std::shared_ptr<ui::TextFieldDelegate>(shared_from_this(), this);
    firstNameTextField_->setDelegate(asDelegate);
    lastNameTextField_->setDelegate(asDelegate);

    // The last name is filled in only along with a first name; a record holding a last name alone
    // opens with both fields empty.
    if (!userModel()->firstName().empty()) {
        firstNameTextField_->setText(userModel()->firstName());
        lastNameTextField_->setText(userModel()->lastName());
    }
    errorLabel_->setText("");
    KVStyleSheet::globalStyleSheet()->styleElementWithStyles(*this, "KVRegisterNameViewController");
    firstNameLabel_->setText(KVLocalizedString("First Name", "First Name"));
    lastNameLabel_->setText(KVLocalizedString("Last Name", "Last Name"));
    sendStepEvent("Register.Step.Name");
}

bool KVRegisterNameViewController::textFieldShouldReturn(ui::TextField& tf) {
    if (&tf == firstNameTextField_.get()) {
        errorLabel_->setText(tf.text().empty() ? noFirstNameText() : "");
        lastNameTextField_->becomeFirstResponder();
        return true;
    }
    errorLabel_->setText(tf.text().empty() ? noLastNameText() : "");
    askForNextStep();
    return true;
}

bool KVRegisterNameViewController::canGoNext() {
    // The last name is tested first, so with both fields empty the user is asked for that one. It
    // is also stored before the first name is tested, so a refusal can leave the record with a new
    // last name and its old first name.
    const std::string last = trimmed(lastNameTextField_->text());
    if (last.empty()) {
        errorLabel_->setText(noLastNameText());
        return false;
    }
    userModel()->setLastName(last);
    const std::string first = trimmed(firstNameTextField_->text());
    if (first.empty()) {
        errorLabel_->setText(noFirstNameText());
        return false;
    }
    userModel()->setFirstName(first);
    errorLabel_->setText("");
    return true;
}
