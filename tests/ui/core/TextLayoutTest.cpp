#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>

#include "ui/Label.h"
#include "ui/RecordingContext.h"
#include "ui/TableViewCell.h"
#include "ui/TextField.h"
#include "ui/TextLayout.h"
#include "support/Graphemes.h"
#include "support/TryingEveryLength.h"

using namespace ui;

// Default metrics: 0.6 x size per character, 1.2 x size per line. At size 10 a character is 6 wide.
namespace {
const Font f10 = Font::system(10);
const std::string kEllipsis = "\xE2\x80\xA6";
}  // namespace

TEST(TextLayout, WrapsAtSpacesAndBreaksLongWords) {
    auto lines = layoutLines("one two three", f10, 48, 0, LineBreakMode::WordWrap);  // 8 characters a line
    EXPECT_EQ(lines, (std::vector<std::string>{"one two", "three"}));
    lines = layoutLines("abcdefghijkl", f10, 30, 0, LineBreakMode::WordWrap);  // no space: cut
    EXPECT_EQ(lines, (std::vector<std::string>{"abcde", "fghij", "kl"}));
    lines = layoutLines("a\nb", f10, 100, 0, LineBreakMode::WordWrap);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b"}));
}

// Two line breaks in a row leave a blank line, wrapped or not; a break that ends the text adds
// no line of its own.
TEST(TextLayout, BlankLinesBetweenParagraphsStay) {
    struct Case {
        std::string text;
        float width;
        std::vector<std::string> lines;
    } cases[] = {
        {"one\n\ntwo three", 48, {"one", "", "two", "three"}},
        {"one\n\ntwo three", 0, {"one", "", "two three"}},
        {"one\n\n\ntwo", 48, {"one", "", "", "two"}},
        {"one\r\n\r\ntwo", 48, {"one", "", "two"}},
        {"one\n", 48, {"one"}},
        {"one\n", 0, {"one"}},
        {"one\n\n", 48, {"one", ""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(layoutLines(c.text, f10, c.width, 0, LineBreakMode::WordWrap), c.lines) << c.text << " in " << c.width;
        // What is measured is what is shown: a label sized to the text holds every line.
        EXPECT_EQ(measureText(c.text, f10, {c.width, 0}, LineBreakMode::WordWrap).height, 12.0f * float(c.lines.size()))
            << c.text;
    }
    // A line limit counts blank lines too.
    EXPECT_EQ(layoutLines("one\n\ntwo", f10, 48, 2, LineBreakMode::TruncateTail),
              (std::vector<std::string>{"one", kEllipsis}));
}

TEST(TextLayout, TruncationModesOnOneLine) {
    struct Case {
        LineBreakMode mode;
        std::string expected;
    } cases[] = {
        {LineBreakMode::TruncateTail, "abcd" + kEllipsis},
        {LineBreakMode::TruncateHead, kEllipsis + "ghij"},
        {LineBreakMode::TruncateMiddle, "ab" + kEllipsis + "ij"},
        {LineBreakMode::Clip, "abcde"},
    };
    for (auto& c : cases)
        EXPECT_EQ(layoutLines("abcdefghij", f10, 30, 1, c.mode).front(), c.expected) << int(c.mode);
    EXPECT_EQ(layoutLines("abc", f10, 30, 1, LineBreakMode::TruncateTail).front(), "abc");  // fits: untouched
}

TEST(TextLayout, LastAllowedLineShowsThatMoreFollows) {
    auto lines = layoutLines("one two three four", f10, 48, 2, LineBreakMode::TruncateTail);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "one two");
    EXPECT_EQ(lines[1], "three" + kEllipsis);
}

TEST(TextLayout, MeasureAndShrinkToFit) {
    Size s = measureText("one two three", f10, {48, 0}, LineBreakMode::WordWrap);
    EXPECT_EQ(s, (Size{42, 24}));
    EXPECT_EQ(measureText("", f10, {48, 0}, LineBreakMode::WordWrap), (Size{0, 0}));
    // 10 characters into 30 points needs size 5; the minimum 8 stops the shrinking.
    EXPECT_NEAR(fittingFontSize("abcdefghij", f10, 30, 1), 5, 0.1);
    EXPECT_EQ(fittingFontSize("abcdefghij", f10, 30, 8), 8);
    EXPECT_EQ(fittingFontSize("abc", f10, 30, 1), 10);
}

// Widths that grow with the size but far from in proportion to it, faces set at whole or half
// sizes: guesses go wrong, yet the size found is the one halving on measured widths finds.
TEST(TextLayout, ShrinkingToFitFindsTheHalvingsSizeWhenWidthsAreNotProportional) {
    struct Bent : TextMeasurer {
        float step;
        explicit Bent(float s) : step(s) {}
        float faceSize(const Font& f) const override { return step > 0 ? std::round(f.size() / step) * step : f.size(); }
        float width(const std::string& t, const Font& f) const override {
            const float s = faceSize(f);
            return 4 + float(utf8Length(t)) * (0.2f * s + 0.03f * s * s);
        }
        float lineHeight(const Font& f) const override { return f.size(); }
        float ascent(const Font& f) const override { return f.size(); }
    };
    for (float step : {0.f, 1.f, 0.5f}) {
        const Bent m(step);
        for (const std::string text : {"W", "Sessions", "1:23:45.6"})
            for (float width : {5.f, 17.f, 40.f, 99.f, 250.f})
                for (float minimum : {0.f, 6.f}) {
                    const Font font = Font::system(60);
                    float lo = std::min(minimum, font.size()), hi = font.size(), halving = hi;
                    if (m.width(text, font) > width) {
                        halving = lo;
                        if (m.width(text, font.withSize(lo)) <= width) {
                            for (int i = 0; i < 20 && hi - lo > 0.05f; ++i) {
                                const float mid = (lo + hi) / 2;
                                (m.width(text, font.withSize(mid)) <= width ? lo : hi) = mid;
                            }
                            halving = lo;
                        }
                    }
                    EXPECT_EQ(fittingFontSize(text, font, width, minimum, m), halving)
                        << text << " in " << width << " step " << step << " down to " << minimum;
                }
    }
}

TEST(TextLayout, CountsCharactersNotBytes) {
    EXPECT_EQ(utf8Length("K\xC3\xB6ln"), 4u);
    EXPECT_FLOAT_EQ(TextMeasurer::current().width("K\xC3\xB6ln", f10), 24);
}

// The end of a line that fits a width (what a field being edited shows): whole characters, at
// least the last one, found by measuring about as much text as fits however long the line is.
TEST(TextLayout, TheEndOfALineThatFits) {
    const std::string umlauts = [] {
        std::string s;
        for (int i = 0; i < 300; ++i) s += "\xC3\xB6";  // 600 bytes: windows end inside characters
        return s;
    }();
    const struct Case {
        std::string line;
        float width;
        std::size_t from;
    } cases[] = {
        {"abc", 30, 0},
        {"abcdefghij", 30, 5},
        {"abcdefghij", 3, 9},  // not even one fits: the last all the same
        {"", 30, 0},
        {"K\xC3\xB6ln am Rhein", 48, 6},  // "am Rhein"
        {umlauts, 30, 590},
        {std::string(100000, 'x') + "yz", 60, 99992},
    };
    struct Counting : DefaultTextMeasurer {
        mutable std::size_t measured = 0;
        float width(const std::string& t, const Font& f) const override {
            measured += t.size();
            return DefaultTextMeasurer::width(t, f);
        }
    };
    for (const Case& c : cases) {
        const Counting m;
        EXPECT_EQ(tailThatFits(c.line, f10, c.width, m), c.from) << c.line.substr(0, 20) << " in " << c.width;
        EXPECT_LT(m.measured, 4096u) << c.line.substr(0, 20);
    }
}

namespace {

// The default widths, but a zero-width space has none, and every character measured is counted.
struct CountingMeasurer : DefaultTextMeasurer {
    mutable std::size_t measured = 0;
    float width(const std::string& t, const Font& f) const override {
        std::size_t shown = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            if ((static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) continue;
            ++measured;
            shown += t.compare(i, 3, "\xE2\x80\x8B") != 0;
        }
        return 0.6f * f.size() * float(shown);
    }
};

std::string words(std::size_t characters) {
    std::string s;
    for (std::size_t i = 0; s.size() < characters; ++i) s += (i % 3 ? "ride " : "K\xC3\xB6ln ");
    return s.substr(0, characters);
}

std::string zeroWidth(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "\xE2\x80\x8B";
    return s;
}

}  // namespace

namespace {

// Widths that differ by character, as a real face's do.
float variedWidth(unsigned char c) {
    return c == ' ' ? 3 : c == 'i' || c == 'l' ? 2.5f : c == 'm' || c == 'W' ? 9 : c >= 0x80 ? 7 : 6;
}

struct VariedMeasurer : TextMeasurer {
    float width(const std::string& t, const Font& f) const override {
        float w = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(t[i]);
            if ((c & 0xC0) != 0x80) w += variedWidth(c);
        }
        return w * f.size() / 10;
    }
    float lineHeight(const Font& f) const override { return 1.2f * f.size(); }
    float ascent(const Font& f) const override { return f.size(); }
};

// As a renderer measures a script whose letters join, Latin letters standing in: an 'l' before a
// letter is joined and narrow (3), before anything else it takes its wide final form (9), and
// with an 'a' after it makes one glyph narrower than that (4); a 'y' is 3 joined, 12 final. So a
// letter more can make a text narrower. A combining acute accent has no width and is one
// character with the letter before it.
struct JoiningMeasurer : VariedMeasurer {
    static constexpr const char* kAccent = "\xCC\x81";
    float width(const std::string& t, const Font& f) const override {
        std::string letters;  // the first byte of each code point but accents
        for (std::size_t i = 0; i < t.size(); ++i)
            if ((static_cast<unsigned char>(t[i]) & 0xC0) != 0x80 && t.compare(i, 2, kAccent) != 0) letters += t[i];
        float w = 0;
        for (std::size_t i = 0; i < letters.size(); ++i) {
            const char next = i + 1 < letters.size() ? letters[i + 1] : ' ';
            const bool joined = std::isalpha(static_cast<unsigned char>(next));
            if (letters[i] == 'l' && next == 'a') {
                w += 4;
                ++i;
            } else if (letters[i] == 'l' || letters[i] == 'y') {
                w += joined ? 3 : letters[i] == 'l' ? 9 : 12;
            } else {
                w += variedWidth(static_cast<unsigned char>(letters[i]));
            }
        }
        return w * f.size() / 10;
    }
    std::vector<std::size_t> characterBounds(std::string_view t) const override {
        std::vector<std::size_t> b = TextMeasurer::characterBounds(t);
        std::erase_if(b, [&](std::size_t i) { return i > 0 && t.compare(i, 2, kAccent) == 0; });
        return b;
    }
};

}  // namespace

// Looking at only what can fit finds the cut and the lines that trying every length finds, on
// texts longer than the part first looked at, in widths from less than a character to more
// than the text, also where a letter more can make a text narrower.
TEST(TextLayout, CutsAndLinesAreTheOnesTryingEveryLengthFinds) {
    const VariedMeasurer varied;
    const JoiningMeasurer joining;
    std::string river, joined;
    for (int i = 0; river.size() < 700; ++i)
        river += i % 4 ? "mile  along the W\xC3\xBCrm " : "K\xC3\xB6ln im Rheintal ";
    for (int i = 0; joined.size() < 400; ++i)
        joined += i % 3 ? "Kyla ally\xCC\x81 lala yly " : "alylyl yall\xCC\x81\xCC\x81" "a ";
    const float widths[] = {2, 8, 30, 61.5f, 100, 240, 1000, 5000};
    const struct Case {
        const char* what;
        const TextMeasurer& m;
        std::vector<std::string> texts;
        std::vector<float> widths;
    } cases[] = {
        {"varied widths", varied,
         {"abcdefghij", "K\xC3\xB6ln am Rhein", "   spaces first and last   ", "x", river,
          "Sessions" + std::string(300, ' ') + "end"},
         {std::begin(widths), std::end(widths)}},
        {"joining letters", joining, {joined, "yla", "ly", "lla\xCC\x81y"},
         {std::begin(widths), std::end(widths)}},
        // Words of those letters, each in every width from less than a letter to more than itself.
        {"joining words", joining,
         [] {
             std::minstd_rand random(98);
             std::vector<std::string> words;
             for (int i = 0; i < 24; ++i) {
                 std::string w;
                 for (std::size_t n = 5 + random() % 30; w.size() < n;)
                     w += std::vector<const char*>{"l", "a", "y", "b", " ", JoiningMeasurer::kAccent}[random() % 6];
                 words.push_back(w);
             }
             return words;
         }(),
         [] {
             std::vector<float> all;
             for (float w = 2; w < 220; w += 6.5f) all.push_back(w);
             return all;
         }()},
    };
    for (const Case& c : cases)
        for (const std::string& text : c.texts)
            for (float width : c.widths)
                for (auto mode : {LineBreakMode::TruncateTail, LineBreakMode::TruncateHead,
                                  LineBreakMode::TruncateMiddle, LineBreakMode::Clip})
                    ASSERT_EQ(truncateLine(text, f10, width, mode, c.m), everyLength::cut(text, f10, width, mode, c.m))
                        << c.what << ": " << text.substr(0, 30) << " in " << width << " mode " << int(mode);
    const struct Wrapped {
        const TextMeasurer& m;
        const std::string& text;
        std::vector<float> widths;
    } wrapped[] = {{varied, river, {30, 61.5f, 240, 1000}}, {joining, joined, {61.5f, 240, 1000}}};
    for (const auto& [m, text, widths] : wrapped)
        for (float width : widths) {
            const auto all = everyLength::wrap(text, f10, width, m);
            EXPECT_EQ(layoutLines(text, f10, width, 0, LineBreakMode::WordWrap, m), all) << width;
            // As many lines as asked for: the same, the last one showing that more follows.
            const auto three = layoutLines(text, f10, width, 3, LineBreakMode::TruncateTail, m);
            ASSERT_EQ(three.size(), std::min<std::size_t>(3, all.size()));
            if (all.size() > 3) {
                EXPECT_EQ(std::vector<std::string>(three.begin(), three.begin() + 2),
                          std::vector<std::string>(all.begin(), all.begin() + 2));
                EXPECT_EQ(three[2], everyLength::cut(all[2] + kEllipsis, f10, width, LineBreakMode::TruncateTail, m));
            }
        }
}

// A long text costs what is shown of it: cutting it, shrinking it into a field, wrapping it and
// laying out the views that show it measure about a box's width of text for each line shown
// (the box here holds 40 characters), whether the text is a thousand characters or a hundred
// thousand. A long run of characters without width ends a line at a line's most bytes (32 a
// font size: 1 024 bytes, 341 zero-width spaces here), however long the run.
TEST(TextLayout, MeasuresAboutABoxOfTextHoweverLongTheText) {
    const float box = 240;
    auto cut = [&](LineBreakMode mode) {
        return [=](const std::string& t, const TextMeasurer& m) {
            return truncateLine(t, f10, box, mode, m).empty() ? 0u : 1u;
        };
    };
    auto lines = [&](int maxLines, LineBreakMode mode) {
        return [=](const std::string& t, const TextMeasurer& m) {
            return layoutLines(t, f10, box, maxLines, mode, m).size();
        };
    };
    // Views draw with the measurer installed.
    auto drawn = [](std::shared_ptr<View> v) {
        return [v](const std::string& t, const TextMeasurer&) -> std::size_t {
            if (auto* f = dynamic_cast<TextField*>(v.get())) f->setText(t);
            if (auto* l = dynamic_cast<Label*>(v.get())) l->setText(t);
            if (auto* c = dynamic_cast<TableViewCell*>(v.get())) c->detailTextLabel()->setText(t);
            v->setNeedsLayout();
            v->layoutIfNeeded();
            RecordingContext ctx;
            v->render(ctx);
            return 2;  // a label's two lines, the field's line and its shrinking, the row's two labels
        };
    };
    auto field = std::make_shared<TextField>(Rect{0, 0, box, 30});
    field->setFont(f10);
    field->setAdjustsFontSizeToFitWidth(true);
    field->setMinimumFontSize(6);
    auto label = std::make_shared<Label>(Rect{0, 0, box, 24});
    label->setFont(f10);
    label->setNumberOfLines(2);
    auto row = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, "row");
    row->setFrame({0, 0, box + 40, 44});
    row->textLabel().setText("Note");
    const struct Case {
        const char* what;
        std::function<std::size_t(const std::string&, const TextMeasurer&)> lay;  // lines laid out
    } cases[] = {
        {"tail cut", cut(LineBreakMode::TruncateTail)},
        {"head cut", cut(LineBreakMode::TruncateHead)},
        {"middle cut", cut(LineBreakMode::TruncateMiddle)},
        {"clipped", cut(LineBreakMode::Clip)},
        {"one line", lines(1, LineBreakMode::TruncateTail)},
        {"three lines", lines(3, LineBreakMode::TruncateMiddle)},
        {"wrapped whole", lines(0, LineBreakMode::WordWrap)},
        {"shrunk to fit",  // the size it fits at and the smallest, two lines' worth
         [&](const std::string& t, const TextMeasurer& m) { return fittingFontSize(t, f10, box, 6, m) > 0 ? 2u : 0u; }},
        {"end of an edited field",
         [&](const std::string& t, const TextMeasurer& m) { return tailThatFits(t, f10, box, m) + 1 > 0 ? 1u : 0u; }},
        {"self-shrinking field", drawn(field)},
        {"label of two lines", drawn(label)},
        {"row with a detail", drawn(row)},
    };
    auto counting = std::make_shared<CountingMeasurer>();
    TextMeasurer::install(counting);
    for (const Case& c : cases) {
        std::size_t measured[4] = {};
        const std::string texts[4] = {words(1000), words(100000), zeroWidth(100000) + words(1000),
                                      zeroWidth(300000) + words(1000)};
        for (int i = 0; i < 4; ++i) {
            counting->measured = 0;
            const std::size_t shown = c.lay(texts[i], *counting);
            ASSERT_GT(shown, 0u) << c.what;
            measured[i] = counting->measured / shown;  // for each line shown
        }
        EXPECT_LE(measured[0], 32u * 40) << c.what << ": a thousand characters";
        EXPECT_LE(measured[1], 32u * 40) << c.what << ": a hundred thousand characters";
        EXPECT_LE(measured[2], 12u * 341) << c.what << ": after 100 000 zero-width spaces";
        EXPECT_LE(measured[3], 12u * 341) << c.what << ": after 300 000 zero-width spaces";
        std::printf("%-24s %6zu %6zu %6zu %6zu\n", c.what, measured[0], measured[1], measured[2], measured[3]);
    }
    TextMeasurer::install(nullptr);
}

// Emoji beside Indic and Thai letters, flags, skin tones and families, in boxes from narrower than
// a character to a few characters wide: every wrap and cut returns, every line takes at least
// one whole grapheme cluster and none is split. Also with a measurer that tells each bound twice
// and one inside each code point, as a measurer that mapped both halves of a UTF-16 pair to one
// byte did (a character of no bytes "fit" and the line never moved on).
TEST(TextLayout, LinesAndCutsTakeWholeGraphemeClustersInAnyWidth) {
    struct BoundsToldTwice : DefaultTextMeasurer {
        std::vector<std::size_t> characterBounds(std::string_view t) const override {
            std::vector<std::size_t> told;
            for (std::size_t b : TextMeasurer::characterBounds(t)) {
                told.insert(told.end(), {b, b});
                if (b + 1 < t.size() && (static_cast<unsigned char>(t[b]) & 0x80)) told.push_back(b + 1);
            }
            return told;
        }
    };
    const DefaultTextMeasurer plain;
    const BoundsToldTwice twice;
    for (const TextMeasurer* m : {static_cast<const TextMeasurer*>(&plain), static_cast<const TextMeasurer*>(&twice)})
        for (const std::string& text : graphemes::kTexts)
            for (float width = 1; width <= 40; ++width)
                for (const std::string& fault : graphemes::faults(text, Font::system(15), width, *m))
                    ADD_FAILURE() << (m == &plain ? "" : "bounds told twice: ") << fault;
}
