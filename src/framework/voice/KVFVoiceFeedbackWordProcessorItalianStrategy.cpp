#include "framework/voice/KVFVoiceFeedbackWordProcessorItalianStrategy.h"

#include "framework/voice/LanguageWordGender.h"

// Numbers take no gender in Italian.
AudioCommandList KVFVoiceFeedbackWordProcessorItalianStrategy::processNumberWithNextWordAndNextWordGenderSkipNextWord(
    const std::string& number, const std::string* nextWord, int, bool* skipNextWord) {
    return spellNumber(number, nextWord, LanguageWordGender::kMale, skipNextWord);
}

void KVFVoiceFeedbackWordProcessorItalianStrategy::appendThousands(AudioCommandList& out, int n,
                                                                   const std::string* nextWord, int gender,
                                                                   bool* skipNextWord) {
    if (n <= 1999) return word(out, "mille");
    KVFVoiceFeedbackWordProcessorBaseStrategy::appendThousands(out, n, nextWord, gender, skipNextWord);
}

void KVFVoiceFeedbackWordProcessorItalianStrategy::appendHundreds(AudioCommandList& out, int n) {
    if (n > 199) return KVFVoiceFeedbackWordProcessorBaseStrategy::appendHundreds(out, n);
    word(out, "hundred");  // "cento", not "uno cento"
}
