#include "platform/Paths.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include "platform/Files.h"

#ifndef FENNOWLARK_RESOURCES_DIR
#define FENNOWLARK_RESOURCES_DIR "resources"
#endif

namespace platform {

namespace {

std::mutex mutex;
std::string override;

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string home() {
    std::string h = env("HOME");
    if (!h.empty()) return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

std::string chooseDataDir() {
    {
        std::lock_guard lock(mutex);
        if (!override.empty()) return override;
    }
    std::string d = env("FENNOWLARK_DATA_DIR");
    if (!d.empty()) return d;
    std::string xdg = env("XDG_DATA_HOME");
    if (!xdg.empty() && xdg.front() == '/') return files::join(xdg, "fennowlark");  // relative ones are invalid
    return files::join(home(), ".local/share/fennowlark");
}

std::string ensure(const std::string& dir) {
    files::createDirectories(dir, 0700);
    return dir;
}

}  // namespace

void Paths::setDataDir(const std::string& dir) {
    std::lock_guard lock(mutex);
    override = dir;
}

std::string Paths::dataDir() { return ensure(chooseDataDir()); }
std::string Paths::documents() { return ensure(files::join(chooseDataDir(), "Documents")); }
std::string Paths::caches() { return ensure(files::join(chooseDataDir(), "Library/Caches")); }
std::string Paths::preferences() { return ensure(files::join(chooseDataDir(), "Library/Preferences")); }
std::string Paths::temp() { return ensure(files::join(chooseDataDir(), "tmp")); }

std::string Paths::resources() {
    std::string r = env("FENNOWLARK_RESOURCES_DIR");
    return r.empty() ? std::string(FENNOWLARK_RESOURCES_DIR) : r;
}

std::string Paths::resource(const std::string& name, const std::string& type) {
    std::string file = type.empty() ? name : name + "." + type;
    if (file.empty() || file.find("..") != std::string::npos) return {};
    std::string root = resources();
    std::string direct = files::join(root, file);
    if (files::exists(direct)) return direct;
    if (file.find('/') != std::string::npos) return {};
    std::vector<std::string> found;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename() == file && it->is_regular_file(ec)) found.push_back(it->path().string());
    if (found.empty()) return {};
    std::sort(found.begin(), found.end());  // deterministic when a name repeats
    return found.front();
}

}  // namespace platform
