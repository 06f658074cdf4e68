#include "framework/voice/KVFVoiceFeedbackWordProcessorItalianStrategy.h"

#include "framework/voice/LanguageWordGender.h"

AudioCommandList KVFVoiceFeedbackWordProcessorItalianStrategy::processNumberWithNextWordAndNextWordGenderSkipNextWord(
    const std::string& numberText, const std::string* nextWord, int, bool* skipNextWord) {
    NumberText t = split(numberText);
    AudioCommandList out;
    int n = t.n;
    bool said = false;
    if (n >= 1000 && n <= 1999) {
        word(out, "mille");
        said = true;
    } else if (n >= 2000) {
        append(out, thousands(n, nextWord, LanguageWordGender::kMale, skipNextWord));
        word(out, "thousand");
        said = true;
    }
    n %= 1000;
    if (n >= 100 && n <= 199) {
        word(out, "hundred");
        said = true;
    } else if (n >= 200) {
        number(out, n / 100);
        word(out, "hundred");
        said = true;
    }
    n %= 100;
    appendRemainder(out, n, said);
    appendFraction(out, t);
    return out;
}
