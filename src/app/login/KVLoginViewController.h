#pragma once
// The e-mail login screen of the login module: e-mail and password, "Login with Facebook",
// "Forgot your password?", one error line and, when the stored credentials were rejected, a
// re-login notice. The fields move up while the keyboard is out. Main thread only.
#include <memory>
#include <string>

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"

class KVLoginUserModel;

class KVLoginViewControllerDelegate {
public:
    virtual ~KVLoginViewControllerDelegate() = default;
    virtual void loginWithFacebookButtonClicked() = 0;
    // The screen (or a step) asks to go forward.
    virtual void nextStep(ui::ViewController* sender) = 0;
    virtual void forgotPasswordButtonPressed() = 0;
};

class KVLoginViewController : public ui::ViewController, public ui::TextFieldDelegate {
public:
    static constexpr float kFieldsRaise = 80;       // points the fields rise for the keyboard
    static constexpr double kKeyboardSeconds = 0.3;
    static constexpr double kNoticeSeconds = 0.4;

    KVLoginViewController(std::shared_ptr<KVLoginUserModel> userModel, const std::string& nibName);
    std::string className() const override { return "KVLoginViewController"; }

    void setDelegate(std::weak_ptr<KVLoginViewControllerDelegate> d) { delegate_ = std::move(d); }
    const std::shared_ptr<KVLoginUserModel>& userModel() const { return userModel_; }
    bool isRelogin() const { return isRelogin_; }
    void setIsRelogin(bool on) { isRelogin_ = on; }

    ui::Color textColor = ui::Color::black();
    ui::Color forgotPasswordTextColor = ui::Color::black();
    ui::Color forgotPasswordShadowColor = ui::Color::white();

    void viewDidLoad() override;
    void touchesEnded(const ui::Touches& touches) override;

    // Whether e-mail and password are acceptable; shows the reason when not.
    bool validateInput();
    // An empty text hides the line.
    void showErrorMessage(const std::string& message);
    void showReloginInfo();
    void loginWithFacebook();
    void forgotPasswordButtonPressed();

    void textFieldDidBeginEditing(ui::TextField& tf) override;
    bool textFieldShouldReturn(ui::TextField& tf) override;

    const std::shared_ptr<ui::TextField>& emailTextField() const { return emailTextField_; }
    const std::shared_ptr<ui::TextField>& passwordTextField() const { return passwordTextField_; }
    const std::shared_ptr<ui::Label>& emailLabel() const { return emailLabel_; }
    const std::shared_ptr<ui::Label>& passwordLabel() const { return passwordLabel_; }
    const std::shared_ptr<ui::Label>& errorLabel() const { return errorLabel_; }
    const std::shared_ptr<ui::Label>& borderLabel() const { return borderLabel_; }
    const std::shared_ptr<ui::Label>& reloginInfoLabel() const { return reloginInfoLabel_; }
    const std::shared_ptr<ui::View>& reloginBackgroundView() const { return reloginBackgroundView_; }
    const std::shared_ptr<ui::Button>& facebookButton() const { return facebookButton_; }
    const std::shared_ptr<ui::Button>& forgotPasswordButton() const { return forgotPasswordButton_; }

private:
    void moveFields(bool up);
    void inputChanged();
    static std::string emailMessage();
    static std::string passwordMessage();
    void localizeUI();

    std::shared_ptr<KVLoginUserModel> userModel_;
    std::weak_ptr<KVLoginViewControllerDelegate> delegate_;
    bool isRelogin_ = false;
    std::shared_ptr<ui::Button> facebookButton_;
    std::shared_ptr<ui::Label> borderLabel_;
    std::shared_ptr<ui::Label> emailLabel_, passwordLabel_;
    std::shared_ptr<ui::TextField> emailTextField_, passwordTextField_;
    std::shared_ptr<ui::Label> reloginInfoLabel_;
    std::shared_ptr<ui::View> reloginBackgroundView_;
    std::shared_ptr<ui::Label> errorLabel_;
    std::shared_ptr<ui::Button> forgotPasswordButton_;
    ui::Rect downFrames_[4];
};
