#include "app/placeholders/TabPlaceholders.h"

#include "framework/common/KVSportTypesHelper.h"
#include "framework/core/KVNotifications.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/records/KVSession.h"
#include "framework/session/SessionModule.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"

TitledPlaceholderViewController::TitledPlaceholderViewController(std::string className, std::string title)
    : className_(std::move(className)) {
    setTitle(title);
}

void TitledPlaceholderViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color(0.15f, 0.15f, 0.15f, 1));
    auto label = std::make_shared<ui::Label>(ui::Rect{0, 180, view()->bounds().width(), 30});
    label->setBackgroundColor(std::nullopt);
    label->setTextColor(ui::Color::white());
    label->setFont(ui::Font::bold(20));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setText(title());
    label->setTag(1);
    view()->addSubview(label);
}

SportTypeTableViewController::SportTypeTableViewController() : ui::ViewController("SportTypeTableViewController") {}

void SportTypeTableViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color(0.93f, 0.91f, 0.87f, 1));
    float y = 30;
    for (std::int32_t type : kSportTypes) {
        auto row = ui::Button::make(ui::Button::Type::RoundedRect, {20, y, 280, 44});
        row->setTitle(KVSportTypesHelper::stringForSportType(type));
        row->setTag(type);
        row->addTarget([this, type](ui::Control&) { chooseSportType(type); }, ui::TouchUpInside);
        view()->addSubview(row);
        y += 54;
    }
    auto cancelButton = ui::Button::make(ui::Button::Type::RoundedRect, {20, y + 20, 280, 44});
    cancelButton->setTitle(KVLocalizedString("Cancel", "Cancel"));
    cancelButton->addTarget([this](ui::Control&) { cancel(); }, ui::TouchUpInside);
    view()->addSubview(cancelButton);
}

void SportTypeTableViewController::chooseSportType(std::int32_t sportType) {
    if (delegate_) delegate_->sportTypeTableViewDidFinishWithSportType(*this, sportType);
}

void SportTypeTableViewController::cancel() {
    if (delegate_) delegate_->sportTypeTableViewCanceled(*this);
}
