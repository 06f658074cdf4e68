#pragma once
// The base of the registration and edit steps of the login module: the shared user record,
// the module's mode, the step's colours, its events and the terms-of-service notice. The
// module asks the showing step `canGoNext` before moving on. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "ui/Label.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"

class KVLoginUserModel;
class KVRegisterViewController;
class TermsOfServiceButtonView;

class KVRegisterViewControllerDelegate {
public:
    virtual ~KVRegisterViewControllerDelegate() = default;
    virtual void nextStep(ui::ViewController* sender) = 0;
    virtual void previousStep(ui::ViewController* sender) = 0;
    virtual int requestLoginModuleType() = 0;
};

// What the module builds a step from ("a step class").
using KVRegisterStepClass = std::shared_ptr<KVRegisterViewController> (*)(std::shared_ptr<KVLoginUserModel> userModel,
                                                                          int loginModuleType);

class KVRegisterViewController : public ui::ViewController, public ui::TextFieldDelegate {
public:
    // The layout name is the class's own, as each step loads the layout named after it.
    KVRegisterViewController(std::shared_ptr<KVLoginUserModel> userModel, const std::string& nibName,
                             int loginModuleType);
    std::string className() const override { return "KVRegisterViewController"; }

    const std::shared_ptr<KVLoginUserModel>& userModel() const { return userModel_; }
    int loginModuleType() const { return loginModuleType_; }
    void setRegisterDelegate(std::weak_ptr<KVRegisterViewControllerDelegate> d) { registerDelegate_ = std::move(d); }
    std::shared_ptr<KVRegisterViewControllerDelegate> registerDelegate() const { return registerDelegate_.lock(); }
    ui::Color textColor() const { return textColor_.value_or(ui::Color::black()); }
    void setTextColor(const ui::Color& c) { textColor_ = c; }
    const ui::Color& mainUIColor() const { return mainUIColor_; }
    void setMainUIColor(const ui::Color& c) { mainUIColor_ = c; }
    bool showTermsOfServiceInfoView() const { return showTermsOfServiceInfoView_; }
    void setShowTermsOfServiceInfoView(bool on) { showTermsOfServiceInfoView_ = on; }
    const std::shared_ptr<TermsOfServiceButtonView>& termsOfServiceButtonView() const { return termsView_; }

    // Whether the step's entries allow going on; shows the reason on the step when not, and may
    // write the entries into the record.
    virtual bool canGoNext() { return true; }
    void viewDidLoad() override;

protected:
    // The step's usage and monitoring event, telling social-network sign-ups apart.
    void sendStepEvent(const std::string& name) const;
    // Puts the notice above the module's button bar; answers its height.
    float addTermsOfServiceNotice();
    void askForNextStep();
    static std::shared_ptr<ui::Label> makeLabel(const ui::Rect& frame, const ui::Color& color);
    static std::shared_ptr<ui::TextField> makeField(const ui::Rect& frame);

private:
    std::shared_ptr<KVLoginUserModel> userModel_;
    int loginModuleType_;
    std::weak_ptr<KVRegisterViewControllerDelegate> registerDelegate_;
    std::optional<ui::Color> textColor_;
    ui::Color mainUIColor_ = ui::Color::rgb255(65, 46, 34);
    bool showTermsOfServiceInfoView_ = false;
    std::shared_ptr<TermsOfServiceButtonView> termsView_;
};
