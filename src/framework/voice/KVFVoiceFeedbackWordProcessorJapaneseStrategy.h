#pragma once
// Japanese number words for the voice coach.
#include <vector>

#include "framework/voice/KVFVoiceFeedbackWordProcessorBaseStrategy.h"

class KVFVoiceFeedbackWordProcessorJapaneseStrategy : public KVFVoiceFeedbackWordProcessorBaseStrategy {
public:
    AudioCommandList processNumberWithNextWordAndNextWordGenderSkipNextWord(const std::string& number,
                                                                           const std::string* nextWord, int gender,
                                                                           bool* skipNextWord) override;
    // The numbers that take a counter word ("1_min", "4_hrs", "6_km") before minutes, hours
    // and kilometres.
    static const std::vector<int>& minutesUseSuffix();
    static const std::vector<int>& hoursUseSuffix();
    static const std::vector<int>& kilometersUseSuffix();
};
