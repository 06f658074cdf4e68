/*
 * Replaces the steps of number speaking whose French words differ: thousands, hundreds and the
 * last two digits. A single thousand or hundred becomes a bare word, larger ones go back to the
 * base strategy, and 2 to 99 become one recorded command that may depend on the next word's
 * gender.
 */
#include "framework/voice/KVFVoiceFeedbackWordProcessorFrenchStrategy.h"

#include "framework/voice/LanguageWordGender.h"

void KVFVoiceFeedbackWordProcessorFrenchStrategy::appendThousands(AudioCommandList& out, int n,
                                                                  const std::string* nextWord, int gender,
                                                                  bool* skipNextWord) {
    if (n <= 1999) return word(out, "thousand");  // "mille", not "un mille"
    KVFVoiceFeedbackWordProcessorBaseStrategy::appendThousands(out, n, nextWord, gender, skipNextWord);
}

void KVFVoiceFeedbackWordProcessorFrenchStrategy::appendHundreds(AudioCommandList& out, int n) {
    if (n > 199) return KVFVoiceFeedbackWordProcessorBaseStrategy::appendHundreds(out, n);
    word(out, "hundred");  // "cent", not "un cent"
}

void KVFVoiceFeedbackWordProcessorFrenchStrategy::appendLastTwoDigits(AudioCommandList& out, int n, bool said,
                                                                      int gender) {
    // 1 is taken before the range below: 101 adds "et" and then the gendered 1, while a lone 1
    // gets no "et".
    if (n == 1) {
        if (said) word(out, "et");  // "cent et un"
        return appendRemainderByGender(out, 1, false, gender);
    }
    if (n >= 2 && n <= 99) return append(out, processNumberFrenchGenderHelperNextWordGender(n, gender));
    appendRemainder(out, n, said);
}

AudioCommandList KVFVoiceFeedbackWordProcessorFrenchStrategy::processNumberFrenchGenderHelperNextWordGender(int n,
                                                                                                        int gender) {
    switch (n) {
        // 71 and 91 are absent because French builds them on eleven, which has no feminine form.
        case 21: case 31: case 41: case 51: case 61: case 81:
            return {AudioCommand::audioCommandWithOneDigetNumberAndNextWordGender(n, gender)};
        default:
            return {AudioCommand::audioCommandWithOneDigetNumber(n)};
    }
}
