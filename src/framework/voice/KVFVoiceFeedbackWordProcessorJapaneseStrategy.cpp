/*
 * Turns a number into Japanese audio commands in one pass: thousands, hundreds, the last two
 * digits, then the fraction. The unit after the number decides how the last spoken digits sound:
 * some values merge with the counter word into one recording, and the caller is then told to skip
 * the unit. The flag said carries from the higher parts to the last two digits, so that a zero is
 * spoken only when nothing came before it.
 */
#include "framework/voice/KVFVoiceFeedbackWordProcessorJapaneseStrategy.h"

#include <algorithm>

namespace {

bool contains(const std::vector<int>& list, int n) { return std::find(list.begin(), list.end(), n) != list.end(); }

enum class Unit { Other, Hours, Minutes, Kilometers };

// Matches the English words exactly; a missing next word counts as Other, which never produces a
// counter.
Unit unitOf(const std::string* next) {
    if (!next) return Unit::Other;
    if (*next == "hour" || *next == "hours") return Unit::Hours;
    if (*next == "minute" || *next == "minutes") return Unit::Minutes;
    if (*next == "kilometer" || *next == "kilometers") return Unit::Kilometers;
    return Unit::Other;
}

// A number with its counter word ("6_km"); the unit after it is then not spoken.
void counter(AudioCommandList& out, int n, const char* suffix, bool* skipNextWord) {
    // The flag is only ever set here, not cleared, so its starting value is up to the caller.
    out.push_back(AudioCommand::audioCommandWithAudioText(std::to_string(n) + suffix));
    if (skipNextWord) *skipNextWord = true;
}

}  // namespace

const std::vector<int>& KVFVoiceFeedbackWordProcessorJapaneseStrategy::minutesUseSuffix() {
    static const std::vector<int> list{1, 3, 6, 10};
    return list;
}

const std::vector<int>& KVFVoiceFeedbackWordProcessorJapaneseStrategy::hoursUseSuffix() {
    static const std::vector<int> list{4, 9};
    return list;
}

const std::vector<int>& KVFVoiceFeedbackWordProcessorJapaneseStrategy::kilometersUseSuffix() {
    static const std::vector<int> list{6, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    return list;
}

AudioCommandList KVFVoiceFeedbackWordProcessorJapaneseStrategy::processNumberWithNextWordAndNextWordGenderSkipNextWord(
    const std::string& numberText, const std::string* nextWord, int gender, bool* skipNextWord) {
    const NumberText t = split(numberText);
    const bool hasFraction = t.hasFraction();
    const auto& M = minutesUseSuffix();
    const auto& H = hoursUseSuffix();
    const auto& K = kilometersUseSuffix();
    const Unit unit = unitOf(nextWord);
    AudioCommandList out;
    int n = t.n;
    bool said = false;

    // Sound changes ("sanzen", "hassen", "sanbyaku", ...) are recorded words of their own.
    if (n >= 1000) {
        if (n <= 1999)
            word(out, "thousand");
        else if (n >= 3000 && n <= 3999)
            word(out, "3000");
        else if (n >= 8000 && n <= 8999)
            word(out, "8000");
        else {
            // Only the thousands without a recording of their own come here, such as 2000 or 5000.
            append(out, thousands(n, nextWord, gender, skipNextWord));
            word(out, "thousand");
        }
        n %= 1000;
        said = true;
    }
    if (n >= 100) {
        if (n >= 800 && n <= 899)
            word(out, "800");
        else if (n >= 600 && n <= 699)
            word(out, "600");
        else if (n >= 300 && n <= 399)
            word(out, "300");
        else if (n >= 200) {
            // Only the hundreds digit is spoken: 250 gives 2 and "hundred", and the 50 is left for
            // the steps below.
            number(out, n / 100);
            word(out, "hundred");
        } else
            word(out, "hundred");
        n %= 100;
        said = true;
    }

    const int c = n;
    const int last = c % 10;
    switch (unit) {
        case Unit::Hours:
            // 24 is not in the hours list, yet its final 4 needs the counter form, so it is split
            // into 20 and "4_hrs".
            if (c == 24) {
                number(out, 20);
                counter(out, 4, "_hrs", skipNextWord);
            } else if (contains(H, c)) {
                counter(out, c, "_hrs", skipNextWord);
            } else if (c >= 1) {
                number(out, c);
            }
            break;
        case Unit::Minutes:
            // Whole tens end in the recorded "10_min": 30 gives 3 and "10_min". 10 itself is in
            // the list and is spoken as one recording further down.
            if (c >= 20 && c <= 90 && last == 0) {
                number(out, c / 10);
                counter(out, 10, "_min", skipNextWord);
            } else if (c >= 11 && contains(M, last)) {
                number(out, c - last);
                counter(out, last, "_min", skipNextWord);
            } else if (contains(M, c)) {
                counter(out, c, "_min", skipNextWord);
            } else if (c >= 1) {
                number(out, c);
            }
            break;
        case Unit::Kilometers:
            // With a fraction the counter word belongs after the last decimal, so 6.3 starts with
            // a plain 6 while 6 alone gives "6_km".
            if (contains(K, c) && !hasFraction)
                counter(out, c, "_km", skipNextWord);
            else if (c >= 1)
                number(out, c);
            break;
        case Unit::Other:
            if (c >= 1) number(out, c);
            break;
    }
    // 1000 ends with "thousand" and adds no zero; a plain 0 or the 0 of 0.5 is spoken.
    if (c == 0 && !said) number(out, 0);

    if (hasFraction) {
        word(out, "point");
        // Decimals are read digit by digit; the last one is held back because it may merge with
        // the unit: 5.6 kilometers gives 5, "point" and "6_km".
        for (std::size_t i = 0; i + 1 < t.fraction.size(); ++i) word(out, std::string(1, t.fraction[i]));
        const std::string lastChar(1, t.fraction.back());
        const int d = intValue(lastChar);
        const bool isDigit = t.fraction.back() >= '0' && t.fraction.back() <= '9';
        if (isDigit && unit == Unit::Minutes && contains(M, d))
            counter(out, d, "_min", skipNextWord);
        else if (isDigit && unit == Unit::Hours && contains(H, d))
            counter(out, d, "_hrs", skipNextWord);
        else if (isDigit && unit == Unit::Kilometers && contains(K, d))
            counter(out, d, "_km", skipNextWord);
        else
            word(out, lastChar);
    }
    return out;
}
