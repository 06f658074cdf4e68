// The window opened on a data folder another program records in, under a real X server: it
// says why it cannot start, touches nothing in the folder, and ends with exit code 2 when the
// rider closes it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "support/Ext4Image.h"
#include "support/VirtualDisplay.h"
#include "support/CannotRunHere.h"

namespace window_data_folder {

namespace fs = std::filesystem;

fs::path program() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "src" / "fennowlark"; }

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The program with these arguments on `display` ("" for none), its console into `err`.
pid_t startProgram(const std::string& display, const std::vector<std::string>& args, const fs::path& err) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (display.empty()) {
        ::unsetenv("DISPLAY");
    } else {
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    ::unsetenv("WAYLAND_DISPLAY");
    // The keyboard library that Qt's X layer loads reads its strings by length, past what the
    // strict string checks of the sanitized test run allow: not ours to check here.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan ? asan : "") + ":strict_string_checks=0";
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    if (!std::freopen(err.c_str(), "w", stderr)) ::_exit(126);
    std::vector<char*> argv{const_cast<char*>("fennowlark")};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program().c_str(), argv.data());
    ::_exit(127);
}

// The exit code of `pid` once it ends within `seconds`, or -1.
int exitCodeWithin(pid_t pid, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

TEST(WindowDataFolder, ASecondProgramsWindowSaysTheFolderIsInUseAndTouchesNothing) {
    if (!fs::exists(program())) CANNOT_RUN_HERE() << "fennowlark is not built at " << program();
    if (testsupport::xServer().empty()) CANNOT_RUN_HERE() << "no Xvfb on this machine";
    const fs::path dir = fs::temp_directory_path() / ("fennowlark-in-use-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path data = dir / "data";
    struct Stop {
        std::vector<pid_t> pids;
        fs::path dir;
        ~Stop() {
            for (pid_t pid : pids) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } stop{{}, dir};

    // The first program records a ride, paced (six minutes), for as long as the test lasts.
    const pid_t first = startProgram("",
                                     {"--headless", "--replay", std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx",
                                      "--speed", "5", "--data-dir", data.string()},
                                     dir / "first");
    ASSERT_GT(first, 0);
    stop.pids.push_back(first);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (slurp(dir / "first").find("fennowlark: recording") == std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now(), until) << slurp(dir / "first");
        ASSERT_EQ(::waitpid(first, nullptr, WNOHANG), 0) << slurp(dir / "first");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    testsupport::VirtualDisplay display;
    ASSERT_TRUE(display.start());
    const testsupport::XConnection connection = testsupport::watchTopLevelWindows(display);
    ASSERT_TRUE(connection);
    xcb_connection_t* c = connection.get();
    const pid_t second = startProgram(display.name, {"--window", "--data-dir", data.string()}, dir / "second");
    ASSERT_GT(second, 0);
    stop.pids.push_back(second);
    const xcb_window_t window = testsupport::nextMappedWindow(c, second, 60);
    ASSERT_NE(window, 0u) << slurp(dir / "second");
    EXPECT_NE(slurp(dir / "second")
                  .find("fennowlark: cannot use the data folder \"" + data.string() +
                        "\": it is in use by another fennowlark (process " + std::to_string(first) + ")"),
              std::string::npos)
        << slurp(dir / "second");

    // Closed by the rider: exit code 2, and no start-up of its own ran in the folder.
    testsupport::askToClose(c, window);
    EXPECT_EQ(exitCodeWithin(second, 30), 2) << slurp(dir / "second");
    stop.pids.pop_back();
    const std::string events = slurp(data / "analytics.jsonl");
    const auto started = events.find("\"App.Started\"");
    ASSERT_NE(started, std::string::npos) << events;
    EXPECT_EQ(events.find("\"App.Started\"", started + 1), std::string::npos) << events;
    EXPECT_EQ(::waitpid(first, nullptr, WNOHANG), 0);  // still recording
}

}  // namespace window_data_folder

namespace window_data_folder {

// Whether `pid` maps a file whose name ends in `suffix` within `seconds` (false once it ended).
bool mapsWithin(pid_t pid, const std::string& suffix, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until && ::waitpid(pid, nullptr, WNOHANG) == 0) {
        std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
        for (std::string line; std::getline(maps, line);)
            if (line.size() >= suffix.size() && line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// A folder with a ride on a full ext4 disk of 1 KiB blocks: the window opens, reads the ride
// database (the log's shared index takes real blocks before it is written through its map, or
// the full disk is told), and ends as the rider closes it.
TEST(WindowDataFolder, TheWindowOpensOnAFullDiskOfSmallBlocks) {
    if (!fs::exists(program())) CANNOT_RUN_HERE() << "fennowlark is not built at " << program();
    if (testsupport::xServer().empty()) CANNOT_RUN_HERE() << "no Xvfb on this machine";
    testsupport::Ext4Image disk;
    if (!disk.mounted()) CANNOT_RUN_HERE() << "no ext4 image can be mounted here: " << disk.why();
    const fs::path data = fs::path(disk.path()) / "data";
    const fs::path console = fs::temp_directory_path() / ("fennowlark-small-blocks-" + std::to_string(::getpid()));
    fs::create_directories(data);
    fs::permissions(data, fs::perms::owner_all);
    const pid_t replay = startProgram(
        "", {"--headless", "--replay", std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx", "--data-dir", data.string()},
        console);
    ASSERT_EQ(exitCodeWithin(replay, 120), 0) << slurp(console);
    disk.fill();

    testsupport::VirtualDisplay display;
    ASSERT_TRUE(display.start());
    const testsupport::XConnection connection = testsupport::watchTopLevelWindows(display);
    ASSERT_TRUE(connection);
    const pid_t window = startProgram(display.name, {"--window", "--data-dir", data.string()}, console);
    ASSERT_GT(window, 0);
    const xcb_window_t shown = testsupport::nextMappedWindow(connection.get(), window, 60);
    EXPECT_NE(shown, 0u) << slurp(console);
    // The database read, its index mapped (and rebuilt from the log, as after every start).
    EXPECT_TRUE(mapsWithin(window, "/Documents/database.sqlite3-shm", 60)) << slurp(console);
    if (shown) testsupport::askToClose(connection.get(), shown);
    const int code = exitCodeWithin(window, 30);
    if (code < 0) {
        ::kill(window, SIGKILL);
        ::waitpid(window, nullptr, 0);
    }
    EXPECT_EQ(code, 0) << slurp(console);
    std::error_code ec;
    fs::remove(console, ec);
}

}  // namespace window_data_folder
