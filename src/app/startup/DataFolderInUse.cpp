#include "app/startup/DataFolderInUse.h"

#include <cctype>

#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

void showDataFolderInUse(const std::shared_ptr<ui::Window>& window, const std::string& reason) {
    if (!window) return;
    auto empty = std::make_shared<ui::ViewController>();
    empty->view()->setBackgroundColor(ui::Color::rgb255(65, 46, 34));
    window->setRootViewController(empty);
    window->makeKeyAndVisible();
    std::string message = reason;
    if (!message.empty()) message[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(message[0])));
    // All the rider can do here is quit: the other program goes on with its ride.
    auto alert = ui::AlertView::make("Fennowlark is already running", message, {}, "Quit");
    alert->setHandler([](ui::AlertView&, int) { ui::Application::shared().quit(); });
    alert->show();
}
