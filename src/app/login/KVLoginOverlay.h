#pragma once
// The activity overlay of the account screens: a spinner with a text over the key window (or,
// without one, over the screen's view), shown for a screen and gone with it, and its removal.
#include <string>

#include "ui/View.h"
#include "ui/ViewController.h"

namespace kvlogin {
void showActivity(ui::ViewController& screen, const std::string& text);
void hideActivity(ui::View* fallback);
bool isShowingActivity(ui::View* fallback);
}  // namespace kvlogin
