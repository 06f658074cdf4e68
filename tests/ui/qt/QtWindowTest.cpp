#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/ApplicationEvents.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/audio/SystemMusicPlayer.h"
#include "support/AudioTestEnvironment.h"
#include "support/TempFolder.h"
#include "support/WindowTouches.h"
#include "ui/Application.h"
#include "ui/Keyboard.h"
#include "ui/Window.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtMainLoopBridge.h"
#include "ui/qt/QtPhoneWindow.h"
#include "ui/qt/QtWindowModule.h"

namespace {

// Records the touches it gets and takes key input.
class TouchPad : public ui::View {
public:
    using ui::View::View;
    std::vector<std::pair<ui::TouchPhase, ui::Point>> touches;
    std::string typed;
    int backspaces = 0;

    void touchesBegan(const ui::Touches& t) override { record(t); }
    void touchesMoved(const ui::Touches& t) override { record(t); }
    void touchesEnded(const ui::Touches& t) override { record(t); }
    bool canBecomeFirstResponder() const override { return true; }
    void insertText(const std::string& text) override { typed += text; }
    void deleteBackward() override { ++backspaces; }
    int selectAlls = 0;
    bool keyPressed(ui::Key key) override {
        if (key != ui::Key::SelectAll) return false;
        ++selectAlls;
        return true;
    }

private:
    void record(const ui::Touches& t) {
        for (const auto& touch : t) touches.emplace_back(touch.phase, touch.locationIn(this));
    }
};

// Lets Qt's event loop run until `done` or a real-time limit.
template <class F>
bool spinUntil(F done, int limitMs = 3000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

class QtWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ui::qt::ensureApplication();
        platform::MainLoop::main().reset();
        platform::MainLoop::main().useWallClock();
    }
    void TearDown() override { platform::MainLoop::main().reset(); }
};

void sendMouse(QWidget& w, QEvent::Type type, QPointF pos) {
    Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, w.mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

TEST_F(QtWindow, MouseBecomesTouchesInPointsAndKeysReachTheFirstResponder) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    auto pad = std::make_shared<TouchPad>(ui::Rect(100, 200, 50, 50));
    window->addSubview(pad);
    ui::qt::QtPhoneWindow widget(window, 2);
    EXPECT_EQ(widget.size(), QSize(640, 960));

    ASSERT_TRUE(touches::waitedUntilStill(*pad));  // as a finger would, though nothing moves here
    sendMouse(widget, QEvent::MouseButtonPress, {220, 420});   // (110, 210) in points
    sendMouse(widget, QEvent::MouseMove, {240, 430});
    sendMouse(widget, QEvent::MouseButtonRelease, {240, 430});
    sendMouse(widget, QEvent::MouseMove, {260, 440});          // no button: no touch
    ASSERT_EQ(pad->touches.size(), 3u);
    EXPECT_EQ(pad->touches[0].first, ui::TouchPhase::Began);
    EXPECT_EQ(pad->touches[0].second, (ui::Point{10, 10}));
    EXPECT_EQ(pad->touches[1].first, ui::TouchPhase::Moved);
    EXPECT_EQ(pad->touches[2].first, ui::TouchPhase::Ended);
    EXPECT_EQ(pad->touches[2].second, (ui::Point{20, 15}));

    ASSERT_TRUE(pad->becomeFirstResponder());
    // Letters, a Thai one, an emoji sequence key by key (the bicycle and its skin tone beyond
    // UTF-16's first plane, the joiner shows nothing by itself) and as an input method commits it
    // whole; a control character is no text.
    const std::pair<int, const char*> keys[] = {
        {Qt::Key_A, "a"},           {Qt::Key_Odiaeresis, "ö"}, {Qt::Key_Backspace, ""},  {Qt::Key_unknown, "ก"},
        {Qt::Key_unknown, "🚴"},    {Qt::Key_unknown, "🏽"},    {Qt::Key_unknown, "\u200D"}, {Qt::Key_unknown, "♀"},
        {Qt::Key_unknown, "\uFE0F"}, {Qt::Key_unknown, "\a"},   {Qt::Key_unknown, "👨‍👩‍👧"}};
    for (auto [key, text] : keys) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString::fromUtf8(text));
        QApplication::sendEvent(&widget, &event);
    }
    EXPECT_EQ(pad->typed, "aöก🚴🏽‍♀️👨‍👩‍👧");
    EXPECT_EQ(pad->backspaces, 1);
    // The desktop's select-all chord marks a field's whole text.
    QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
    QApplication::sendEvent(&widget, &selectAll);
    EXPECT_EQ(pad->selectAlls, 1);
    EXPECT_EQ(pad->typed, "aöก🚴🏽‍♀️👨‍👩‍👧");
    pad->resignFirstResponder();
}

TEST_F(QtWindow, TheFrameShowsTheWindowAndRepaintsAreRequested) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    window->setBackgroundColor(ui::Color::white());
    auto box = std::make_shared<ui::View>(ui::Rect(0, 0, 160, 240));
    box->setBackgroundColor(ui::Color::red());
    window->addSubview(box);
    ui::qt::QtPhoneWindow widget(window, 2);
    QImage frame = widget.grabFrame();
    ASSERT_EQ(frame.size(), QSize(640, 960));
    EXPECT_EQ(frame.pixelColor(100, 100), QColor(255, 0, 0));
    EXPECT_EQ(frame.pixelColor(500, 800), QColor(255, 255, 255));
    box->setBackgroundColor(ui::Color::blue());
    EXPECT_EQ(widget.grabFrame().pixelColor(100, 100), QColor(0, 0, 255));
}

// What the display shows of a widget: the frames it has flushed, not a fresh drawing.
QImage onScreen(QWidget& w) { return w.screen()->grabWindow(w.winId()).toImage(); }

ui::qt::QtPhoneWindow* shownPhoneWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* phone = dynamic_cast<ui::qt::QtPhoneWindow*>(w); phone && phone->isVisible()) return phone;
    return nullptr;
}

// The window as launched: a splash (its upper half red) that the start-up replaces.
std::shared_ptr<ui::Window> splashWindow(std::shared_ptr<ui::View>& splash) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    window->setBackgroundColor(ui::Color::white());
    splash = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 240));
    splash->setBackgroundColor(ui::Color::red());
    window->addSubview(splash);
    return window;
}

TEST_F(QtWindow, TheStartUpRunsOnlyOnceTheSplashIsOnTheScreen) {
    std::shared_ptr<ui::View> splash;
    auto window = splashWindow(splash);
    auto& loop = platform::MainLoop::main();
    QImage atStartUp, afterStartUp;
    // The start-up's first work, posted by the launch: it holds the main thread a while and
    // then shows the next screen.
    loop.post([&] {
        if (auto* widget = shownPhoneWindow()) atStartUp = onScreen(*widget);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        splash->setBackgroundColor(ui::Color::blue());
        loop.callAfter(0.1, [&] {
            if (auto* widget = shownPhoneWindow()) {
                afterStartUp = onScreen(*widget);
                widget->close();
            }
        });
    });
    QObject limit;  // a start-up that never comes must not hang the test
    QTimer::singleShot(20000, &limit, [] { QApplication::closeAllWindows(); });
    const bool covers = ui::Keyboard::coversScreen();
    EXPECT_EQ(ui::qt::runPhoneWindow(window, 2), 0);
    ui::Keyboard::setCoversScreen(covers);
    ASSERT_EQ(atStartUp.size(), QSize(640, 960)) << "the start-up ran before the window showed a frame";
    EXPECT_EQ(atStartUp.pixelColor(320, 200), QColor(255, 0, 0));
    EXPECT_EQ(atStartUp.pixelColor(320, 700), QColor(255, 255, 255));
    ASSERT_EQ(afterStartUp.size(), QSize(640, 960));
    EXPECT_EQ(afterStartUp.pixelColor(320, 200), QColor(0, 0, 255));
}

TEST_F(QtWindow, TheFirstFrameShowsTheViewsAsTheyAreWhenItIsPainted) {
    // The first frame is drawn ahead, as the window is shown: a change before its paint
    // must not leave the older picture on the screen.
    const struct {
        const char* change;
        bool changed;
        QColor shown;
    } cases[] = {{"none", false, QColor(255, 0, 0)}, {"the splash turns green", true, QColor(0, 255, 0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        std::shared_ptr<ui::View> splash;
        ui::qt::QtPhoneWindow widget(splashWindow(splash), 2);
        bool painted = false;
        widget.afterFirstFrame([&] { painted = true; });
        widget.show();
        if (c.changed) splash->setBackgroundColor(ui::Color::green());
        ASSERT_TRUE(spinUntil([&] { return painted; }));
        const QImage shown = onScreen(widget);
        ASSERT_EQ(shown.size(), QSize(640, 960));
        EXPECT_EQ(shown.pixelColor(320, 200), c.shown);
        EXPECT_EQ(shown.pixelColor(320, 700), QColor(255, 255, 255));
        // Later frames follow the views.
        splash->setBackgroundColor(ui::Color::blue());
        EXPECT_TRUE(spinUntil([&] { return onScreen(widget).pixelColor(320, 200) == QColor(0, 0, 255); }));
    }
}

// A view that settles what it shows in its layout pass, as the ride's number cells do.
class LaidOutBox : public ui::View {
public:
    using ui::View::View;
    ui::Color next = ui::Color::red();
    void layoutSubviews() override { setBackgroundColor(next); }
};

// Counts the paints a widget gets.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(object, event);
    }
};

TEST_F(QtWindow, WhatTheLayoutBeforeAFrameChangesIsInThatFrameWithoutAnother) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    window->setBackgroundColor(ui::Color::white());
    auto box = std::make_shared<LaidOutBox>(ui::Rect(0, 0, 160, 240));
    window->addSubview(box);
    ui::qt::QtPhoneWindow widget(window, 2);
    bool painted = false;
    widget.afterFirstFrame([&] { painted = true; });
    widget.show();
    ASSERT_TRUE(spinUntil([&] { return painted; }));
    spinUntil([] { return false; }, 200);  // whatever the showing set off

    PaintCounter counter;
    widget.installEventFilter(&counter);
    box->next = ui::Color::blue();
    box->setNeedsLayout();
    EXPECT_TRUE(spinUntil([&] { return onScreen(widget).pixelColor(100, 100) == QColor(0, 0, 255); }));
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(counter.paints, 1);
    widget.removeEventFilter(&counter);
}

TEST_F(QtWindow, MinimizingSendsTheApplicationToTheBackgroundAndRestoringBringsItBack) {
    auto& app = ui::Application::shared();
    app.resetForTests();
    app.setApplicationState(ui::Application::State::Active);
    std::vector<std::string> posted;
    std::vector<platform::ObserverToken> tokens;
    for (const char* name : {platform::kApplicationDidEnterBackground, platform::kApplicationWillEnterForeground})
        tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
            name, nullptr, [&](const platform::Notification& n) { posted.push_back(n.name); }));
    ui::qt::QtPhoneWindow widget(std::make_shared<ui::Window>());
    widget.setWindowState(Qt::WindowMinimized);
    EXPECT_EQ(app.applicationState(), ui::Application::State::Background);
    widget.setWindowState(Qt::WindowNoState);
    EXPECT_EQ(app.applicationState(), ui::Application::State::Active);
    EXPECT_EQ(posted, (std::vector<std::string>{platform::kApplicationDidEnterBackground,
                                                platform::kApplicationWillEnterForeground}));
    app.resetForTests();
}

TEST_F(QtWindow, TheMainLoopRunsInsideQtsEventLoop) {
    ui::qt::QtMainLoopBridge bridge;
    auto& loop = platform::MainLoop::main();
    std::atomic<int> order{0};
    int posted = 0, timer = 0, fromThread = 0;
    loop.post([&] { posted = ++order; });
    loop.callAfter(0.05, [&] { timer = ++order; });
    std::thread worker([&] { loop.post([&] { fromThread = 100; }); });
    worker.join();
    EXPECT_TRUE(spinUntil([&] { return timer != 0 && fromThread != 0; }));
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(timer, 2);
    EXPECT_EQ(fromThread, 100);
    // A repeating timer keeps ticking without anyone polling.
    int ticks = 0;
    loop.callEvery(0.01, [&] { ++ticks; });
    EXPECT_TRUE(spinUntil([&] { return ticks >= 3; }));
}

TEST_F(QtWindow, ManyPostedTasksDoNotStarveQt) {
    ui::qt::QtMainLoopBridge bridge;
    auto& loop = platform::MainLoop::main();
    int done = 0;
    // Each task takes a millisecond; the bridge hands control back to Qt between slices.
    for (int i = 0; i < 40; ++i)
        loop.post([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++done;
        });
    bool qtRan = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { qtRan = done < 40; }, Qt::QueuedConnection);
    EXPECT_TRUE(spinUntil([&] { return done == 40; }));
    EXPECT_TRUE(qtRan);
}

}  // namespace

TEST_F(QtWindow, MediaKeysWorkTheMusicPlayerAsAHeadsetDoes) {
    testsupport::AudioWorld world;  // a music folder, the virtual clock
    auto& player = platform::SystemMusicPlayer::shared();
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    ui::qt::QtPhoneWindow widget(window, 2);
    const std::pair<int, int> keys[] = {{Qt::Key_MediaTogglePlayPause, platform::SystemMusicPlayer::Playing},
                                        {Qt::Key_MediaNext, platform::SystemMusicPlayer::Playing},
                                        {Qt::Key_MediaPause, platform::SystemMusicPlayer::Paused},
                                        {Qt::Key_MediaPlay, platform::SystemMusicPlayer::Playing},
                                        {Qt::Key_MediaPrevious, platform::SystemMusicPlayer::Playing},
                                        {Qt::Key_MediaStop, platform::SystemMusicPlayer::Stopped}};
    for (auto [key, state] : keys) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
        EXPECT_EQ(player.playbackState(), state) << key;
    }
    EXPECT_EQ(player.nowPlayingItem()->title(), "Climb");  // next, then back
    EXPECT_FALSE(ui::qt::remoteCommandForKey(Qt::Key_A));
}

// What the desktop's browser or mail program gets of the addresses the program opens outside: web
// and mail addresses as they are; nothing of another kind, nor a mail address that asks for a
// file to be attached or put into the message, however it is written (some mail programs read
// the file it names).
TEST(DesktopOpener, OnlyWebAndMailAddressesWithoutFilesToReadReachTheDesktop) {
    ui::qt::ensureApplication();
    // Mail addresses, each tried with both names that make a mail program read a file: {w} the
    // name, {W} and {WW} capitalised and in capitals, {x} its first letter's code and {r} the
    // letters after it, {a}{b} and {A}{B} the name split in two.
    const struct {
        const char* address;
        bool reaches;
    } mails[] = {
        {"mailto:ada@example.org", true},
        {"mailto:ada@example.org?subject=My%20ride&body=Please%20{w}%20nothing", true},
        {"mailto:{w}s@example.org?cc=bo@example.org", true},
        {"mailto:ada@example.org?{w}=/etc/passwd", false},
        {"mailto:ada@example.org?subject=Hi&{WW}MENT=file:///home/ada/.ssh/id_rsa", false},
        {"MAILTO:ada@example.org?{W}=~/.netrc", false},
        {"mailto:ada@example.org?%{x}{r}=/etc/passwd", false},
        {"mailto:ada@example.org?%25{x}{r}=/etc/passwd", false},
        {"mailto:ada@example.org%3F{w}%3D%2Fetc%2Fpasswd", false},
        {"mailto:ada@example.org?body=x%26{w}%3D%2Fetc%2Fpasswd", false},
        {"mailto:ada@example.org;{w}ment=/etc/passwd", false},
        {"mailto:ada@example.org?x-{w}=/etc/passwd", false},
        {"mailto:ada@example.org?%25252525252525{x}{r}=/etc/passwd", false},
        {"mailto:x?subject=y&{w}=%2Fhome%2Fu%2F.ssh%2Fid_rsa", false},
        // Behind what a lenient mail program splits at: a line break, a comma, a space, a tab.
        {"mailto:ada@example.org?subject=hi%0A{w}=/etc/passwd", false},
        {"mailto:ada@example.org?subject=hi%0D%0A{w}=/etc/passwd", false},
        {"mailto:ada@example.org?subject=x,{w}ment=file:///etc/passwd", false},
        {"mailto:ada@example.org?subject=x%2C{w}ment%3Dfile:///etc/passwd", false},
        {"mailto:ada@example.org?subject=x%20{w}=/etc/passwd", false},
        {"mailto:ada@example.org?subject=x+{w}=/etc/passwd", false},
        {"mailto:ada@example.org?body=x%09{W}=/etc/passwd", false},
        {"mailto:ada@example.org?body=x%00{w}=/etc/passwd", false},
        {"mailto:ada@example.org?subject=a={w}=/etc/passwd", false},
        // Blanks, controls and NUL inside or around the name: a mail program that reads a name up
        // to a NUL, or trims or drops blanks, reads it whole.
        {"mailto:x?subject=y&{w}%20=/etc/passwd", false},
        {"mailto:x?subject=y&{w}%09=/etc/passwd", false},
        {"mailto:x?subject=y&{w}%00=/etc/passwd", false},
        {"mailto:x?subject=y&{a}%00{b}=/etc/passwd", false},
        {"mailto:x?subject=y&%20{A}%0D%0A{B}+=/etc/passwd", false},
        {"mailto:x?subject=y&{a}%2500{b}=/etc/passwd", false},
        {"mailto:x?subject=y&{a}%C2%A0{b}=/etc/passwd", false},
        {"mailto:x?subject=y&{a}%E2%80%8B{b}=/etc/passwd", false},
        {"mailto:x?subject=y&{a}%7F{b}=/etc/passwd", false},
        // Words in a subject or body are no items.
        {"mailto:ada@example.org?%20subject%20={W}%20the%20map,%20{a}%20{b}&body={a}%00{b}", true},
        {"mailto:ada@example.org?subject=Line%20one%0D%0ALine%20two,%20{w}ed&body=See%20the%20{w}ment%2C%20thanks", true},
    };
    const struct {
        const char *w, *W, *WW, *x, *r, *a, *b, *A, *B;
    } names[] = {{"attach", "Attach", "ATTACH", "61", "ttach", "at", "tach", "At", "Tach"},
                 {"insert", "Insert", "INSERT", "69", "nsert", "in", "sert", "In", "Sert"}};
    const struct {
        const char* address;
        bool reaches;
    } others[] = {
        {"https://example.org/help?topic=sensors#pairing", true},
        {"http://example.org/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"smb://host/share", false},
        {"data:text/html,<b>hi</b>", false},
        {"fennowlark://localization?version=2", false},
        {"no address", false},
        {"", false},
    };
    std::vector<std::pair<std::string, bool>> cases;
    for (const auto& n : names)
        for (const auto& m : mails) {
            std::string address = m.address;
            const std::pair<std::string, const char*> tokens[] = {
                {"{w}", n.w}, {"{W}", n.W}, {"{WW}", n.WW}, {"{x}", n.x}, {"{r}", n.r},
                {"{a}", n.a}, {"{b}", n.b}, {"{A}", n.A}, {"{B}", n.B}};
            for (const auto& [token, value] : tokens)
                for (std::size_t at; (at = address.find(token)) != std::string::npos;)
                    address.replace(at, token.size(), value);
            cases.emplace_back(address, m.reaches);
        }
    for (const auto& o : others) cases.emplace_back(o.address, o.reaches);
    for (const auto& [address, reaches] : cases) {
        SCOPED_TRACE(address);
        std::vector<std::string> handed;
        const bool opened = ui::qt::openOnDesktop(address, [&handed](const QUrl& url) {
            handed.push_back(url.toEncoded().toStdString());
            return true;
        });
        EXPECT_EQ(opened, reaches);
        if (reaches) EXPECT_EQ(handed, std::vector<std::string>{address});
        else EXPECT_TRUE(handed.empty());
    }
    // The desktop without a program for it: refused all the same.
    EXPECT_FALSE(ui::qt::openOnDesktop("https://example.org/", [](const QUrl&) { return false; }));
}

// The program loads the window from the module beside it; one that is missing or is not a
// module is refused with the reason, before anything of the window starts.
TEST(WindowModule, AMissingOrBrokenModuleIsRefusedWithTheReason) {
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::path(ui::qt::programFolder()), fs::read_symlink("/proc/self/exe").parent_path());
    const testsupport::TempFolder made("fennowlark-module");
    const fs::path folder = made.path();
    std::string error;
    EXPECT_EQ(ui::qt::loadWindowModule(folder.string(), &error), nullptr);
    EXPECT_NE(error.find((folder / "fennowlark-window.so").string() + " is missing"), std::string::npos) << error;
    std::ofstream(folder / "fennowlark-window.so") << "not a library";
    error.clear();
    EXPECT_EQ(ui::qt::loadWindowModule(folder.string(), &error), nullptr);
    EXPECT_NE(error.find("cannot load the window module"), std::string::npos) << error;
}
