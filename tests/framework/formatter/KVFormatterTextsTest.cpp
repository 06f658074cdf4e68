/*
 * Checks that the distance, duration and age texts take their words from the strings file of the
 * app bundle set on the shared localization. The fixture writes a small German table into a
 * temporary folder and installs that bundle before the test. It puts the earlier bundle back
 * afterwards, because the localization object is shared with other tests in the process.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "framework/common/KVLocalization.h"
#include "framework/common/KVUnitConverter.h"
#include "framework/formatter/KVDistanceFormatter.h"
#include "framework/formatter/KVDurationFormatter.h"
#include "platform/Bundle.h"
#include "support/TempFolder.h"

namespace {

// Unit and word texts come from the text lookup, so a translation shows through, and a
// translation with printf conversions it has no argument for cannot break the formatting.
class FormatterTexts : public ::testing::Test {
protected:
    void SetUp() override {
        folder.emplace("units-texts");
        dir = folder->path();
        std::filesystem::create_directories(dir / "de.lproj");
        std::ofstream(dir / "de.lproj" / "Localizable.strings") << R"("km" = "Km";
"seconds" = "Sekunden";
"minutes" = "Minuten";
"hours" = "Stunden";
"%d minutes" = "%d Minuten %s%n";
"%d hours ago" = "vor %1$d Stunden";
)";
        auto localization = KVLocalization::sharedLocalization();
        previous = localization->appBundle();
        localization->setAppBundle(std::make_shared<platform::Bundle>(dir.string(), std::vector<std::string>{"de"}));
    }
    void TearDown() override {
        KVLocalization::sharedLocalization()->setAppBundle(previous);
        folder.reset();
    }
    std::optional<testsupport::TempFolder> folder;
    std::filesystem::path dir;
    std::shared_ptr<platform::Bundle> previous;
};

TEST_F(FormatterTexts, TranslationsReachTheTexts) {
    EXPECT_EQ(KVDistanceFormatter(1, true, KVFormatterLocale("de_DE"), true).stringForObjectValue(1234),
              "1,2 Km");
    // 3725 s splits into 3600 + 120 + 5, so the three translated words each appear once.
    EXPECT_EQ(KVDurationFormatter(2, true).stringForObjectValue(3725), "1 Stunden 2 Minuten 5 Sekunden");
    EXPECT_EQ(KVUnitConverter::creationStringForAge(3 * 3600), "vor 3 Stunden");
    // The stray %s%n must come out as plain text, since only the minutes value (120 / 60 = 2) is
    // supplied.
    EXPECT_EQ(KVUnitConverter::largeStringForTimeInSeconds(120), "2 Minuten %s%n");
}

}  // namespace
