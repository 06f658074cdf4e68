/*
 * Supplies what the registration steps share: a clear background, a default text colour, event
 * reporting, the terms notice and ready-styled labels and fields. Steps call these helpers while
 * they build their views, and reach the module only through a weakly held delegate.
 */
#include "app/login/KVRegisterViewController.h"

#include "app/login/TermsOfServiceButtonView.h"
#include "framework/records/KVLoginUserModel.h"
#include "framework/server/KVFMonitoringModule.h"
#include "platform/analytics/Analytics.h"
#include "ui/Label.h"
#include "ui/Screen.h"

namespace {
constexpr float kStatusBarHeight = 20;
constexpr float kButtonBarHeight = 44;
}  // namespace

KVRegisterViewController::KVRegisterViewController(std::shared_ptr<KVLoginUserModel> userModel,
                                                   const std::string& nibName, int loginModuleType)
    : ui::ViewController(nibName), userModel_(std::move(userModel)), loginModuleType_(loginModuleType) {}

void KVRegisterViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // Only fills a gap: a colour set before the view loads is kept.
    if (!textColor_) textColor_ = ui::Color::black();
    view()->setBackgroundColor(ui::Color::clear());
}

// Sends the name to both analytics and monitoring, but only analytics gets the sign-up type. A
// step without a user record counts as "Normal".
void KVRegisterViewController::sendStepEvent(const std::string& name) const {
    const bool social = userModel_ && userModel_->isFacebookUser();
    platform::Analytics::shared().logEvent(name, {{"RegisterType", social ? "Facebook" : "Normal"}});
    KVFMonitoringModule::reportEvent(name);
}

// Uses shared_from_this, so the step must already be owned by a shared_ptr; a call from a
// constructor would throw.
float KVRegisterViewController::addTermsOfServiceNotice() {
    termsView_ = std::make_shared<TermsOfServiceButtonView>(mainUIColor_, shared_from_this());
    const ui::Rect f = termsView_->frame();
    const float screenHeight = ui::Screen::main().bounds().height();
    // Keeps the notice's own x, width and height and moves only y. On a screen 568 high, a notice
    // of 50 starts at 568 - 20 - 44 - 50 = 454.
    termsView_->setFrame({f.x(), screenHeight - kStatusBarHeight - kButtonBarHeight - f.height(), f.width(), f.height()});
    view()->addSubview(termsView_);
    return f.height();
}

// Does nothing once the delegate is gone.
void KVRegisterViewController::askForNextStep() {
    if (auto d = registerDelegate_.lock()) d->nextStep(this);
}

std::shared_ptr<ui::Label> KVRegisterViewController::makeLabel(const ui::Rect& frame, const ui::Color& color) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setBackgroundColor(std::nullopt);
    l->setTextColor(color);
    l->setFont(ui::Font::bold(15));
    return l;
}

std::shared_ptr<ui::TextField> KVRegisterViewController::makeField(const ui::Rect& frame) {
    auto f = std::make_shared<ui::TextField>(frame);
    f->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    f->setAutocorrectionType(ui::AutocorrectionType::No);
    return f;
}
