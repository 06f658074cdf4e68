/*
 * Shows three answers on a dimmed background and reports the chosen one to the delegate as a
 * number.
 */
#include "app/placeholders/ReconnectToFBViewController.h"

#include "ui/Button.h"
#include "ui/Label.h"

ReconnectToFBViewController::ReconnectToFBViewController(int type)
    : ui::ViewController("ReconnectToFBViewController"), type_(type) {}

void ReconnectToFBViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::black().withAlpha(0.8f));
    auto label = std::make_shared<ui::Label>(ui::Rect{20, 120, view()->bounds().width() - 40, 60});
    label->setBackgroundColor(std::nullopt);
    label->setTextColor(ui::Color::white());
    label->setNumberOfLines(0);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setText("Facebook");
    view()->addSubview(label);
    const char* titles[] = {"Log in again", "Log out", "Cancel"};
    // The index is at once the title's position, the tag and the reported result, so reordering
    // the titles changes what each answer means. The tops fall at 220, 274 and 328, leaving 10
    // points between the 44-point buttons.
    for (int i = 0; i < 3; ++i) {
        auto b = ui::Button::make(ui::Button::Type::RoundedRect, {60, 220 + 54.0f * float(i), 200, 44});
        b->setTitle(titles[i]);
        b->setTag(i);
        b->addTarget([this, i](ui::Control&) { finishWithResult(i); }, ui::TouchUpInside);
        view()->addSubview(b);
    }
}

void ReconnectToFBViewController::finishWithResult(int result) {
    // Holds the screen until the call returns, since the delegate may release the last other
    // reference to it.
    auto keep = shared_from_this();
    if (auto d = delegate_.lock()) d->reconnectToFBViewControllerDidFinishWithResult(*this, result);
}
