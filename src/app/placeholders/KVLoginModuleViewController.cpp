/*
 * Shows a titled login screen with an optional button for going on without an account. The hide
 * flag starts as true and is read once, when the view loads, so it must be cleared before then for
 * the button to appear.
 */
#include "app/placeholders/KVLoginModuleViewController.h"

#include "framework/records/KVLoginUserModel.h"
#include "ui/Button.h"
#include "ui/ControllerRegistry.h"
#include "ui/Label.h"

// Must run before the screen is asked for by name; the factory makes a new screen on each call.
void KVLoginModuleViewController::registerLayout() {
    ui::ControllerRegistry::shared().add("KVLoginModuleViewController", [] { return std::make_shared<KVLoginModuleViewController>(); });
}

KVLoginModuleViewController::KVLoginModuleViewController()
    : ui::ViewController("KVLoginModuleViewController"), userModel_(std::make_shared<KVLoginUserModel>()) {}

void KVLoginModuleViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto label = std::make_shared<ui::Label>(ui::Rect{0, 160, view()->bounds().width(), 30});
    label->setBackgroundColor(std::nullopt);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setText("Login");
    view()->addSubview(label);
    if (!hideRemindMeLater_) {
        auto later = ui::Button::make(ui::Button::Type::RoundedRect, {60, 300, 200, 44});
        later->setTitle("Remind Me Later");
        later->addTarget([this](ui::Control&) { continueWithoutAccount(); }, ui::TouchUpInside);
        view()->addSubview(later);
    }
}

void KVLoginModuleViewController::continueWithoutAccount() {
    // The null model stands for no account; userModel_ stays as it was.
    if (auto d = delegate_.lock()) d->loginModuleViewControllerDidFinishWithUserModel(*this, nullptr);
}
