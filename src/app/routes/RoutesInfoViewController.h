#pragma once
// What the Routes tab shows a rider without an account: what an account offers, and "Register
// for Free", which signs the offline rider out so the login and registration screens appear.
#include <memory>
#include <string>

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/ViewController.h"

class RoutesInfoViewController : public ui::ViewController {
public:
    RoutesInfoViewController();
    std::string className() const override { return "RoutesInfoViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidUnload();
    void localizeUI();
    void registerButtonClicked();

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& routesLabel() const { return routesLabel_; }
    const std::shared_ptr<ui::Label>& portalLabel() const { return portalLabel_; }
    const std::shared_ptr<ui::Label>& communityLabel() const { return communityLabel_; }
    const std::shared_ptr<ui::Button>& registerButton() const { return registerButton_; }

private:
    std::shared_ptr<ui::Label> titleLabel_, routesLabel_, portalLabel_, communityLabel_;
    std::shared_ptr<ui::Button> registerButton_;
};
