/*
 * Checks that unpacking an archive either puts all its files into the destination or changes
 * nothing. The tests write archives from entry lists, some then damaged byte by byte, unpack them
 * into a bundle folder that already holds files, and compare the result and the folder tree with
 * what was there before. The fixture makes a new temporary folder for each test. The trees are
 * taken from above the destination, so escaped files and forgotten temporary folders show up as
 * well.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/zip/ZipArchive.h"
#include "support/TempFolder.h"
#include "support/ZipFixtures.h"

namespace fs = std::filesystem;
using platform::zip::isSafeEntryName;
using platform::zip::unpack;

namespace {

using zipfixtures::Entry;

void writeZip(const fs::path& path, const std::vector<Entry>& entries) { zipfixtures::writeZip(path.string(), entries); }

// The whole file as raw bytes. One that cannot be opened reads as an empty string, so comparing
// with expected text also catches a missing file.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every path below root, relative, sorted.
std::vector<std::string> tree(const fs::path& root) {
    // Folders are listed as well as files, which the size comparisons below count on. A directory
    // is walked in no particular order, so without the sort two equal trees could compare unequal.
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root)) out.push_back(fs::relative(e.path(), root).string());
    std::sort(out.begin(), out.end());
    return out;
}

// The destination starts with one file the archives replace, Localizable.strings holding "old",
// and one they do not name, Info.plist. The folder is optional so that SetUp can create it and
// TearDown remove it.
class Zip : public testing::Test {
protected:
    void SetUp() override {
        folder.emplace("fw-zip");
        root = folder->path();
        fs::create_directories(root / "docs" / "Localization.bundle");
        dest = root / "docs" / "Localization.bundle";
        std::ofstream(dest / "Info.plist") << "plist";
        std::ofstream(dest / "Localizable.strings") << "old";
    }
    void TearDown() override { folder.reset(); }
    std::optional<testsupport::TempFolder> folder;
    fs::path root, dest;
};

}  // namespace

TEST(ZipNames, SafeAndUnsafeEntryNames) {
    // Two dots count only as a whole component, so "..a", "a.." and "x/..y" pass. A slash at the
    // end marks a folder entry and passes too.
    for (const char* ok : {"a.txt", "en.lproj/Localizable.strings", "de.lproj/", "a/b/c", "..a", "a..", "x/..y"})
        EXPECT_TRUE(isSafeEntryName(ok)) << ok;
    // "a/.." is refused although it does not climb above the root, and so are empty and "."
    // components, backslashes, drive letters and control characters.
    for (const char* bad : {"", "/etc/passwd", "../x", "a/../../x", "a/..", "..", "C:/x", "c:x", "a\\..\\x",
                            "a//b", "./a", "a/./b", "a\nb"})
        EXPECT_FALSE(isSafeEntryName(bad)) << bad;
}

TEST_F(Zip, UnpacksOverTheFolderReplacingSameNamedFiles) {
    writeZip(root / "l.zip", {{"Localizable.strings", "\"Hello\" = \"Hallo\";"},
                              {"de.lproj/", "", 040755},
                              {"de.lproj/Localizable.strings", "\"Yes\" = \"Ja\";"}});
    auto r = unpack((root / "l.zip").string(), dest.string());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(read(dest / "Localizable.strings"), "\"Hello\" = \"Hallo\";");
    EXPECT_EQ(read(dest / "de.lproj/Localizable.strings"), "\"Yes\" = \"Ja\";");
    EXPECT_EQ(read(dest / "Info.plist"), "plist");  // not in the archive: stays
    // The archive has three entries; the folder entry is not reported as a file.
    EXPECT_EQ(r.files.size(), 2u);
    // No temporary folder is left beside it.
    EXPECT_EQ(tree(root / "docs").size(), tree(dest).size() + 1);
}

TEST_F(Zip, MaliciousArchivesWriteNothingAnywhere) {
    struct Case { const char* name; std::vector<Entry> entries; };
    // In the first case a harmless entry comes before the bad one, so unpacking entry by entry
    // would already have written it. The modes carry the Unix file type: 0120777 is a symbolic
    // link, which link/passwd would be written through, and 010644 a FIFO.
    const std::vector<Case> cases = {
        {"parent escape", {{"good.strings", "x"}, {"../evil.txt", "pwned"}}},
        {"deep escape", {{"a/../../evil.txt", "pwned"}}},
        {"absolute", {{(root / "evil.txt").string(), "pwned"}}},
        {"backslashes", {{"..\\evil.txt", "pwned"}}},
        {"symlink", {{"link", "/etc", 0120777}, {"link/passwd", "pwned"}}},
        {"device-ish mode", {{"fifo", "", 010644}}},
    };
    // Taken from root and not from the destination, because "../evil.txt" would land beside the
    // bundle.
    const auto before = tree(root);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeZip(root / "bad.zip", c.entries);
        auto r = unpack((root / "bad.zip").string(), dest.string());
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.empty());
        EXPECT_TRUE(r.files.empty());
        // The archive lies inside root itself and has to go before the trees are compared.
        fs::remove(root / "bad.zip");
        EXPECT_EQ(tree(root), before);  // not a byte written, no temporary folder left
        // The tree compares names only, so an overwritten file shows only in its text.
        EXPECT_EQ(read(dest / "Localizable.strings"), "old");
        EXPECT_FALSE(fs::exists(root / "evil.txt"));
    }
}

// The caller's look at the unpacked files, before they go into place: a refusal is the
// archive's, and nothing is written.
TEST_F(Zip, ACheckSeesTheUnpackedFilesAndMayRefuseThemAll) {
    writeZip(root / "l.zip", {{"Localizable.strings", "new"}, {"de.lproj/Localizable.strings", "neu"}});
    // Taken with the archive already written, so it is in both trees and need not be removed.
    const auto before = tree(root);
    std::vector<std::string> seen;
    std::string seenText;
    auto r = unpack((root / "l.zip").string(), dest.string(), {},
                    [&](const std::string& folder, const std::vector<std::string>& files) {
                        seen = files;
                        // Read while the check runs, from the folder it is handed: "neu" is there
                        // already, while the destination still has "old".
                        seenText = read(fs::path(folder) / "de.lproj/Localizable.strings");
                        // A text that is not empty refuses the archive and becomes the result's
                        // error; the empty string returned further down accepts it.
                        return std::string("no German here");
                    });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "no German here");
    EXPECT_EQ(seen, (std::vector<std::string>{"Localizable.strings", "de.lproj/Localizable.strings"}));
    EXPECT_EQ(seenText, "neu");
    EXPECT_EQ(tree(root), before);
    EXPECT_EQ(read(dest / "Localizable.strings"), "old");

    r = unpack((root / "l.zip").string(), dest.string(), {},
               [](const std::string&, const std::vector<std::string>&) { return std::string(); });
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(read(dest / "de.lproj/Localizable.strings"), "neu");
}

TEST_F(Zip, DamagedArchivesChangeNothing) {
    // The last field stores the entry uncompressed, so the run of n's stands in the archive as it
    // is and can be found and changed.
    writeZip(root / "good.zip", {{"Localizable.strings", std::string(5000, 'n'), 0100644, true},
                                 {"b.strings", "b"}});
    const std::string bytes = read(root / "good.zip");
    // Writes the bytes as an archive, unpacks it and removes it again. The temporary stream is
    // closed at the end of its statement, before unpack opens the file.
    auto attempt = [&](const std::string& content) {
        std::ofstream(root / "damaged.zip", std::ios::binary | std::ios::trunc) << content;
        auto r = unpack((root / "damaged.zip").string(), dest.string());
        fs::remove(root / "damaged.zip");
        return r;
    };
    // A flipped byte inside the stored data: CRC mismatch.
    std::string flipped = bytes;
    // The name holds no long run of n's, so this finds the data; 50 further on is well inside it,
    // and the headers stay whole.
    flipped[bytes.find(std::string(100, 'n')) + 50] = 'N';
    auto crc = attempt(flipped);
    EXPECT_FALSE(crc.ok);
    EXPECT_NE(crc.error.find("checksum"), std::string::npos) << crc.error;
    // Cut short at several points.
    for (size_t cut : {size_t{0}, size_t{10}, bytes.size() / 2, bytes.size() - 30}) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(attempt(bytes.substr(0, cut)).ok);
    }
    EXPECT_FALSE(attempt("this is no zip file").ok);
    EXPECT_FALSE(unpack((root / "missing.zip").string(), dest.string()).ok);
    EXPECT_EQ(read(dest / "Localizable.strings"), "old");
    // The second entry was undamaged in the flipped archive, and still must not be there.
    EXPECT_FALSE(fs::exists(dest / "b.strings"));
}

// Deflated data that is damaged, or that gives more or fewer bytes than both of the archive's
// headers state, is refused whole.
TEST_F(Zip, DeflatedDataThatDoesNotMatchItsEntryChangesNothing) {
    std::string text;
    // A fixed seed gives the same numbers on every platform. Random digits compress badly, so the
    // deflated data is long enough for a change 1000 bytes in.
    std::mt19937 random(7);
    while (text.size() < 40000) text += std::to_string(random()) + " ";
    writeZip(root / "good.zip", {{"Localizable.strings", text}, {"b.strings", "b"}});
    const std::string bytes = read(root / "good.zip");
    // Zip numbers are little-endian. The bytes go through uint8_t because a signed char of 0x80 or
    // more would otherwise widen to a huge value.
    auto u16 = [&](std::size_t at) { return std::size_t(std::uint8_t(bytes[at])) | std::size_t(std::uint8_t(bytes[at + 1])) << 8; };
    // Lowest byte first: 40000, which is 0x9C40, is written as 40 9C 00 00.
    auto put32 = [](std::string& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
    };
    // The fixed part of a local header is 30 bytes, with the lengths of the name and the extra
    // field at 26 and 28. For the 19 letters of Localizable.strings and no extra field the data
    // starts at 49.
    const std::size_t dataAt = 30 + u16(26) + u16(28);  // the first entry's data, after its local header
    const std::size_t central = bytes.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(central, std::string::npos);
    std::string flipped = bytes;
    // An exclusive or with a nonzero value changes the byte whatever it was.
    flipped[dataAt + 1000] = char(flipped[dataAt + 1000] ^ 0x55);
    std::string shorter = bytes, longer = bytes;
    // Both headers get the same wrong size, so comparing them with each other finds nothing; only
    // inflating the data shows the difference of one byte.
    for (auto [archive, size] : {std::pair{&shorter, text.size() - 1}, std::pair{&longer, text.size() + 1}}) {
        put32(*archive, 22, std::uint32_t(size));           // local header
        put32(*archive, central + 24, std::uint32_t(size));  // central directory
    }
    const std::pair<const char*, const std::string*> cases[] = {
        {"a flipped byte", &flipped}, {"a stated size one short", &shorter}, {"a stated size one more", &longer}};
    for (auto [why, content] : cases) {
        SCOPED_TRACE(why);
        std::ofstream(root / "damaged.zip", std::ios::binary | std::ios::trunc) << *content;
        auto r = unpack((root / "damaged.zip").string(), dest.string());
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.empty());
        EXPECT_EQ(read(dest / "Localizable.strings"), "old");
        EXPECT_FALSE(fs::exists(dest / "b.strings"));
    }
    // The unchanged archive unpacks, so the refusals above come from the changes and not from how
    // it was made.
    auto r = unpack((root / "good.zip").string(), dest.string());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(read(dest / "Localizable.strings"), text);
}

TEST_F(Zip, SizeAndCountLimitsStopZipBombs) {
    writeZip(root / "bomb.zip", {{"a", std::string(2'000'000, '0')}});  // compresses to a few kB
    // The limits are the number of entries, then the unpacked bytes: one entry is far below 10000,
    // but 2,000,000 bytes are over 1,000,000.
    auto r = unpack((root / "bomb.zip").string(), dest.string(), {10000, 1'000'000});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("size"), std::string::npos);
    writeZip(root / "many.zip", {{"a", "1"}, {"b", "2"}, {"c", "3"}});
    // Three entries are one too many for a limit of 2, while a limit of 3 still lets them through.
    EXPECT_FALSE(unpack((root / "many.zip").string(), dest.string(), {2, 1000}).ok);
    EXPECT_TRUE(unpack((root / "many.zip").string(), dest.string(), {3, 1000}).ok);
    // By now many.zip has put its one-byte "a" there, so existing is no fault; more than one byte
    // would be the bomb's.
    EXPECT_FALSE(fs::exists(dest / "a") && read(dest / "a").size() > 1);
}

// A new or empty folder gets the archive's files as a folder that is there already gets them:
// every file whole, nested ones too, and nothing else (an empty folder entry is not carried over,
// no temporary folder is left).
TEST_F(Zip, ANewOrEmptyFolderGetsTheSameFilesAsAFolderThatIsThere) {
    const std::string big(300'000, 'w');
    const std::vector<Entry> files{{"one.mp3", "1"}, {"words/", "", 040755}, {"words/two.mp3", big, 0100644, true}};
    // The same files with one empty folder added, so both archives must give the same result.
    std::vector<Entry> withEmptyFolder = files;
    withEmptyFolder.push_back({"empty/", "", 040755});
    writeZip(root / "pack.zip", files);
    writeZip(root / "packWithEmptyFolder.zip", withEmptyFolder);
    struct Case {
        const char* name;
        bool makeFolder, withOtherFile;
    } cases[] = {{"missing", false, false}, {"empty", true, false}, {"holding another file", true, true}};
    for (const char* archive : {"pack.zip", "packWithEmptyFolder.zip"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(archive) + " into a folder " + c.name);
            const fs::path voices = root / "voices";
            // Cleared in each round. For the missing folder its parent is then missing too, and
            // unpack has to make both.
            fs::remove_all(voices);
            const fs::path to = voices / c.name;
            if (c.makeFolder) fs::create_directories(to);
            if (c.withOtherFile) std::ofstream(to / "download.zip") << "zip";
            auto r = unpack((root / archive).string(), to.string());
            ASSERT_TRUE(r.ok) << r.error;
            // Files only, in the order of the archive; the entry for words is left out though the
            // folder is created.
            EXPECT_EQ(r.files, (std::vector<std::string>{"one.mp3", "words/two.mp3"}));
            std::vector<std::string> expected{"one.mp3", "words", "words/two.mp3"};
            // It sorts before "one.mp3", so putting it in front keeps the list in the order tree()
            // gives.
            if (c.withOtherFile) expected.insert(expected.begin(), "download.zip");
            EXPECT_EQ(tree(to), expected);
            EXPECT_EQ(read(to / "one.mp3"), "1");
            EXPECT_EQ(read(to / "words/two.mp3"), big);
            // All that is in the folder and the folder itself; a temporary folder left beside it
            // would make one more.
            EXPECT_EQ(tree(voices).size(), expected.size() + 1);  // nothing beside the folder
        }
    }
}
