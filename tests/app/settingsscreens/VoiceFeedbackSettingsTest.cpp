/*
 * Checks the two settings screens built from specifier files, "VoiceFeedback" and "Root". The
 * first test goes the rider's way, from the ride tab's button through the presented navigation
 * controller to the screen, flips a switch there and leaves through Done. Both tests walk the
 * sections and rows of a VESKSettingsReader and ask FennowlarkSettings whether the keys found are
 * its settings, so a mistyped key in a file shows up as the name printed with the failure.
 */
#include <gtest/gtest.h>

#include "app/ride/RideTabTestSupport.h"
#include "app/settingskit/VESKAppSettingsViewController.h"
#include "app/settingskit/VESKCells.h"
#include "app/settingskit/VESKSettingsReader.h"
#include "app/settingskit/VESKSpecifier.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationItem.h"

namespace {

using ridetab::RideTabTest;

// The ride tab's fourth action button opens the voice-coaching settings; a switch there
// changes the setting at once and Done closes them.
TEST_F(RideTabTest, TheVoiceButtonOpensTheVoiceFeedbackSettingsAndDoneClosesThem) {
    showRoot();
    tab->actionButtonViewPressedButtonAtIndex(3);
    settle();
    auto* nav = dynamic_cast<ui::NavigationController*>(tab->presentedViewController());
    ASSERT_NE(nav, nullptr);
    auto* screen = dynamic_cast<VESKAppSettingsViewController*>(nav->topViewController());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->file(), "VoiceFeedback");
    EXPECT_EQ(screen->title(), "Voice Feedback Settings");
    EXPECT_FALSE(screen->showCreditsFooter());
    // The tab is cast to the delegate type first, so that both sides compare as pointers to the
    // same base.
    EXPECT_EQ(screen->delegate().get(), static_cast<VESKSettingsDelegate*>(tab.get()));

    auto reader = screen->settingsReader();
    auto pace = reader->specifierForKey("vfbSayPace");
    ASSERT_NE(pace, nullptr);
    EXPECT_FALSE(pace->detailDisclosureIcon().empty());
    ASSERT_NE(reader->specifierForKey("vfbDistanceBetweenFeedback"), nullptr);
    EXPECT_EQ(reader->specifierForKey("vfbDistanceBetweenFeedback")->titleForCurrentValue(settings->vfbDistanceBetweenFeedback()),
              "1 km");
    // Every key a control of the file writes is a setting (the volume is the music player's).
    for (int s = 0; s < reader->numberOfSections(); ++s)
        for (int r = 0; r < reader->numberOfRowsForSection(s); ++r) {
            auto entry = reader->specifierForIndexPath({s, r});
            // Rows without a key store nothing, so there is no setting name to check.
            if (entry->key().empty() || entry->key() == VESKAppSettingsViewController::kVolumeKey) continue;
            EXPECT_TRUE(FennowlarkSettings::isSettingName(entry->key())) << entry->key();
        }

    // The setting has to be off first; otherwise the check after the switch would pass even if
    // nothing were written.
    ASSERT_FALSE(settings->vfbSayPace());
    // The screen is handed a switch built here, and the key on it tells which setting to write.
    VESKSwitch toggle;
    toggle.key = "vfbSayPace";
    toggle.setOn(true);
    screen->toggledValue(toggle);
    EXPECT_TRUE(settings->vfbSayPace());

    auto done = screen->navigationItem().rightBarButtonItem();
    ASSERT_NE(done, nullptr);
    done->trigger();
    settle();
    EXPECT_EQ(tab->presentedViewController(), nullptr);
}

TEST_F(RideTabTest, EveryControlOfTheSettingsTabWritesASetting) {
    auto reader = VESKSettingsReader::make("Root");
    // Guards the loop below, which would pass without checking a single row if the file gave no
    // sections.
    ASSERT_GT(reader->numberOfSections(), 3);
    for (int s = 0; s < reader->numberOfSections(); ++s)
        for (int r = 0; r < reader->numberOfRowsForSection(s); ++r) {
            auto entry = reader->specifierForIndexPath({s, r});
            const std::string type = entry->type();
            // Just these five types are held to a setting name; rows of other types are passed
            // over, whatever their key.
            const bool control = type == vesk::kToggleSwitch || type == vesk::kMultiValue || type == vesk::kSlider ||
                                 type == vesk::kTextField || type == vesk::kTextWithIconAndSegmentedControl;
            if (control) EXPECT_TRUE(FennowlarkSettings::isSettingName(entry->key())) << entry->key();
        }
}

}  // namespace
