// The window under a real X server, as a rider starts the program for the first time (a fresh
// data folder, so the start-up has the most to do): from the moment the window appears it shows
// the splash, never a black frame; and the first screen follows whatever the buses do.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sdbus-c++/sdbus-c++.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dbus/BusConnection.h"
#include "support/PrivateBus.h"
#include "support/TempFolder.h"
#include "support/VirtualDisplay.h"
#include "support/dbus/MuteBus.h"
#include "support/dbus/StandInAccessibilityService.h"
#include "support/CannotRunHere.h"

namespace window_first_frame {

namespace fs = std::filesystem;
using testsupport::nextMappedWindow;
using testsupport::VirtualDisplay;
using testsupport::xServer;

fs::path program() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "src" / "fennowlark"; }

// The program in its window on `display` with a fresh data folder in `dir` (its errors in
// dir/err), with these variables set or, when empty, removed; ended with the test.
struct Program {
    testsupport::TempFolder folder;  // goes after the program
    pid_t pid = -1;
    fs::path dir = folder.path();

    Program(const std::string& display, const std::string& name, const std::vector<std::pair<std::string, std::string>>& env)
        : folder("fennowlark-" + name) {
        pid = ::fork();
        if (pid != 0) return;
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::unsetenv("WAYLAND_DISPLAY");
        for (const auto& [key, value] : env) {
            if (value.empty()) ::unsetenv(key.c_str());
            else ::setenv(key.c_str(), value.c_str(), 1);
        }
        // The keyboard library that Qt's X layer loads reads its strings by length, past what the
        // strict string checks of the sanitized test run allow: not ours to check here.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string options = std::string(asan ? asan : "") + ":strict_string_checks=0";
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
        const std::string data = (dir / "data").string();
        if (!std::freopen((dir / "err").c_str(), "w", stderr)) ::_exit(126);
        ::execl(program().c_str(), "fennowlark", "--window", "--data-dir", data.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ~Program() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // The end of what the program wrote to its standard error.
    std::string said() const {
        std::ifstream err(dir / "err");
        const std::string all((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
        return all.substr(all.size() > 3000 ? all.size() - 3000 : 0);
    }
};

// An X server on a display of its own, watched from the test: the windows it maps, their pixels.
struct WatchedDisplay {
    VirtualDisplay display;
    testsupport::XConnection connection{nullptr, xcb_disconnect};

    bool start() {
        if (!display.start()) return false;
        connection = testsupport::watchTopLevelWindows(display);
        return connection != nullptr;
    }
    // The window's pixels (32-bit words 0x00RRGGBB) below the status bar (black, 20 points high),
    // read with the program held still; empty when it cannot be read.
    std::vector<std::uint32_t> pixelsBelowStatusBar(xcb_window_t window, int* width = nullptr, int* height = nullptr) {
        const testsupport::WindowPicture picture = testsupport::pictureOf(connection.get(), window);
        if (width) *width = picture.width;
        if (height) *height = picture.height;
        const std::size_t statusBar = 40 * std::size_t(picture.width);
        if (picture.pixels.size() <= statusBar) return {};
        return {picture.pixels.begin() + std::ptrdiff_t(statusBar), picture.pixels.end()};
    }
};

int channel(std::uint32_t pixel, int shift) { return int((pixel >> shift) & 0xff); }

TEST(WindowFirstFrame, TheWindowShowsTheSplashFromTheMomentItIsMapped) {
    if (!fs::exists(program())) CANNOT_RUN_HERE() << "fennowlark is not built at " << program();
    if (xServer().empty()) CANNOT_RUN_HERE() << "no Xvfb on this machine";
    WatchedDisplay x;
    ASSERT_TRUE(x.start());
    Program run(x.display.name, "first-frame", {});
    ASSERT_GT(run.pid, 0);

    const xcb_window_t window = nextMappedWindow(x.connection.get(), run.pid, 60);
    ASSERT_NE(window, 0u) << "no window appeared; the program said:\n" << run.said();
    // What the screen holds the moment the window is mapped.
    int width = 0, height = 0;
    const std::vector<std::uint32_t> pixels = x.pixelsBelowStatusBar(window, &width, &height);
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 960);
    // The splash is a brown picture with white text, nowhere black.
    int black = 0, brownish = 0;
    for (const std::uint32_t p : pixels) {
        const int r = channel(p, 16), g = channel(p, 8), b = channel(p, 0);
        if (r < 8 && g < 8 && b < 8) ++black;
        if (r > b && r >= 0x20) ++brownish;
    }
    EXPECT_EQ(black, 0) << "of " << pixels.size() << " pixels";
    EXPECT_GT(brownish, int(pixels.size()) * 9 / 10);
}

// The first screen of a first start, the login screen, is light where the splash is dark.
bool showsLoginScreen(const std::vector<std::uint32_t>& pixels) {
    const auto light = std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t p) {
        return channel(p, 16) >= 0xb0 && channel(p, 8) >= 0xb0 && channel(p, 0) >= 0xb0;
    });
    return !pixels.empty() && light > std::ptrdiff_t(pixels.size() / 2);
}

// Session and system buses that take the connection and never answer, or answer the handshake
// and then go silent: the start goes on without them, and the first screen replaces the splash
// long before the buses let go (and before the bus library's own 25 s wait for an answer);
// screen readers are then left out, and the rider is told.
TEST(WindowFirstFrame, SilentBusesDoNotHoldTheFirstScreen) {
    if (!fs::exists(program())) CANNOT_RUN_HERE() << "fennowlark is not built at " << program();
    if (xServer().empty()) CANNOT_RUN_HERE() << "no Xvfb on this machine";
    constexpr double kFirstScreenSeconds = 20;
    for (const auto says : {testsupport::MuteBus::Says::Nothing, testsupport::MuteBus::Says::OnlyTheHandshake}) {
        SCOPED_TRACE(says == testsupport::MuteBus::Says::Nothing ? "never answers" : "silent after the handshake");
        testsupport::MuteBus bus(says, std::chrono::seconds(60));
        ASSERT_FALSE(bus.address().empty());
        WatchedDisplay x;
        ASSERT_TRUE(x.start());
        Program run(x.display.name, "silent-bus",
                    {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}, {"DBUS_SYSTEM_BUS_ADDRESS", bus.address()},
                     {"AT_SPI_BUS_ADDRESS", ""}});
        ASSERT_GT(run.pid, 0);
        const xcb_window_t window = nextMappedWindow(x.connection.get(), run.pid, 60);
        ASSERT_NE(window, 0u) << "no window appeared; the program said:\n" << run.said();
        bool shown = false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kFirstScreenSeconds);
        while (!shown && std::chrono::steady_clock::now() < until && ::waitpid(run.pid, nullptr, WNOHANG) == 0) {
            shown = showsLoginScreen(x.pixelsBelowStatusBar(window));
            if (!shown) ::poll(nullptr, 0, 100);
        }
        EXPECT_TRUE(shown) << "the program said:\n" << run.said();
        EXPECT_TRUE(bus.stillHolding());
        EXPECT_GE(bus.connections(), 1);
        EXPECT_NE(run.said().find("screen readers do not see the window"), std::string::npos) << run.said();
    }
}

// What a screen reader on `bus` reads of the program's window: the names of its elements; empty
// while no program shows one there.
std::vector<std::string> readWindow(platform::dbus::BusConnection& bus) {
    constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
    std::vector<std::string> names;
    try {
        std::vector<std::string> peers;
        auto daemon = sdbus::createProxy(bus.connection(), "org.freedesktop.DBus", "/org/freedesktop/DBus");
        daemon->callMethod("ListNames").onInterface("org.freedesktop.DBus").storeResultsTo(peers);
        for (const auto& peer : peers) {
            if (peer.rfind(':', 0) != 0 || peer == bus.connection().getUniqueName()) continue;
            try {
                auto root = sdbus::createProxy(bus.connection(), peer, "/org/a11y/atspi/accessible/root");
                sdbus::Struct<std::string, sdbus::ObjectPath> window;
                root->callMethod("GetChildAtIndex").onInterface(kAccessible).withArguments(0).storeResultsTo(window);
                auto w = sdbus::createProxy(bus.connection(), std::get<0>(window), std::get<1>(window));
                const std::int32_t count = w->getProperty("ChildCount").onInterface(kAccessible);
                for (std::int32_t i = 0; i < count; ++i) {
                    sdbus::Struct<std::string, sdbus::ObjectPath> element;
                    w->callMethod("GetChildAtIndex").onInterface(kAccessible).withArguments(i).storeResultsTo(element);
                    auto e = sdbus::createProxy(bus.connection(), std::get<0>(element), std::get<1>(element));
                    names.push_back(e->getProperty("Name").onInterface(kAccessible).get<std::string>());
                }
            } catch (const sdbus::Error&) {
            }
        }
    } catch (const sdbus::Error&) {
    }
    return names;
}

// Buses that answer keep the bridge: a screen reader on the accessibility bus that the desktop's
// accessibility service names finds the window there, and the first screen's tiles by their titles.
TEST(WindowFirstFrame, AScreenReaderReadsTheWindowWhenTheBusesAnswer) {
    if (!fs::exists(program())) CANNOT_RUN_HERE() << "fennowlark is not built at " << program();
    if (xServer().empty()) CANNOT_RUN_HERE() << "no Xvfb on this machine";
    testsupport::PrivateBus session, accessibility;
    if (session.address().empty() || accessibility.address().empty()) CANNOT_RUN_HERE() << "no dbus-daemon on this machine";
    testsupport::StandInAccessibilityService service(session.address(), true, accessibility.address());
    WatchedDisplay x;
    ASSERT_TRUE(x.start());
    Program run(x.display.name, "screen-reader", {{"DBUS_SESSION_BUS_ADDRESS", session.address()}, {"AT_SPI_BUS_ADDRESS", ""}});
    ASSERT_GT(run.pid, 0);
    auto reader = platform::dbus::BusConnection::open(accessibility.address());
    ASSERT_NE(reader, nullptr);
    std::vector<std::string> read;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until && ::waitpid(run.pid, nullptr, WNOHANG) == 0) {
        read = readWindow(*reader);
        if (std::find(read.begin(), read.end(), "I have an Account") != read.end()) break;
        ::poll(nullptr, 0, 100);
    }
    EXPECT_NE(std::find(read.begin(), read.end(), "I have an Account"), read.end()) << "the program said:\n" << run.said();
    EXPECT_EQ(run.said().find("screen readers do not see the window"), std::string::npos);
}

}  // namespace window_first_frame
