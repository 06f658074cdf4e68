#pragma once
// Texts whose characters are more than one code point (emoji with skin tones, flags, families
// joined by ZWJ, beside Indic and Thai letters), laid out in narrow boxes and checked against
// ICU's segmentation of them into grapheme clusters: every call returns, every line takes at
// least one whole cluster, no line or cut splits one.
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ui/TextLayout.h"

namespace graphemes {

inline const std::string kEllipsis = "\xE2\x80\xA6";

// Texts that once hung a line or split a character, among them a flag after an emoji
// ("🚲🇩🇪" cut to "🚲🇩…"), an emoji and its skin tone, a family.
inline const std::vector<std::string> kTexts = {
    "नमस्ते 👍🏽 नमस्ते",
    "👍🏽 क",
    "🚲 नमस्ते",
    "সুপ্রভাত 🚲 সাইকেল",
    "வணக்கம் 👋🏾 மிதிவண்டி",
    "สวัสดี 🚴🏻‍♀️ ครับ",
    "🚲🇩🇪🇫🇷 Köln",
    "👨‍👩‍👧‍👦 family 👩🏽‍🦰👍🏿",
    "क🇮🇳👨‍👩‍👧ন்🏳️‍🌈ไ",
};

// Where ICU's character break iterator puts the clusters of `text` (byte offsets, 0 and the end
// among them), found in UTF-16 apart from the program's own UTF-8 segmentation.
inline std::set<std::size_t> referenceBounds(const std::string& text) {
    UErrorCode e = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), e));
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    it->setText(u);
    std::set<std::size_t> out;
    std::string prefix;
    for (int32_t b = it->first(); b != icu::BreakIterator::DONE; b = it->next()) {
        prefix.clear();
        u.tempSubString(0, b).toUTF8String(prefix);
        out.insert(prefix.size());
    }
    return out;
}

// What is wrong with `text` wrapped by word and by character and cut four ways in `width`:
// empty when nothing. Wrapping asks for at most a line for each cluster and one more, so that a
// line that took nothing ends the call rather than hanging it.
inline std::vector<std::string> faults(const std::string& text, const ui::Font& font, float width,
                                       const ui::TextMeasurer& m) {
    const std::set<std::size_t> bounds = referenceBounds(text);
    std::vector<std::string> out;
    auto fault = [&](const std::string& what) { out.push_back(what + " in " + std::to_string(width) + ": " + text); };
    const int most = int(bounds.size());
    for (auto mode : {ui::LineBreakMode::WordWrap, ui::LineBreakMode::CharacterWrap}) {
        const auto lines = ui::layoutLines(text, font, width, most, mode, m);
        const std::string how = mode == ui::LineBreakMode::WordWrap ? "by word" : "by character";
        if (int(lines.size()) >= most) fault(std::to_string(lines.size()) + " lines " + how);
        std::size_t pos = 0;
        for (const std::string& line : lines) {
            if (line.empty()) fault("an empty line " + how);
            if (text.compare(pos, line.size(), line) != 0) {
                fault("a line not of the text " + how + ": " + line);
                break;
            }
            if (!bounds.count(pos) || !bounds.count(pos + line.size())) fault("a split cluster " + how + ": " + line);
            pos += line.size();
            while (pos < text.size() && text[pos] == ' ') ++pos;
        }
        if (pos != text.size()) fault("lines that leave text out " + how);
    }
    using Mode = ui::LineBreakMode;
    for (auto mode : {Mode::Clip, Mode::TruncateTail, Mode::TruncateHead, Mode::TruncateMiddle}) {
        const std::string cut = ui::truncateLine(text, font, width, mode, m);
        const std::string how = " cut " + std::to_string(int(mode)) + ": " + cut;
        if (cut == text) continue;
        const std::size_t dots = mode == Mode::Clip ? cut.size() : cut.find(kEllipsis);
        if (dots == std::string::npos) {
            fault("no ellipsis" + how);
            continue;
        }
        const std::string head = cut.substr(0, dots);
        const std::string tail = mode == Mode::Clip ? "" : cut.substr(dots + kEllipsis.size());
        if (mode == Mode::Clip && head.empty()) fault("nothing kept" + how);
        if (text.compare(0, head.size(), head) != 0 || text.size() < tail.size() ||
            text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
            fault("not the text's ends" + how);
        else if (!bounds.count(head.size()) || !bounds.count(text.size() - tail.size()))
            fault("a split cluster" + how);
    }
    return out;
}

}  // namespace graphemes
