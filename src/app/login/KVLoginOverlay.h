#pragma once
// The activity overlay of the account screens: a spinner with a text over the key window (or,
// without one, over the given view), and its removal.
#include <string>

#include "ui/View.h"

namespace kvlogin {
void showActivity(ui::View* fallback, const std::string& text);
void hideActivity(ui::View* fallback);
bool isShowingActivity(ui::View* fallback);
}  // namespace kvlogin
