#pragma once
// The overlay shown when the social-network login expired: log in to it again, stop posting to
// it (type 1, "Cancel") or log out of the application (type 0, "Logout"). Leaving asks for a
// confirmation; the result reaches the delegate after the overlay faded out:
// 0 re-login, 1 log out, 2 cancel. Main thread only.
#include <memory>

#include "app/elements/KVGradientView.h"
#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/ViewController.h"

class ReconnectToFBViewController;

class ReconnectToFBViewControllerDelegate {
public:
    virtual ~ReconnectToFBViewControllerDelegate() = default;
    virtual void reconnectToFBViewControllerDidFinishWithResult(ReconnectToFBViewController& vc, int result) = 0;
};

class ReconnectToFBViewController : public ui::ViewController, public ui::AlertViewDelegate {
public:
    static constexpr double kFadeSeconds = 0.5;
    enum Result { kResultRelogin = 0, kResultLogout = 1, kResultCancel = 2 };

    explicit ReconnectToFBViewController(int type);
    std::string className() const override { return "ReconnectToFBViewController"; }
    int type() const { return type_; }
    void setDelegate(std::weak_ptr<ReconnectToFBViewControllerDelegate> d) { delegate_ = std::move(d); }

    void viewDidLoad() override;
    void login();
    void cancel();
    void logout();
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) override;
    void doFinishAnimationAndCallDelegateWithResult(int result);

    const std::shared_ptr<ui::View>& contentView() const { return contentView_; }
    const std::shared_ptr<ui::Label>& headlineLabel() const { return headlineLabel_; }
    const std::shared_ptr<ui::Label>& infoLabel() const { return infoLabel_; }
    const std::shared_ptr<ui::Button>& loginToFBButton() const { return loginToFBButton_; }
    const std::shared_ptr<ui::Button>& bottomButton() const { return bottomButton_; }

private:
    void confirm(int tag, const std::string& message);

    int type_;
    bool finishing_ = false;
    std::weak_ptr<ReconnectToFBViewControllerDelegate> delegate_;
    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<KVGradientView> gradient_;
    std::shared_ptr<ui::Label> headlineLabel_;
    std::shared_ptr<ui::Label> infoLabel_;
    std::shared_ptr<ui::Button> loginToFBButton_;
    std::shared_ptr<ui::Button> bottomButton_;
};
