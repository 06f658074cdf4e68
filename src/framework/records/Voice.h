#pragma once
// One voice pack of the voice coaching, a row of the voice table. All fields zero or empty when new.
// A voice is a folder of recorded word files, one "<word>.mp3" per word: among the program's
// resources for a built-in voice ("vfb/<system name>"), else in the documents folder
// ("Documents/vfb/<system name>", where its downloaded pack is unpacked).
#include <cstdint>
#include <string>

class Voice {
public:
    // The pack version this program expects; older downloaded packs are offered an update.
    static constexpr int32_t kCurrentMaxVersion = 3;
    int32_t currentMaxVersion() const { return kCurrentMaxVersion; }

    // The voice's folder: "vfb/<system name>" among the resources when built in, else the full
    // path in the documents folder.
    std::string path() const;
    // The file that speaks `word`, or "" when there is none: "beep" is always the program's
    // beep; a built-in voice answers only files it has; a downloaded voice answers the path
    // where the file would be (the caller checks that it exists). A word that is not a plain
    // file name ("a/b", "..") has no file.
    std::string soundFilePathForText(const std::string& word) const;

    int32_t voiceId() const { return voiceId_; }
    void setVoiceId(int32_t v) { voiceId_ = v; }
    // display name
    const std::string& name() const { return name_; }
    void setName(std::string v) { name_ = std::move(v); }
    // a text such as "en2"
    const std::string& systemName() const { return systemName_; }
    void setSystemName(std::string v) { systemName_ = std::move(v); }
    // 0 English, 1 German, 2 Spanish, 3 Italian, 4 French, 5 Japanese
    int32_t language() const { return language_; }
    void setLanguage(int32_t v) { language_ = v; }
    bool isBuiltIn() const { return isBuiltIn_; }
    void setIsBuiltIn(bool v) { isBuiltIn_ = v; }
    bool isAvailableLocally() const { return isAvailableLocally_; }
    void setIsAvailableLocally(bool v) { isAvailableLocally_ = v; }
    int32_t version() const { return version_; }
    void setVersion(int32_t v) { version_ = v; }

private:
    int32_t voiceId_ = 0;
    std::string name_{};
    std::string systemName_{};
    int32_t language_ = 0;
    bool isBuiltIn_ = false;
    bool isAvailableLocally_ = false;
    int32_t version_ = 0;
};
