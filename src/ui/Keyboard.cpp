/*
 * Tracks which responder is taking text and posts notifications when the keyboard shows or hides.
 * Showing happens at once in inputBegan, while inputEnded queues the hide on the main loop. The
 * shared generation counter lets a later begin, end or reset make a queued hide do nothing.
 */
#include "ui/Keyboard.h"

#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "ui/Responder.h"
#include "ui/Screen.h"

namespace ui {

namespace {
bool gShown = false;
bool gCoversScreen = true;
Responder* gInput = nullptr;
std::uint64_t gGeneration = 0;

platform::Value rectValue(const Rect& r) {
    return platform::Array{platform::Value(r.x()), platform::Value(r.y()), platform::Value(r.width()),
                           platform::Value(r.height())};
}

void post(const char* name, const Rect& begin, const Rect& end) {
    platform::NotificationCenter::defaultCenter().post(
        name, nullptr,
        platform::Dictionary{{Keyboard::kFrameBeginKey, rectValue(begin)},
                             {Keyboard::kFrameEndKey, rectValue(end)},
                             {Keyboard::kAnimationDurationKey, Keyboard::kAnimationDuration}});
}

// The shown frame moved down to start at the screen's bottom edge: on a screen 480 high, from y
// 264 to y 480.
Rect hiddenFrame() {
    const Rect shown = Keyboard::frame();
    return {0, Screen::main().bounds().height(), shown.width(), shown.height()};
}
}  // namespace

bool Keyboard::isShown() { return gShown; }
bool Keyboard::coversScreen() { return gCoversScreen; }
void Keyboard::setCoversScreen(bool covers) { gCoversScreen = covers; }

Rect Keyboard::frame() {
    const Rect s = Screen::main().bounds();
    const float height = gCoversScreen ? kHeight : 0;
    return {0, s.height() - height, s.width(), height};
}

void Keyboard::inputBegan(Responder* input) {
    gInput = input;
    ++gGeneration;
    if (gShown) return;
    // Set before posting, so an observer that asks isShown gets the new state.
    gShown = true;
    post(kWillShowNotification, hiddenFrame(), frame());
    post(kDidShowNotification, hiddenFrame(), frame());
}

void Keyboard::inputEnded(Responder* input) {
    // When the next field begins before the old one ends, the old one's end is ignored and the
    // keyboard stays up.
    if (gInput != input) return;
    gInput = nullptr;
    std::uint64_t generation = ++gGeneration;
    platform::MainLoop::main().post([generation] {
        if (generation != gGeneration || gInput || !gShown) return;
        gShown = false;
        post(kWillHideNotification, frame(), hiddenFrame());
        post(kDidHideNotification, frame(), hiddenFrame());
    });
}

void Keyboard::reset() {
    gShown = false;
    gInput = nullptr;
    ++gGeneration;
}

}  // namespace ui
