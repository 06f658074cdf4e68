#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/styling/KVUHelper.h"
#include "app/styling/KVUINavigationController.h"
#include "app/styling/Tables.h"
#include "app/styling/UIDeviceUtils.h"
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
    for (const auto& c : cases) {
        ui::Color got = KVUHelper::interpolatedColorBetweenAndWithIntensity(black, white, c.intensity);
        EXPECT_EQ(got.describe(), c.expected.describe()) << c.intensity;
    }
    ui::Color faded = KVUHelper::interpolatedColorBetweenAndWithIntensity({1, 0, 0, 0}, {0, 0, 1, 1}, 0.25f);
    EXPECT_EQ(faded.describe(), ui::Color(0.75f, 0, 0.25f, 0.25f).describe());  // alpha blends too
}

TEST(UIDeviceUtils, TraitsFollowTheScreen) {
    auto& screen = ui::Screen::main();
    EXPECT_TRUE(UIDeviceUtils::isDoubleResolutionDevice());
    EXPECT_FALSE(UIDeviceUtils::isIPad());
    EXPECT_FALSE(UIDeviceUtils::isIPhone5());
    screen.setTall(true);
    EXPECT_TRUE(UIDeviceUtils::isIPhone5());
    screen.setTall(false);
    screen.setScale(1);
    EXPECT_FALSE(UIDeviceUtils::isDoubleResolutionDevice());
    screen.setScale(2);
}

TEST(KVUINavigationController, PortraitOnly) {
    auto root = std::make_shared<ui::ViewController>();
    KVUINavigationController nav(root);
    EXPECT_EQ(nav.supportedInterfaceOrientations(), 2u);
    EXPECT_TRUE(nav.shouldAutoRotate());
    EXPECT_FALSE(nav.shouldAutorotate());  // the platform's question keeps its default answer
    EXPECT_EQ(nav.viewControllers().size(), 1u);
}

}  // namespace
