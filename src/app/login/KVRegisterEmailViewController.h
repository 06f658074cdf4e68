#pragma once
// The e-mail step: address, password and the password repeated, with a check at the web
// service whether the address already has an account (run whenever editing of the address
// ends, and again on forward while no answer came for it). A check that gets no answer stops
// its spinner and says "No Connection".
#include "app/login/KVRegisterViewController.h"
#include "platform/Value.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Label.h"

class KVRegisterEmailViewController : public KVRegisterViewController {
public:
    static constexpr float kContentRaise = 43;  // points the fields rise for the phone's keyboard
    static constexpr double kRaiseSeconds = 0.3;
    // Top of the fields (points in the step's view, which starts under the 20-point status
    // bar). Raised, the e-mail label still starts 5 points below the module's step marks,
    // whose header ends 73 points below the window's top: 73 - 20 + 5 + 43.
    static constexpr float kContentTop = 101;
    static constexpr std::size_t kMinimumPasswordLength = 6;

    KVRegisterEmailViewController(std::shared_ptr<KVLoginUserModel> userModel, int loginModuleType);
    static std::shared_ptr<KVRegisterViewController> create(std::shared_ptr<KVLoginUserModel> userModel, int mode);
    std::string className() const override { return "KVRegisterEmailViewController"; }

    void viewDidLoad() override;
    bool canGoNext() override;
    void touchesEnded(const ui::Touches& touches) override;

    void checkIfEmailExists();
    // The account check's answer: {"exists": bool}.
    void checkEmailResponse(const platform::Value& answer);
    // The check numbered `check` ended without an answer.
    void checkGotNoAnswer(unsigned check);
    void moveContentUp();
    void moveContentDown();

    void textFieldDidBeginEditing(ui::TextField& tf) override;
    void textFieldDidEndEditing(ui::TextField& tf) override;
    bool textFieldShouldReturn(ui::TextField& tf) override;

    bool contentViewIsUp() const { return contentViewIsUp_; }
    bool checkedEmailAddress() const { return checkedEmailAddress_; }
    bool emailExists() const { return emailExists_; }
    const std::shared_ptr<ui::View>& contentView() const { return contentView_; }
    const std::shared_ptr<ui::Label>& emailLabel() const { return emailLabel_; }
    const std::shared_ptr<ui::TextField>& emailTextField() const { return emailTextField_; }
    const std::shared_ptr<ui::TextField>& passwordTextField() const { return passwordTextField_; }
    const std::shared_ptr<ui::TextField>& repeatPasswordTextField() const { return repeatPasswordTextField_; }
    const std::shared_ptr<ui::Label>& errorLabel() const { return errorLabel_; }

private:
    void showError(const std::string& text) { errorLabel_->setText(text); }
    void passwordsChanged();

    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<ui::Label> emailLabel_, passwordLabel_, repeatPasswordLabel_, errorLabel_;
    std::shared_ptr<ui::TextField> emailTextField_, passwordTextField_, repeatPasswordTextField_;
    std::shared_ptr<ui::ActivityIndicatorView> checkSpinner_;
    bool contentViewIsUp_ = false;
    bool checkedEmailAddress_ = false;
    bool emailExists_ = false;
    unsigned checkCount_ = 0;  // checks started; only the latest one's failure is told
};
