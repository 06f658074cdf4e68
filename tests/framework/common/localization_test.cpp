// Text lookup precedence: downloaded bundle, then the application's tables, then the key.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "framework/common/KVLocalization.h"
#include "support/framework/FrameworkTestEnvironment.h"

namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

class LocalizationTest : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        root = dataDir() / "strings-fixture";
        writeFile(root / "app/en.lproj/Localizable.strings",
                  "/* app */\n\"Distance\" = \"Distance (app)\";\n\"Shared\" = \"Shared (app)\";\n"
                  "\"Gone\" = \"Gone (app)\";\n");
        writeFile(root / "app/en.lproj/Extra.strings", "\"Shared\" = \"Shared (app extra)\";\n");
        writeFile(root / "Localization.bundle/en.lproj/Localizable.strings",
                  "\"Shared\" = \"Shared (downloaded)\";\n\"Gone\" = \"STR-NOT-FOUND\";\n\"Only\" = \"Only (downloaded)\";\n");
        writeFile(root / "Localization.bundle/Info.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                  "<key>CFBundleShortVersionString</key><string>17</string></dict></plist>\n");
        app = std::make_shared<platform::Bundle>((root / "app").string(), std::vector<std::string>{"en"});
    }

    // A lookup object over the fixture; the downloaded bundle at `bundle` (existing or not).
    std::shared_ptr<KVLocalization> lookup(const fs::path& bundle) {
        auto l = std::make_shared<KVLocalization>();
        l->setLocalizationBundlePath(bundle.string());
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
    for (const auto& [key, text] : cases) EXPECT_EQ(l->localizedStringWithKeyComment(key, "comment"), text) << key;
    EXPECT_EQ(l->versionStringOfLocalizationBundle(), "17");
}

TEST_F(LocalizationTest, WithoutDownloadedBundleAppTextsAndKeysStand) {
    auto l = lookup(root / "missing.bundle");
    EXPECT_FALSE(l->bundleExists());
    EXPECT_EQ(l->localizedStringWithKeyComment("Shared", ""), "Shared (app)");
    EXPECT_EQ(l->localizedStringWithKeyComment("Only", ""), "Only");
    EXPECT_EQ(l->versionStringOfLocalizationBundle(), std::nullopt);
}

TEST_F(LocalizationTest, NamedTableIsAskedInsteadOfTheDefault) {
    auto l = lookup(root / "missing.bundle");
    EXPECT_EQ(l->localizedStringWithKeyTableComment("Shared", "Extra", ""), "Shared (app extra)");
    EXPECT_EQ(l->localizedStringWithKeyTableComment("Distance", "Extra", ""), "Distance");
}

TEST_F(LocalizationTest, BundleCreatedLaterIsUsedOnceFlaggedAndThenKept) {
    const fs::path later = root / "Later.bundle";
    auto l = lookup(later);
    EXPECT_EQ(l->localizedStringWithKeyComment("Distance", ""), "Distance (app)");

    writeFile(later / "en.lproj/Localizable.strings", "\"Distance\" = \"Distance (v1)\";\n");
    EXPECT_EQ(l->localizedStringWithKeyComment("Distance", ""), "Distance (app)");  // not flagged yet
    l->setBundleExists(true);
    EXPECT_EQ(l->localizedStringWithKeyComment("Distance", ""), "Distance (v1)");

    // Texts unpacked into the loaded bundle wait for the next start.
    writeFile(later / "en.lproj/Localizable.strings", "\"Distance\" = \"Distance (v2)\";\n");
    EXPECT_EQ(l->localizedStringWithKeyComment("Distance", ""), "Distance (v1)");
    // A new path drops the loaded bundle.
    l->setLocalizationBundlePath(later.string());
    EXPECT_EQ(l->localizedStringWithKeyComment("Distance", ""), "Distance (v2)");
}

TEST_F(LocalizationTest, SharedInstanceIsOneAcrossThreads) {
    std::shared_ptr<KVLocalization> a, b;
    std::thread t1([&] { a = KVLocalization::sharedLocalization(); });
    std::thread t2([&] { b = KVLocalization::sharedLocalization(); });
    t1.join();
    t2.join();
    EXPECT_EQ(a, b);
    EXPECT_NE(a, nullptr);
}

}  // namespace
