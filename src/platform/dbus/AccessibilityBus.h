#pragma once
// Whether the window's accessibility bridge (the desktop's screen readers' way in) would reach the
// accessibility bus without waiting. The bridge goes its way on the main thread and waits as long
// as its bus library lets it: 25 s for a bus that answers the handshake and then goes silent, for
// ever for one that takes the connection and never answers. Asked here first, the same way, on a
// thread of its own and within a bound, so that the window can leave the bridge out instead.
//
// The bridge's way: a fixed accessibility bus address, when given, is the only one. Otherwise the
// session bus; on it, whether the accessibility service (org.a11y.Bus) is there; when it is, its
// status (org.a11y.Status), and when that says a screen reader wants the window (or the bridge is
// always on), the accessibility bus address the service gives and that bus; last, an address
// published beside the session bus (the X root window's) and that bus.
#include <chrono>
#include <functional>
#include <string>

namespace platform::dbus {

struct AccessibilityBusWay {
    std::string fixedAddress;    // empty: none; else the only bus asked
    std::string sessionAddress;  // empty: no session bus
    bool alwaysOn = false;       // the bridge connects whatever the service's status says
    // An accessibility bus address published beside the session bus (empty: none); read on the
    // asking thread, as it may wait on its own server.
    std::function<std::string()> publishedAddress;
};

enum class AccessibilityBusAnswer {
    NoBus,    // no bus on the way (none there, or each refused at once): the bridge finds none at once
    Answers,  // every bus on the way answered
    Silent,   // a bus on the way did not answer within `bound`
};

// Waits at most `bound` (plus the start of a thread).
AccessibilityBusAnswer askAccessibilityBus(AccessibilityBusWay way, std::chrono::milliseconds bound);

}  // namespace platform::dbus
