#include "ui/Screen.h"

namespace ui {

Screen& Screen::main() {
    static Screen s;
    return s;
}

Rect Screen::applicationFrame() const {
    Rect b = bounds();
    if (statusBarHidden_) return b;
    return {0, kStatusBarHeight, b.width(), b.height() - kStatusBarHeight};
}

}  // namespace ui
