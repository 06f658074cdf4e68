#pragma once
// The rider of a headless replay, acting on the application's own screens: starts the ride with
// the ride tab's start control and answers its questions as a rider who just wants to record
// would (a bicycle ride when asked for the sport, no live tracking when asked, going on without
// a position fix, starting at once instead of waiting out the countdown); ends the ride by
// sliding the pause bar and choosing "Stop and save session" on the pause sheet.
#include <memory>

namespace ui {
class Window;
}

namespace fennowlark {

// Both answer whether the screens did it; false leaves the ride as it was (no ride tab shown).
bool startRideThroughScreens(const std::shared_ptr<ui::Window>& window);
bool stopRideThroughScreens(const std::shared_ptr<ui::Window>& window);

}  // namespace fennowlark
