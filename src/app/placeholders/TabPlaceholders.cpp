/*
 * Builds a dark screen whose centred label shows the title given to the constructor. The
 * constructor must store the title first, because viewDidLoad reads it once when the view loads.
 */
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
    // The label takes the view's width at load time, so centred text sits mid-screen in a strip
    // 180 points down.
    auto label = std::make_shared<ui::Label>(ui::Rect{0, 180, view()->bounds().width(), 30});
    label->setBackgroundColor(std::nullopt);
    label->setTextColor(ui::Color::white());
    label->setFont(ui::Font::bold(20));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setText(title());
    label->setTag(1);
    view()->addSubview(label);
}
