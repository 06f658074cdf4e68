#pragma once
// English number words for the voice coach: the shared order of thousands, hundreds and last
// digits with the English words. The other European languages derive from it and change only
// the steps whose words differ.
#include "framework/voice/KVFVoiceFeedbackWordProcessorBaseStrategy.h"

class KVFVoiceFeedbackWordProcessorEnglishStrategy : public KVFVoiceFeedbackWordProcessorBaseStrategy {
public:
    AudioCommandList processNumberWithNextWordAndNextWordGenderSkipNextWord(const std::string& number,
                                                                           const std::string* nextWord, int gender,
                                                                           bool* skipNextWord) override;
};
