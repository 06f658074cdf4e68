/*
 * Runs the start-up steps as a side effect of loading its view. It first posts the open-session
 * check, then announces the application's start if that has not been done, and finally asks the
 * notification module for its data. That last request is made on every load, whatever the start
 * flag says.
 */
#include "app/placeholders/SwitchViewController.h"

#include "app/framework/FrameworkManager.h"
#include "framework/server/KVNotificationModule.h"
#include "platform/NotificationCenter.h"
#include "ui/ControllerRegistry.h"
#include "ui/Label.h"

void SwitchViewController::registerLayout() {
    ui::ControllerRegistry::shared().add("SwitchViewController", [] { return std::make_shared<SwitchViewController>(); });
}

SwitchViewController::SwitchViewController() : ui::ViewController("SwitchViewController") {
    setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
}

void SwitchViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::black());
    auto label = std::make_shared<ui::Label>(ui::Rect{0, 200, view()->bounds().width(), 30});
    label->setBackgroundColor(std::nullopt);
    label->setTextColor(ui::Color::white());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setText("Session");
    view()->addSubview(label);

    auto& nc = platform::NotificationCenter::defaultCenter();
    nc.post("kNotifyCheckForOpenSessionNow", this);
    auto manager = FrameworkManager::sharedFrameworkManager();
    // A null manager skips the announcement, as does a start already marked finished.
    if (manager && !manager->appStartHadFinished()) {
        // The flag is set before the post, so observers of the start find it already true and
        // another load does not announce it again.
        manager->setAppStartHadFinished(true);
        nc.post("kNotifyAppStarted", this);
    }
    // The ride tab asks for the server's news when it has loaded.
    KVNotificationModule::sharedKVNotificationModule()->requestMe();
}
