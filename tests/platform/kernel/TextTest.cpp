#include <gtest/gtest.h>

#include "platform/Text.h"

using platform::printableText;

TEST(PrintableText, ControlsAndBrokenBytesBecomeVisibleEscapes) {
    struct Case { const char* name; std::string in, out; };
    const Case cases[] = {
        {"plain", "bad time \"12:00\"", "bad time \"12:00\""},
        {"letters of any script", "Stra\xC3\x9F" "e \xE2\x86\x92 \xF0\x9F\x9A\xB2", "Stra\xC3\x9F" "e \xE2\x86\x92 \xF0\x9F\x9A\xB2"},
        {"escape sequence", "\x1B]0;owned\x07\x1B[2J", "\\x1B]0;owned\\x07\\x1B[2J"},
        {"line breaks and tabs", "a\nb\rc\td", "a\\x0Ab\\x0Dc\\x09d"},
        {"delete", "x\x7Fy", "x\\x7Fy"},
        {"C1 control in UTF-8", "\xC2\x9B" "31m", "\\xC2\\x9B31m"},
        {"lone C1 byte", "\x9B" "31m", "\\x9B31m"},
        {"cut sequence", "\xE2\x86", "\\xE2\\x86"},
        {"overlong", "\xC0\xAF", "\\xC0\\xAF"},
        {"backslash stays readable", "C:\\x1B", "C:\\\\x1B"},
        {"nul", std::string("a\0b", 3), "a\\x00b"},
    };
    for (const auto& c : cases) EXPECT_EQ(printableText(c.in), c.out) << c.name;
}
