#include "framework/voice/KVFVoiceFeedbackWordProcessorSpanishStrategy.h"

AudioCommandList KVFVoiceFeedbackWordProcessorSpanishStrategy::processNumberWithNextWordAndNextWordGenderSkipNextWord(
    const std::string& numberText, const std::string* nextWord, int gender, bool* skipNextWord) {
    NumberText t = split(numberText);
    AudioCommandList out;
    int n = t.n;
    bool said = false;
    if (n >= 1000 && n <= 1999) {
        word(out, "thousand");
        said = true;
    } else if (n >= 2000) {
        append(out, thousands(n, nextWord, gender, skipNextWord));
        word(out, "thousand");
        said = true;
    }
    n %= 1000;
    // "quinientos" and "novecientos" are words of their own; 100 alone is "cien".
    switch (const int h = n / 100) {
        case 0: break;
        case 9: word(out, "900"); break;
        case 5: word(out, "500"); break;
        case 1: word(out, n == 100 ? "cien" : "ciento"); break;
        default:
            number(out, h);
            word(out, "hundred");
            break;
    }
    if (n >= 100) said = true;
    n %= 100;
    appendRemainderByGender(out, n, said, gender);
    appendFraction(out, t);
    return out;
}
