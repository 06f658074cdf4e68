// Text lookup precedence: downloaded bundle, then the application's tables, then the key.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "framework/common/KVLocalization.h"
#include "support/framework/FrameworkTestEnvironment.h"

namespace {

namespace fs = std::filesystem;

// Writes small .strings tables to disk and asks KVLocalization for texts, to pin down which source
// answers and when a kept answer must give way. writeFile makes the parent folders and replaces
// the file; its temporary stream closes at the end of the statement, so the text is there for the
// next lookup. The fixture lays out an application folder and a downloaded bundle, and lookup()
// ties a fresh KVLocalization to them. The tests then change path, flag, bundle or files and ask
// again.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// The keys tell the sources apart: "Shared" is in both, "Distance" only in the application's
// tables, "Only" just in the download, and "Gone" has a real text in the application but the
// not-found sentinel in the download.
class LocalizationTest : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        // The base goes first, so the test environment stands before files are written under
        // dataDir().
        FrameworkTest::SetUp();
        root = dataDir() / "strings-fixture";
        writeFile(root / "app/en.lproj/Localizable.strings",
                  "/* app */\n\"Distance\" = \"Distance (app)\";\n\"Shared\" = \"Shared (app)\";\n"
                  "\"Gone\" = \"Gone (app)\";\n");
        // Same key as in Localizable but another text, so an answer shows which table was asked.
        writeFile(root / "app/en.lproj/Extra.strings", "\"Shared\" = \"Shared (app extra)\";\n");
        writeFile(root / "Localization.bundle/en.lproj/Localizable.strings",
                  "\"Shared\" = \"Shared (downloaded)\";\n\"Gone\" = \"STR-NOT-FOUND\";\n\"Only\" = \"Only (downloaded)\";\n");
        // The version text the bundle is expected to report, "17", comes from this Info.plist.
        writeFile(root / "Localization.bundle/Info.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                  "<key>CFBundleShortVersionString</key><string>17</string></dict></plist>\n");
        app = std::make_shared<platform::Bundle>((root / "app").string(), std::vector<std::string>{"en"});
    }

    // A lookup object over the fixture; the downloaded bundle at `bundle` (existing or not).
    std::shared_ptr<KVLocalization> lookup(const fs::path& bundle) {
        auto l = std::make_shared<KVLocalization>();
        l->setLocalizationBundlePath(bundle.string());
        // The flag is taken from the disk once, here, and needs the path set just before. A folder
        // that appears later does not raise it; a test has to do that itself.
        l->setBundleExists(l->localizationBundlePathExists());
        l->setAppBundle(app);
        return l;
    }

    fs::path root;
    std::shared_ptr<platform::Bundle> app;
};

TEST_F(LocalizationTest, DownloadedTextsWinThenAppTextsThenTheKey) {
    auto l = lookup(root / "Localization.bundle");
    const std::pair<const char*, const char*> cases[] = {
        {"Shared", "Shared (downloaded)"},  // both have it
        {"Only", "Only (downloaded)"},
        {"Distance", "Distance (app)"},     // bundle lacks it
        {"Gone", "Gone (app)"},             // the bundle's sentinel is a miss
        {"Nowhere %d", "Nowhere %d"},       // nobody has it
    };
    // The comment argument must never show up in an answer, not even when the key itself is
    // returned.
    for (const auto& [key, text] : cases) EXPECT_EQ(l->localizedStringWithKeyComment(key, "comment"), text) << key;
    EXPECT_EQ(l->versionStringOfLocalizationBundle(), "17");
}

TEST_F(LocalizationTest, WithoutDownloadedBundleAppTextsAndKeysStand) {
    auto l = lookup(root / "missing.bundle");
    EXPECT_FALSE(l->bundleExists());
    EXPECT_EQ(l->localizedStringWithKeyComment("Shared", ""), "Shared (app)");
    // The fixture's download does hold "Only", but this lookup points to another path, so nothing
    // is found and the key comes back.
    EXPECT_EQ(l->localizedStringWithKeyComment("Only", ""), "Only");
    // No bundle means no version at all, which is kept apart from an empty text.
    EXPECT_EQ(l->versionStringOfLocalizationBundle(), std::nullopt);
}

TEST_F(LocalizationTest, NamedTableIsAskedInsteadOfTheDefault) {
    auto l = lookup(root / "missing.bundle");
    EXPECT_EQ(l->localizedStringWithKeyTableComment("Shared", "Extra", ""), "Shared (app extra)");
    // "Distance" is in Localizable but not in Extra. A miss in a named table does not fall back to
    // the default one; the key is the answer.
    EXPECT_EQ(l->localizedStringWithKeyTableComment("Distance", "Extra", ""), "Distance");
}

TEST_F(LocalizationTest, BundleCreatedLaterIsUsedOnceFlaggedAndThenKept) {
    const fs::path later = root / "Later.bundle";
    auto l = lookup(later);
    EXPECT_EQ(l->localizedStringWithKeyComment("Distance", ""), "Distance (app)");

    writeFile(later / "en.lproj/Localizable.strings", "\"Distance\" = \"Distance (v1)\";\n");
    EXPECT_EQ(l->localizedStringWithKeyComment("Distance", ""), "Distance (app)");  // not flagged yet
    // Raising the flag must also drop the kept answer "Distance (app)", or the next lookup would
    // repeat it.
    l->setBundleExists(true);
    EXPECT_EQ(l->localizedStringWithKeyComment("Distance", ""), "Distance (v1)");

    // Texts unpacked into the loaded bundle wait for the next start.
    writeFile(later / "en.lproj/Localizable.strings", "\"Distance\" = \"Distance (v2)\";\n");
    EXPECT_EQ(l->localizedStringWithKeyComment("Distance", ""), "Distance (v1)");
    // A new path drops the loaded bundle.
    l->setLocalizationBundlePath(later.string());
    // The path is the same text as before, yet setting it is enough to have the files read afresh,
    // which brings v2.
    EXPECT_EQ(l->localizedStringWithKeyComment("Distance", ""), "Distance (v2)");
}

TEST_F(LocalizationTest, KeptAnswersGiveWayToEveryNewSource) {
    // Each step changes where texts come from, then asks again what was asked (and kept) before.
    writeFile(root / "other/en.lproj/Localizable.strings", "\"Distance\" = \"Distance (other app)\";\n");
    // This application bundle lacks "Shared", so that key comes back bare until a download
    // supplies it.
    auto other = std::make_shared<platform::Bundle>((root / "other").string(), std::vector<std::string>{"en"});
    auto downloaded = std::make_shared<platform::Bundle>((root / "Localization.bundle").string(), std::vector<std::string>{"en"});
    const fs::path pending = root / "Pending.bundle";
    auto l = lookup(root / "missing.bundle");
    // One change of source and the two answers expected after it. The steps build on each other:
    // each starts from the state the one before left, so they cannot be reordered or run alone.
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* distance;
        const char* shared;
    } steps[] = {
        {"start", [] {}, "Distance (app)", "Shared (app)"},
        {"another app bundle", [&] { l->setAppBundle(other); }, "Distance (other app)", "Shared"},
        {"a downloaded bundle", [&] { l->setLocalizationBundle(downloaded); }, "Distance (other app)", "Shared (downloaded)"},
        {"the app bundle back", [&] { l->setAppBundle(app); }, "Distance (app)", "Shared (downloaded)"},
        {"the download deleted", [&] { l->setBundleExists(false); l->setLocalizationBundle(nullptr); }, "Distance (app)",
         "Shared (app)"},
        // Flagged before its folder is there: asked again until it can be read.
        {"flagged, not unpacked", [&] { l->setLocalizationBundlePath(pending.string()); l->setBundleExists(true); },
         "Distance (app)", "Shared (app)"},
        {"unpacked", [&] { writeFile(pending / "en.lproj/Localizable.strings", "\"Shared\" = \"Shared (pending)\";\n"); },
         "Distance (app)", "Shared (pending)"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // Asked twice because the first answer may be looked up and the second taken from the kept
        // ones; both must reflect the latest change.
        for (int asked = 0; asked < 2; ++asked) {
            EXPECT_EQ(l->localizedStringWithKeyComment("Distance", ""), step.distance);
            EXPECT_EQ(l->localizedStringWithKeyComment("Shared", ""), step.shared);
        }
    }
    // More keys than are kept: every answer stays right.
    for (std::size_t i = 0; i < KVLocalization::kKeptTexts + 10; ++i)
        ASSERT_EQ(l->localizedStringWithKeyComment("key " + std::to_string(i), ""), "key " + std::to_string(i));
    // The loop above asked for ten more keys than are kept, so this answer must be right whether
    // it was kept or has to be looked up again.
    EXPECT_EQ(l->localizedStringWithKeyComment("Shared", ""), "Shared (pending)");
    // The same key was just answered from the default table; a kept answer must therefore belong
    // to its table as well as its key.
    EXPECT_EQ(l->localizedStringWithKeyTableComment("Shared", "Extra", ""), "Shared (app extra)");
}

TEST_F(LocalizationTest, SharedInstanceIsOneAcrossThreads) {
    std::shared_ptr<KVLocalization> a, b;
    std::thread t1([&] { a = KVLocalization::sharedLocalization(); });
    std::thread t2([&] { b = KVLocalization::sharedLocalization(); });
    // Both threads are joined before a and b are read, so the comparison needs no lock.
    t1.join();
    t2.join();
    EXPECT_EQ(a, b);
    // Two null pointers would also have passed the check for equality.
    EXPECT_NE(a, nullptr);
}

}  // namespace
