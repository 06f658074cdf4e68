#pragma once
// The phone-sized desktop window showing a ui::Window: 320 x 480 points at scale 2, mouse
// presses, moves and releases as touches, keys to the first responder (media keys to the
// music player, as a headset's buttons), repainted whenever a view asks for display;
// minimized, the application is in the background. Screen readers see the views through its
// accessible interface (QtViewAccessibility). Its first frame (the splash) is drawn before
// the window appears and is on the screen before the main loop's work begins.
#include <QImage>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/Responder.h"
#include "ui/qt/QtMainLoopBridge.h"

namespace platform {
enum class RemoteCommand;
}
namespace ui {
class Window;
}

namespace ui::qt {

class QtPhoneWindow : public QWidget {
public:
    explicit QtPhoneWindow(std::shared_ptr<Window> window, float scale = 2, QWidget* parent = nullptr);
    ~QtPhoneWindow() override;

    const std::shared_ptr<Window>& window() const { return window_; }
    float scale() const { return scale_; }
    // Paints the window as it is now (what the next repaint shows).
    QImage grabFrame();
    // The point of the ui window under a widget pixel.
    Point pointFor(QPointF widgetPos) const;
    // Runs `then` once the window's first frame is on the screen (after its paint has been
    // handed to the display), from Qt's event loop.
    void afterFirstFrame(std::function<void()> then);

protected:
    // The first frame is drawn as the window is shown, before it reaches the screen, so that
    // its first paint only copies it; under X it is the window's background until then: the
    // window is never black before its first paint.
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The mouse wheel turns the picker wheel under the pointer, a notch a row.
    void wheelEvent(QWheelEvent* event) override;
    // Minimizing the window sends the application to the background; restoring it brings it back.
    void changeEvent(QEvent* event) override;

private:
    // After input: a screen reader hears of the view that took the keyboard.
    void noteFocus();

    std::shared_ptr<Window> window_;
    float scale_;
    bool tracking_ = false;
    bool painted_ = false;
    // While a frame is made: the layout pass that precedes its drawing may change texts, which
    // that frame shows; they need no frame after it.
    bool grabbing_ = false;
    bool x11Background_ = false;  // the X server paints the first frame until the window does
    QImage firstFrame_;  // drawn when shown, until the first paint (dropped when the views change)
    std::function<void()> afterFirstFrame_;
    const Responder* focused_ = nullptr;  // compared only, never followed
};

// What a media key of the keyboard asks of the music player; none for other keys.
std::optional<platform::RemoteCommand> remoteCommandForKey(int qtKey);

// How long the main loop waits for the window's first frame when the window is not shown at
// all (started minimized, on another desktop).
inline constexpr int kFirstFrameWaitMs = 1000;

// Hands an address a control or a page opens outside to the desktop's browser or mail program
// (`open`): only what platform::url::mayOpenOnDesktop lets through. False when refused (nothing
// reaches the desktop) or when `open` fails.
bool openOnDesktop(const std::string& address, const std::function<bool(const QUrl&)>& open);

// The program's window mode: shows the ui window and runs Qt's event loop (and with it the
// main loop) until the window is closed. Answers the exit code. The main loop's work (the
// start-up) begins once the window's first frame is on the screen.
int runPhoneWindow(std::shared_ptr<Window> window, float scale = 2);

}  // namespace ui::qt
