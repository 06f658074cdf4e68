#pragma once
// One voice pack of the voice coaching, a row of the voice table. All fields zero or empty when new.
#include <cstdint>
#include <string>

class Voice {
public:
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
