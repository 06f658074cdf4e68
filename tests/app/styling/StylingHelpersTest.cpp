/*
 * Pins down small styling helpers: the row kind a table cell gets, colour blending, device traits,
 * the beep, PNG images from a bundle and the navigation controller's rotation answers. The device
 * traits and the beep rest on process-wide state (the main screen, the sound folder, the player
 * that was kept), so the tests that change it put it back at their end. The beep and image tests
 * write their own small files first and then ask the helper for them.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "app/styling/KVUHelper.h"
#include "app/styling/KVUINavigationController.h"
#include "app/styling/Tables.h"
#include "app/styling/UIDeviceUtils.h"
#include "app/styling/UIImageNamedContent.h"
#include "framework/voice/VoiceResources.h"
#include "platform/audio/AudioPlayer.h"
#include "support/AudioTestEnvironment.h"
#include "support/TempFolder.h"
#include "ui/Screen.h"

namespace {

TEST(Tables, RowKindsByPositionInTheSection) {
    struct Case {
        int row, rows, kind;
    } cases[] = {
        {0, 1, Tables::CellTypeTopBottom},
        {0, 2, Tables::CellTypeTop},    {1, 2, Tables::CellTypeBottom},
        {0, 3, Tables::CellTypeTop},    {1, 3, Tables::CellTypeMiddle}, {2, 3, Tables::CellTypeBottom},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tables::cellTypeForRowWithNumberOfRows(c.row, c.rows), c.kind) << c.row << " of " << c.rows;
}

TEST(KVUHelper, BlendsEveryComponentWithAClampedIntensity) {
    const ui::Color black(0, 0, 0, 1), white(1, 1, 1, 1);
    struct Case {
        float intensity;
        ui::Color expected;
    } cases[] = {
        {0.5f, {0.5f, 0.5f, 0.5f, 1}},
        {7, white},
        {-1, black},
        {0, black},
        {1, white},
        {std::numeric_limits<float>::quiet_NaN(), black},
    };
    // Intensities beyond the range end at the nearer colour: 7 gives white, -1 gives black. NaN
    // compares false with everything, so a clamp has to treat it on purpose; here it counts as 0.
    for (const auto& c : cases) {
        ui::Color got = KVUHelper::interpolatedColorBetweenAndWithIntensity(black, white, c.intensity);
        EXPECT_EQ(got.describe(), c.expected.describe()) << c.intensity;
    }
    // A quarter of the way: red falls from 1 to 0.75, blue and alpha rise from 0 to 0.25.
    ui::Color faded = KVUHelper::interpolatedColorBetweenAndWithIntensity({1, 0, 0, 0}, {0, 0, 1, 1}, 0.25f);
    EXPECT_EQ(faded.describe(), ui::Color(0.75f, 0, 0.25f, 0.25f).describe());  // alpha blends too
}

TEST(UIDeviceUtils, TraitsFollowTheScreen) {
    auto& screen = ui::Screen::main();
    // Relies on the shared screen starting at scale 2 and not tall, so a test that leaves it
    // otherwise breaks this one.
    EXPECT_TRUE(UIDeviceUtils::isDoubleResolutionDevice());
    EXPECT_FALSE(UIDeviceUtils::isIPad());
    EXPECT_FALSE(UIDeviceUtils::isIPhone5());
    screen.setTall(true);
    EXPECT_TRUE(UIDeviceUtils::isIPhone5());
    screen.setTall(false);
    screen.setScale(1);
    EXPECT_FALSE(UIDeviceUtils::isDoubleResolutionDevice());
    // Back to the scale the first check expects. With EXPECT instead of ASSERT above, this line
    // runs even after a failed check.
    screen.setScale(2);
}

TEST(UIDeviceUtils, TheBeepIsLoadedOnceAndSoundsAtEveryCall) {
    testsupport::AudioWorld world;
    const std::string sounds = world.root() + "/sounds";
    VoiceResources::setFolder(sounds);
    UIDeviceUtils::resetBeepForTesting();
    // The failure must not be remembered: the call after the file is written succeeds without
    // another reset.
    EXPECT_FALSE(UIDeviceUtils::beep());  // no sound yet: nothing plays, nothing breaks
    ASSERT_TRUE(soundfixtures::writeTone(sounds + "/beep.mp3", 0.2));

    auto& loop = platform::MainLoop::main();
    EXPECT_TRUE(UIDeviceUtils::beep());
    auto player = UIDeviceUtils::beepPlayer();
    ASSERT_NE(player, nullptr);
    // One second lets the 0.2 s tone end, so the two calls give two separate stretches of sound.
    loop.advance(1);
    std::filesystem::remove(sounds + "/beep.mp3");  // kept in memory: the file is not read again
    EXPECT_TRUE(UIDeviceUtils::beep());
    loop.advance(1);
    EXPECT_EQ(UIDeviceUtils::beepPlayer(), player);
    const auto played = world.played();
    ASSERT_EQ(played.size(), 2u);
    for (const auto& stretch : played) {
        EXPECT_EQ(stretch.name, "beep");
        EXPECT_NEAR(stretch.toSeconds - stretch.fromSeconds, 0.2, 0.06);
    }
    UIDeviceUtils::resetBeepForTesting();
    VoiceResources::setFolder({});
}

TEST(UIImageNamedContent, OnlyAPngOfTheBundleIsReadAndNothingIsKept) {
    namespace fs = std::filesystem;
    const testsupport::TempFolder made("fw-png");
    const fs::path folder = made.path();
    // The PNG signature and a header chunk of 3 x 2 pixels: all a size needs.
    const unsigned char png[] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                 0,    0,   0,   3,   0,    0,    0,    2,    8, 6, 0, 0,  0,   0,   0,   0, 0, 0, 0};
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // bundle is asked for it.
    std::ofstream(folder / "badge.png", std::ios::binary).write(reinterpret_cast<const char*>(png), sizeof png);
    std::ofstream(folder / "drawing.svg") << "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>";
    const platform::Bundle bundle(folder.string());

    const ui::Image badge = imageNamedContent("badge", bundle);
    ASSERT_FALSE(badge.isNull());
    EXPECT_EQ(badge.size(), (ui::Size{3, 2}));
    EXPECT_TRUE(imageNamedContent("drawing", bundle).isNull());  // an SVG is no PNG content
    EXPECT_TRUE(imageNamedContent("missing", bundle).isNull());
    EXPECT_TRUE(imageNamedContent("../badge", bundle).isNull());
}

TEST(KVUINavigationController, PortraitOnly) {
    auto root = std::make_shared<ui::ViewController>();
    KVUINavigationController nav(root);
    EXPECT_EQ(nav.supportedInterfaceOrientations(), 2u);
    // These two names differ only in the case of one letter and are separate methods with
    // different answers.
    EXPECT_TRUE(nav.shouldAutoRotate());
    EXPECT_FALSE(nav.shouldAutorotate());  // the platform's question keeps its default answer
    EXPECT_EQ(nav.viewControllers().size(), 1u);
}

}  // namespace
