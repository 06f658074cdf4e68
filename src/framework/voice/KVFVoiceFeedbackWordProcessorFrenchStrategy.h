#pragma once
// French number words for the voice coach.
#include "framework/voice/KVFVoiceFeedbackWordProcessorEnglishStrategy.h"

class KVFVoiceFeedbackWordProcessorFrenchStrategy : public KVFVoiceFeedbackWordProcessorEnglishStrategy {
public:
    // 2 to 99: the feminine forms "21e", "31e", ... "81e" before a feminine word, else "%d".
    AudioCommandList processNumberFrenchGenderHelperNextWordGender(int number, int gender);

protected:
    void appendThousands(AudioCommandList& out, int n, const std::string* nextWord, int gender,
                         bool* skipNextWord) override;
    void appendHundreds(AudioCommandList& out, int n) override;
    void appendLastTwoDigits(AudioCommandList& out, int n, bool saidHigherPart, int gender) override;
};
