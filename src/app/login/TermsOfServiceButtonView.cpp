/*
 * Builds the terms notice from a background-image button as wide as the screen and a small info
 * button on top of it, and both open the same terms page. A tap locks the borrowed container, sets
 * up a reading-only page with this view as its delegate and presents it inside a navigation
 * controller. When the reader is done, the page calls back here and is dismissed.
 */
#include "app/login/TermsOfServiceButtonView.h"

#include "app/styling/KVUINavigationController.h"
#include "framework/formatter/KVLocalizedText.h"
#include "platform/analytics/Analytics.h"
#include "ui/ImageLibrary.h"
#include "ui/Screen.h"

TermsOfServiceButtonView::TermsOfServiceButtonView(const ui::Color& mainUIColor,
                                                   const std::shared_ptr<ui::ViewController>& containerVC) {
    // The subviews can be built before the colour and the container are stored, because setupView
    // uses neither; the tap handler reads them later.
    setupView();
    mainUIColor_ = mainUIColor;
    containerVC_ = containerVC;
}

void TermsOfServiceButtonView::setupView() {
    const ui::Image image = ui::ImageLibrary::shared().image("button_terms.png");
    const ui::Rect frame{0, 0, ui::Screen::main().bounds().width(), image.size().height};
    setFrame(frame);
    setBackgroundColor(std::nullopt);
    button_ = ui::Button::make(ui::Button::Type::Custom, frame);
    button_->setTitle(KVLocalizedString("By pressing register you agree to our terms of service.",
                                        "By pressing register you agree to our terms of service."));
    button_->titleLabel().setFont(ui::Font::system(10));
    button_->setTitleColor(ui::Color::white());
    button_->setBackgroundImage(image);
    addSubview(button_);
    infoButton_ = ui::Button::make(ui::Button::Type::InfoLight);
    infoButton_->sizeToFit();
    infoButton_->setFrame({3, 3, infoButton_->frame().width(), infoButton_->frame().height()});
    addSubview(infoButton_);
    // The info button covers a corner of the wide one and takes the taps there, so both need the
    // handler.
    for (const auto& b : {button_, infoButton_})
        b->addTarget([this](ui::Control&) { openTermsOfService(); }, ui::TouchUpInside);
}

void TermsOfServiceButtonView::openTermsOfService() {
    auto container = containerVC_.lock();
    // With the step already gone there is nothing to present on, so the tap is dropped before the
    // event is logged.
    if (!container) return;
    platform::Analytics::shared().logEvent("Register.Terms.Opened");
    auto terms = std::make_shared<TermsOfServiceViewController>();
    terms->setShouldDisplayAcceptButton(false);
    terms->setMainUIColor(mainUIColor_);
    // shared_from_this needs the notice to be owned by a shared_ptr by the time it is tapped.
    terms->setDelegate(std::static_pointer_cast<TermsOfServiceButtonView>(shared_from_this()));
    container->presentViewController(std::make_shared<KVUINavigationController>(terms), true);
}

void TermsOfServiceButtonView::termsOfServiceViewControllerDidFinishWithAccept(TermsOfServiceViewController& terms, bool) {
    // The page itself, not whatever the container presents: Done tapped twice leaves the step.
    terms.dismissViewController(true);
}
