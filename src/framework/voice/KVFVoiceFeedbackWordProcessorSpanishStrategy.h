#pragma once
// Spanish number words for the voice coach.
#include "framework/voice/KVFVoiceFeedbackWordProcessorEnglishStrategy.h"

class KVFVoiceFeedbackWordProcessorSpanishStrategy : public KVFVoiceFeedbackWordProcessorEnglishStrategy {
protected:
    void appendThousands(AudioCommandList& out, int n, const std::string* nextWord, int gender,
                         bool* skipNextWord) override;
    void appendHundreds(AudioCommandList& out, int n) override;
    // A lone 1 agrees with the next word ("ein", "eine").
    void appendLastTwoDigits(AudioCommandList& out, int n, bool saidHigherPart, int gender) override {
        appendRemainderByGender(out, n, saidHigherPart, gender);
    }
};
