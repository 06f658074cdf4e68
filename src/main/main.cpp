#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "main/Launch.h"
#include "main/Replay.h"
#include "main/ScreenRecorder.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/qt/QtPhoneWindow.h"
#include "ui/qt/QtRenderer.h"

namespace {

constexpr std::string_view kUsage =
    "usage: fennowlark [--window | --headless] [--replay FILE] [--data-dir DIR] [--speed max|N]\n"
    "                  [--open-ride close|resume|add-pause|delete] [--screenshot PATH]\n"
    "  without arguments: the phone window when there is a display, else headless: the sample\n"
    "    ride replayed, then the start-up (a picture of each screen in the data folder's screens/)\n"
    "  --replay FILE: replay this track (GPX) headless\n"
    "  --data-dir DIR: keep the ride in DIR/database.sqlite3 (else in memory only)\n"
    "  --open-ride: what to do with a ride an earlier run left open in DIR (default close)\n"
    "  --screenshot PATH: start headless, write a PNG of the window once started, and stop\n";

// Virtual seconds the headless start-up is given: splash animation and start-up work.
constexpr double kStartUpSeconds = 5.0;

int usageError(const std::string& message) {
    std::cerr << "fennowlark: " << message << "\n" << kUsage;
    return 2;
}

bool hasDisplay() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

std::shared_ptr<ui::Window> makeWindow() { return std::make_shared<ui::Window>(ui::Screen::main().bounds()); }

// The application's start without a screen: on the virtual clock, with the pictures of what it
// showed written to `screens` (none when empty).
std::shared_ptr<ui::Window> startHeadless(const std::string& screens) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);  // pictures are painted offscreen
    auto& loop = platform::MainLoop::main();
    loop.adoptCurrentThreadAsMain();
    loop.useVirtualClock(loop.nowMs());
    auto window = makeWindow();
    std::unique_ptr<fennowlark::ScreenRecorder> recorder;
    if (!screens.empty()) recorder = std::make_unique<fennowlark::ScreenRecorder>(window, screens);
    fennowlark::launchApplication(window);
    loop.runUntilIdle();
    loop.advance(kStartUpSeconds);
    loop.runUntilIdle();
    if (recorder) recorder->check();
    return window;
}

int runWindow() {
    auto& loop = platform::MainLoop::main();
    loop.useWallClock();
    auto window = makeWindow();
    fennowlark::launchApplication(window);
    return ui::qt::runPhoneWindow(window, ui::Screen::main().scale());
}

}  // namespace

int main(int argc, char** argv) {
    fennowlark::ReplayOptions options;
    bool headless = false, window = false;
    std::string screenshot;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        if (arg == "--headless") {
            headless = true;
        } else if (arg == "--window") {
            window = true;
        } else if (arg == "--replay") {
            if (!value(options.file) || options.file.empty()) return usageError("--replay needs a file");
        } else if (arg == "--data-dir") {
            if (!value(options.dataDir) || options.dataDir.empty()) return usageError("--data-dir needs a folder");
        } else if (arg == "--open-ride") {
            if (!value(options.openRide)) return usageError("--open-ride needs close, resume, add-pause or delete");
        } else if (arg == "--screenshot") {
            if (!value(screenshot) || screenshot.empty()) return usageError("--screenshot needs a file");
        } else if (arg == "--speed") {
            std::string s;
            if (!value(s)) return usageError("--speed needs max or a number");
            if (s == "max") {
                options.pace = 0;
            } else {
                char* end = nullptr;
                const double n = std::strtod(s.c_str(), &end);
                if (end == s.c_str() || *end != '\0' || !std::isfinite(n) || n <= 0)
                    return usageError("--speed needs max or a number above 0, not \"" + s + "\"");
                options.pace = n;
            }
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else {
            return usageError("unknown argument \"" + std::string(arg) + "\"");
        }
    }
    if (headless && window) return usageError("--window and --headless exclude each other");
    if (window && (!screenshot.empty() || !options.file.empty()))
        return usageError("--screenshot and --replay run headless, not in the window");

    if (!screenshot.empty()) {
        auto shown = startHeadless({});
        return ui::qt::renderToPng(*shown, screenshot, ui::Screen::main().scale()) ? 0 : 1;
    }
    if (window || (argc <= 1 && hasDisplay())) return runWindow();

    if (options.file.empty()) options.file = std::string(FENNOWLARK_RESOURCES_DIR) + "/rides/sample-ride.gpx";
    // The replay runs on the framework it sets up itself, so it goes first; the application's
    // start-up (which configures the framework its own way) follows, for its screens.
    const int code = fennowlark::runReplay(options, std::cout, std::cerr);
    if (code != 0) return code;
    const std::string data = options.dataDir.empty() ? platform::Paths::dataDir() : options.dataDir;
    startHeadless(data + "/screens");
    return 0;
}
