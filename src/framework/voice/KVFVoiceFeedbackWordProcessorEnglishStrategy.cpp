#include "framework/voice/KVFVoiceFeedbackWordProcessorEnglishStrategy.h"

AudioCommandList KVFVoiceFeedbackWordProcessorEnglishStrategy::processNumberWithNextWordAndNextWordGenderSkipNextWord(
    const std::string& numberText, const std::string* nextWord, int gender, bool* skipNextWord) {
    NumberText t = split(numberText);
    AudioCommandList out;
    int n = t.n;
    bool said = false;
    if (n >= 1000) {
        append(out, thousands(n, nextWord, gender, skipNextWord));
        word(out, "thousand");
        said = true;
    }
    n %= 1000;
    if (n >= 100) {
        number(out, n / 100);
        word(out, "hundred");
        said = true;
    }
    n %= 100;
    appendRemainder(out, n, said);
    appendFraction(out, t);
    return out;
}
