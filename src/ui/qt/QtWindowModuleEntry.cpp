// The entry of the window module (fennowlark-window.so), which the program loads for its window.
#include "ui/qt/QtPhoneWindow.h"
#include "ui/qt/QtWindowModule.h"

extern "C" __attribute__((visibility("default"))) int fennowlark_run_phone_window(
    const std::shared_ptr<ui::Window>& window, float scale) {
    return ui::qt::runPhoneWindow(window, scale);
}
