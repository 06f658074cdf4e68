#pragma once
// The login and registration screen, as far as the account services ask until that screen is
// built: a titled placeholder with its settings and a "continue without an account" action that
// reports to its login delegate.
#include <memory>
#include <vector>

#include "ui/ViewController.h"

class KVLoginUserModel;
class KVLoginModuleViewController;

class KVLoginModuleViewControllerDelegate {
public:
    virtual ~KVLoginModuleViewControllerDelegate() = default;
    virtual void userChangedTo(const std::shared_ptr<KVLoginUserModel>& model) { (void)model; }
    virtual void loginModuleViewControllerDidFinishWithUserModel(KVLoginModuleViewController& vc,
                                                                 const std::shared_ptr<KVLoginUserModel>& model) {
        (void)vc, (void)model;
    }
    virtual void loginModuleViewControllerLogoutUser(KVLoginModuleViewController& vc) { (void)vc; }
};

class KVLoginModuleViewController : public ui::ViewController {
public:
    KVLoginModuleViewController();
    std::string className() const override { return "KVLoginModuleViewController"; }
    // Makes the interface-file name "KVLoginModuleViewController" build this screen.
    static void registerLayout();

    void setLoginDelegate(std::weak_ptr<KVLoginModuleViewControllerDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<KVLoginModuleViewControllerDelegate> loginDelegate() const { return delegate_.lock(); }
    void setCustomRegisterViewControllers(std::vector<std::shared_ptr<ui::ViewController>> vcs) { custom_ = std::move(vcs); }
    const std::vector<std::shared_ptr<ui::ViewController>>& customRegisterViewControllers() const { return custom_; }
    bool hideRemindMeLaterButton() const { return hideRemindMeLater_; }
    void setHideRemindMeLaterButton(bool on) { hideRemindMeLater_ = on; }
    const std::shared_ptr<KVLoginUserModel>& userModel() const { return userModel_; }
    void setUserModel(std::shared_ptr<KVLoginUserModel> m) { userModel_ = std::move(m); }
    int loginModuleType() const { return type_; }
    void setLoginModuleType(int t) { type_ = t; }
    ui::ViewController* presentedOnViewController() const { return presentedOn_; }
    void setPresentedOnViewController(ui::ViewController* vc) { presentedOn_ = vc; }

    // "Remind Me Later": go on without an account.
    void continueWithoutAccount();
    void viewDidLoad() override;

private:
    std::weak_ptr<KVLoginModuleViewControllerDelegate> delegate_;
    std::vector<std::shared_ptr<ui::ViewController>> custom_;
    std::shared_ptr<KVLoginUserModel> userModel_;
    bool hideRemindMeLater_ = true;
    int type_ = 0;
    ui::ViewController* presentedOn_ = nullptr;
};
