/*
 * Resolves style-sheet names to files and splits files into trimmed lines. The folder list is
 * shared by the process and guarded by a mutex; lookups work on a copy, so no lock is held during
 * disk access.
 */
#include "app/stylesheet/KVStyleSheetTools.h"

#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

std::mutex g_dirsMutex;
// Callers must hold g_dirsMutex while they use the returned reference.
std::vector<std::string>& dirsStorage() {
    static std::vector<std::string> dirs{std::string(FENNOWLARK_RESOURCES_DIR),
                                         std::string(FENNOWLARK_RESOURCES_DIR) + "/styles"};
    return dirs;
}

bool isRegularFile(const std::string& path) {
    // With an error_code, a failed check counts as "no file" instead of throwing.
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::vector<std::string> KVStyleSheetTools::bundleDirectories() {
    std::lock_guard lock(g_dirsMutex);
    return dirsStorage();
}

void KVStyleSheetTools::setBundleDirectories(std::vector<std::string> dirs) {
    std::lock_guard lock(g_dirsMutex);
    dirsStorage() = std::move(dirs);
}

std::string KVStyleSheetTools::getFullFilePath(const std::string& name) {
    if (name.empty()) return {};
    if (isRegularFile(name)) return name;
    // The first folder with a match wins: "base" tries dir/base.yaml in list order.
    for (const auto& dir : bundleDirectories()) {
        std::string candidate = dir + "/" + name + ".yaml";
        if (isRegularFile(candidate)) return candidate;
    }
    return {};
}

std::string KVStyleSheetTools::trim(const std::string& s) {
    const char* ws = " \t\r\n\f\v";
    auto b = s.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

bool KVStyleSheetTools::readTrimmedLines(const std::string& path, std::vector<std::string>& lines) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    lines.clear();
    std::string line;
    // Runs one step past the end with a made-up line end, so a last line without one is kept.
    // "a\n" therefore gives "a" and an empty line.
    for (std::size_t i = 0; i <= content.size(); ++i) {
        char c = i < content.size() ? content[i] : '\n';
        if (c == '\n' || c == '\r') {
            lines.push_back(trim(line));
            line.clear();
            // Skips the second half of a CR LF pair, which would otherwise add an empty line.
            if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    return true;
}
