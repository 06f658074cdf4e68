#pragma once
// A virtual X server for tests of the program's window as a user sees it: a display number of
// the server's own choosing, the windows the program maps on it, their pictures, the wait of a
// rider's eye until one stands still, the window manager's request to close one (what a click on
// a title bar's close button sends) and a tap in one.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

inline std::filesystem::path xServer() {
    for (const char* p : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
        if (::access(p, X_OK) == 0) return p;
    return {};
}

// Stopped with the test.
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

using XConnection = std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)>;

// A connection to the display that is told of every top-level window mapped from now on; null
// when the display does not answer.
inline XConnection watchTopLevelWindows(const VirtualDisplay& display) {
    XConnection c(xcb_connect(display.name.c_str(), nullptr), xcb_disconnect);
    if (xcb_connection_has_error(c.get())) return XConnection(nullptr, xcb_disconnect);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data->root;
    const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c.get(), root, XCB_CW_EVENT_MASK, &events);
    xcb_flush(c.get());
    return c;
}

// The next top-level window mapped on the display within `seconds`, or none (also when the
// program `pid` ended first).
inline xcb_window_t nextMappedWindow(xcb_connection_t* c, pid_t pid, double seconds) {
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

inline xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    std::free(r);
    return a;
}

// The window manager's request to close `window`, as its close button sends it.
inline void askToClose(xcb_connection_t* c, xcb_window_t window) {
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = window;
    e.type = atom(c, "WM_PROTOCOLS");
    e.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    e.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    xcb_flush(c);
}

// A window's picture as the display shows it: 32-bit words 0x00RRGGBB, row by row.
struct WindowPicture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    bool empty() const { return pixels.empty(); }
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    bool operator==(const WindowPicture&) const = default;
};

// The window's picture, read with the server held so that no paint lands halfway through it;
// empty when it cannot be read (the window went).
inline WindowPicture pictureOf(xcb_connection_t* c, xcb_window_t window) {
    xcb_grab_server(c);
    const std::unique_ptr<xcb_get_geometry_reply_t, void (*)(void*)> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), std::free);
    std::unique_ptr<xcb_get_image_reply_t, void (*)(void*)> image(nullptr, std::free);
    if (geometry)
        image.reset(xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width, geometry->height, ~0u), nullptr));
    xcb_ungrab_server(c);
    xcb_flush(c);
    WindowPicture p;
    if (!geometry || !image) return p;
    const std::size_t count = std::size_t(geometry->width) * geometry->height;
    if (std::size_t(xcb_get_image_data_length(image.get())) < count * 4) return p;
    const auto* words = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image.get()));
    p.width = geometry->width;
    p.height = geometry->height;
    p.pixels.reserve(count);
    for (std::size_t i = 0; i < count; ++i) p.pixels.push_back(words[i] & 0xffffff);
    return p;
}

// Whether the program `pid` has ended, leaving its exit status to be collected.
inline bool hasEnded(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

// What a rider's eye waits for before a finger moves: the window's picture, taken again and
// again, unchanged over `stillFor` seconds and `wanted`. A move or fade shown in a picture began
// before the picture was taken, so once the picture has stood still for longer than such a move
// lasts, its time is up whether or not the program painted meanwhile (a loaded machine may hold
// its paints back), and the program ends a move whose time is up when a touch comes. Waits at
// most `within` seconds, and not past the end of the program `pid`.
struct StillPicture {
    WindowPicture picture;  // empty when none stood still in time
    // The first pictures seen, each one that differs from the one before, with the seconds
    // since the wait began (a few dozen: a window that never stands still fills no memory).
    std::vector<std::pair<double, WindowPicture>> seen;
    WindowPicture last;
    std::string why;  // when none stood still: what was seen instead
};
inline StillPicture waitUntilStill(xcb_connection_t* c, xcb_window_t window, pid_t pid, double stillFor, double within,
                                   const std::function<bool(const WindowPicture&)>& wanted = {}) {
    using Clock = std::chrono::steady_clock;
    constexpr std::size_t kPicturesKept = 48;
    StillPicture r;
    const Clock::time_point start = Clock::now();
    const auto until = start + std::chrono::duration<double>(within);
    Clock::time_point since;  // when the picture now shown was first read
    int changes = 0;
    while (Clock::now() < until) {
        if (hasEnded(pid)) {
            r.why = "the program ended";
            return r;
        }
        WindowPicture p = pictureOf(c, window);
        const auto read = Clock::now();
        if (changes == 0 || !(p == r.last)) {
            since = read;
            ++changes;
            if (r.seen.size() < kPicturesKept) r.seen.emplace_back(std::chrono::duration<double>(read - start).count(), p);
            r.last = std::move(p);
        } else if (read - since >= std::chrono::duration<double>(stillFor) && !r.last.empty() && (!wanted || wanted(r.last))) {
            r.picture = r.last;
            return r;
        }
        ::poll(nullptr, 0, 20);
    }
    r.why = std::to_string(changes) + " different pictures in " + std::to_string(within) + " s, none unchanged for " +
            std::to_string(stillFor) + " s" + (wanted ? " that showed what was awaited" : "");
    return r;
}

// A finger's tap at (x, y) in `window`'s pixels: the pointer's first button pressed and let go
// there, as the window is told of them.
inline void tap(xcb_connection_t* c, xcb_window_t window, int x, int y) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    for (const std::uint8_t type : {std::uint8_t(XCB_BUTTON_PRESS), std::uint8_t(XCB_BUTTON_RELEASE)}) {
        xcb_button_press_event_t e{};
        e.response_type = type;
        e.detail = 1;
        e.time = XCB_CURRENT_TIME;
        e.root = root;
        e.event = window;
        e.child = XCB_NONE;
        e.root_x = e.event_x = static_cast<std::int16_t>(x);
        e.root_y = e.event_y = static_cast<std::int16_t>(y);
        e.state = type == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
        e.same_screen = 1;
        xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    }
    xcb_flush(c);
}

}  // namespace testsupport
