/*
 * Speaks a single thousand or hundred as one bare word and hands larger numbers to the base
 * strategy.
 */
#include "framework/voice/KVFVoiceFeedbackWordProcessorItalianStrategy.h"

void KVFVoiceFeedbackWordProcessorItalianStrategy::appendThousands(AudioCommandList& out, int n,
                                                                   const std::string* nextWord, int gender,
                                                                   bool* skipNextWord) {
    // Italian says "mille" for one thousand but "mila" in "duemila", so this case has its own
    // word.
    if (n <= 1999) return word(out, "mille");
    KVFVoiceFeedbackWordProcessorBaseStrategy::appendThousands(out, n, nextWord, gender, skipNextWord);
}

void KVFVoiceFeedbackWordProcessorItalianStrategy::appendHundreds(AudioCommandList& out, int n) {
    if (n > 199) return KVFVoiceFeedbackWordProcessorBaseStrategy::appendHundreds(out, n);
    word(out, "hundred");  // "cento", not "uno cento"
}
