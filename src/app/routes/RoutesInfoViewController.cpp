/*
 * Builds a fixed page of a heading, three rows of picture and text, and one button, and signs the
 * rider out when the button is tapped. loadView() creates the controls, then viewDidLoad()
 * connects the button and has localizeUI() fill in the texts. The tap goes through a weak
 * reference to registerButtonClicked(), which hands over to the shared framework manager.
 */
#include "app/routes/RoutesInfoViewController.h"

#include "app/framework/FrameworkManager.h"
#include "framework/formatter/KVLocalizedText.h"
#include "ui/Font.h"
#include "ui/ImageView.h"

namespace {

// Zero lines means no limit, so a long translation wraps inside the frame instead of ending after
// one line.
std::shared_ptr<ui::Label> routesInfo_label(const ui::Rect& frame, const ui::Font& font) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setFont(font);
    l->setTextColor(ui::Color::white());
    l->setBackgroundColor(ui::Color::clear());
    l->setNumberOfLines(0);
    return l;
}

}  // namespace

RoutesInfoViewController::RoutesInfoViewController() : ui::ViewController("RoutesInfoViewController") {}

void RoutesInfoViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 411));
    titleLabel_ = routesInfo_label({20, 14, 280, 88}, ui::Font::bold(18));
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    // One benefit a row, each behind its picture.
    const char* icons[] = {"routes_search.png", "icon_distance.png", "routes_nearby.png"};
    // Pointers to the members let the loop store each new label in its own field; the order must
    // match that of the icons above.
    std::shared_ptr<ui::Label>* rows[] = {&routesLabel_, &portalLabel_, &communityLabel_};
    for (int i = 0; i < 3; ++i) {
        // Rows start at 112, 186 and 260. The last text ends at 318, which leaves 24 points before
        // the button at 342.
        const float y = 112 + float(i) * 74;
        auto icon = std::make_shared<ui::ImageView>(ui::Rect(20, y + 7, 44, 44));
        icon->setImage(ui::Image::named(icons[i]));
        icon->setContentMode(ui::ContentMode::ScaleAspectFit);
        root->addSubview(icon);
        *rows[i] = routesInfo_label({76, y, 224, 58}, ui::Font::system(15));
        root->addSubview(*rows[i]);
    }
    registerButton_ = ui::Button::make(ui::Button::Type::Custom, ui::Rect(40, 342, 240, 46));
    registerButton_->setBackgroundImage(ui::Image::named("button_standard_grey.png").stretchable(20, 20));
    registerButton_->setBackgroundImage(ui::Image::named("button_standard_grey_pressed.png").stretchable(20, 20), ui::StateHighlighted);
    // Light on the dark grey button, as the other grey buttons of the Routes screens.
    registerButton_->setTitleColor(ui::Color::white(1, 1));
    registerButton_->titleLabel().setFont(ui::Font::bold(18));
    root->addSubview(titleLabel_);
    root->addSubview(registerButton_);
    setView(root);
}

void RoutesInfoViewController::viewDidLoad() {
    view()->setBackgroundColor(ui::Color(0.255f, 0.180f, 0.133f, 1));
    // The controller owns the button and the button its handler, so a strong reference here would
    // keep the three alive for good. shared_from_this() also needs the controller to be owned by a
    // shared_ptr already.
    std::weak_ptr<ui::ViewController> weak = shared_from_this();
    registerButton_->addTarget([weak](ui::Control&) {
        if (auto s = std::static_pointer_cast<RoutesInfoViewController>(weak.lock())) s->registerButtonClicked();
    }, ui::TouchUpInside);
    localizeUI();
}

// Uses the labels and the button without a check, so it may run only between loadView() and
// viewDidUnload().
void RoutesInfoViewController::localizeUI() {
    titleLabel_->setText(KVLocalizedString("Join the Ambrevold community today and enjoy many great benefits for free",
                                           "Join the ambrevold community today and enjoy many great benefits for free"));
    routesLabel_->setText(KVLocalizedString("Create and find routes for your outdoor activities",
                                            "Create and find routes for your outdoor activities"));
    portalLabel_->setText(KVLocalizedString("Analyse your fitness activities in detail on fennowlark.com",
                                            "Analyse your fitness activities in detail on fennowlark.com"));
    communityLabel_->setText(KVLocalizedString("Join a huge fitness community and share with your friends",
                                               "Join a huge fitness community and share with your friends"));
    registerButton_->setTitle(KVLocalizedString("Register for Free", "Register for Free"));
}

// Gives up the controller's own references only; the view tree keeps its controls for as long as
// it lives. A later loadView() fills the fields again.
void RoutesInfoViewController::viewDidUnload() {
    routesLabel_.reset();
    portalLabel_.reset();
    communityLabel_.reset();
    titleLabel_.reset();
    registerButton_.reset();
}

void RoutesInfoViewController::registerButtonClicked() {
    // Signing the offline rider out brings up the login module's start screen.
    if (auto manager = FrameworkManager::sharedFrameworkManager()) manager->logout();
}
