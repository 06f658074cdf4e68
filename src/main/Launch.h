#pragma once
// What the program shows in its window: the application's start, as on the phone.
#include <memory>

namespace ui {
class Window;
}

namespace fennowlark {

// Puts the application into the window and makes it key and visible; the start-up then runs on
// the main loop.
void launchApplication(const std::shared_ptr<ui::Window>& window);

}  // namespace fennowlark
