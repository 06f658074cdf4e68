#pragma once
// What a language's strategy does for the word processor: a sentence to audio commands, one
// word (given the word after it), and one number (given the next word and its gender). A
// strategy may consume the next word (Japanese counter words): it sets *skipNextWord, when the
// pointer is not null.
#include <string>

#include "framework/voice/AudioCommand.h"

class KVFVoiceFeedbackWordProcessorStrategy {
public:
    virtual ~KVFVoiceFeedbackWordProcessorStrategy() = default;
    virtual AudioCommandList audioCommandsForString(const std::string& text) = 0;
    virtual AudioCommandList processWordWithNextWordSkipNextWord(const std::string& word, const std::string* nextWord,
                                                                 bool* skipNextWord) = 0;
    virtual AudioCommandList processNumberWithNextWordAndNextWordGenderSkipNextWord(const std::string& number,
                                                                                   const std::string* nextWord,
                                                                                   int gender, bool* skipNextWord) = 0;
};
