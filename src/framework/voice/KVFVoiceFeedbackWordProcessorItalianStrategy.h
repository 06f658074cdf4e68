#pragma once
// Italian number words for the voice coach; numbers take no gender.
#include "framework/voice/KVFVoiceFeedbackWordProcessorEnglishStrategy.h"

class KVFVoiceFeedbackWordProcessorItalianStrategy : public KVFVoiceFeedbackWordProcessorEnglishStrategy {
protected:
    void appendThousands(AudioCommandList& out, int n, const std::string* nextWord, int gender,
                         bool* skipNextWord) override;
    void appendHundreds(AudioCommandList& out, int n) override;
};
