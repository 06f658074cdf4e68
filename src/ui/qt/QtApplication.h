#pragma once
// The Qt application object and the ui services it backs: font metrics for text layout and
// image decoding. One call sets up both; later calls do nothing.
namespace ui::qt {

// Creates the QApplication when there is none (tests, the --screenshot path) and installs the
// Qt text measurer and image decoder. Main thread only.
void ensureApplication();
// The same for a program that never opens a window (the headless runs): a QGuiApplication, so
// the widgets' start-up never runs. A window later in the same process is then impossible.
void ensureGuiApplication();
// Installs the Qt text measurer and image decoder (the application object must exist).
void installServices();

}  // namespace ui::qt
