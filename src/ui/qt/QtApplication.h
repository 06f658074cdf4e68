#pragma once
// The Qt application object and the ui services it backs: font metrics for text layout and
// image decoding. One call sets up both; later calls do nothing.
class QCoreApplication;

namespace ui::qt {

// Creates the application when there is none (tests, the --screenshot path) and installs the
// Qt text measurer and image decoder. Main thread only. Where the window's code is linked in
// (the window module, its tests), a QApplication that widgets can live in; elsewhere a
// QGuiApplication, the widget library being the window's alone.
void ensureApplication();
// How the window's code makes its QApplication (it registers itself as it is loaded).
using ApplicationMaker = QCoreApplication* (*)(int& argc, char** argv);
void setApplicationMaker(ApplicationMaker make);
// The same for a program that never opens a window (the headless runs): a QGuiApplication, so
// the widgets' start-up never runs. A window later in the same process is then impossible.
void ensureGuiApplication();
// Installs the Qt text measurer and image decoder (the application object must exist).
void installServices();

}  // namespace ui::qt
