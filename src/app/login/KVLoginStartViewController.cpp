/*
 * Builds a start screen in code and turns its taps into delegate calls. The constructor registers
 * the three tiles as styleable children, so that styling the controller can reach them.
 * viewDidLoad then creates the title, the tiles, the later button and the spinner, fills in their
 * texts and applies the styles, which later layout passes apply again. Tap callbacks hold the
 * controller weakly, and the handlers forward to a weakly held delegate, so a tap does nothing
 * once either is gone.
 */
#include "app/login/KVLoginStartViewController.h"

#include <mutex>

#include "app/login/TermsOfServiceViewController.h"
#include "app/stylesheet/KVStylePropertyRegistry.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/server/KVFMonitoringModule.h"
#include "platform/MainLoop.h"

namespace {
// Where the layout puts the three large buttons (their placeholders) and the lines between.
// The tile draws its background at a fixed place (40 to 290, 12 to 56): a full-width placeholder
// 68 high centres it and the icon on the screen.
constexpr float kBigButtonX = 0, kBigButtonWidth = 320, kBigButtonHeight = 68;
// Rows start at 150, 216 and 282. The pitch is 2 less than the height, so neighbouring
// placeholders overlap by 2.
constexpr float kBigButtonTop = 150, kBigButtonPitch = 66;

// The screen's style reaches its three tiles ("fbButton.backgroundImage", ...).
void loginStart_registerStyleProperties() {
    // The registry is shared by all controllers, so the properties are registered on the first
    // construction and skipped on later ones.
    static std::once_flag once;
    std::call_once(once, [] {
        KVLargeButton::registerStyleProperties();
        auto& r = KVStylePropertyRegistry::shared();
        using S = KVLoginStartViewController;
        // The getter reads the tile from the controller it is given, so it yields null until
        // viewDidLoad has created the tile.
        r.child<S>("fbButton", [](S& s) -> ui::Responder* { return s.fbButton().get(); });
        r.child<S>("emailButton", [](S& s) -> ui::Responder* { return s.emailButton().get(); });
        r.child<S>("lgButton", [](S& s) -> ui::Responder* { return s.lgButton().get(); });
    });
}
}  // namespace

KVLoginStartViewController::KVLoginStartViewController(std::shared_ptr<KVLoginUserModel> userModel,
                                                       const std::string& nibName)
    : ui::ViewController(nibName), userModel_(std::move(userModel)) {
    // Done here so that the child names are known before viewDidLoad applies the first style.
    loginStart_registerStyleProperties();
}

void KVLoginStartViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    KVFMonitoringModule::reportEvent("App.Login.Opened");
    const float w = view()->bounds().width(), h = view()->bounds().height();
    view()->setBackgroundColor(ui::Color::clear());

    titleImageView_ = std::make_shared<ui::ImageView>(ui::Rect{(w - 240) / 2, 50, 240, 90});
    titleImageView_->setImage(titleImage);
    titleImageView_->setBackgroundColor(std::nullopt);
    view()->addSubview(titleImageView_);

    auto placeholder = [&](int i) {
        auto v = std::make_shared<ui::View>(
            ui::Rect{kBigButtonX, kBigButtonTop + kBigButtonPitch * float(i), kBigButtonWidth, kBigButtonHeight});
        v->setBackgroundColor(std::nullopt);
        view()->addSubview(v);
        return v;
    };
    registerFacebookButton_ = placeholder(0);
    registerEmailButton_ = placeholder(1);
    loginButton_ = placeholder(2);
    // Line i sits just below the top of row i: separator(1) is at 150 + 66 + 1 = 217, inside the
    // overlap of the first two rows (216 to 218). Its span, 40 to 290, is that of the tile
    // background.
    auto separator = [&](int i) {
        auto v = std::make_shared<ui::View>(
            ui::Rect{40, kBigButtonTop + kBigButtonPitch * float(i) + 1, 250, 1});
        v->setBackgroundColor(ui::Color::gray());
        v->setAlpha(0.3f);
        view()->addSubview(v);
        return v;
    };
    separator1_ = separator(1);
    separator2_ = separator(2);

    // The view tree owns the buttons and their callbacks, so a strong pointer here would make a
    // cycle and keep the screen alive. A shared_ptr must already own the controller, or the weak
    // pointer stays empty and taps do nothing.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Binds a handler to the weak pointer. The downcast holds because the pointer was taken from
    // this very object, and the locked copy keeps the controller alive while the handler runs.
    auto tap = [weak](void (KVLoginStartViewController::*action)()) {
        return [weak, action] {
            if (auto self = std::static_pointer_cast<KVLoginStartViewController>(weak.lock())) ((*self).*action)();
        };
    };
    // One row of the table below; out points at the member that receives the finished tile.
    struct Big {
        std::shared_ptr<ui::View> place;
        ui::Image icon;
        void (KVLoginStartViewController::*action)();
        ui::Color color;
        std::shared_ptr<KVLargeButton>* out;
    };
    for (const Big& b : {Big{registerFacebookButton_, facebookIconImage, &KVLoginStartViewController::registerFacebookButtonClicked,
                             ui::Color::white(), &fbButton_},
                         Big{registerEmailButton_, emailIconImage, &KVLoginStartViewController::registerEmailButtonClicked,
                             ui::Color::darkGray(), &emailButton_},
                         Big{loginButton_, loginIconImage, &KVLoginStartViewController::loginButtonButtonClicked,
                             ui::Color::darkGray(), &lgButton_}}) {
        // The tile is a child of its placeholder, so it takes the bounds; the frame would add the
        // row's offset a second time.
        auto button = std::make_shared<KVLargeButton>(b.place->bounds(), bigButtonBackgroundImageNormal,
                                                      bigButtonBackgroundImagePressed, b.icon, false, tap(b.action));
        button->setTextColor(b.color);
        button->setTextFont(ui::Font::bold(15));
        b.place->addSubview(button);
        *b.out = button;
    }

    // On a view 320 wide this spans 60 to 260, centred. The spinner's centre then falls at x 280,
    // right of the button, and at h - 52, the button's own middle (h - 70 + 18).
    ltButton_ = ui::Button::make(ui::Button::Type::Custom, {60, h - 70, 200, 36});
    ltButton_->setTitleColor(ui::Color::darkGray());
    ltButton_->setTitleColor(ui::Color::black(), ui::StateHighlighted);
    ltButton_->titleLabel().setFont(ui::Font::system(15));
    ltButton_->addTarget(
        [weak](ui::Control&) {
            if (auto self = std::static_pointer_cast<KVLoginStartViewController>(weak.lock())) self->laterButtonClicked();
        },
        ui::TouchUpInside);
    view()->addSubview(ltButton_);
    activityIndicator_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    activityIndicator_->setCenter({w / 2 + 120, h - 52});
    activityIndicator_->setHidesWhenStopped(true);
    view()->addSubview(activityIndicator_);

    // The flags are applied once, at load, so they have to be set before the view loads.
    separator1_->setHidden(hideLinesBetweenBigButtons);
    separator2_->setHidden(hideLinesBetweenBigButtons);
    ltButton_->setHidden(hideRemindMeLaterButton);

    fbButton_->titleLabel()->setText(KVLocalizedString("Sign up with Facebook", "Sign up with Facebook - button title"));
    emailButton_->titleLabel()->setText(KVLocalizedString("Sign up with Email", "Sign up with Email - button title"));
    lgButton_->titleLabel()->setText(KVLocalizedString("I have an Account", "I have an Account - button title"));
    const std::string later = KVLocalizedString("Remind Me Later", "Remind Me Later - button title");
    ltButton_->setTitle(later, ui::StateNormal);
    ltButton_->setTitle(later, ui::StateHighlighted);
    applyStyles();
}

void KVLoginStartViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    // A layout pass may come before the controls exist. The later button is created after the
    // three tiles, so testing it covers everything that applyStyles touches.
    if (ltButton_) applyStyles();
}

// Needs ltButton_ to exist. The tiles are styled through the controller as its registered
// children; the later button is not registered, so it gets a style entry of its own.
void KVLoginStartViewController::applyStyles() {
    auto sheet = KVStyleSheet::globalStyleSheet();
    sheet->styleElementWithStyles(*this, "KVLoginStartViewController");
    sheet->styleElementWithStyles(*ltButton_, "KVLoginStartViewController.ltButton");
}

void KVLoginStartViewController::registerFacebookButtonClicked() {
    if (auto d = registerDelegate_.lock()) d->startFacebookRegisterProcess();
}

void KVLoginStartViewController::registerEmailButtonClicked() {
    if (auto d = registerDelegate_.lock()) d->startEmailRegisterProcess();
}

void KVLoginStartViewController::loginButtonButtonClicked() {
    if (auto d = registerDelegate_.lock()) d->startLoginProcess();
}

void KVLoginStartViewController::laterButtonClicked() {
    // Answered on a later turn, so the tap's own handling ends first.
    std::weak_ptr<KVLoginStartViewControllerDelegate> delegate = registerDelegate_;
    // Captures the weak delegate and not the controller, so the call still goes out if this screen
    // is gone by then, and is dropped if the delegate is.
    platform::MainLoop::main().post([delegate] {
        if (auto d = delegate.lock()) d->laterButtonWasClicked();
    });
    if (TermsOfServiceViewController::acceptedTermsOfService()) activityIndicator_->startAnimating();
}
