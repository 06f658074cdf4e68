/*
 * Checks how a settings list is found, divided into sections and translated, how a single
 * specifier reads its dictionary, and how a file store keeps its values. The reader tests write
 * small bundles into a temporary folder and make a new reader for each lookup, so each reader sees
 * the files present at that moment. The specifier tests need no files and build their objects
 * straight from dictionaries.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

#include "app/settingskit/VESKSettingsReader.h"
#include "app/settingskit/VESKSettingsStore.h"
#include "app/settingskit/VESKSpecifier.h"
#include "platform/PropertyList.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;
using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

// Gives each test a folder of its own, so files written by one test can't become candidates in the
// next. The optional lets the folder be created in SetUp and released in TearDown.
class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_.emplace("vesk-reader");
        dir_ = folder_->path();
    }
    void TearDown() override { folder_.reset(); }

    // Creates the parent folders first, since the relative path may name a bundle that does not
    // exist yet. A failed ASSERT here leaves only this helper; the calling test goes on.
    void writeFile(const std::string& relative, const Value& root) {
        fs::create_directories((dir_ / relative).parent_path());
        ASSERT_TRUE(platform::PropertyList::writeFile((dir_ / relative).string(), root));
    }
    void writeText(const std::string& relative, const std::string& text) {
        fs::create_directories((dir_ / relative).parent_path());
        // The stream is a temporary that closes at the end of the statement, so the text is
        // written out before a reader looks for it.
        std::ofstream(dir_ / relative) << text;
    }
    // Looks the file up afresh on each call, as a phone unless the second argument asks for a
    // tablet.
    std::shared_ptr<VESKSettingsReader> read(const std::string& file, bool pad = false) {
        return VESKSettingsReader::make(file, {dir_.string(), pad});
    }
    static Value entries(Array list) { return Dictionary{{"PreferenceSpecifiers", std::move(list)}}; }
    // The key is written even when it is empty. Extra pairs are copied in last and replace earlier
    // ones of the same name.
    static Value entry(const char* type, const char* key, const char* title, Dictionary more = {}) {
        Dictionary d{{"Type", type}, {"Key", key}, {"Title", title}};
        for (auto& [k, v] : more) d[k] = v;
        return d;
    }

    std::optional<testsupport::TempFolder> folder_;
    fs::path dir_;
};

// Each step adds a file that outranks those already there, and the older ones stay as candidates
// that must now lose.
TEST_F(ReaderTest, FindsTheFirstCandidateInKitFolderSuffixExtensionOrder) {
    const Value one = entries({entry("PSToggleSwitchSpecifier", "a", "A")});
    writeFile("Settings.bundle/Root.plist", one);
    EXPECT_EQ(read("Root")->path(), (dir_ / "Settings.bundle/Root.plist").string());
    writeFile("Settings.bundle/Root~iphone.plist", one);
    EXPECT_EQ(read("Root")->path(), (dir_ / "Settings.bundle/Root~iphone.plist").string());
    // The kit's own folder counts for more than the device suffix: a plain Root.plist there beats
    // Root~iphone.plist in Settings.bundle.
    writeFile("VESKSettings.bundle/Root.plist", one);
    EXPECT_EQ(read("Root")->path(), (dir_ / "VESKSettings.bundle/Root.plist").string());
    writeFile("VESKSettings.bundle/Root.inApp.plist", one);
    EXPECT_EQ(read("Root")->path(), (dir_ / "VESKSettings.bundle/Root.inApp.plist").string());
    // A tablet's own file wins; a phone never takes it.
    writeFile("VESKSettings.bundle/Root~ipad.inApp.plist", one);
    EXPECT_EQ(read("Root", true)->path(), (dir_ / "VESKSettings.bundle/Root~ipad.inApp.plist").string());
    EXPECT_EQ(read("Root", false)->path(), (dir_ / "VESKSettings.bundle/Root.inApp.plist").string());
}

TEST_F(ReaderTest, AMissingFileGivesAnEmptyScreenAndKeepsTheLastCandidate) {
    auto reader = read("Nowhere");
    EXPECT_FALSE(reader->fileLoaded());
    EXPECT_EQ(reader->numberOfSections(), 0);
    // With nothing found, the path still names the last place tried: the general folder, no device
    // suffix, the plain extension.
    EXPECT_EQ(reader->path(), (dir_ / "Settings.bundle/Nowhere.plist").string());
    // Asking for rows or sections that do not exist gives null or zero, so an empty screen needs
    // no special handling by the caller.
    EXPECT_EQ(reader->specifierForIndexPath({0, 0}), nullptr);
    EXPECT_EQ(reader->numberOfRowsForSection(3), 0);
}

TEST_F(ReaderTest, GroupsOpenSectionsAndHiddenEntriesAreLeftOut) {
    writeFile("Settings.bundle/Root.plist",
              entries({entry("PSToggleSwitchSpecifier", "first", "First"),
                       entry("PSToggleSwitchSpecifier", "second", "Second"),
                       entry("PSGroupSpecifier", "units", "Units", {{"FooterText", "Shown below"}}),
                       entry("PSToggleSwitchSpecifier", "hidden", "Hidden", {{"KVVESKCheckIfShouldBeVisible", true}}),
                       entry("PSMultiValueSpecifier", "isMetric", "Units"),
                       entry("PSGroupSpecifier", "empty", "Empty", {{"KVVESKCheckIfShouldBeVisible", true}}),
                       Value("not an entry")}));
    auto reader = read("Root");
    // The two switches ahead of any group form section 0 without a title or key; "units" and
    // "empty" each open one more. The string at the end is not a dictionary and adds nothing.
    ASSERT_EQ(reader->numberOfSections(), 3);
    EXPECT_EQ(reader->numberOfRowsForSection(0), 2);  // no heading
    EXPECT_EQ(reader->titleForSection(0), "");
    EXPECT_EQ(reader->keyForSection(0), "");
    EXPECT_EQ(reader->numberOfRowsForSection(1), 1);
    EXPECT_EQ(reader->titleForSection(1), "Units");
    EXPECT_EQ(reader->footerTextForSection(1), "Shown below");
    EXPECT_EQ(reader->keyForSection(1), "units");
    EXPECT_EQ(reader->numberOfRowsForSection(2), 0);  // a group is never dropped
    // The hidden switch takes up no row, so the entry after it moves up to row 0. The hidden one
    // can't be found by its key either.
    EXPECT_EQ(reader->specifierForIndexPath({1, 0})->key(), "isMetric");
    EXPECT_EQ(reader->specifierForKey("hidden"), nullptr);
    EXPECT_EQ(reader->specifierForKey("second")->title(), "Second");
}

TEST_F(ReaderTest, StringsTableIsTheFilesOwnElseRoot) {
    writeText("Settings.bundle/en.lproj/Root.strings", "\"Units\" = \"Einheiten\";\n");
    writeText("Settings.bundle/en.lproj/Voice.strings", "\"Units\" = \"Stimme\";\n");
    writeText("Settings.bundle/en.lproj/Other.strings", "\"Units\" = \"Andere\";\n");
    const Value file = entries({entry("PSToggleSwitchSpecifier", "k", "Units")});
    // The device suffix is not part of the table name: Voice~iphone.plist still uses
    // Voice.strings.
    writeFile("Settings.bundle/Voice~iphone.plist", file);
    // No strings file carries this name, so the Root table is used and "Units" becomes
    // "Einheiten".
    writeFile("Settings.bundle/NoTable.plist", file);
    Value named = file;
    // A table named inside the list decides, although the file is called Named.
    named.set("StringsTable", "Other");
    writeFile("Settings.bundle/Named.plist", named);

    struct Case { const char* file; const char* table; const char* title; };
    for (const Case& c : {Case{"Voice", "Voice", "Stimme"}, Case{"NoTable", "Root", "Einheiten"},
                          Case{"Named", "Other", "Andere"}}) {
        auto reader = read(c.file);
        EXPECT_EQ(reader->localizationTable(), c.table) << c.file;
        EXPECT_EQ(reader->specifierForIndexPath({0, 0})->title(), c.title) << c.file;
        // A string missing from the table comes back unchanged, so an untranslated title still
        // shows readable text.
        EXPECT_EQ(reader->titleForStringId("Untranslated"), "Untranslated") << c.file;
    }
}

TEST_F(ReaderTest, ValueTitlesNeedMatchingListsAndAKnownValue) {
    writeFile("Settings.bundle/Root.plist",
              entries({entry("PSMultiValueSpecifier", "d", "Distance",
                             {{"Values", Array{500, 1000, 2000}}, {"Titles", Array{"0.5 km", "1 km", "2 km"}},
                              {"Icons", Array{"a", "b", "c"}}}),
                       entry("PSMultiValueSpecifier", "short", "Short",
                             {{"Values", Array{1, 2}}, {"Titles", Array{"one"}}}),
                       entry("PSToggleSwitchSpecifier", "s", "Switch", {{"Values", Array{1}}})}));
    auto reader = read("Root");
    auto distance = reader->specifierForKey("d");
    // The value's position picks the title: 1000 is at index 1, which gives "1 km". A value
    // outside the list, such as 750, gives no title and is not rounded to a neighbour.
    EXPECT_EQ(distance->titleForCurrentValue(1000), "1 km");
    EXPECT_EQ(distance->titleForCurrentValue(1000.0), "1 km");  // numbers compare by value
    EXPECT_EQ(distance->titleForCurrentValue(750), std::nullopt);
    EXPECT_EQ(distance->multipleValuesCount(), 3u);
    EXPECT_EQ(distance->multipleIcons().size(), 3u);
    auto mismatched = reader->specifierForKey("short");
    // Two values against one title make the whole list unusable: even the value 1, which has a
    // title at its own position, gets none.
    EXPECT_EQ(mismatched->titleForCurrentValue(1), std::nullopt);
    EXPECT_EQ(mismatched->titleForCurrentValue(2), std::nullopt);
    // Only the list-like types gather value lists.
    EXPECT_EQ(reader->specifierForKey("s")->multipleValuesCount(), 0u);
}

TEST(VESKSpecifierTest, SwitchStateFollowsTrueAndFalseValues) {
    VESKSpecifier text(platform::Dictionary{{"Type", "PSToggleSwitchSpecifier"}, {"TrueValue", "yes please"}, {"FalseValue", "no thanks"},
                        {"DefaultValue", "no thanks"}});
    VESKSpecifier plain(platform::Dictionary{{"Type", "PSToggleSwitchSpecifier"}, {"DefaultValue", true}});
    VESKSpecifier numbers(platform::Dictionary{{"Type", "PSToggleSwitchSpecifier"}, {"TrueValue", 0}, {"FalseValue", 1}});
    // Holds a pointer to a specifier, so the three objects above must outlive the loop.
    struct Case { const VESKSpecifier* s; Value stored; bool on; };
    // A null stored value stands for nothing saved and falls back to the default: off for the text
    // switch, on for the plain one. With "TrueValue" 0 and "FalseValue" 1 the usual meaning is
    // reversed, so 0 is on and 1 is off; 5 matches neither and reads as on.
    for (const Case& c : {Case{&text, Value(), false}, Case{&text, "yes please", true}, Case{&text, "no thanks", false},
                          Case{&plain, Value(), true}, Case{&plain, false, false}, Case{&plain, 1, true},
                          Case{&numbers, 0, true}, Case{&numbers, 1, false}, Case{&numbers, 5, true}})
        EXPECT_EQ(c.s->boolValueFor(c.stored), c.on) << c.stored.toString();
    EXPECT_FALSE(text.defaultBoolValue());
}

TEST(VESKSpecifierTest, TextFieldKeysMapToKeyboardsAndAnythingElseIsTheDefault) {
    struct Case { const char* keyboard; ui::KeyboardType expected; };
    for (const Case& c : {Case{"Alphabet", ui::KeyboardType::ASCIICapable},
                          Case{"NumbersAndPunctuation", ui::KeyboardType::NumbersAndPunctuation},
                          Case{"NumberPad", ui::KeyboardType::NumberPad}, Case{"DecimalPad", ui::KeyboardType::DecimalPad},
                          Case{"URL", ui::KeyboardType::URL}, Case{"EmailAddress", ui::KeyboardType::EmailAddress},
                          Case{"Telepathy", ui::KeyboardType::Default}})
        EXPECT_EQ(VESKSpecifier(platform::Dictionary{{"KeyboardType", c.keyboard}}).keyboardType(), c.expected) << c.keyboard;
    VESKSpecifier field(platform::Dictionary{{"AutocapitalizationType", "Words"}, {"AutocorrectionType", "No"}});
    EXPECT_EQ(field.autocapitalizationType(), ui::AutocapitalizationType::Words);
    EXPECT_EQ(field.autoCorrectionType(), ui::AutocorrectionType::No);
    // Unknown words are accepted quietly, but the fallbacks differ: capitalization goes to None,
    // correction to Default.
    VESKSpecifier other(platform::Dictionary{{"AutocapitalizationType", "Shouting"}, {"AutocorrectionType", "Maybe"}});
    EXPECT_EQ(other.autocapitalizationType(), ui::AutocapitalizationType::None);
    EXPECT_EQ(other.autoCorrectionType(), ui::AutocorrectionType::Default);
}

TEST(VESKSettingsStoreTest, FileStoreStartsEmptyAndWritesItsDictionaryBack) {
    const testsupport::TempFolder folder("vesk-store");
    const fs::path path = folder / "store.plist";
    {
        VESKSettingsStoreFile store(path.string());
        // The file does not exist yet. Opening the store is still fine, and an unset key reads as
        // null.
        EXPECT_TRUE(store.objectForKey("volume").isNull());
        store.setFloatForKey(0.25f, "volume");
        store.setBoolForKey(true, "on");
        store.setIntegerForKey(7, "count");
        EXPECT_TRUE(store.synchronize());
    }
    // A second store on the same path has to get back the float, the boolean and the integer, each
    // through the getter of its own type.
    VESKSettingsStoreFile again(path.string());
    EXPECT_FLOAT_EQ(again.floatForKey("volume"), 0.25f);
    EXPECT_TRUE(again.boolForKey("on"));
    EXPECT_EQ(again.integerForKey("count"), 7);
}

}  // namespace
