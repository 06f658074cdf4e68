#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ui/TextLayout.h"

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
