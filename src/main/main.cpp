#include <cmath>
#include <csignal>
#include <optional>
#include <vector>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <malloc.h>
#include <openssl/crypto.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/login/KVLoginModuleViewController.h"
#include "app/startup/DataFolderInUse.h"
#include "app/startup/fennowlarkAppDelegate.h"
#include "main/DeviceServices.h"
#include "main/HeadlessRider.h"
#include "main/Launch.h"
#include "main/Replay.h"
#include "main/ScreenRecorder.h"
#include "platform/MainLoop.h"
#include "platform/location/GpsdLocationSource.h"
#include "platform/WallClockRate.h"
#include "platform/location/TrackReplay.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"
#include "ui/qt/QtWindowModule.h"

namespace {

constexpr std::string_view kUsage =
    "usage: fennowlark [--window | --headless] [--replay FILE] [--data-dir DIR] [--speed max|N]\n"
    "                  [--open-ride close|resume|add-pause|delete] [--screens] [--screenshot PATH]\n"
    "                  [--battery LEVELS@SECONDS|FILE] [--heart-audio FILE [--heart-strap uncoded|ID]]\n"
    "                  [--photo FILE@SECONDS]...\n"
    "                  [--gps gpsd[:HOST:PORT]]\n"
    "  without arguments: the phone window when there is a display, else headless: the start-up,\n"
    "    then the sample ride replayed (a picture of each screen in the data folder's screens/)\n"
    "  --replay FILE: replay this track (GPX or NMEA) headless, after the start-up; with --window,\n"
    "    the window's positions come from it, paced at --speed N times real time (default 1),\n"
    "    the program's clock running as fast\n"
    "  --gps gpsd[:HOST:PORT]: the window's positions come from a receiver through gpsd\n"
    "    (default localhost:2947)\n"
    "  --data-dir DIR: the data folder of every mode (rides in DIR/Documents/database.sqlite3,\n"
    "    settings, caches, screens/); also FENNOWLARK_DATA_DIR, else ~/.local/share/fennowlark\n"
    "  --open-ride: what to do with a ride an earlier run left open (default close)\n"
    "  --screens: with --replay, a picture of each screen shown in the data folder's screens/ (the\n"
    "    sample ride's run writes them without it)\n"
    "  --screenshot PATH: start headless, write a PNG of the window once started, and stop\n"
    "  --battery 100,15,5@60: the battery's level in percent, the next every 60 s (\"20+\": charging);\n"
    "    or a FILE of lines \"SECONDS PERCENT [unplugged|charging|full|unknown]\"\n"
    "  --heart-audio FILE: the headset-jack heart-rate receiver hears this recording (WAV) from the\n"
    "    replayed ride's start; --heart-strap: the strap it listens to (uncoded, or a coded strap's\n"
    "    id 0 to 15; default: the one paired in the settings)\n"
    "  --photo FILE@SECONDS: at that second of the replayed ride the rider takes a photo: the camera\n"
    "    opens (an automatic pause), the picture FILE is taken and posted; stored with its place.\n"
    "    Only a regular file of at most 64 MiB that decodes as a picture is stored; any other is\n"
    "    reported (\"photo not stored\") and the ride goes on\n";

int usageError(const std::string& message) {
    std::cerr << "fennowlark: " << platform::printableText(message) << "\n" << kUsage;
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

// The battery script of --battery, if any, and the device services started with the clock.
std::optional<std::vector<platform::BatteryStep>> batteryScript;
fennowlark::DeviceServices& deviceServices() {
    static auto* services = new fennowlark::DeviceServices;
    return *services;
}

struct Headless {
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<fennowlark::ScreenRecorder> recorder;  // null: no pictures
};

// The application's start without a screen, on the virtual clock (from its current time when it
// is already virtual), with the pictures of what it shows written to `screens` (none when empty).
Headless startHeadless(const std::string& screens) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);  // pictures are painted offscreen
    ui::qt::ensureGuiApplication();             // no window: none of the widgets' start-up
    auto& loop = platform::MainLoop::main();
    loop.adoptCurrentThreadAsMain();
    if (!loop.isVirtual()) loop.useVirtualClock(loop.nowMs());
    deviceServices() = fennowlark::DeviceServices::start(false, batteryScript);
    Headless h;
    h.window = makeWindow();
    if (!screens.empty()) h.recorder = std::make_unique<fennowlark::ScreenRecorder>(h.window, screens);
    fennowlark::launchApplication(h.window);
    loop.runUntilIdle();
    loop.advance(fennowlark::kHeadlessStartUpSeconds);
    loop.runUntilIdle();
    if (h.recorder) h.recorder->check();
    return h;
}

// Recording needs a rider: at the login screen the headless rider goes on without an account,
// as one who only records would, and reaches the main screen (which asks about a ride left open).
void continueWithoutAccount() {
    auto* top = fennowlarkAppDelegate::shared()->topMostViewController();
    // The module shows its screens in a stack it presents over itself.
    auto* login = dynamic_cast<KVLoginModuleViewController*>(top);
    if (!login && top) login = dynamic_cast<KVLoginModuleViewController*>(top->presentingViewController());
    if (login) login->continueWithoutAccount();
    platform::MainLoop::main().runUntilIdle();
}

// Where the window's positions come from: a receiver through gpsd, or a track file played at
// `pace` times real time from the start (as satellites would, whether or not anyone listens).
struct WindowPositions {
    std::shared_ptr<platform::GpsdLocationSource> gpsd;
    std::string replayFile;
    double pace = 1;
};

int runWindow(WindowPositions positions) {
    // The window's code and the widget library are loaded by the window mode alone.
    std::string error;
    const ui::qt::RunPhoneWindow runPhoneWindow = ui::qt::loadWindowModule(ui::qt::programFolder(), &error);
    if (!runPhoneWindow) {
        std::cerr << "fennowlark: " << platform::printableText(error) << "\n";
        return 1;
    }
    auto& loop = platform::MainLoop::main();
    // A track replayed at N times runs the program's clock at N times too, so the ride's
    // duration, timers and the fixes' timestamps stay those of the track.
    loop.useWallClock();
    platform::setWallClockRate(positions.replayFile.empty() ? 1.0 : positions.pace);
    std::shared_ptr<platform::TrackReplay> replay;
    if (!positions.replayFile.empty()) {
        platform::TrackReadResult read = platform::readTrackFile(positions.replayFile);
        if (!read.ok() || read.track.points.empty()) {
            std::cerr << "fennowlark: cannot replay \"" << platform::printableText(positions.replayFile) << "\": "
                      << (read.ok() ? std::string("the file holds no track points")
                                    : platform::printableText(read.error->describe()))
                      << "\n";
            return 2;
        }
        // Positions and the track's heart rate and cadence, as the headless replay plays them.
        replay = platform::TrackReplay::make(std::move(read.track));
        replay->install();
    } else {
        // A receiver through gpsd when one answers (by default on this machine); silently none
        // otherwise, as a phone without a fix.
        if (!positions.gpsd)
            positions.gpsd = platform::GpsdLocationSource::make(platform::GpsdLocationSource::kDefaultHost,
                                                                platform::GpsdLocationSource::kDefaultPort);
        positions.gpsd->installAsFactory();
        positions.gpsd->start();
    }
    deviceServices() = fennowlark::DeviceServices::start(true, batteryScript);
    auto window = makeWindow();
    fennowlark::launchApplication(window);
    if (replay) replay->start();
    const int code = runPhoneWindow(window, ui::Screen::main().scale());
    if (replay) replay->stop();
    if (positions.gpsd) positions.gpsd->stop();
    return code;
}

// The window tells the rider why it cannot start (`show`), and waits for them to quit.
void refuseInWindow(const std::string& reason,
                    void (*show)(const std::shared_ptr<ui::Window>& window, const std::string& reason)) {
    std::string error;
    const ui::qt::RunPhoneWindow runPhoneWindow = ui::qt::loadWindowModule(ui::qt::programFolder(), &error);
    if (!runPhoneWindow) return;
    platform::MainLoop::main().useWallClock();
    auto window = makeWindow();
    show(window, platform::printableText(reason));
    runPhoneWindow(window, ui::Screen::main().scale());
}

}  // namespace

// The program run by hand under AddressSanitizer: see ./test on intercept_tls_get_addr. Defined
// here, in the program itself, because the runtime's own weak default is in the program too.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

int main(int argc, char** argv) {
    // A peer that goes away (gpsd restarted, a web server or bus closing its end) is an error
    // of the write that meets it, never the silent end of the recorder.
    std::signal(SIGPIPE, SIG_IGN);
    // The data folder holds a location history and account secrets: nothing the program makes
    // is readable by other users.
    ::umask(077);
    // SQLite's allocation statistics take a process-wide lock on every allocation of every
    // connection; nothing here reads them.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    // Large blocks (a track file, its points) come from and go back to the system at once, and
    // freed memory is returned instead of kept: glibc otherwise raises both limits after the
    // first large block and holds on to megabytes a replay never uses again.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    // A web request still running on its queue when the program ends must find libcrypto whole:
    // no clean-up of it at exit (the process ends anyway).
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    fennowlark::ReplayOptions options;
    bool headless = false, window = false, screens = false;
    std::string screenshot, dataDir;
    WindowPositions positions;
    bool paceGiven = false;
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
            if (!value(dataDir) || dataDir.empty()) return usageError("--data-dir needs a folder");
        } else if (arg == "--open-ride") {
            if (!value(options.openRide)) return usageError("--open-ride needs close, resume, add-pause or delete");
        } else if (arg == "--screens") {
            screens = true;
        } else if (arg == "--screenshot") {
            if (!value(screenshot) || screenshot.empty()) return usageError("--screenshot needs a file");
        } else if (arg == "--battery") {
            std::string given, error;
            if (!value(given) || given.empty()) return usageError("--battery needs LEVELS@SECONDS or a file");
            batteryScript = platform::loadBatteryScript(given, &error);
            if (!batteryScript) return usageError(error);
        } else if (arg == "--heart-audio") {
            if (!value(options.heartAudio) || options.heartAudio.empty()) return usageError("--heart-audio needs a file");
        } else if (arg == "--heart-strap") {
            std::string s;
            if (!value(s)) return usageError("--heart-strap needs uncoded or an id from 0 to 15");
            if (s == "uncoded") {
                options.heartStrap = -1;
            } else {
                char* end = nullptr;
                const long id = std::strtol(s.c_str(), &end, 10);
                if (end == s.c_str() || *end != '\0' || id < 0 || id > 15)
                    return usageError("--heart-strap needs uncoded or an id from 0 to 15, not \"" + s + "\"");
                options.heartStrap = int(id);
            }
        } else if (arg == "--photo") {
            std::string given;
            if (!value(given) || given.empty()) return usageError("--photo needs FILE@SECONDS");
            const auto at = given.rfind('@');
            char* end = nullptr;
            const double second = at == std::string::npos ? -1 : std::strtod(given.c_str() + at + 1, &end);
            if (at == std::string::npos || at == 0 || end == given.c_str() + at + 1 || *end != '\0' ||
                !std::isfinite(second) || second < 0)
                return usageError("--photo needs FILE@SECONDS with the second of the ride, not \"" + given + "\"");
            const std::string file = given.substr(0, at);
            if (::access(file.c_str(), R_OK) != 0) return usageError("--photo cannot read \"" + file + "\"");
            options.photos.push_back({file, second});
        } else if (arg == "--gps") {
            std::string given, error;
            if (!value(given)) return usageError("--gps needs gpsd or gpsd:HOST:PORT");
            positions.gpsd = platform::GpsdLocationSource::fromAddress(given, &error);
            if (!positions.gpsd) return usageError(error);
        } else if (arg == "--speed") {
            paceGiven = true;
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
    if (window && (!screenshot.empty() || screens || !options.heartAudio.empty() || !options.photos.empty()))
        return usageError("--screenshot, --screens, --heart-audio and --photo run headless, not in the window");
    if (positions.gpsd && !window) return usageError("--gps goes with --window (headless rides are replayed)");
    if (positions.gpsd && !options.file.empty()) return usageError("--gps and --replay exclude each other");
    if (window && paceGiven && options.pace <= 0) return usageError("--speed in the window needs a number above 0");
    if (window && !options.file.empty()) {
        positions.replayFile = options.file;
        positions.pace = paceGiven ? options.pace : 1;
    }
    if (options.heartStrap && options.heartAudio.empty()) return usageError("--heart-strap goes with --heart-audio");

    // One data folder for every mode, before anything opens a file in it.
    if (!dataDir.empty()) platform::Paths::setDataDir(dataDir);
    // A rider who started the window from a desktop menu sees no console: a refusal is told there too.
    const bool inWindow = screenshot.empty() && (window || (argc <= 1 && hasDisplay()));
    if (std::string error; !platform::Paths::prepareDataDir(&error)) {
        std::cerr << "fennowlark: " << platform::printableText(error) << "\n";
        if (inWindow) refuseInWindow(error, showDataFolderUnusable);
        return 2;
    }
    // One program at a time: a second one would take the first one's running ride for one that
    // a crash left open. "Already running" only when the holder is a fennowlark.
    using Refusal = platform::Paths::LockRefusal;
    std::string lockError;
    if (Refusal refusal = Refusal::None; !platform::Paths::lockDataDir(&lockError, &refusal)) {
        std::cerr << "fennowlark: " << platform::printableText(lockError) << "\n";
        if (inWindow)
            refuseInWindow(lockError, refusal == Refusal::AnotherFennowlark ? showDataFolderInUse : showDataFolderUnusable);
        return 2;
    }
    // A file system without locks: said once here, and in an alert over the first screen.
    if (const std::string unguarded = platform::Paths::dataDirLockFailure(); !unguarded.empty())
        std::cerr << "fennowlark: " << platform::printableText(unguarded) << "\n";
    // A new run starts with an empty temporary folder, as on the phone; what it keeps there
    // stays until the next start. Only once the lock makes the folder this program's alone.
    if (!platform::Paths::emptyTemp())
        std::cerr << "fennowlark: the temporary folder \"" << platform::printableText(platform::Paths::dataDir() + "/tmp")
                  << "\" could not be emptied\n";

    if (!screenshot.empty()) {
        auto shown = startHeadless({});
        return ui::qt::renderToPng(*shown.window, screenshot, ui::Screen::main().scale()) ? 0 : 1;
    }
    if (inWindow) return runWindow(positions);

    // The sample ride's run shows what the program does, screens included; a ride replayed from a
    // file pictures its screens only when asked (seven pictures cost more than the ride itself).
    if (options.file.empty()) {
        options.file = std::string(FENNOWLARK_RESOURCES_DIR) + "/rides/sample-ride.gpx";
        screens = true;
    }
    // The start-up configures and starts the framework (settings, database, modules); the ride
    // is then recorded on it, its screens pictured in the data folder when asked.
    Headless started;
    // The rider starts and ends the ride on the ride tab, as in the window.
    options.startRide = [&started] { return fennowlark::startRideThroughScreens(started.window); };
    options.stopRide = [&started] { return fennowlark::stopRideThroughScreens(started.window); };
    const int code = fennowlark::runReplay(options, std::cout, std::cerr, [&started, screens] {
        started = startHeadless(screens ? platform::Paths::dataDir() + "/screens" : std::string());
        continueWithoutAccount();
    });
    if (started.recorder) {
        platform::MainLoop::main().runUntilIdle();
        started.recorder->check();
    }
    return code;
}
