#pragma once
// The wide notice on the last registration step: "By pressing register you agree to our terms
// of service.", which opens the terms for reading over the step that carries it.
#include <memory>

#include "app/login/TermsOfServiceViewController.h"
#include "ui/Button.h"
#include "ui/View.h"

class TermsOfServiceButtonView : public ui::View, public TermsOfServiceViewControllerDelegate {
public:
    TermsOfServiceButtonView(const ui::Color& mainUIColor, const std::shared_ptr<ui::ViewController>& containerVC);
    std::string className() const override { return "TermsOfServiceButtonView"; }

    void openTermsOfService();
    void termsOfServiceViewControllerDidFinishWithAccept(TermsOfServiceViewController& vc, bool accepted) override;

    const std::shared_ptr<ui::Button>& button() const { return button_; }
    const std::shared_ptr<ui::Button>& infoButton() const { return infoButton_; }
    const ui::Color& mainUIColor() const { return mainUIColor_; }

private:
    void setupView();

    std::shared_ptr<ui::Button> button_;
    std::shared_ptr<ui::Button> infoButton_;
    ui::Color mainUIColor_;
    // The step is owned by the module's stack; the notice only borrows it to present the page.
    std::weak_ptr<ui::ViewController> containerVC_;
};
