// The window under a real X server, as a rider starts the program for the first time (a fresh
// data folder, so the start-up has the most to do): from the moment the window appears it shows
// the splash, never a black frame.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace window_first_frame {

namespace fs = std::filesystem;

fs::path program() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "src" / "fennowlark"; }

fs::path xServer() {
    for (const char* p : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
        if (::access(p, X_OK) == 0) return p;
    return {};
}

// A virtual X server on a display number of its own choosing; stopped with the test.
struct VirtualDisplay {
    pid_t pid = -1;
    std::string name;  // ":N"

    bool start() {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            ::execl(xServer().c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x1100x24", "-nolisten",
                    "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // The server writes its display number once it takes connections.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (::poll(&p, 1, 20000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.empty()) return false;
        name = ":" + number;
        return true;
    }
    ~VirtualDisplay() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// The next top-level window mapped on the display within `seconds`, or none (also when the
// program `pid` ended first).
xcb_window_t nextMappedWindow(xcb_connection_t* c, pid_t pid, double seconds) {
    pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            const bool mapped = (e->response_type & 0x7f) == XCB_MAP_NOTIFY;
            const xcb_window_t w = mapped ? reinterpret_cast<xcb_map_notify_event_t*>(e)->window : 0;
            std::free(e);
            if (mapped) return w;
        }
        if (::waitpid(pid, nullptr, WNOHANG) != 0) return 0;
        ::poll(&p, 1, 50);
    }
    return 0;
}

TEST(WindowFirstFrame, TheWindowShowsTheSplashFromTheMomentItIsMapped) {
    if (!fs::exists(program())) GTEST_SKIP() << "fennowlark is not built at " << program();
    if (xServer().empty()) GTEST_SKIP() << "no Xvfb on this machine";
    VirtualDisplay display;
    ASSERT_TRUE(display.start());
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(
        xcb_connect(display.name.c_str(), nullptr), xcb_disconnect);
    xcb_connection_t* c = connection.get();
    ASSERT_FALSE(xcb_connection_has_error(c));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &events);
    xcb_flush(c);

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
