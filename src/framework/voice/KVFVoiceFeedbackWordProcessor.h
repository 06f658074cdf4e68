#pragma once
// Turns a spoken text (words and numbers separated by blanks) into the audio commands that
// play it with the current voice: one strategy per language for the numbers (0 English,
// 1 German, 2 Spanish, 3 Italian, 4 French, 5 Japanese; any other code English). The voice
// coach sets the language from the current voice before every text.
#include <memory>
#include <string>

#include "framework/voice/AudioCommand.h"

class KVFVoiceFeedbackWordProcessorStrategy;
class VoiceManager;

class KVFVoiceFeedbackWordProcessor {
public:
    static constexpr int kNoLanguage = -1337;

    explicit KVFVoiceFeedbackWordProcessor(std::shared_ptr<VoiceManager> voiceManager, int language = 0);

    // A new strategy when the code differs from the current one.
    void setVoiceLanguage(int language);
    AudioCommandList audioCommandsForString(const std::string& text);

    int currentVoiceLanguageType() const { return currentVoiceLanguageType_; }
    const std::shared_ptr<VoiceManager>& currentVoiceManager() const { return currentVoiceManager_; }
    void setCurrentVoiceManager(std::shared_ptr<VoiceManager> m) { currentVoiceManager_ = std::move(m); }
    const std::shared_ptr<KVFVoiceFeedbackWordProcessorStrategy>& currentProcessorStrategy() const {
        return currentProcessorStrategy_;
    }

private:
    int currentVoiceLanguageType_ = kNoLanguage;
    std::shared_ptr<VoiceManager> currentVoiceManager_;
    std::shared_ptr<KVFVoiceFeedbackWordProcessorStrategy> currentProcessorStrategy_;
};
