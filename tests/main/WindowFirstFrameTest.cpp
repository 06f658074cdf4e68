// The window under a real X server, as a rider starts the program for the first time (a fresh
// data folder, so the start-up has the most to do): from the moment the window appears it shows
// the splash, never a black frame.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "support/VirtualDisplay.h"

namespace window_first_frame {

namespace fs = std::filesystem;
using testsupport::nextMappedWindow;
using testsupport::VirtualDisplay;
using testsupport::xServer;

fs::path program() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "src" / "fennowlark"; }

TEST(WindowFirstFrame, TheWindowShowsTheSplashFromTheMomentItIsMapped) {
    if (!fs::exists(program())) GTEST_SKIP() << "fennowlark is not built at " << program();
    if (xServer().empty()) GTEST_SKIP() << "no Xvfb on this machine";
    VirtualDisplay display;
    ASSERT_TRUE(display.start());
    const testsupport::XConnection connection = testsupport::watchTopLevelWindows(display);
    ASSERT_TRUE(connection);
    xcb_connection_t* c = connection.get();

    const fs::path dir = fs::temp_directory_path() / ("fennowlark-first-frame-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("DISPLAY", display.name.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::unsetenv("WAYLAND_DISPLAY");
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
    ASSERT_GT(pid, 0);
    struct Stop {
        pid_t pid;
        fs::path dir;
        ~Stop() {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } stop{pid, dir};

    const xcb_window_t window = nextMappedWindow(c, pid, 60);
    if (window == 0) {
        std::ifstream err(dir / "err");
        const std::string said((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
        FAIL() << "no window appeared; the program said:\n" << said.substr(said.size() > 3000 ? said.size() - 3000 : 0);
    }
    // What the screen holds the moment the window is mapped, the program held still meanwhile.
    xcb_grab_server(c);
    const std::unique_ptr<xcb_get_geometry_reply_t, void (*)(void*)> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), std::free);
    ASSERT_NE(geometry, nullptr);
    const std::unique_ptr<xcb_get_image_reply_t, void (*)(void*)> image(
        xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width, geometry->height, ~0u),
            nullptr),
        std::free);
    xcb_ungrab_server(c);
    xcb_flush(c);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(geometry->width, 640);
    EXPECT_EQ(geometry->height, 960);
    // 32-bit pixels 0x00RRGGBB: below the status bar (black, 20 points high) the splash is a
    // brown picture with white text, nowhere black.
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image.get()));
    const int statusBar = 40 * geometry->width;
    const int count = xcb_get_image_data_length(image.get()) / 4 - statusBar;
    ASSERT_GT(count, 0);
    pixels += statusBar;
    int black = 0, brownish = 0;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t r = (pixels[i] >> 16) & 0xff, g = (pixels[i] >> 8) & 0xff, b = pixels[i] & 0xff;
        if (r < 8 && g < 8 && b < 8) ++black;
        if (r > b && r >= 0x20) ++brownish;
    }
    EXPECT_EQ(black, 0) << "of " << count << " pixels";
    EXPECT_GT(brownish, count * 9 / 10);
}

}  // namespace window_first_frame
