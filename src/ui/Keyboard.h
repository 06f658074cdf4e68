#pragma once
// The on-screen keyboard, simulated: it "shows" when a text input becomes first responder and
// "hides" when none is left, posting the will/did show/hide notifications with its frame.
#include <string>

#include "ui/Geometry.h"

namespace ui {

class Responder;

class Keyboard {
public:
    static constexpr const char* kWillShowNotification = "KeyboardWillShowNotification";
    static constexpr const char* kDidShowNotification = "KeyboardDidShowNotification";
    static constexpr const char* kWillHideNotification = "KeyboardWillHideNotification";
    static constexpr const char* kDidHideNotification = "KeyboardDidHideNotification";
    // userInfo keys: frames as arrays [x, y, width, height] in screen points, duration in seconds.
    static constexpr const char* kFrameBeginKey = "frameBegin";
    static constexpr const char* kFrameEndKey = "frameEnd";
    static constexpr const char* kAnimationDurationKey = "animationDuration";
    static constexpr double kAnimationDuration = 0.25;
    static constexpr float kHeight = 216;

    static bool isShown();
    // Whether the keyboard takes room on the screen, as the phone's does. In the desktop window
    // the computer's own keyboard types and nothing covers the screen.
    static bool coversScreen();
    static void setCoversScreen(bool covers);
    // Where the keyboard is (or would be) on the screen: along its bottom edge, as high as the
    // room it takes there (none where it does not cover the screen). Its notifications carry it.
    static Rect frame();

    // Text inputs call these when they start and stop editing. Hiding waits for the next turn
    // of the main loop, so that moving from one field to the next keeps the keyboard up.
    static void inputBegan(Responder* input);
    static void inputEnded(Responder* input);
    static void reset();  // tests
};

}  // namespace ui
