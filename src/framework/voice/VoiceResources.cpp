#include "framework/voice/VoiceResources.h"

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>

#include "platform/Files.h"

#ifndef FENNOWLARK_VOICE_RESOURCES_DIR
#define FENNOWLARK_VOICE_RESOURCES_DIR ""
#endif

namespace {

std::mutex& folderMutex() {
    static std::mutex m;
    return m;
}

std::string& folderOverride() {
    static std::string folder;
    return folder;
}

}  // namespace

std::string VoiceResources::folder() {
    {
        std::lock_guard lock(folderMutex());
        if (!folderOverride().empty()) return folderOverride();
    }
    if (const char* env = std::getenv("FENNOWLARK_VOICE_RESOURCES_DIR"); env && *env) return env;
    return FENNOWLARK_VOICE_RESOURCES_DIR;
}

void VoiceResources::setFolder(std::string folder) {
    std::lock_guard lock(folderMutex());
    folderOverride() = std::move(folder);
}

std::string VoiceResources::pathForResource(const std::string& name, const std::string& type,
                                            const std::string& subfolder) {
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) return {};
    std::string dir = folder();
    if (dir.empty()) return {};
    if (!subfolder.empty()) dir = platform::files::join(dir, subfolder);
    const std::string path = platform::files::join(dir, type.empty() ? name : name + "." + type);
    struct stat st {};  // one look at the file: this runs for every word said
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) ? path : std::string();
}

std::string VoiceResources::bundledPackPath(const std::string& systemName, int version) {
    return pathForResource(systemName + "_v" + std::to_string(version), "zip", "packs");
}
