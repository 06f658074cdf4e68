#pragma once
// Asks for an e-mail address and has the web service send password-reset instructions to it.
// The reset button is enabled only while the field holds a valid address. Main thread only.
#include <memory>
#include <string>

#include "framework/server/KVServerLoginDelegate.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"

class KVForgotPasswordViewController : public ui::ViewController,
                                       public ui::TextFieldDelegate,
                                       public KVServerResetPasswordDelegate {
public:
    KVForgotPasswordViewController();
    std::string className() const override { return "KVForgotPasswordViewController"; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void localizeUI();
    void styleUI();

    void sendServerRequestToResetPasswordWithEmail(const std::string& email);
    void resetPasswordButtonPressed();
    void cancelButtonPressed();

    void resetPasswordRequestDidSucceedForEmail(const std::string& email) override;
    // No answer at all: the overlay goes and the rider reads why ("No Connection").
    void resetPasswordRequestGotNoAnswerForEmail(const std::string& email, const std::string& reason) override;
    void resetPasswordRequestDidFailForEmailStatusCode(const std::string& email, int statusCode) override;

    bool textFieldShouldChangeCharactersInRangeReplacementString(ui::TextField& tf, ui::TextRange range,
                                                                 const std::string& replacement) override;
    bool textFieldShouldReturn(ui::TextField& tf) override;

    const std::shared_ptr<ui::Label>& headerLabel() const { return headerLabel_; }
    const std::shared_ptr<ui::Label>& descriptionLabel() const { return descriptionLabel_; }
    const std::shared_ptr<ui::Button>& resetPasswordButton() const { return resetPasswordButton_; }
    const std::shared_ptr<ui::TextField>& emailTextField() const { return emailTextField_; }
    const std::shared_ptr<ui::BarButtonItem>& cancelButton() const { return cancelButton_; }

private:
    void showResultAlert(const std::string& message);

    std::shared_ptr<ui::Label> headerLabel_;
    std::shared_ptr<ui::Label> descriptionLabel_;
    std::shared_ptr<ui::Button> resetPasswordButton_;
    std::shared_ptr<ui::TextField> emailTextField_;
    std::shared_ptr<ui::BarButtonItem> cancelButton_;
};
