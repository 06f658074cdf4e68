#pragma once
// Two taps through the window in quick succession, as a gloved hand or a hurried finger makes
// them (QuickSecondTapTest.cpp, AnimatedTapTest.cpp).
#include <string>

#include "RiderWrites.h"
#include "ui/Geometry.h"

namespace ui {
class View;
class ViewController;
}  // namespace ui

namespace riderwrites::quicktaps {

// Where a view's middle lies in the window now.
ui::Point middleOf(RiderWrites& f, const ui::View& v);

// Down and up at `first`, then again at `second` `after` seconds later (the loop runs between),
// then the loop runs on until every move has ended. A finger finds what is drawn under it: a
// screen that leaves slowly at first is still there 80 ms on, and the second tap is tried where
// the move has nearly ended.
void tapTwice(RiderWrites& f, ui::Point first, ui::Point second, double after = 0.08);
void tapTwice(RiderWrites& f, const ui::View& v);

constexpr double kNearlyEnded = 0.25;  // of a 0.3 s move

// The button titled so on the navigation bar over `screen`.
const ui::View* barButton(RiderWrites& f, ui::ViewController& screen, const std::string& title);

// Some of the view lies in the window's bounds.
bool inSight(const ui::View& v);

}  // namespace riderwrites::quicktaps
