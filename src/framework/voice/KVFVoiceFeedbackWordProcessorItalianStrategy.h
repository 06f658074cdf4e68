#pragma once
// Italian number words for the voice coach.
#include "framework/voice/KVFVoiceFeedbackWordProcessorBaseStrategy.h"

class KVFVoiceFeedbackWordProcessorItalianStrategy : public KVFVoiceFeedbackWordProcessorBaseStrategy {
public:
    AudioCommandList processNumberWithNextWordAndNextWordGenderSkipNextWord(const std::string& number,
                                                                           const std::string* nextWord, int gender,
                                                                           bool* skipNextWord) override;

protected:
    void appendThousands(AudioCommandList& out, int n, const std::string* nextWord, int gender,
                         bool* skipNextWord) override;
    void appendHundreds(AudioCommandList& out, int n) override;
};
