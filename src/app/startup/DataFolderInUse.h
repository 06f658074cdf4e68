#pragma once
// The data folder's refusals and lock as the window tells them. When another program holds the
// folder, or the folder cannot be used: the window's one screen, why, and Quit. It is shown
// instead of the application's start, before anything in the folder is opened, so it reads
// nothing of the folder: its texts are not looked up (the lookup reads downloaded texts from it).
#include <memory>
#include <string>

namespace ui {
class AlertView;
class Window;
}

// `reason` is the refusal as the console has it ("cannot use the data folder ...").
void showDataFolderInUse(const std::shared_ptr<ui::Window>& window, const std::string& reason);
// The same for a data folder that cannot be used at all (it cannot be made, is no folder, is not
// the rider's alone): `reason` as the console has it, with the system's words.
void showDataFolderUnusable(const std::shared_ptr<ui::Window>& window, const std::string& reason);

// When no lock could be taken on `folder` (platform::Paths::dataDirLockFailureCause, the cause):
// the program goes on, and the rider is told once, over the first screen, in looked-up texts.
std::shared_ptr<ui::AlertView> makeDataFolderUnlockedAlert(const std::string& folder, const std::string& cause);
