#include "main/Launch.h"

#include "app/startup/fennowlarkAppDelegate.h"
#include "ui/Application.h"
#include "ui/Window.h"

namespace fennowlark {

void launchApplication(const std::shared_ptr<ui::Window>& window) {
    // The splash first; the delegate runs the start-up once it has loaded and then shows the
    // first screen.
    fennowlarkAppDelegate::shared()->applicationDidFinishLaunchingWithOptions(window);
    // Launched: the application is active (the window may send it to the background later).
    ui::Application::shared().setApplicationState(ui::Application::State::Active);
}

}  // namespace fennowlark
