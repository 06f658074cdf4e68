#include "ui/qt/QtWindowModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ui::qt {

std::string programFolder() {
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || std::size_t(n) >= path.size()) return {};
    path.resize(std::size_t(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

RunPhoneWindow loadWindowModule(const std::string& folder, std::string* error) {
    auto fail = [error](std::string why) -> RunPhoneWindow {
        if (error) *error = std::move(why);
        return nullptr;
    };
    if (folder.empty()) return fail("the program's folder is unknown (no /proc/self/exe)");
    const std::string path = folder + "/" + kWindowModuleFile;
    if (::access(path.c_str(), R_OK) != 0)
        return fail("the window module " + path + " is missing (" + std::strerror(errno) +
                    "): build it with the program (target fennowlark)");
    // Every symbol bound now: a module that does not fit the program fails here, not mid-ride.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return fail("cannot load the window module " + path + ": " + ::dlerror());
    auto* entry = reinterpret_cast<RunPhoneWindow>(::dlsym(module, "fennowlark_run_phone_window"));
    if (!entry) return fail("the window module " + path + " has no entry: " + ::dlerror());
    return entry;  // loaded for the rest of the process
}

}  // namespace ui::qt
