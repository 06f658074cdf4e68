/*
 * Feeds byte strings to three text helpers and compares the whole output. printableText spells
 * control characters and broken UTF-8 as visible escapes, validUtf8 puts U+FFFD in place of what
 * it refuses, and fileUri percent-encodes a path.
 */
#include <gtest/gtest.h>

#include "platform/Text.h"

using platform::printableText;

// A backslash in the input is doubled, so the typed text \x1B cannot be confused with an escaped
// ESC byte. Literals such as "\x9B" "31m" are split because a hex escape would take in the digits
// after it.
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

// Refused bytes are replaced one by one, not per sequence: F4 90 80 80 gives four marks. NUL and
// noncharacters are refused too, though their encoding is well formed.
TEST(ValidUtf8, WhatAStrictReaderRefusesBecomesTheReplacementCharacter) {
    const std::string r = "\xEF\xBF\xBD";
    struct Case { const char* name; std::string in, out; };
    const Case cases[] = {
        {"plain", "Climb", "Climb"},
        {"letters of any script kept", "Stra\xC3\x9F" "e \xF0\x9F\x9A\xB2", "Stra\xC3\x9F" "e \xF0\x9F\x9A\xB2"},
        {"Latin-1 title", "Caf\xE9 du Caf\xE9", "Caf" + r + " du Caf" + r},
        {"cut sequence at the end", "a\xE2\x86", "a" + r + r},
        {"overlong slash", "\xC0\xAF", r + r},
        {"surrogate", "\xED\xA0\x80", r + r + r},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"noncharacters", "\xEF\xBF\xBE|\xEF\xB7\x90", r + r + r + "|" + r + r + r},
        {"nul", std::string("a\0b", 3), "a" + r + "b"},
        {"controls stay", "a\tb", "a\tb"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::validUtf8(c.in), c.out) << c.name;
}

TEST(FileUri, AnyPathGivesAnAsciiAddress) {
    EXPECT_EQ(platform::fileUri("/music/Mix 1/a-b_c.~mp3"), "file:///music/Mix%201/a-b_c.~mp3");
    // Works on bytes, so E9 alone, which is not UTF-8, still becomes %E9. A bare # or ? would end
    // the path, and a bare % would start an escape.
    EXPECT_EQ(platform::fileUri("/m/Caf\xE9#?%.mp3"), "file:///m/Caf%E9%23%3F%25.mp3");
    EXPECT_EQ(platform::fileUri("/m/\xC3\xA9"), "file:///m/%C3%A9");
}
