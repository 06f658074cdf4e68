#pragma once
// French number words for the voice coach.
#include "framework/voice/KVFVoiceFeedbackWordProcessorBaseStrategy.h"

class KVFVoiceFeedbackWordProcessorFrenchStrategy : public KVFVoiceFeedbackWordProcessorBaseStrategy {
public:
    AudioCommandList processNumberWithNextWordAndNextWordGenderSkipNextWord(const std::string& number,
                                                                           const std::string* nextWord, int gender,
                                                                           bool* skipNextWord) override;
    // 2 to 99: the feminine forms "21e", "31e", ... "81e" before a feminine word, else "%d".
    AudioCommandList processNumberFrenchGenderHelperNextWordGender(int number, int gender);
};
