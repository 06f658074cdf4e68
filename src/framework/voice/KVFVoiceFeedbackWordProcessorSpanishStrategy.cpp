/*
 * Gives Spanish its irregular hundreds and its bare word for a single thousand; other values go to
 * the base strategy.
 */
#include "framework/voice/KVFVoiceFeedbackWordProcessorSpanishStrategy.h"

void KVFVoiceFeedbackWordProcessorSpanishStrategy::appendThousands(AudioCommandList& out, int n,
                                                                   const std::string* nextWord, int gender,
                                                                   bool* skipNextWord) {
    if (n <= 1999) return word(out, "thousand");  // "mil", not "un mil"
    KVFVoiceFeedbackWordProcessorBaseStrategy::appendThousands(out, n, nextWord, gender, skipNextWord);
}

void KVFVoiceFeedbackWordProcessorSpanishStrategy::appendHundreds(AudioCommandList& out, int n) {
    // "quinientos" and "novecientos" are words of their own; 100 alone is "cien".
    switch (n / 100) {
        case 9: return word(out, "900");
        case 5: return word(out, "500");
        // n still holds its last two digits here, which is what tells 100 ("cien") from 101 to 199
        // ("ciento"). Passing only the hundreds digit would break the choice.
        case 1: return word(out, n == 100 ? "cien" : "ciento");
        default: return KVFVoiceFeedbackWordProcessorBaseStrategy::appendHundreds(out, n);
    }
}
