/*
 * Maps a voice and a word to the location of the sound file that speaks it, checking both names
 * before they become part of a path.
 */
#include "framework/records/Voice.h"

#include "framework/voice/VoiceResources.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace {

constexpr char kVoicesFolder[] = "vfb";
constexpr char kSoundType[] = "mp3";

// Words come from texts that other programs may supply (the live-tracking cheerings): a word
// never reaches outside the voice's folder.
bool isPlainFileName(const std::string& word) {
    if (word.empty() || word == "." || word == "..") return false;
    // A '\0' would end the path early in interfaces that take C strings.
    for (char c : word)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return true;
}

}  // namespace

std::string Voice::path() const {
    if (isBuiltIn_) return std::string(kVoicesFolder) + "/" + systemName_;
    return platform::files::join(platform::files::join(platform::Paths::documents(), kVoicesFolder), systemName_);
}

std::string Voice::soundFilePathForText(const std::string& word) const {
    if (word == "beep") return VoiceResources::pathForResource("beep", kSoundType);
    // systemName_ is checked too, because path() makes it a folder name. "beep" was answered
    // above, so it works even without a system name.
    if (!isPlainFileName(word) || !isPlainFileName(systemName_)) return {};
    if (isBuiltIn_) return VoiceResources::pathForResource(word, kSoundType, path());
    return platform::files::join(path(), word + "." + kSoundType);
}
