#pragma once
// What the desktop's screen readers see of the phone window: the widget is one picture of a
// tree of views, so its accessible interface (Qt's) lists the views that a rider reads or works
// (labels, buttons, text fields: those with a role) as its children, each with its name, role,
// value, state and rectangle on the screen. Views that only hold others are looked through;
// hidden ones, ones outside the window and screens covered by a screen presented over them are
// left out. Main thread only, as the views are.
#include <QAccessibleWidget>
#include <chrono>

namespace ui {
class View;
}

namespace ui::qt {

class QtPhoneWindow;

// Makes Qt ask us for the interfaces of phone windows (once; later calls do nothing).
void installViewAccessibility();

// The interface of a view shown in the window; null for one it does not show as an element.
QAccessibleInterface* accessibleInterfaceForView(QtPhoneWindow& widget, View* view);

// Tells the screen reader that `view` took the keyboard (when one listens).
void announceFocus(QtPhoneWindow& widget, View* view);

// Qt's bridge to the screen readers finds its bus on the main thread the first time anything asks
// whether one listens, and waits for it as long as the bus library lets it. Before the application
// object is made: whether a bus on its way does not answer (asked off the main thread, waiting at
// most kAccessibilityBusBound).
inline constexpr std::chrono::milliseconds kAccessibilityBusBound{1500};
bool accessibilityBusIsSilent();
// After it is made: the bridge is made at once with no bus to find, so it stays out for the
// process (screen readers do not see the window) and nothing of Qt waits on that bus.
void leaveOutAccessibilityBridge();

}  // namespace ui::qt
