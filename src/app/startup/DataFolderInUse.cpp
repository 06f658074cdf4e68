#include "app/startup/DataFolderInUse.h"

#include <cctype>

#include "framework/formatter/KVLocalizedText.h"
#include "platform/MainLoop.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace {

std::string lockReasonAsSentence(std::string text) {
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

// The window's one screen: why the program cannot start, and Quit.
void showRefusal(const std::shared_ptr<ui::Window>& window, const std::string& title, const std::string& reason) {
    if (!window) return;
    auto empty = std::make_shared<ui::ViewController>();
    empty->view()->setBackgroundColor(ui::Color::rgb255(65, 46, 34));
    window->setRootViewController(empty);
    window->makeKeyAndVisible();
    auto alert = ui::AlertView::make(title, lockReasonAsSentence(reason), {}, "Quit");
    alert->setHandler([](ui::AlertView&, int) { ui::Application::shared().quit(); });
    // Shown once the window's loop runs, over its first frame: the rider sees it fade in, and so
    // why a tap meanwhile does nothing.
    platform::MainLoop::main().post([alert] { alert->show(); });
}

}  // namespace

void showDataFolderInUse(const std::shared_ptr<ui::Window>& window, const std::string& reason) {
    // All the rider can do here is quit: the other program goes on with its ride.
    showRefusal(window, "Fennowlark is already running", reason);
}

void showDataFolderUnusable(const std::shared_ptr<ui::Window>& window, const std::string& reason) {
    // The rider may choose another folder (--data-dir) or mend this one, then start again.
    showRefusal(window, "Fennowlark cannot start", reason);
}

std::shared_ptr<ui::AlertView> makeDataFolderUnlockedAlert(const std::string& folder, const std::string& cause) {
    return ui::AlertView::make(
        KVLocalizedString("Data folder not locked", "Alert title when no lock can be taken on the data folder"),
        KVFillFormat(KVLocalizedString("No lock can be taken on the data folder \"%@\" (%@): nothing keeps a second "
                                       "fennowlark from using it at the same time, so run only one on it.",
                                       "Alert message when no lock can be taken on the data folder: the folder, "
                                       "then the file system's reason"),
                     {folder, cause}),
        {}, KVLocalizedString("OK", "OK"));
}
