/*
 * Walks a text word by word, holding each word back until the next is known, because a number's
 * form can depend on what follows it. Numbers go to the language's override, which can use
 * spellNumber to say thousands, hundreds, the last two digits and the fraction in turn. Other
 * words become word commands unchanged.
 */
#include "framework/voice/KVFVoiceFeedbackWordProcessorBaseStrategy.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <optional>

#include "framework/voice/LanguageWordGender.h"
#include "framework/voice/VoiceManager.h"

namespace {

// The cast matters: isspace is undefined for negative values, which bytes of accented letters can
// be where char is signed.
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int KVFVoiceFeedbackWordProcessorBaseStrategy::intValue(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        v = v * 10 + (text[i] - '0');
        // Clamping at 2147483648 after each digit keeps v from overflowing however long the text
        // is, and still leaves room for INT_MIN, whose size is one more than INT_MAX.
        if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;  // saturate
    }
    if (negative) return v > INT_MAX ? INT_MIN : static_cast<int>(-v);
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

// from_chars takes neither leading blanks nor a plus sign, so both are stepped over first.
double KVFVoiceFeedbackWordProcessorBaseStrategy::doubleValue(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    if (i < text.size() && text[i] == '+') ++i;
    // Digits only: "inf" and "nan" are words, not numbers.
    const std::size_t digitAt = i < text.size() && text[i] == '-' ? i + 1 : i;
    if (digitAt >= text.size() || !(isDigit(text[digitAt]) || text[digitAt] == '.')) return 0;
    // from_chars reads the locale-independent form the texts are written in.
    double v = 0;
    const char* begin = text.data() + i;
    // The fixed format reads no exponent: "5e3" gives 5.
    auto [end, ec] = std::from_chars(begin, text.data() + text.size(), v, std::chars_format::fixed);
    (void)end;
    // A lone "." passes the test above but fails here and counts as 0.
    return ec == std::errc() ? v : 0.0;
}

KVFVoiceFeedbackWordProcessorBaseStrategy::NumberText KVFVoiceFeedbackWordProcessorBaseStrategy::split(
    const std::string& number) {
    NumberText t;
    t.n = intValue(number);
    // The fraction stays text so that its leading zeros are not lost: "5.05" gives 5 and "05".
    if (auto dot = number.find('.'); dot != std::string::npos) t.fraction = number.substr(dot + 1);
    return t;
}

void KVFVoiceFeedbackWordProcessorBaseStrategy::append(AudioCommandList& out, const AudioCommandList& more) {
    out.insert(out.end(), more.begin(), more.end());
}

void KVFVoiceFeedbackWordProcessorBaseStrategy::appendFraction(AudioCommandList& out, const NumberText& t) {
    // "5.0" is spoken as 5 alone, while "5.05" adds "point", "0", "5".
    if (!t.hasFraction()) return;
    word(out, "point");
    for (char c : t.fraction) word(out, std::string(1, c));
}

// Takes the number apart from the top: 12345.6 becomes "12", "thousand", "3", "hundred", "45",
// "point", "6".
AudioCommandList KVFVoiceFeedbackWordProcessorBaseStrategy::spellNumber(const std::string& numberText,
                                                                       const std::string* nextWord, int gender,
                                                                       bool* skipNextWord) {
    const NumberText t = split(numberText);
    AudioCommandList out;
    int n = t.n;
    // Remembers that a higher part was spoken, so 1000 ends after "thousand" while a plain 0 is
    // still said.
    bool said = false;
    if (n >= 1000) {
        // Gets the undivided n; the hook does its own division by 1000.
        appendThousands(out, n, nextWord, gender, skipNextWord);
        said = true;
    }
    n %= 1000;
    if (n >= 100) {
        appendHundreds(out, n);
        said = true;
    }
    n %= 100;
    appendLastTwoDigits(out, n, said, gender);
    appendFraction(out, t);
    return out;
}

void KVFVoiceFeedbackWordProcessorBaseStrategy::appendThousands(AudioCommandList& out, int n, const std::string* nextWord,
                                                                int gender, bool* skipNextWord) {
    // The thousands go back through the language's own number method, so they may hold thousands
    // themselves: 1234567 starts with the words for 1234, then "thousand". Each round divides by
    // 1000, so this ends.
    append(out, thousands(n, nextWord, gender, skipNextWord));
    word(out, "thousand");
}

void KVFVoiceFeedbackWordProcessorBaseStrategy::appendHundreds(AudioCommandList& out, int n) {
    number(out, n / 100);
    word(out, "hundred");
}

void KVFVoiceFeedbackWordProcessorBaseStrategy::appendRemainder(AudioCommandList& out, int n, bool saidHigherPart) {
    if (n >= 1 && n <= 99)
        number(out, n);
    else if (n == 0 && !saidHigherPart)
        number(out, 0);
}

void KVFVoiceFeedbackWordProcessorBaseStrategy::appendRemainderByGender(AudioCommandList& out, int n,
                                                                      bool saidHigherPart, int gender) {
    // 21 and 101 take the plain way: the first is not 1, and in the second "hundred" came before
    // the 1.
    if (n != 1 || saidHigherPart) return appendRemainder(out, n, saidHigherPart);
    if (gender == LanguageWordGender::kFemale)
        word(out, "eine");
    else if (gender == LanguageWordGender::kMale)
        word(out, "ein");
    else
        number(out, 1);
}

// `pending` is the word not yet spoken. In "#5 km", "5" waits until "km" is read and is then
// processed with it as the next word; "km" follows after the loop.
AudioCommandList KVFVoiceFeedbackWordProcessorBaseStrategy::audioCommandsForString(const std::string& text) {
    std::string_view rest(text);
    // The empty test comes first because front() must not be called on an empty view.
    const bool closingPause = rest.empty() || rest.front() != '#';
    if (!closingPause) rest.remove_prefix(1);

    AudioCommandList out;
    std::optional<std::string> pending;
    bool anyWord = false;
    std::size_t i = 0;
    while (i < rest.size()) {
        // Any run of white space separates two words; there are no empty words.
        while (i < rest.size() && isBlank(rest[i])) ++i;
        std::size_t start = i;
        while (i < rest.size() && !isBlank(rest[i])) ++i;
        // Reached when the text ends in blanks.
        if (i == start) continue;
        anyWord = true;
        std::string w(rest.substr(start, i - start));
        if (!pending) {
            pending = std::move(w);
            continue;
        }
        bool skip = false;
        append(out, processWordWithNextWordSkipNextWord(*pending, &w, &skip));
        // When the strategy asks to skip, the next word is dropped here and the walk starts afresh
        // with the one after it.
        if (skip)
            pending.reset();
        else
            pending = std::move(w);
    }
    // The last word has no successor, so both pointers are null; an override must test them before
    // use.
    if (pending) append(out, processWordWithNextWordSkipNextWord(*pending, nullptr, nullptr));
    // A text without a word speaks nothing, not even the pause.
    if (!anyWord) return out;
    if (closingPause) out.push_back(AudioCommand::audioCommandAsPause());
    return out;
}

AudioCommandList KVFVoiceFeedbackWordProcessorBaseStrategy::processWordWithNextWordSkipNextWord(
    const std::string& word, const std::string* nextWord, bool* skipNextWord) {
    // The decimal value is tested because "0.5" has the integer value 0 but is still a number.
    if (doubleValue(word) != 0) {
        // Masculine holds when there is no voice manager or no gender table.
        int gender = LanguageWordGender::kMale;
        if (voiceManager_)
            if (auto table = voiceManager_->currentLanguageWordGender()) gender = table->genderForWord(nextWord);
        return processNumberWithNextWordAndNextWordGenderSkipNextWord(word, nextWord, gender, skipNextWord);
    }
    // Words such as "0", "00" and "0.0" have the value 0 and would otherwise be looked up as
    // recorded words; all are spoken as a single 0.
    if (!word.empty() && word.front() == '0')
        return processNumberWithNextWordAndNextWordGenderSkipNextWord("0", nextWord, LanguageWordGender::kMale,
                                                                     skipNextWord);
    return {AudioCommand::audioCommandWithAudioText(word)};
}

AudioCommandList KVFVoiceFeedbackWordProcessorBaseStrategy::processNumberWithNextWordAndNextWordGenderSkipNextWord(
    const std::string&, const std::string*, int, bool*) {
    // A language without its own override stays silent on numbers, while its other words still
    // play.
    return {};
}
