#pragma once
// The sentence walk shared by every language: a leading "#" drops the closing pause, blanks
// separate words (runs of blanks make no empty word), a word whose numeric value is not 0 (or
// that begins with "0") is a number spoken by the language's rules, any other word names a
// recorded word file. Numbers are read the lenient way of the phone's text-to-number readers:
// the leading number of the text, "5.3km" is 5.3, "21e" is 21, "km5" is 0.
#include <memory>
#include <string>

#include "framework/voice/KVFVoiceFeedbackWordProcessorStrategy.h"

class VoiceManager;

class KVFVoiceFeedbackWordProcessorBaseStrategy : public KVFVoiceFeedbackWordProcessorStrategy {
public:
    AudioCommandList audioCommandsForString(const std::string& text) override;
    AudioCommandList processWordWithNextWordSkipNextWord(const std::string& word, const std::string* nextWord,
                                                         bool* skipNextWord) override;
    // No number words: the languages override it.
    AudioCommandList processNumberWithNextWordAndNextWordGenderSkipNextWord(const std::string& number,
                                                                           const std::string* nextWord, int gender,
                                                                           bool* skipNextWord) override;

    const std::shared_ptr<VoiceManager>& voiceManager() const { return voiceManager_; }
    void setVoiceManager(std::shared_ptr<VoiceManager> m) { voiceManager_ = std::move(m); }

    // The leading integer of a text, sign included, saturated to 32 bits; 0 when there is none.
    static int intValue(const std::string& text);
    // The leading decimal number of a text; 0 when there is none.
    static double doubleValue(const std::string& text);

protected:
    // A number text taken apart: its integer and the text after its first ".".
    struct NumberText {
        int n = 0;
        std::string fraction;
        bool hasFraction() const { return intValue(fraction) != 0; }
    };
    static NumberText split(const std::string& number);
    static void append(AudioCommandList& out, const AudioCommandList& more);
    static void word(AudioCommandList& out, const std::string& w) { out.push_back(AudioCommand::audioCommandWithAudioText(w)); }
    static void number(AudioCommandList& out, int n) { out.push_back(AudioCommand::audioCommandWithOneDigetNumber(n)); }
    // "point" and one word per character of the fraction, when its value is not 0.
    static void appendFraction(AudioCommandList& out, const NumberText& t);
    // The last two digits: 1 to 99 as their word; 0 only when nothing was said before it.
    static void appendRemainder(AudioCommandList& out, int n, bool saidHigherPart);
    // The same, with a lone 1 agreeing with the next word: "ein" (masculine), "eine"
    // (feminine), "1" (no gender, or after a thousands or hundreds word).
    static void appendRemainderByGender(AudioCommandList& out, int n, bool saidHigherPart, int gender);
    // The same language's rules for the thousands: n / 1000 with the same next word.
    AudioCommandList thousands(int n, const std::string* nextWord, int gender, bool* skipNextWord) {
        return processNumberWithNextWordAndNextWordGenderSkipNextWord(std::to_string(n / 1000), nextWord, gender,
                                                                      skipNextWord);
    }

    // The order the European languages share: the thousands, the hundreds, the last two digits,
    // then the fraction. Each step is a hook with the English words; a language changes the
    // steps where its words differ.
    AudioCommandList spellNumber(const std::string& numberText, const std::string* nextWord, int gender,
                                 bool* skipNextWord);
    // n of 1000 or more: n / 1000 by the same rules (agreeing with `gender`), then "thousand".
    virtual void appendThousands(AudioCommandList& out, int n, const std::string* nextWord, int gender,
                                 bool* skipNextWord);
    // n from 100 to 999: the word n / 100, then "hundred".
    virtual void appendHundreds(AudioCommandList& out, int n);
    virtual void appendLastTwoDigits(AudioCommandList& out, int n, bool saidHigherPart, int gender) {
        (void)gender;
        appendRemainder(out, n, saidHigherPart);
    }

private:
    std::shared_ptr<VoiceManager> voiceManager_;
};
