#pragma once
// English number words for the voice coach.
#include "framework/voice/KVFVoiceFeedbackWordProcessorBaseStrategy.h"

class KVFVoiceFeedbackWordProcessorEnglishStrategy : public KVFVoiceFeedbackWordProcessorBaseStrategy {
public:
    AudioCommandList processNumberWithNextWordAndNextWordGenderSkipNextWord(const std::string& number,
                                                                           const std::string* nextWord, int gender,
                                                                           bool* skipNextWord) override;
};
