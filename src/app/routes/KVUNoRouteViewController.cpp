/*
 * Builds a small fixed-size panel and fills it with one of four sets of picture, heading, text and
 * button. loadView creates the views, viewDidLoad gives the button its images, its press handler
 * and the style sheet's look, and fillForCase writes the content of the chosen case into them. A
 * press on the button goes through onNoRouteButtonPressed to the address that webSiteUrl finds.
 * Pictures handed in through the setters are read only while fillForCase runs, so they have to be
 * set before it.
 */
#include "app/routes/KVUNoRouteViewController.h"

#include "app/stylesheet/KVStyleSheet.h"
#include "framework/core/KVFramework.h"
#include "framework/formatter/KVLocalizedText.h"
#include "platform/Config.h"
#include "ui/Application.h"
#include "ui/Font.h"

namespace {
constexpr int noRoute_kButtonCap = 20;  // stretch caps of the grey button, points
}

KVUNoRouteViewController::KVUNoRouteViewController() : ui::ViewController("KVUNoRouteViewController") {}

// The framework's address wins. The configuration value is used when there is no framework yet or
// when its address is still empty.
std::string KVUNoRouteViewController::webSiteUrl() {
    if (auto fw = KVFramework::sharedKVFramework(); fw && !fw->webPortalBaseUrl().empty()) return fw->webPortalBaseUrl();
    return platform::Config::shared().value("webPortalBaseUrl");
}

void KVUNoRouteViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, kWidth, kHeight));
    root->setBackgroundColor(ui::Color::clear());
    noRouteTypeImage_ = std::make_shared<ui::ImageView>(ui::Rect(120, 24, 80, 80));
    noRouteTypeImage_->setContentMode(ui::ContentMode::Center);
    noRouteHeadText_ = std::make_shared<ui::Label>(ui::Rect(20, 114, 280, 24));
    noRouteHeadText_->setFont(ui::Font::bold(17));
    noRouteHeadText_->setTextColor(ui::Color::white(0.25f));
    noRouteHeadText_->setTextAlignment(ui::TextAlignment::Center);
    noRouteHeadText_->setAdjustsFontSizeToFitWidth(true);
    noRouteHeadText_->setMinimumFontSize(12);
    noRouteText_ = std::make_shared<ui::Label>(ui::Rect(30, 142, 260, 60));
    noRouteText_->setFont(ui::Font::system(14));
    noRouteText_->setTextColor(ui::Color::white(0.4f));
    noRouteText_->setTextAlignment(ui::TextAlignment::Center);
    noRouteText_->setNumberOfLines(0);
    noRouteButton_ = ui::Button::make(ui::Button::Type::Custom, ui::Rect(60, 214, 200, 40));
    noRouteButton_->setTitleColor(ui::Color::white(0.2f));
    noRouteButton_->titleLabel().setFont(ui::Font::bold(15));
    // The list names its element type because the four views have different classes and would not
    // deduce to one.
    for (const ui::View::Ptr& v : std::initializer_list<ui::View::Ptr>{noRouteTypeImage_, noRouteHeadText_, noRouteText_, noRouteButton_})
        root->addSubview(v);
    for (const ui::View::Ptr& v : root->subviews()) v->setBackgroundColor(ui::Color::clear());
    setView(root);
}

void KVUNoRouteViewController::viewDidLoad() {
    // The 20-point caps keep the corners at their drawn size while the middle stretches to the 200
    // by 40 button.
    noRouteButton_->setBackgroundImage(ui::Image::named("button_standard_grey.png").stretchable(noRoute_kButtonCap, noRoute_kButtonCap));
    noRouteButton_->setBackgroundImage(ui::Image::named("button_standard_grey_pressed.png").stretchable(noRoute_kButtonCap, noRoute_kButtonCap),
                                       ui::StateHighlighted);
    // The controller owns the button and the button keeps this handler, so a strong pointer here
    // would be a cycle that never frees either. shared_from_this needs the controller to be held
    // by a shared_ptr before its view loads.
    std::weak_ptr<ui::ViewController> weak = shared_from_this();
    noRouteButton_->addTarget([weak](ui::Control&) {
        if (auto self = std::static_pointer_cast<KVUNoRouteViewController>(weak.lock())) self->onNoRouteButtonPressed();
    }, ui::TouchUpInside);
    // Runs last, so what the sheet sets comes after the fonts and colours from loadView. Without a
    // sheet those stay.
    if (auto sheet = KVStyleSheet::globalStyleSheet()) sheet->styleElementWithStyles(*this, "KVUNoRouteViewController");
}

// Can be called again for another case: the locals start empty and hidden, each case sets just
// what it needs, and the code after the switch writes them over the previous content.
void KVUNoRouteViewController::fillForCase(Case c, const ui::Image& searchImage) {
    // Asking for the view makes loadView run if it has not yet. Before that the label and button
    // pointers used below are null.
    view();
    ui::Image picture;
    std::string head, text, button;
    bool textShown = false, buttonShown = false;
    switch (c) {
    case Case::NoFlagged:
        picture = noFlaggedImage_ ? noFlaggedImage_ : ui::Image::named("route-noflagged.png");
        head = KVLocalizedString("No flagged routes", "No flagged routes");
        text = KVLocalizedString("Use Search to find and flag routes you like for later use.",
                                 "Use Search to find and flag routes you like for later use.");
        textShown = true;
        button = KVLocalizedString("Flag a Route now", "Flag a Route now");
        break;
    case Case::NoCompleted:
        picture = noCompletedRouteImage_ ? noCompletedRouteImage_ : ui::Image::named("route-nocompleted.png");
        head = KVLocalizedString("You have not completed a route yet", "You have not completed a route yet");
        break;
    case Case::NoCreated:
        picture = noCreatedRouteImage_ ? noCreatedRouteImage_ : ui::Image::named("route-nocreated.png");
        head = KVLocalizedString("No created routes found", "No created routes found");
        text = KVLocalizedString("Create your own routes on fennowlark.com and find them here on your phone.",
                                 "Create your own routes on fennowlark.com and find them here on your phone.");
        textShown = true;
        button = KVLocalizedString("Create a Route now", "Creat a Route now");
        buttonShown = true;
        break;
    case Case::NoSearchResults:
        picture = searchImage ? searchImage : ui::Image::named("kvu_routeSearch_nofound");
        head = KVLocalizedString("No routes found", "No routes found");
        break;
    }
    noRouteTypeImage_->setImage(picture);
    noRouteHeadText_->setText(head);
    noRouteText_->setText(text);
    noRouteText_->setHidden(!textShown);
    // A case without a title leaves the old one on the button, which is hidden in those cases.
    if (!button.empty()) noRouteButton_->setTitle(button);
    noRouteButton_->setHidden(!buttonShown);
}

// The address is looked up at each press, so one the framework learned after the view was loaded
// still counts.
void KVUNoRouteViewController::onNoRouteButtonPressed() {
    ui::Application::shared().openURL(webSiteUrl());
}
