// The heart-rate zones overview with the application's settings object: defaults on the first
// opening, the bounds and rows of the rate picker, the recalculation question and the zone
// descriptions.
#include <gtest/gtest.h>

#include "app/sensorsettings/HeartrateZonesOverviewViewController.h"
#include "app/sensorsettings/KVZonesEditorViewController.h"
#include "app/settings/FennowlarkSettings.h"
#include "app/settingsscreens/FennowlarkToolkitStylesheet.h"
#include "framework/records/KVUser.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FrameworkTestEnvironment.h"
#include "support/WindowTouches.h"
#include "ui/Animation.h"
#include "ui/NavigationController.h"
#include "ui/RecordingContext.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace {

using Overview = HeartrateZonesOverviewViewController;

// Runs the zones overview on the application's real settings object, with a fake delegate
// supplying the user and memory as storage. The user's age and sex are fixed in SetUp, before the
// framework starts, because the first opening derives the maximum rate and the zone borders from
// them. Tests then change a rate through the settings or the wheel and compare the labels.
class ZonesOverview : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        ui::Animation::resetAll();
        settings = std::make_shared<FennowlarkSettings>();
        auto user = std::make_shared<KVUser>();
        // Half a year past the 40th birthday, measured from the loop's clock, so the age is 40
        // with a wide margin on both sides. The seconds are made a whole number before they become
        // milliseconds.
        user->setBirthday(platform::Date::fromMilliseconds(platform::MainLoop::main().nowMs() -
                                                           std::int64_t(40.5 * 365.25 * 86400) * 1000));
        user->setGenderIsMale(true);
        delegate->user = user;
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            delegate, settings, std::make_shared<KVMemoryStorage>(), {});
    }
    void TearDown() override {
        // Answers any question a test left open, without animation, before the window under it
        // goes.
        for (auto& a : ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex(0, false);
        if (window) window->setRootViewController(nullptr);
        nav.reset();
        window.reset();
        ui::Animation::resetAll();
        FrameworkTest::TearDown();
    }
    // Opening the screen is itself part of what is tested: it stores the missing maximum and fills
    // the labels.
    std::shared_ptr<Overview> show() {
        auto overview = std::make_shared<Overview>();
        nav = std::make_shared<ui::NavigationController>(overview);
        window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
        window->makeKeyAndVisible();
        window->setRootViewController(nav);
        platform::MainLoop::main().runUntilIdle();
        return overview;
    }
    // Six borders for five zones: labels 0 to 4 are where each zone starts, and label 5 is the
    // maximum, where the last one ends.
    std::vector<std::string> borderTexts(Overview& o) {
        std::vector<std::string> out;
        for (int b = 0; b < 6; ++b) out.push_back(o.borderLabel(b).text());
        return out;
    }
    // The rate wheel dragged to `value` once its panel has slid up.
    void pick(Overview& o, int value) {
        // The wheel can be dragged only after the panel has arrived.
        platform::MainLoop::main().advance(Overview::kPickerSeconds);
        // Searches by value, since the row of a given rate moves with the lower bound of the list.
        // A rate outside the bounds fails the test instead of picking a neighbour.
        for (int r = 0; r < o.pickerRowCount(); ++r)
            if (o.valueForPickerRow(r) == value) return touches::turnWheelTo(o.pickerView(), 0, r);
        FAIL() << value << " is not offered";
    }

    std::shared_ptr<FennowlarkSettings> settings;
    // Created with the fixture, so SetUp can hand it the user before the framework asks for one.
    std::shared_ptr<testsupport::FakeFrameworkDelegate> delegate = std::make_shared<testsupport::FakeFrameworkDelegate>();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> nav;
};

// A 40-year-old man without stored rates: maximum 180, borders from a resting rate of 75.
TEST_F(ZonesOverview, TheFirstOpeningFillsTheMaximumAndTheBorders) {
    auto overview = show();
    EXPECT_EQ(overview->title(), "Heart Rate Zones");
    // 220 less the age of 40.
    EXPECT_EQ(settings->heartRateZoneMax(), 180);
    EXPECT_EQ(overview->tableCell(0).detailTextLabel()->text(), "180 bpm");
    // The 75 is used only in the calculation; the resting rate itself stays unknown and is shown
    // as such.
    EXPECT_EQ(overview->tableCell(1).detailTextLabel()->text(), "--");
    // The reserve is 180 - 75 = 105. Half of it gives 75 + 52.5 = 127.5, cut to 127, and nine
    // tenths give 169.5, cut to 169.
    EXPECT_EQ(borderTexts(*overview),
              (std::vector<std::string>{"127 bpm", "138 bpm", "148 bpm", "159 bpm", "169 bpm", "180 bpm"}));
    EXPECT_EQ(overview->zoneLabel(4).text(), "Red Line");
}

// The maximum's list starts at 90 while the resting rate is 30 or less, else 15 above it; the
// resting list offers "Unknown" first, up to 15 below the maximum.
TEST_F(ZonesOverview, ThePickerBoundsFollowTheOtherRate) {
    auto overview = show();
    // Row 0 is the maximum and row 1 the resting rate. With a resting rate of 60 the maximum
    // starts at 60 + 15 = 75, and the resting list ends at 180 - 15 = 165. At 30 the fixed 90
    // applies, not 45.
    struct Case {
        int resting, row, min, max;
        const char* first;
    } cases[] = {{-1, 0, 90, 250, "      90"}, {30, 0, 90, 250, "      90"}, {60, 0, 75, 250, "      75"},
                 {60, 1, 30, 165, "Unknown"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resting);
        // Set before the picker opens, because the bounds are worked out for the rate stored at
        // that moment.
        settings->setRestingHeartRate(c.resting);
        overview->chooseRate(c.row);
        EXPECT_EQ(overview->pickerMinValue(), c.min);
        EXPECT_EQ(overview->pickerMaxValue(), c.max);
        // The resting list has a minimum of 30 but "Unknown" in its first row, so rows and rates
        // do not simply differ by the minimum.
        EXPECT_EQ(overview->pickerView().titleForRow(0, 0), c.first);
    }
    // An unknown resting rate preselects "Unknown"; the maximum preselects itself.
    settings->setRestingHeartRate(-1);
    overview->chooseRate(1);
    EXPECT_EQ(overview->pickerView().selectedRowInComponent(0), 0);
    overview->chooseRate(0);
    // Compared as a rate and not as a row number, which depends on the lower bound.
    EXPECT_EQ(overview->valueForPickerRow(overview->pickerView().selectedRowInComponent(0)), 180);
    platform::MainLoop::main().advance(Overview::kPickerSeconds);
    EXPECT_FLOAT_EQ(overview->pickerParentView().frame().maxY(), overview->view()->bounds().height());
}

// A new rate is stored at once; "No" keeps the borders, "Recalculate" takes them from the
// reserve (an unknown resting rate counting as 75).
TEST_F(ZonesOverview, ANewRateAsksBeforeRecalculating) {
    auto overview = show();
    const auto before = borderTexts(*overview);
    overview->chooseRate(0);
    pick(*overview, 200);
    overview->donePickingHeartrate();
    // Checked before the question is answered: either answer leaves the new maximum stored.
    EXPECT_EQ(settings->heartRateZoneMax(), 200);
    EXPECT_EQ(overview->tableCell(0).detailTextLabel()->text(), "200 bpm");
    ASSERT_TRUE(overview->recalculateAlert());
    overview->recalculateAlert()->pressButton(0);
    EXPECT_EQ(borderTexts(*overview), before);

    overview->chooseRate(1);
    // "Unknown" is a row like the others and is stored as -1. The rate was unknown before as well,
    // yet the question is asked again.
    pick(*overview, Overview::kUnknownRate);
    overview->donePickingHeartrate();
    EXPECT_EQ(settings->restingHeartRate(), -1);
    ASSERT_TRUE(overview->recalculateAlert());
    overview->recalculateAlert()->pressButton(1);
    // 75 + 125 x 0.5, 0.6, 0.7, 0.8, 0.9; end the maximum.
    EXPECT_EQ(borderTexts(*overview),
              (std::vector<std::string>{"137 bpm", "150 bpm", "162 bpm", "175 bpm", "187 bpm", "200 bpm"}));
}

TEST_F(ZonesOverview, AZoneButtonShowsItsDescriptionAndEditOpensTheEditor) {
    auto overview = show();
    overview->zoneButton(4).simulateTap();
    // Finding the text at position 0 means the description begins with it; the rest is left open.
    EXPECT_EQ(overview->descriptionTextView().text().rfind("Do not try training in the red line zone", 0), 0u);
    // The frame takes the pressed button's colour, which ties the text to its zone.
    EXPECT_EQ(overview->descriptionBorderView().backgroundColor(), overview->zoneButton(4).backgroundColor());
    const std::string red = overview->descriptionTextView().text();
    overview->changeDescriptionText(9);  // not a zone: only scrolls back
    EXPECT_EQ(overview->descriptionTextView().text(), red);

    overview->editHeartRateZonesButton().simulateTap();
    platform::MainLoop::main().advance(1);
    EXPECT_NE(dynamic_cast<HeartrateZonesSettingsViewController*>(nav->topViewController()), nullptr);
    nav->popViewController(false);
    platform::MainLoop::main().advance(1);
    EXPECT_EQ(overview->title(), "Heart Rate Zones");
}

// "Edit Zones" wears the toolkit's simple-button style, white and yellow while pressed, and the
// toolkit's sheet is the program's once the overview has opened.
TEST_F(ZonesOverview, EditZonesWearsTheSimpleButtonStyle) {
    // Cleared first, so the sheet found afterwards can only have been installed by the opening.
    ToolkitDefaultStyleSheet::setGlobalStyleSheet(nullptr);
    auto overview = show();
    auto sheet = std::dynamic_pointer_cast<FennowlarkToolkitStylesheet>(ToolkitDefaultStyleSheet::globalStyleSheet());
    ASSERT_TRUE(sheet);
    auto* button = dynamic_cast<ToolkitStyledButton*>(&overview->editHeartRateZonesButton());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->currentTitle(), "Edit Zones");
    // Draws the view into a recorder and returns the last fill that is not fully transparent,
    // which is the one painted on top. With no such fill the result is empty and equals no colour,
    // so the comparison fails.
    auto fillOf = [](ui::View& v) {
        ui::RecordingContext ctx;
        v.draw(ctx, v.bounds());
        std::optional<ui::Color> fill;
        for (const auto& op : ctx.ops)
            if (op.kind == ui::DrawOp::Kind::Fill && op.color.a > 0) fill = op.color;
        return fill;
    };
    EXPECT_EQ(fillOf(*button), ui::Color::white());
    EXPECT_EQ(button->titleColorForState(ui::StateNormal), ui::Color::black());
    // The same button is drawn again in its pressed state, so the fill has to follow the state at
    // drawing time.
    button->setHighlighted(true);
    EXPECT_EQ(fillOf(*button), ui::Color(1.0f, 0.812f, 0.314f, 1));
    button->setHighlighted(false);
    EXPECT_TRUE(button->styleForState(0) && button->styleForState(1));
}

}  // namespace
