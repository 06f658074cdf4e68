#include "ui/qt/QtPhoneWindow.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>
#include <xcb/xcb.h>

#include "platform/audio/SystemMusicPlayer.h"
#include "platform/net/Url.h"

#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/ImagePickerController.h"
#include "ui/Keyboard.h"
#include "ui/Window.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"
#include "ui/qt/QtViewAccessibility.h"

namespace ui::qt {

namespace {

xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Whether the X window's pixels are 32-bit words 0x..RRGGBB in the server's byte order, as a
// QImage of Format_RGB32 holds them on this machine.
bool takesRgb32(xcb_connection_t* c, xcb_visualid_t visual, std::uint8_t depth) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const bool littleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    if ((setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != littleEndian) return false;
    bool words = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == depth) words = f.data->bits_per_pixel == 32;
    if (!words) return false;
    for (auto root = xcb_setup_roots_iterator(setup); root.rem; xcb_screen_next(&root))
        for (auto d = xcb_screen_allowed_depths_iterator(root.data); d.rem; xcb_depth_next(&d))
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == visual)
                    return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xff0000 &&
                           v.data->green_mask == 0xff00 && v.data->blue_mask == 0xff;
    return false;
}

// Qt's X windows have no background of their own: between the window's mapping and its first
// paint reaching the server, X shows black. Given `frame` as its background, the server shows
// that frame from the moment the window appears. False where there is no X window to give it to.
bool setX11Background(WId id, const QImage& frame) {
    xcb_connection_t* c = x11Connection();
    if (!c || !id || frame.isNull()) return false;
    const auto window = xcb_window_t(id);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool fits = geometry && attributes && geometry->width == frame.width() &&
                      geometry->height == frame.height() && takesRgb32(c, attributes->visual, geometry->depth);
    const std::uint8_t depth = geometry ? geometry->depth : 0;
    std::free(geometry);
    std::free(attributes);
    const QImage pixels = frame.convertToFormat(QImage::Format_RGB32);
    const auto line = std::size_t(pixels.bytesPerLine());
    // A request carries at least one row.
    const std::size_t maxBytes = std::size_t(xcb_get_maximum_request_length(c)) * 4;
    if (!fits || maxBytes < line + 64) return false;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, depth, pixmap, window, std::uint16_t(pixels.width()), std::uint16_t(pixels.height()));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    // In bands that each fit in one request.
    const int band = int(std::min<std::size_t>((maxBytes - 64) / line, std::size_t(pixels.height())));
    for (int y = 0; y < pixels.height(); y += band) {
        const int rows = std::min(band, pixels.height() - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, std::uint16_t(pixels.width()), std::uint16_t(rows), 0,
                      std::int16_t(y), 0, depth, std::uint32_t(line * std::size_t(rows)), pixels.constScanLine(y));
    }
    const std::uint32_t background = pixmap;
    xcb_change_window_attributes(c, window, XCB_CW_BACK_PIXMAP, &background);
    xcb_free_gc(c, gc);
    xcb_free_pixmap(c, pixmap);  // the window keeps it while it is its background
    xcb_flush(c);
    return true;
}

// Wherever the window's code is (the window module, its tests), the application made on demand is
// one that widgets can live in.
const bool widgetApplication = [] {
    setApplicationMaker([](int& argc, char** argv) -> QCoreApplication* { return new QApplication(argc, argv); });
    return true;
}();

// Back to no background: a later exposure must not bring the first frame back over newer ones.
void clearX11Background(WId id) {
    xcb_connection_t* c = x11Connection();
    if (!c || !id) return;
    const std::uint32_t none = XCB_BACK_PIXMAP_NONE;
    xcb_change_window_attributes(c, xcb_window_t(id), XCB_CW_BACK_PIXMAP, &none);
    xcb_flush(c);
}

}  // namespace

QtPhoneWindow::QtPhoneWindow(std::shared_ptr<Window> window, float scale, QWidget* parent)
    : QWidget(parent), window_(std::move(window)), scale_(scale > 0 ? scale : 1) {
    Rect b = window_ ? window_->bounds() : Rect(0, 0, 320, 480);
    setFixedSize(int(std::lround(b.width() * scale_)), int(std::lround(b.height() * scale_)));
    setWindowTitle(QStringLiteral("Fennowlark"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    installViewAccessibility();
    View::setNeedsDisplayHandler([this] {
        if (grabbing_) return;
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
    grabbing_ = true;
    QImage frame = renderToImage(*window_, scale_, Qt::black);
    grabbing_ = false;
    return frame;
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
    // Before the native window is mapped: the frame is ready for its first paint, and the X
    // server shows it until then.
    if (!painted_ && window_) {
        firstFrame_ = grabFrame();
        x11Background_ = setX11Background(winId(), firstFrame_);
    }
    QWidget::showEvent(event);
}

void QtPhoneWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!painted_) {
        painted_ = true;
        if (std::exchange(x11Background_, false)) clearX11Background(winId());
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
    noteFocus();
}

void QtPhoneWindow::noteFocus() {
    Responder* now = Responder::firstResponder();
    if (now == focused_) return;
    focused_ = now;
    if (auto* view = dynamic_cast<View*>(now)) announceFocus(*this, view);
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

void QtPhoneWindow::wheelEvent(QWheelEvent* event) {
    // 120 eighths of a degree make one notch; finer wheels send parts of one.
    const float notches = float(event->angleDelta().y()) / 120.0f;
    if (!window_ || notches == 0 || !window_->sendWheel(pointFor(event->position()), notches)) event->ignore();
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
        const QString text = event->text();
        // Printable text only; control characters have their own keys above. Judged by the first
        // code point, not by a UTF-16 half of it (an emoji), and a joiner counts (the ZWJ of an
        // emoji sequence, the ZWNJ of a Persian word), though it shows nothing by itself.
        const QList<uint> chars = text.toUcs4();
        if (!chars.isEmpty() && (QChar::isPrint(chars.front()) || QChar::category(chars.front()) == QChar::Other_Format))
            used = window_->sendKey(Key::Character, text.toStdString());
    }
    }
    if (!used) QWidget::keyPressEvent(event);
    noteFocus();
}

bool openOnDesktop(const std::string& address, const std::function<bool(const QUrl&)>& open) {
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    // Checked as the desktop gets it.
    if (!url.isValid() || !platform::url::mayOpenOnDesktop(url.toEncoded().toStdString())) return false;
    return open(url);
}

int runPhoneWindow(std::shared_ptr<Window> window, float scale) {
    const bool silentBus = accessibilityBusIsSilent();
    ensureApplication();
    if (silentBus) {
        leaveOutAccessibilityBridge();
        std::fprintf(stderr, "fennowlark: the session bus or the accessibility bus does not answer: screen readers do not see the window\n");
    }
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
    Application::shared().setOpenURLHandler([](const std::string& address) {
        return openOnDesktop(address, [](const QUrl& url) { return QDesktopServices::openUrl(url); });
    });
    Application::shared().setQuitHandler([] { QApplication::exit(0); });
    widget.afterFirstFrame(startMainLoop);
    QTimer::singleShot(kFirstFrameWaitMs, &widget, startMainLoop);  // never shown: start all the same
    widget.show();
    const int code = QApplication::exec();
    ImagePickerController::setFileChooser(nullptr);
    Application::shared().setOpenURLHandler(nullptr);
    Application::shared().setQuitHandler(nullptr);
    return code;
}

}  // namespace ui::qt
