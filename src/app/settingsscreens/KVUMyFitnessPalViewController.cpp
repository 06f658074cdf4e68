/*
 * Shows one of three states of the partner link and lets a single button act on it. The state
 * comes from the current user's record: updateUI reads it, switchToViewState turns it into texts
 * and layout. A tap starts the spinner and posts a request; the answering notification writes the
 * new link flag into the user's record through mfpConnected, which then runs updateUI again. The
 * views made in loadView must exist before any of this, so the observers are added in viewDidLoad.
 */
#include "app/settingsscreens/KVUMyFitnessPalViewController.h"

#include <cmath>

#include "app/stylesheet/KVStyleSheet.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVNotifications.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/records/KVUser.h"
#include "platform/analytics/Analytics.h"
#include "ui/AlertView.h"
#include "ui/ControllerRegistry.h"
#include "ui/TextLayout.h"

namespace {
// Gives null while there is no framework, which callers treat like having no user.
std::shared_ptr<KVFrameworkDelegate> frameworkDelegate() {
    auto framework = KVFramework::sharedKVFramework();
    return framework ? framework->delegate() : nullptr;
}
// The English text serves as both arguments, so changing a wording here also changes what is
// looked up.
std::string mfpText(const char* s) { return KVLocalizedString(s, s); }
}  // namespace

// Registers a factory under the class name, so that each call of it builds a fresh controller.
void KVUMyFitnessPalViewController::registerLayout() {
    ui::ControllerRegistry::shared().add("KVUMyFitnessPalViewController",
                                         [] { return std::make_shared<KVUMyFitnessPalViewController>(); });
}

void KVUMyFitnessPalViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 416});
    root->setBackgroundColor(ui::Color::white());
    bgImageView_ = std::make_shared<ui::ImageView>(root->bounds());
    bgImageView_->setImage(ui::Image::named("background_settings.png"));
    root->addSubview(bgImageView_);
    titleLabel_ = std::make_shared<ui::Label>(ui::Rect{20, 24, 280, 26});
    titleLabel_->setFont(ui::Font::bold(19));
    descriptionLabel_ = std::make_shared<ui::Label>(ui::Rect{20, 60, 280, 60});
    descriptionLabel_->setFont(ui::Font::system(15));
    descriptionLabel_->setNumberOfLines(0);
    // The braced list holds copies of the shared pointers, which still point at the two labels, so
    // the settings reach the real views.
    for (auto& label : {titleLabel_, descriptionLabel_}) {
        label->setBackgroundColor(std::nullopt);
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setTextColor(ui::Color(0.2f, 0.2f, 0.2f, 1));
        root->addSubview(label);
    }
    connectButton_ = ui::Button::make(ui::Button::Type::Custom, {40, 140, 240, 48});
    connectButton_->setTitleColor(ui::Color::white());
    connectButton_->addTarget([this](ui::Control&) { connectToMyFitnessPal(); }, ui::TouchUpInside);
    root->addSubview(connectButton_);
    activityIndicator_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    activityIndicator_->setFrame({150, 152, 20, 20});
    root->addSubview(activityIndicator_);
    setView(root);
}

// The first updateUI gives the labels and button their texts and places before an answer can come
// in.
void KVUMyFitnessPalViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    if (auto sheet = KVStyleSheet::globalStyleSheet()) sheet->styleElementWithStyles(*this, "KVUMyFitnessPalViewController");
    setTitle("MyFitnessPal");
    const ui::EdgeInsets caps{kButtonCapInset, kButtonCapInset, kButtonCapInset, kButtonCapInset};
    connectButton_->setBackgroundImage(ui::Image::named("myfitnesspal-btn.png").resizable(caps), ui::StateNormal);
    connectButton_->setBackgroundImage(ui::Image::named("myfitnesspal-btn-pressed.png").resizable(caps), ui::StateHighlighted);
    connectButton_->titleLabel().setAdjustsFontSizeToFitWidth(true);
    connectButton_->titleLabel().setMinimumFontSize(9);
    updateUI();
    auto& center = platform::NotificationCenter::defaultCenter();
    // Shared by both connect answers, so a failed attempt is logged as "no". Disconnect answers go
    // straight to mfpConnected and leave this event alone.
    auto connected = [this](bool yes) {
        platform::Analytics::shared().logEvent("Settings.PartnerAccounts.MFP.Connected", {{"Connected", yes ? "yes" : "no"}});
        mfpConnected(yes);
    };
    center.observe(observers_, kNotifyMyFitnesPalConnectSuccess, nullptr, [connected](const platform::Notification&) { connected(true); });
    center.observe(observers_, kNotifyMyFitnesPalConnectFailed, nullptr, [connected](const platform::Notification&) { connected(false); });
    center.observe(observers_, kNotifyMyFitnesPalDisconnectSuccess, nullptr,
                   [this](const platform::Notification&) { mfpConnected(false); });
    // A failed disconnect means the account is still linked, so the flag is set to true again; the
    // refresh that follows also stops the spinner.
    center.observe(observers_, kNotifyMyFitnesPalDisconnectFailed, nullptr, [this](const platform::Notification&) {
        ui::AlertView::make(mfpText("Can’t disconnect account from MyFitnessPal. Please try again later."), "", {}, mfpText("OK"), {})
            ->show();
        mfpConnected(true);
    });
    // A failed request says nothing about the link, so the spinner stops while state and texts
    // stay as they are.
    center.observe(observers_, kNotifyRESTRequestFailedWithObject, nullptr,
                   [this](const platform::Notification&) { activityIndicator_->stopAnimating(); });
}

// A missing user and a local, offline one are handled alike: both have to log in before an account
// can be linked.
void KVUMyFitnessPalViewController::updateUI() {
    auto delegate = frameworkDelegate();
    auto user = delegate ? delegate->currentUser() : nullptr;
    if (!user || user->isLocal())
        switchToViewState(kNotLoggedIn);
    else
        switchToViewState(user->isConnectedToMyFitnessPal() ? kConnected : kNotConnected);
}

// Sets state_, which decides what the next tap does, together with the texts, so that button and
// action agree. A value other than the first two shows the connected texts.
void KVUMyFitnessPalViewController::switchToViewState(int state) {
    state_ = state;
    switch (state) {
    case kNotLoggedIn:
        titleLabel_->setText(mfpText("Not logged in with ambrevold"));
        descriptionLabel_->setText(mfpText("To link your ambrevold account to MyFitnessPal, you need to login first."));
        connectButton_->setTitle(mfpText("Login"));
        break;
    case kNotConnected:
        titleLabel_->setText(mfpText("Connect to MyFitnessPal"));
        descriptionLabel_->setText(KVLocalizedString(
            "Your Ambrevold account will be linked with your profile on myfitnesspal.com, and all your activities will "
            "then be published to MyFitnessPal too.",
            "Description for connecting to MyFitnessPal account."));
        connectButton_->setTitle(mfpText("Connect to MyFitnessPal"));
        break;
    default:
        titleLabel_->setText(mfpText("Connected to MyFitnessPal"));
        descriptionLabel_->setText(mfpText("All your activities are published to MyFitnessPal too."));
        connectButton_->setTitle(mfpText("Disconnect MyFitnessPal"));
        break;
    }
    // The description takes the height of its text; button and spinner follow below it.
    ui::Rect d = descriptionLabel_->frame();
    // Width is fixed and height 0 leaves the text free to grow. With the description at y 60 and a
    // measured height of 36.2, the label becomes 37 high and ends at 97, so the button goes to 117
    // and the spinner to 129. Rounding up keeps the last line from being cut off.
    const ui::Size fit = ui::measureText(descriptionLabel_->text(), descriptionLabel_->font(), {d.width(), 0},
                                         ui::LineBreakMode::WordWrap);
    descriptionLabel_->setFrame({d.x(), d.y(), d.width(), std::ceil(fit.height)});
    const float bottom = descriptionLabel_->frame().maxY();
    ui::Rect b = connectButton_->frame();
    connectButton_->setFrame({b.x(), bottom + kButtonGap, b.width(), b.height()});
    ui::Rect a = activityIndicator_->frame();
    activityIndicator_->setFrame({a.x(), bottom + kIndicatorGap, a.width(), a.height()});
    // Each change of state ends the wait, so answers that pass through updateUI need no stop of
    // their own.
    activityIndicator_->stopAnimating();
}

void KVUMyFitnessPalViewController::connectToMyFitnessPal() {
    auto& center = platform::NotificationCenter::defaultCenter();
    auto& analytics = platform::Analytics::shared();
    if (state_ == kNotLoggedIn) {
        analytics.logEvent("Settings.PartnerAccounts.LoginAmbrevold");
        // Logging out is the way to the login for an offline user; no partner request is sent and
        // the spinner stays off.
        if (auto delegate = frameworkDelegate()) delegate->logout();
        return;
    }
    // Must start before the post: if the request fails while it is being delivered, the answer
    // stops the spinner at once, and a later start would leave it turning.
    activityIndicator_->startAnimating();
    if (state_ == kNotConnected) {
        analytics.logEvent("Settings.PartnerAccounts.MFP.Connect");
        center.post(kNotifyConnectToMyFitnessPal);
    } else {
        analytics.logEvent("Settings.PartnerAccounts.MFP.Disconnect");
        center.post(kNotifyDisconnectFromMyFitnessPal);
    }
}

// Writes the flag before updateUI reads it back; in the other order the screen would show the old
// state. Without a user nothing is stored and the screen falls back to the login state.
void KVUMyFitnessPalViewController::mfpConnected(bool connected) {
    auto delegate = frameworkDelegate();
    if (auto user = delegate ? delegate->currentUser() : nullptr) {
        user->setIsConnectedToMyFitnessPal(connected);
        delegate->userUpdatedWithDataFromServer(user);
    }
    updateUI();
}
