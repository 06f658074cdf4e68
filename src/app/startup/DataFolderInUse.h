#pragma once
// The window's one screen when another program holds the data folder: why, and Quit. It is shown
// instead of the application's start, before anything in the folder is opened, so nothing here
// reads the folder: its texts are not looked up (the lookup reads downloaded texts from it).
#include <memory>
#include <string>

namespace ui {
class Window;
}

// `reason` is the refusal as the console has it ("cannot use the data folder ...").
void showDataFolderInUse(const std::shared_ptr<ui::Window>& window, const std::string& reason);
