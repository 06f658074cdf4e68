/*
 * Declares the registration step for first and last name, which takes over three hooks of the
 * shared step base: building the view, the Return key and the test before going on.
 */
#pragma once
// The name step: first and last name, stored trimmed of spaces and tabs.
#include "app/login/KVRegisterViewController.h"
#include "ui/Label.h"

class KVRegisterNameViewController : public KVRegisterViewController {
public:
    KVRegisterNameViewController(std::shared_ptr<KVLoginUserModel> userModel, int loginModuleType);
    static std::shared_ptr<KVRegisterViewController> create(std::shared_ptr<KVLoginUserModel> userModel, int mode);
    std::string className() const override { return "KVRegisterNameViewController"; }

    void viewDidLoad() override;
    bool canGoNext() override;
    bool textFieldShouldReturn(ui::TextField& tf) override;

    // These pointers are null until viewDidLoad has built the views. canGoNext reads the fields,
    // so it too must come after loading.
    const std::shared_ptr<ui::TextField>& firstNameTextField() const { return firstNameTextField_; }
    const std::shared_ptr<ui::TextField>& lastNameTextField() const { return lastNameTextField_; }
    const std::shared_ptr<ui::Label>& errorLabel() const { return errorLabel_; }

private:
    std::shared_ptr<ui::Label> firstNameLabel_, lastNameLabel_, errorLabel_;
    std::shared_ptr<ui::TextField> firstNameTextField_, lastNameTextField_;
};
