#include "main/Launch.h"

#include "app/startup/StartUpLoadingViewController.h"
#include "ui/Window.h"

namespace fennowlark {

void launchApplication(const std::shared_ptr<ui::Window>& window) {
    // The splash screen first; it runs the start-up once it has loaded.
    window->setRootViewController(std::make_shared<StartUpLoadingViewController>());
    window->makeKeyAndVisible();
}

}  // namespace fennowlark
