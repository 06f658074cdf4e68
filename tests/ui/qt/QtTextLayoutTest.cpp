// Cuts and lines of shaped scripts with the real measurer: joined letters whose width does not
// grow with every letter (lam and alef make one glyph narrower than the lam alone), conjuncts,
// marks on letters.
#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/Graphemes.h"
#include "support/TryingEveryLength.h"
#include "ui/TextLayout.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtTextMeasurer.h"

namespace {

using ui::LineBreakMode;

std::string utf8(std::u32string_view s) { return QString::fromUcs4(s.data(), qsizetype(s.size())).toStdString(); }

char32_t any(std::minstd_rand& r, std::u32string_view from) { return from[r() % from.size()]; }

// Words as their writers write them, drawn at random.
const std::u32string kArabicLetters = U"ءآأؤإئابةتثجحخدذرزسشصضطظعغفقكلمنهوىيپچژکگی";

std::string arabicWord(std::minstd_rand& r) {
    std::u32string w;
    for (std::size_t n = 2 + r() % 6; w.size() < n;) {
        if (r() % 4 == 0) {
            w += U'ل';  // lam before an alef: one glyph
            w += any(r, U"اأإآ");
        } else {
            w += any(r, kArabicLetters);
        }
        if (r() % 8 == 0) w += any(r, U"\u064E\u064F\u0650\u0651\u0652\u064B");  // a vowel mark, a shadda
    }
    return utf8(w);
}

std::string devanagariWord(std::minstd_rand& r) {
    std::u32string w;
    if (r() % 4 == 0) w += char32_t(U'अ' + r() % 12);
    for (std::size_t syllables = 1 + r() % 4; syllables > 0; --syllables) {
        w += char32_t(U'क' + r() % 37);
        if (r() % 10 == 0) w += U'\u093C';  // nukta
        while (r() % 3 == 0) {              // a conjunct: virama, then the next consonant
            w += U'\u094D';
            w += char32_t(U'क' + r() % 37);
        }
        if (r() % 2) w += any(r, U"\u093E\u093F\u0940\u0941\u0942\u0947\u0948\u094B\u094C");
        if (r() % 6 == 0) w += U'\u0902';
    }
    return utf8(w);
}

std::string latinOrArabicWord(std::minstd_rand& r) {
    if (r() % 2) return arabicWord(r);
    static const char* const kKerned[] = {"AV", "Wa", "To", "fi", "ff", "y.", "LT", "ride", "K\xC3\xB6ln"};
    std::string w;
    for (std::size_t n = 1 + r() % 3; n > 0; --n) w += kKerned[r() % std::size(kKerned)];
    return w;
}

const struct Script {
    const char* name;
    std::string (*word)(std::minstd_rand&);
} kScripts[] = {{"Arabic", arabicWord}, {"Devanagari", devanagariWord}, {"Latin and Arabic", latinOrArabicWord}};

std::string words(std::minstd_rand& r, const Script& script, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += (i ? " " : "") + script.word(r);
    return s;
}

// The real widths, counting the code points measured.
struct CharactersCounted : ui::TextMeasurer {
    float width(const std::string& text, const ui::Font& font) const override {
        measured += ui::utf8Length(text);
        return real.width(text, font);
    }
    float lineHeight(const ui::Font& font) const override { return real.lineHeight(font); }
    float ascent(const ui::Font& font) const override { return real.ascent(font); }
    std::vector<std::size_t> characterBounds(std::string_view text) const override {
        return real.characterBounds(text);
    }
    ui::qt::QtTextMeasurer real;
    mutable std::size_t measured = 0;
};

}  // namespace

// Random words of each script cut three ways to random widths, and wrapped: each the cut and the
// lines that trying every length finds, never fewer characters.
TEST(QtTextLayout, ShapedCutsAndLinesAreTheOnesTryingEveryLengthFinds) {
    ui::qt::ensureApplication();
    const ui::qt::QtTextMeasurer m;
    // Where "AVسلا…" fits, a cut that took the lam alone for wider than lam and alef kept "AVس…".
    const ui::Font f15 = ui::Font::system(15);
    const float fits = m.width(utf8(U"AVسلا…"), f15);
    EXPECT_EQ(ui::truncateLine(utf8(U"AVسلام عليكم"), f15, fits, LineBreakMode::TruncateTail, m), utf8(U"AVسلا…"));
    for (const Script& script : kScripts) {
        std::minstd_rand r(98);
        std::size_t cuts = 0, cutsOff = 0, wraps = 0, wrapsOff = 0;
        for (int i = 0; i < 200; ++i) {
            const ui::Font font = i % 2 ? ui::Font::system(15) : ui::Font::bold(13);
            const std::string text = words(r, script, 1 + r() % 6);
            const float width = 4 + float(r() % 1000) / 1000 * (m.width(text, font) + 10);
            for (auto mode :
                 {LineBreakMode::TruncateTail, LineBreakMode::TruncateHead, LineBreakMode::TruncateMiddle}) {
                ++cuts;
                const std::string want = everyLength::cut(text, font, width, mode, m);
                const std::string got = ui::truncateLine(text, font, width, mode, m);
                cutsOff += got != want;
                EXPECT_EQ(got, want) << script.name << " in " << width << " mode " << int(mode) << ": " << text;
            }
        }
        for (int i = 0; i < 60; ++i) {
            const ui::Font font = ui::Font::system(15);
            const std::string text = words(r, script, 3 + r() % 5);
            const float width = 30 + float(r() % 100);
            const auto want = everyLength::wrap(text, font, width, m);
            const auto got = ui::layoutLines(text, font, width, 0, LineBreakMode::WordWrap, m);
            wraps += want.size();
            wrapsOff += got != want;
            EXPECT_EQ(got, want) << script.name << " in " << width << ": " << text;
        }
        std::printf("%-18s %zu of %zu cuts, %zu paragraphs (%zu lines) of 60 not as trying every length finds\n",
                    script.name, cutsOff, cuts, wrapsOff, wraps);
    }
}

// Emoji beside Devanagari, Bengali, Tamil and Thai (whose shaping once made the boundaries split
// an emoji between its UTF-16 halves, and a wrap in a box narrower than the emoji never
// returned), flags after an emoji, skin tones and families, with the real faces in boxes of 1 to
// 40 points: every wrap and cut returns, every line takes at least one whole grapheme cluster as
// ICU finds them and none is split.
TEST(QtTextLayout, LinesAndCutsTakeWholeGraphemeClustersInAnyWidth) {
    ui::qt::ensureApplication();
    const ui::qt::QtTextMeasurer m;
    for (const std::string& text : graphemes::kTexts)
        for (float width = 1; width <= 40; ++width)
            for (const std::string& fault : graphemes::faults(text, ui::Font::system(15), width, m)) ADD_FAILURE() << fault;
    // The flag after an emoji stays whole where the cut keeps it, and goes whole where it does not.
    const ui::Font f15 = ui::Font::system(15);
    const std::string bike = utf8(U"🚲🇩🇪 Köln");
    const float bikeAndFlag = m.width(utf8(U"🚲🇩🇪…"), f15);
    EXPECT_EQ(ui::truncateLine(bike, f15, bikeAndFlag, LineBreakMode::TruncateTail, m), utf8(U"🚲🇩🇪…"));
    EXPECT_EQ(ui::truncateLine(bike, f15, bikeAndFlag - 1, LineBreakMode::TruncateTail, m), utf8(U"🚲…"));
}

// Cut and wrapped, joined Arabic costs what is shown of it, as other text does, and so does
// Devanagari with emoji in a box narrower than one: about a box's width of it measured for each
// line shown, whether the text is a thousand characters or a megabyte.
TEST(QtTextLayout, ShapedTextMeasuresAboutABoxOfItHoweverLong) {
    ui::qt::ensureApplication();
    const ui::Font font = ui::Font::system(15);
    const struct Text {
        std::string phrase;
        float box;
    } texts[] = {{utf8(U"سلام طريق "), 240}, {utf8(U"नमस्ते 👍🏽🚲 "), 240}, {utf8(U"नमस्ते 👍🏽🚲 "), 6}};
    for (const Text& text : texts) {
        const std::string& phrase = text.phrase;
        const float box = text.box;
        std::string thousand, megabyte;
        for (int i = 0; i < 100; ++i) thousand += phrase;
        while (megabyte.size() < (1u << 20)) megabyte += thousand;
        CharactersCounted m;
        const std::size_t boxHolds = ui::utf8Length(ui::truncateLine(thousand, font, box, LineBreakMode::Clip, m));
        auto cut = [&](LineBreakMode mode) {
            return [&, mode](const std::string& t) { return ui::truncateLine(t, font, box, mode, m).empty() ? 0u : 1u; };
        };
        const struct Case {
            const char* what;
            std::function<std::size_t(const std::string&)> lay;  // lines laid out
        } cases[] = {
            {"tail cut", cut(LineBreakMode::TruncateTail)},
            {"head cut", cut(LineBreakMode::TruncateHead)},
            {"middle cut", cut(LineBreakMode::TruncateMiddle)},
            {"three lines",
             [&](const std::string& t) { return ui::layoutLines(t, font, box, 3, LineBreakMode::TruncateTail, m).size(); }},
        };
        for (const Case& c : cases) {
            std::size_t measured[2] = {};
            for (int i = 0; i < 2; ++i) {
                m.measured = 0;
                const std::size_t shown = c.lay(i ? megabyte : thousand);
                ASSERT_GT(shown, 0u) << c.what;
                measured[i] = m.measured / shown;
            }
            EXPECT_EQ(measured[0], measured[1]) << c.what << " in " << box << ": " << phrase;
            // A box narrower than a character still shows one, found among lengths of up to 16.
            EXPECT_LE(measured[1], 32 * std::max<std::size_t>(boxHolds, 8)) << c.what << " in " << box << ": " << phrase;
            std::printf("%-12s %6zu %6zu (a box of %3.0f holds %zu)\n", c.what, measured[0], measured[1], box, boxHolds);
        }
    }
}
