#pragma once
// Spanish number words for the voice coach.
#include "framework/voice/KVFVoiceFeedbackWordProcessorBaseStrategy.h"

class KVFVoiceFeedbackWordProcessorSpanishStrategy : public KVFVoiceFeedbackWordProcessorBaseStrategy {
public:
    AudioCommandList processNumberWithNextWordAndNextWordGenderSkipNextWord(const std::string& number,
                                                                           const std::string* nextWord, int gender,
                                                                           bool* skipNextWord) override;
};
