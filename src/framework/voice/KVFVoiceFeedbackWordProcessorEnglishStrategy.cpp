#include "framework/voice/KVFVoiceFeedbackWordProcessorEnglishStrategy.h"

// "1 thousand 2 hundred 5": the shared order with its English words throughout.
AudioCommandList KVFVoiceFeedbackWordProcessorEnglishStrategy::processNumberWithNextWordAndNextWordGenderSkipNextWord(
    const std::string& number, const std::string* nextWord, int gender, bool* skipNextWord) {
    return spellNumber(number, nextWord, gender, skipNextWord);
}
