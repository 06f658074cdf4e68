#include "ui/qt/QtPhoneWindow.h"

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <cmath>
#include <optional>
#include <utility>

#include "platform/audio/SystemMusicPlayer.h"

#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/ImagePickerController.h"
#include "ui/Keyboard.h"
#include "ui/Window.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"

namespace ui::qt {

QtPhoneWindow::QtPhoneWindow(std::shared_ptr<Window> window, float scale, QWidget* parent)
    : QWidget(parent), window_(std::move(window)), scale_(scale > 0 ? scale : 1) {
    Rect b = window_ ? window_->bounds() : Rect(0, 0, 320, 480);
    setFixedSize(int(std::lround(b.width() * scale_)), int(std::lround(b.height() * scale_)));
    setWindowTitle(QStringLiteral("Fennowlark"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    View::setNeedsDisplayHandler([this] {
        firstFrame_ = QImage();  // no longer what the views show
        update();
    });
}

QtPhoneWindow::~QtPhoneWindow() { View::setNeedsDisplayHandler(nullptr); }

Point QtPhoneWindow::pointFor(QPointF p) const {
    Rect b = window_ ? window_->bounds() : Rect();
    return {float(p.x() / scale_) + b.x(), float(p.y() / scale_) + b.y()};
}

QImage QtPhoneWindow::grabFrame() {
    if (!window_) return {};
    return renderToImage(*window_, scale_, Qt::black);
}

void QtPhoneWindow::afterFirstFrame(std::function<void()> then) {
    if (painted_) {
        if (then) then();
        return;
    }
    afterFirstFrame_ = std::move(then);
}

void QtPhoneWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        auto& app = Application::shared();
        if (windowState() & Qt::WindowMinimized)
            app.setApplicationState(Application::State::Background);
        else if (app.applicationState() == Application::State::Background)
            app.setApplicationState(Application::State::Active);
    }
    QWidget::changeEvent(event);
}

void QtPhoneWindow::showEvent(QShowEvent* event) {
    if (!painted_ && window_) firstFrame_ = grabFrame();
    QWidget::showEvent(event);
}

void QtPhoneWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!painted_) {
        painted_ = true;
        // Queued: it runs once this paint has been flushed to the display.
        if (afterFirstFrame_)
            QMetaObject::invokeMethod(this, std::exchange(afterFirstFrame_, {}), Qt::QueuedConnection);
    }
    if (!window_) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.drawImage(0, 0, firstFrame_.isNull() ? grabFrame() : std::exchange(firstFrame_, QImage()));
    // Animations move on the main loop's clock without asking for display: keep painting.
    if (Animation::runningCount() > 0) QTimer::singleShot(16, this, [this] { update(); });
}

void QtPhoneWindow::mousePressEvent(QMouseEvent* event) {
    if (!window_ || event->button() != Qt::LeftButton) return;
    tracking_ = true;
    window_->sendTouch(TouchPhase::Began, pointFor(event->position()));
}

void QtPhoneWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!window_ || !tracking_) return;
    window_->sendTouch(TouchPhase::Moved, pointFor(event->position()));
}

void QtPhoneWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (!window_ || !tracking_ || event->button() != Qt::LeftButton) return;
    tracking_ = false;
    window_->sendTouch(TouchPhase::Ended, pointFor(event->position()));
}

std::optional<platform::RemoteCommand> remoteCommandForKey(int key) {
    switch (key) {
    case Qt::Key_MediaTogglePlayPause: return platform::RemoteCommand::TogglePlayPause;
    case Qt::Key_MediaPlay: return platform::RemoteCommand::Play;
    case Qt::Key_MediaPause: return platform::RemoteCommand::Pause;
    case Qt::Key_MediaStop: return platform::RemoteCommand::Stop;
    case Qt::Key_MediaNext: return platform::RemoteCommand::NextTrack;
    case Qt::Key_MediaPrevious: return platform::RemoteCommand::PreviousTrack;
    default: return std::nullopt;
    }
}

void QtPhoneWindow::keyPressEvent(QKeyEvent* event) {
    if (!window_) return;
    // Media keys work the music player, as a headset's buttons do on the phone.
    if (auto command = remoteCommandForKey(event->key())) {
        platform::SystemMusicPlayer::shared().handleRemoteCommand(*command);
        return;
    }
    bool used = false;
    if (event->matches(QKeySequence::SelectAll)) {
        if (!window_->sendKey(Key::SelectAll)) QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Backspace: used = window_->sendKey(Key::Backspace); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: used = window_->sendKey(Key::Return); break;
    case Qt::Key_Tab: used = window_->sendKey(Key::Tab); break;
    case Qt::Key_Escape: used = window_->sendKey(Key::Escape); break;
    case Qt::Key_Left: used = window_->sendKey(Key::Left); break;
    case Qt::Key_Right: used = window_->sendKey(Key::Right); break;
    case Qt::Key_Up: used = window_->sendKey(Key::Up); break;
    case Qt::Key_Down: used = window_->sendKey(Key::Down); break;
    default: {
        QString text = event->text();
        // Printable text only; control characters have their own keys above.
        if (!text.isEmpty() && text.at(0).isPrint())
            used = window_->sendKey(Key::Character, text.toStdString());
    }
    }
    if (!used) QWidget::keyPressEvent(event);
}

int runPhoneWindow(std::shared_ptr<Window> window, float scale) {
    ensureApplication();
    // The start-up's heavy work (settings, database, first-run copies) runs on the main loop and
    // holds the event loop while it runs: it waits for the first frame, the splash, to be on the
    // screen, or the window would stay black until it ends.
    std::unique_ptr<QtMainLoopBridge> bridge;
    auto startMainLoop = [&bridge] {
        if (!bridge) bridge = std::make_unique<QtMainLoopBridge>();
    };
    QtPhoneWindow widget(std::move(window), scale);
    Keyboard::setCoversScreen(false);  // the computer's keyboard types; screens need not make room
    // The camera of a computer: the rider picks the photo from the files.
    ImagePickerController::setFileChooser([&widget]() -> std::optional<std::string> {
        const QString file = QFileDialog::getOpenFileName(&widget, QStringLiteral("Take Photo"), QString(),
                                                          QStringLiteral("Pictures (*.jpg *.jpeg *.png)"));
        if (file.isEmpty()) return std::nullopt;
        return file.toStdString();
    });
    widget.afterFirstFrame(startMainLoop);
    QTimer::singleShot(kFirstFrameWaitMs, &widget, startMainLoop);  // never shown: start all the same
    widget.show();
    const int code = QApplication::exec();
    ImagePickerController::setFileChooser(nullptr);
    return code;
}

}  // namespace ui::qt
