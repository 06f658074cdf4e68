/*
 * Finds the session and system bus addresses from the environment, with a standard socket path to
 * fall back on, and tells from the file system alone whether an address offers a way in.
 */
#include "platform/dbus/BusAddress.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace platform::dbusaddress {

std::string session() {
    if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return a;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) return std::string("unix:path=") + run + "/bus";
    return {};
}

std::string system() {
    if (const char* a = std::getenv("DBUS_SYSTEM_BUS_ADDRESS"); a && *a) return a;
    return "unix:path=/run/dbus/system_bus_socket";
}

bool present(const std::string& address) {
    // "unix:path=/run/user/1000/bus;tcp:host=..." : any one way in will do.
    std::stringstream ways(address);
    std::string way;
    while (std::getline(ways, way, ';')) {
        if (way.empty()) continue;
        // A transport such as tcp has no path to look at, so it counts as there.
        if (way.rfind("unix:", 0) != 0) return true;
        std::stringstream keys(way.substr(5));
        std::string key;
        bool pathOnly = false, found = false;
        while (std::getline(keys, key, ',')) {
            if (key.rfind("path=", 0) == 0) {
                pathOnly = true;
                std::error_code ec;
                // The error_code overload makes a look that fails count as missing instead of
                // throwing; "path=/a,guid=1" with no /a leaves found false, and the next way is
                // tried.
                found = std::filesystem::exists(key.substr(5), ec);
            }
        }
        if (!pathOnly || found) return true;  // an abstract socket cannot be looked at
    }
    return false;
}

}  // namespace platform::dbusaddress
