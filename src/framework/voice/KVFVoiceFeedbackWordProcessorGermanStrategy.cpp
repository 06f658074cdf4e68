/*
 * Puts "ein" before the thousand and hundred words for 1000 to 1999 and 100 to 199, and leaves
 * larger numbers to the base strategy.
 */
#include "framework/voice/KVFVoiceFeedbackWordProcessorGermanStrategy.h"

#include "framework/voice/LanguageWordGender.h"

void KVFVoiceFeedbackWordProcessorGermanStrategy::appendThousands(AudioCommandList& out, int n,
                                                                  const std::string* nextWord, int,
                                                                  bool* skipNextWord) {
    if (n <= 1999) {
        word(out, "ein");
        word(out, "thousand");
        return;
    }
    // "zweitausend": the thousands agree with the masculine "tausend", not the next word.
    KVFVoiceFeedbackWordProcessorBaseStrategy::appendThousands(out, n, nextWord, LanguageWordGender::kMale,
                                                               skipNextWord);
}

void KVFVoiceFeedbackWordProcessorGermanStrategy::appendHundreds(AudioCommandList& out, int n) {
    // n arrives whole, not as a digit: 150 gives "ein" and "hundred" without its 50, and 250 goes
    // to the base.
    if (n > 199) return KVFVoiceFeedbackWordProcessorBaseStrategy::appendHundreds(out, n);
    word(out, "ein");
    word(out, "hundred");
}
