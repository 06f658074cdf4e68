/*
 * Makes the folder, writes the file and remembers for each path the last failure printed; one
 * mutex guards that record, while the file work runs outside it.
 */
#include "platform/FileSaving.h"

#include <cstdio>
#include <map>
#include <mutex>

#include "platform/Files.h"

namespace platform::files {

namespace {
std::mutex toldMutex;
std::map<std::string, std::string>& toldFailures() {  // file -> the failure last told for it
    static auto* told = new std::map<std::string, std::string>();  // never destroyed: saved at exit too
    return *told;
}
}  // namespace

bool saveTelling(const char* what, const std::string& path, const std::string& data, std::string* error, mode_t mode) {
    std::string why;
    const auto slash = path.find_last_of('/');
    // "a.json" and "/a.json" need no folder made, "/d/e/a.json" needs "/d/e". A folder that fails
    // stops the write, so why keeps the first cause.
    const bool saved = (slash == std::string::npos || slash == 0 || createDirectories(path.substr(0, slash), 0700, &why)) &&
                       writeAtomically(path, data, &why, mode);
    // A successful save leaves this empty.
    if (error) *error = why;
    std::lock_guard lock(toldMutex);
    auto& told = toldFailures();
    if (saved) {
        told.erase(path);
        return true;
    }
    if (auto it = told.find(path); it == told.end() || it->second != why) {
        told[path] = why;
        std::fprintf(stderr, "%s not saved: %s\n", what, why.c_str());
    }
    return false;
}

}  // namespace platform::files
