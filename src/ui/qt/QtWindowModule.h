#pragma once
// The phone window lives in a module of its own beside the program, fennowlark-window.so, with
// the widget library it alone needs: a run without a window never loads either. The module
// takes the rest of the program's code from the program that loads it.
#include <memory>
#include <string>

namespace ui {
class Window;
}

// The module's entry: the window mode (ui::qt::runPhoneWindow).
extern "C" int fennowlark_run_phone_window(const std::shared_ptr<ui::Window>& window, float scale);

namespace ui::qt {

inline constexpr const char* kWindowModuleFile = "fennowlark-window.so";
using RunPhoneWindow = decltype(&fennowlark_run_phone_window);

// The folder of the running program (from /proc/self/exe: never the working folder).
std::string programFolder();
// Loads the window module from `folder` and answers its entry; null, with `error` telling why,
// when the module is missing or cannot be loaded.
RunPhoneWindow loadWindowModule(const std::string& folder, std::string* error);

}  // namespace ui::qt
