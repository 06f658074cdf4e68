#include "framework/voice/KVFVoiceFeedbackWordProcessorFrenchStrategy.h"

#include "framework/voice/LanguageWordGender.h"

AudioCommandList KVFVoiceFeedbackWordProcessorFrenchStrategy::processNumberWithNextWordAndNextWordGenderSkipNextWord(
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
    if (n >= 100 && n <= 199) {
        word(out, "hundred");
        said = true;
    } else if (n >= 200) {
        number(out, n / 100);
        word(out, "hundred");
        said = true;
    }
    n %= 100;
    if (n == 0 && !said) {
        number(out, 0);
    } else if (n == 1) {
        if (said) word(out, "et");  // "cent et un"
        if (gender == LanguageWordGender::kFemale)
            word(out, "eine");
        else if (gender == LanguageWordGender::kMale)
            word(out, "ein");
        else
            number(out, 1);
    } else if (n >= 2 && n <= 99) {
        append(out, processNumberFrenchGenderHelperNextWordGender(n, gender));
    }
    appendFraction(out, t);
    return out;
}

AudioCommandList KVFVoiceFeedbackWordProcessorFrenchStrategy::processNumberFrenchGenderHelperNextWordGender(int n,
                                                                                                        int gender) {
    switch (n) {
        case 21: case 31: case 41: case 51: case 61: case 81:
            return {AudioCommand::audioCommandWithOneDigetNumberAndNextWordGender(n, gender)};
        default:
            return {AudioCommand::audioCommandWithOneDigetNumber(n)};
    }
}
