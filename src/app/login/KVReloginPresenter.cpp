/*
 * Registers a callback that puts the login module over whatever screen is showing, and answers
 * that module on behalf of the framework manager. The delegate looks the manager up anew on each
 * call, so it holds no reference to it and copes with its absence.
 */
#include "app/login/KVReloginPresenter.h"

#include "app/framework/FrameworkManager.h"
#include "app/login/KVLoginModuleViewController.h"
#include "framework/records/KVLoginUserModel.h"
#include "ui/Window.h"

namespace {

class ReloginDelegate : public KVLoginModuleViewControllerDelegate {
public:
    std::string userChangedTo(const std::shared_ptr<KVLoginUserModel>& model) override {
        auto manager = FrameworkManager::existingFrameworkManager();
        return manager ? manager->userChangedTo(model) : std::string();
    }
    void loginModuleViewControllerDidFinishWithUserModel(KVLoginModuleViewController& vc,
                                                         const std::shared_ptr<KVLoginUserModel>&) override {
        // The dismissal is asked of the screen that presented the module, which install sets
        // before presenting.
        if (auto* on = vc.presentedOnViewController()) on->dismissViewController(true);
    }
    // Answers true even when there is no manager to log out.
    bool loginModuleViewControllerLogoutUser(KVLoginModuleViewController&) override {
        if (auto manager = FrameworkManager::existingFrameworkManager()) manager->logout();
        return true;
    }
};

// Follows the chain of presented screens to its end: a root showing A, which shows B, gives B.
// Null without a key window or root.
ui::ViewController* topMost() {
    ui::Window* window = ui::Window::keyWindow();
    ui::ViewController* top = window ? window->rootViewController().get() : nullptr;
    while (top && top->presentedViewController()) top = top->presentedViewController();
    return top;
}

}  // namespace

void KVReloginPresenter::install() {
    // Static, so the one delegate outlives every module and the callback can use it without a
    // capture.
    static const auto delegate = std::make_shared<ReloginDelegate>();
    FrameworkManager::setReloginPresenter([](std::shared_ptr<KVLoginUserModel> model) {
        ui::ViewController* top = topMost();
        // With no screen to present on, the request is dropped.
        if (!top) return;
        auto module = std::make_shared<KVLoginModuleViewController>();
        module->setLoginDelegate(delegate);
        if (model) module->setUserModel(std::move(model));
        module->setLoginModuleType(KVLoginModuleViewController::kModeRelogin);
        module->setCustomRegisterViewControllers({});
        module->setHideRemindMeLaterButton(false);
        module->setPresentedOnViewController(top->shared_from_this());
        top->presentViewController(module, false);
    });
}
