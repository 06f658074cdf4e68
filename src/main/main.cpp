#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "main/Replay.h"

namespace {

constexpr std::string_view kUsage =
    "usage: fennowlark [--headless --replay FILE [--data-dir DIR] [--speed max|N]\n"
    "                  [--open-ride close|resume|add-pause|delete]]\n"
    "  without arguments: replays the sample ride headless\n"
    "  --data-dir DIR: keep the ride in DIR/database.sqlite3 (else in memory only)\n"
    "  --open-ride: what to do with a ride an earlier run left open in DIR (default close)\n";

int usageError(const std::string& message) {
    std::cerr << "fennowlark: " << message << "\n" << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    fennowlark::ReplayOptions options;
    if (argc <= 1) {
        options.file = std::string(FENNOWLARK_RESOURCES_DIR) + "/rides/sample-ride.gpx";
        return fennowlark::runReplay(options, std::cout, std::cerr);
    }

    bool headless = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        if (arg == "--headless") {
            headless = true;
        } else if (arg == "--replay") {
            if (!value(options.file) || options.file.empty()) return usageError("--replay needs a file");
        } else if (arg == "--data-dir") {
            if (!value(options.dataDir) || options.dataDir.empty()) return usageError("--data-dir needs a folder");
        } else if (arg == "--open-ride") {
            if (!value(options.openRide)) return usageError("--open-ride needs close, resume, add-pause or delete");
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
    if (options.file.empty()) return usageError("nothing to do: the window is not available yet, use --headless --replay FILE");
    if (!headless) return usageError("--replay runs only with --headless for now");
    return fennowlark::runReplay(options, std::cout, std::cerr);
}
