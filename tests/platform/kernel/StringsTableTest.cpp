/*
 * Checks parsing of key and value text, reading such files from disk, choosing a localization
 * folder and working out the preferred languages. The parser tests hand text or a file to
 * StringsTable, which gives back a table or an empty result with an error text. The bundle tests
 * build a small resource folder first and then look strings up through it. The last test works on
 * process-wide state, the environment and the data folder, so its steps depend on their order.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "TempDir.h"
#include "platform/Bundle.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/StringsTable.h"
#include "platform/UserDefaults.h"

using namespace platform;

// The raw literal leaves backslashes untouched, so the parser itself has to decode \n, \U and
// \101.
TEST(StringsTable, ParsesEntriesCommentsAndEscapes) {
    const char* text = R"(/* Distance label
   over two lines */
"Distance" = "Strecke";
// line comment
"Say \"hi\"" = "Sag \"hallo\"";
"Path" = "a\\b";
"Lines"="one\ntwo\tthree";
"Umlaut" = "\U00fcber";
"Pair" = "\UD83D\UDEB4";
"Octal" = "\101";
bare_key = bare.value;
"Same" = "first";
"Same" = "second";
"Self";
)";
    std::string error;
    auto t = StringsTable::parse(text, &error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(t->at("Distance"), "Strecke");
    EXPECT_EQ(t->at("Say \"hi\""), "Sag \"hallo\"");
    EXPECT_EQ(t->at("Path"), "a\\b");
    EXPECT_EQ(t->at("Lines"), "one\ntwo\tthree");
    // 00fc is U+00FC, bytes C3 BC in UTF-8. The expected literal is split because \xbc would
    // otherwise swallow the following "be" as hex digits.
    EXPECT_EQ(t->at("Umlaut"), "\xc3\xbc" "ber");
    // The two halves join into one character: 0x10000 + (0x3D << 10) + 0x2B4 = U+1F6B4, four bytes
    // in UTF-8.
    EXPECT_EQ(t->at("Pair"), "\xf0\x9f\x9a\xb4");
    EXPECT_EQ(t->at("Octal"), "A");
    EXPECT_EQ(t->at("bare_key"), "bare.value");
    EXPECT_EQ(t->at("Same"), "second");
    // An entry without "=" takes its key as its value.
    EXPECT_EQ(t->at("Self"), "Self");
    // Eleven entries but ten keys, since the second "Same" replaces the first.
    EXPECT_EQ(t->size(), 10u);
}

TEST(StringsTable, MalformedInputFailsWithTheLine) {
    struct Case {
        const char* text;
        const char* line;
    } cases[] = {
        {"\"a\" = \"b\"", "line 1"},                 // missing ;
        {"\"a\" = \"b\";\n\"c\" \"d\";", "line 2"},  // missing =
        {"\"a\" = \"b;\n", "line 2"},                // unterminated string
        {"/* open comment\n\"a\"=\"b\";", "line 1"},
        {"\"a\" = ;", "line 1"},
        {"\"a\" = \"\\U12\";", "line 1"},
        {"\"a\" = \"\\UD83D\";", "line 1"},           // lone surrogate
        {"= \"b\";", "line 1"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(StringsTable::parse(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.line), std::string::npos) << c.text << " -> " << error;
    }
    // Text without entries is a success with an empty table, which callers can tell from a
    // failure.
    EXPECT_TRUE(StringsTable::parse("  /* only a comment */ ").value().empty());
}

TEST(StringsTable, ReadsUtf16FilesWithAByteOrderMark) {
    TempDir dir;
    std::string utf16le("\xFF\xFE", 2);
    // Widens each byte to a little-endian unit by adding a zero high byte, so FC becomes FC 00.
    for (char c : std::string("\"k\" = \"\xFC\";")) {  // 0xFC: u-umlaut as a UTF-16 unit
        utf16le += c;
        utf16le += '\0';
    }
    ASSERT_TRUE(files::writeAtomically(dir / "le.strings", utf16le));
    auto t = StringsTable::readFile(dir / "le.strings");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->at("k"), "\xc3\xbc");
    ASSERT_TRUE(files::writeAtomically(dir / "latin1.strings", "\"k\" = \"\xFC\";"));
    std::string error;
    EXPECT_FALSE(StringsTable::readFile(dir / "latin1.strings", &error));  // neither UTF-8 nor marked UTF-16
    EXPECT_FALSE(error.empty());
}

TEST(Bundle, ChoosesOneLocalizationAndAnswersMissesLikeThePhone) {
    TempDir dir;
    ASSERT_TRUE(files::createDirectories(dir / "de.lproj"));
    ASSERT_TRUE(files::createDirectories(dir / "en.lproj"));
    ASSERT_TRUE(files::writeAtomically(dir / "de.lproj/Localizable.strings", "\"Distance\" = \"Strecke\";"));
    // "Only" is absent from the German table, so the lookups below show whether tables get mixed.
    ASSERT_TRUE(files::writeAtomically(dir / "en.lproj/Localizable.strings", "\"Distance\" = \"Distance\"; \"Only\" = \"English\";"));
    ASSERT_TRUE(files::writeAtomically(dir / "Info.plist",
        "<plist><dict><key>CFBundleShortVersionString</key><string>1.4</string></dict></plist>"));

    // The region is dropped when just the plain language exists: de-AT finds de.
    EXPECT_EQ(Bundle::chooseLocalization({"de", "en"}, {"de-AT", "en"}), "de");
    // Underscore and hyphen match alike, and the answer is spelled as in the available list.
    EXPECT_EQ(Bundle::chooseLocalization({"de", "en", "pt-BR"}, {"pt_BR"}), "pt-BR");
    // No match gives en, although de stands first in the list.
    EXPECT_EQ(Bundle::chooseLocalization({"de", "en"}, {"fr"}), "en");
    EXPECT_EQ(Bundle::chooseLocalization({}, {"fr"}), "");

    Bundle b(dir.path(), {"de-DE", "en"});
    EXPECT_EQ(b.chosenLocalization(), "de");
    EXPECT_EQ(b.localizedString("Distance"), "Strecke");
    EXPECT_EQ(b.localizedString("Only", "Localizable", "STR-NOT-FOUND"), "STR-NOT-FOUND");  // no English fallback
    // Without a third argument a miss answers the key itself; a missing table, below, does the
    // same.
    EXPECT_EQ(b.localizedString("Only"), "Only");
    EXPECT_EQ(b.localizedString("Distance", "Missing"), "Distance");
    EXPECT_EQ(b.infoValue("CFBundleShortVersionString").toString(), "1.4");
    EXPECT_TRUE(b.infoValue("nothing").isNull());
    EXPECT_EQ(b.pathForResource("Info", "plist"), dir / "Info.plist");
    EXPECT_EQ(b.pathForResource("Localizable", "strings"), dir / "de.lproj/Localizable.strings");
}

TEST(Bundle, PreferredLanguagesComeFromTheUserDefaultsThenTheEnvironment) {
    TempDir dir;
    Paths::setDataDir(dir.path());  // the standard defaults follow the data folder
    const char* lang = std::getenv("LANG");
    // Copied because setenv may invalidate the text getenv returned; lang later serves just to
    // tell whether the variable was set.
    std::string savedLang = lang ? lang : "";
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", "de_AT.UTF-8", 1);
    // LC_ALL and LC_MESSAGES had to go first, as they outrank LANG. The encoding suffix is cut
    // off.
    EXPECT_EQ(Bundle::preferredLanguages(), std::vector<std::string>{"de-AT"});
    ::setenv("LANG", "C", 1);
    EXPECT_EQ(Bundle::preferredLanguages(), std::vector<std::string>{"en"});
    // LANG is still "C" here, so the result can come just from the stored list.
    UserDefaults::standard().setObject("AppleLanguages", Array{"fr_FR", "en"});
    EXPECT_EQ(Bundle::preferredLanguages(), (std::vector<std::string>{"fr-FR", "en"}));
    EXPECT_EQ(UserDefaults::standard().path(), dir / "Library/Preferences/UserDefaults.json");
    // A variable that was unset must be removed again, not left as an empty string.
    if (lang) ::setenv("LANG", savedLang.c_str(), 1); else ::unsetenv("LANG");
    Paths::setDataDir("");
}
