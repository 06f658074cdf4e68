/*
 * Chooses the strategy for a language code and passes each text to it. The strategy is kept
 * between texts and rebuilt only when the code changes, and it gets the voice manager when it is
 * built.
 */
#include "framework/voice/KVFVoiceFeedbackWordProcessor.h"

#include "framework/voice/KVFVoiceFeedbackWordProcessorEnglishStrategy.h"
#include "framework/voice/KVFVoiceFeedbackWordProcessorFrenchStrategy.h"
#include "framework/voice/KVFVoiceFeedbackWordProcessorGermanStrategy.h"
#include "framework/voice/KVFVoiceFeedbackWordProcessorItalianStrategy.h"
#include "framework/voice/KVFVoiceFeedbackWordProcessorJapaneseStrategy.h"
#include "framework/voice/KVFVoiceFeedbackWordProcessorSpanishStrategy.h"

KVFVoiceFeedbackWordProcessor::KVFVoiceFeedbackWordProcessor(std::shared_ptr<VoiceManager> voiceManager, int language)
    : currentVoiceManager_(std::move(voiceManager)) {
    // The manager is already set by the initializer list, so the first strategy receives it.
    setVoiceLanguage(language);
}

void KVFVoiceFeedbackWordProcessor::setVoiceLanguage(int language) {
    // The second test makes sure a strategy is built even if the code equals the initial
    // kNoLanguage.
    if (language == currentVoiceLanguageType_ && currentProcessorStrategy_) return;
    // The code is kept as given: an unknown 9 speaks English but is still reported as 9.
    currentVoiceLanguageType_ = language;
    std::shared_ptr<KVFVoiceFeedbackWordProcessorBaseStrategy> strategy;
    switch (language) {
        case 1: strategy = std::make_shared<KVFVoiceFeedbackWordProcessorGermanStrategy>(); break;
        case 2: strategy = std::make_shared<KVFVoiceFeedbackWordProcessorSpanishStrategy>(); break;
        case 3: strategy = std::make_shared<KVFVoiceFeedbackWordProcessorItalianStrategy>(); break;
        case 4: strategy = std::make_shared<KVFVoiceFeedbackWordProcessorFrenchStrategy>(); break;
        case 5: strategy = std::make_shared<KVFVoiceFeedbackWordProcessorJapaneseStrategy>(); break;
        default: strategy = std::make_shared<KVFVoiceFeedbackWordProcessorEnglishStrategy>(); break;
    }
    // The strategy gets the manager of this moment; one set later reaches only strategies built
    // after it.
    strategy->setVoiceManager(currentVoiceManager_);
    currentProcessorStrategy_ = std::move(strategy);
}

AudioCommandList KVFVoiceFeedbackWordProcessor::audioCommandsForString(const std::string& text) {
    return currentProcessorStrategy_ ? currentProcessorStrategy_->audioCommandsForString(text) : AudioCommandList{};
}
