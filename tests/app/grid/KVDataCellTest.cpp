/*
 * Checks single grid cells from the number label up to the cell's outline and edit-mode pulse. The
 * label tests feed values to a number view and compare its texts and frames with computed ones or
 * with a freshly made view. The cell tests send values through the notification centre or place
 * cells in a grid, whose gear position and edit mode then decide corners, selection and animation.
 * Several tests reuse one view over a sequence of values or taps, so the order of their steps is
 * part of what they check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "GridTestSupport.h"
#include "app/grid/KVDataGridView.h"
#include "app/grid/KVDataLabelView.h"
#include "app/grid/KVDataValueView.h"
#include "app/grid/KVValueFormatter.h"
#include "ui/RecordingContext.h"

namespace {

using gridtest::GridTest;

class DataCellTest : public GridTest {};

// One decimal, for the fraction's coming and going.
class OneDecimalFormatter : public KVValueFormatter {
public:
    // Truncates toward zero, so 9.5 gives "9" and 99.9 gives "99". Rounding here would show the
    // next whole number beside the fraction.
    std::string intString() const override { return std::to_string(static_cast<int>(std::trunc(sessionValue_))); }
    std::optional<std::string> fractionString() const override {
        // Returns the digit alone: 12.7 becomes 127, and 127 % 10 gives "7". The label view puts
        // the point in front. The absolute value keeps the digit free of a minus sign when the
        // number is negative.
        return std::to_string(static_cast<int>(std::lround(std::fabs(sessionValue_) * 10)) % 10);
    }
};

TEST_F(DataCellTest, TheFractionShowsOnlyBesideShortWholeParts) {
    KVDataLabelView number({0, 0, 100, 40}, ui::Font::bold(39), std::make_shared<OneDecimalFormatter>(), false);
    struct Step {
        float value;
        const char* whole;
        // The last step repeats 99.9 after 100.4 on the same view, so it shows that a removed
        // fraction label comes back once the whole part is short again.
        const char* fraction;  // nullptr: no fraction label
    } steps[] = {{9.5f, "9", ".5"}, {99.9f, "99", ".9"}, {100.4f, "100", nullptr}, {99.9f, "99", ".9"}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.value);
        number.setValue(s.value);
        EXPECT_EQ(number.intValueLabel().text(), s.whole);
        // This has to be an assertion that ends the test, since the lines below dereference the
        // label whenever a fraction is expected.
        ASSERT_EQ(number.decimalValueLabel() != nullptr, s.fraction != nullptr);
        EXPECT_EQ(number.isDecimalLabelHidden(), s.fraction == nullptr);
        if (s.fraction) {
            EXPECT_EQ(number.decimalValueLabel()->text(), s.fraction);
            EXPECT_EQ(number.decimalValueLabel()->font().size(), 39 * KVDataLabelView::kFractionScale);
            EXPECT_EQ(number.decimalValueLabel()->superview(), &number);
        }
    }
    KVDataLabelView whole({0, 0, 100, 40}, ui::Font::bold(39), KVValueFormatter::formatterWithClassName("KVValueCaloriesFormatter"),
                          false);
    // This formatter gives no fraction, so even one-digit values, where there would be room for
    // it, must leave the label absent.
    for (float v : {1.f, 12.f, 1234.f, 5.f}) {
        whole.setValue(v);
        EXPECT_FALSE(whole.decimalValueLabel());
    }
}

TEST_F(DataCellTest, AFedNumberShowsAndLaysOutAsAFreshOneWithTheSameValue) {
    // Values in a row as a ride gives them: repeats, texts of the same and of other widths, the
    // fraction going and coming back. After each, texts and frames are those of a number view
    // made for that value alone.
    // Whole numbers (no fraction) too: their texts change without a fraction beside them.
    const std::function<std::shared_ptr<KVValueFormatter>()> formatters[] = {
        [] { return std::make_shared<OneDecimalFormatter>(); },
        [] { return KVValueFormatter::formatterWithClassName("KVValueCaloriesFormatter"); }};
    // Two formatters and three alignments make six runs, each with one fed view that lives through
    // the whole row of values.
    for (const auto& formatter : formatters)
    for (auto alignment : {ui::TextAlignment::Right, ui::TextAlignment::Left, ui::TextAlignment::Center}) {
        auto fed = std::make_shared<KVDataLabelView>(ui::Rect(0, 0, 100, 40), ui::Font::bold(30), formatter(), false);
        fed->setTextAlignment(alignment);
        // With one decimal, 9.5 to 9.7 changes just the fraction, 9.7 to 12.7 changes just the
        // whole part, and 123.4 to 123.9 changes no shown text. Then 7.0 brings the fraction back
        // as ".0". A layout left over from the value before would show up as a frame that differs
        // from the fresh view's.
        for (float v : {9.5f, 9.5f, 9.7f, 12.7f, 12.7f, 123.4f, 123.9f, 7.0f, 7.0f, 11.1f, 0.f, 1234.f}) {
            SCOPED_TRACE(v);
            fed->setValue(v);
            KVDataLabelView fresh({0, 0, 100, 40}, ui::Font::bold(30), formatter(), false);
            // Alignment is set before the value on both views, so the comparison differs only in
            // the values the fed view has seen earlier.
            fresh.setTextAlignment(alignment);
            fresh.setValue(v);
            EXPECT_EQ(fed->intValueLabel().text(), fresh.intValueLabel().text());
            EXPECT_EQ(fed->intValueLabel().frame(), fresh.intValueLabel().frame());
            ASSERT_EQ(fed->decimalValueLabel() != nullptr, fresh.decimalValueLabel() != nullptr);
            if (fresh.decimalValueLabel()) {
                EXPECT_EQ(fed->decimalValueLabel()->text(), fresh.decimalValueLabel()->text());
                EXPECT_EQ(fed->decimalValueLabel()->frame(), fresh.decimalValueLabel()->frame());
            }
        }
    }
}

TEST_F(DataCellTest, TheFractionSitsBesideTheWholePartByAlignment) {
    // Default metrics: 0.6 x size per character.
    KVDataLabelView right({0, 0, 100, 40}, ui::Font::bold(30), std::make_shared<OneDecimalFormatter>(), false);
    right.setValue(9.5f);
    // Two characters, the point and the digit, at the scaled-down font size. The result is rounded
    // to whole points, as the expected frames are.
    const float dw = std::round(2 * 0.6f * 30 * KVDataLabelView::kFractionScale);  // ".5"
    // No alignment was set, so this is the default one. The fraction takes the right edge and the
    // whole part gets the remaining width, from 0 to 100 - dw.
    EXPECT_EQ(right.intValueLabel().frame(), ui::Rect(0, 0, 100 - dw, 40));
    // The height rounds 26.4 to 26 here, whereas the left-aligned fraction below is 24 high. Both
    // start 12 down.
    EXPECT_EQ(right.decimalValueLabel()->frame(), ui::Rect(100 - dw, 12, dw, std::round(40 * 0.66f)));

    KVDataLabelView left({0, 0, 100, 40}, ui::Font::bold(30), std::make_shared<OneDecimalFormatter>(), false);
    left.setTextAlignment(ui::TextAlignment::Left);
    left.setValue(9.5f);
    // One character at size 30 is 18 wide. The whole part shrinks to that width, so the fraction
    // starts at 18 directly beside it.
    const float iw = std::round(0.6f * 30);  // "9"
    EXPECT_EQ(left.intValueLabel().frame(), ui::Rect(0, 0, iw, 40));
    EXPECT_EQ(left.decimalValueLabel()->frame(), ui::Rect(iw, 12, dw, std::round(40 * 0.6f)));
}

TEST_F(DataCellTest, AValueCellTakesNumbersFromItsNotificationsOnly) {
    // The same notification name is listed twice on purpose: the cell must keep it once.
    platform::Value properties = platform::Dictionary{{"formatter", "KVValueCaloriesFormatter"},
                                                      {"title", "Heartrate"},
                                                      {"notifications", platform::Array{"kTestValue", "kTestValue"}}};
    KVDataValueView cell(properties);
    EXPECT_EQ(cell.updateNotifications(), std::vector<std::string>{"kTestValue"});
    EXPECT_EQ(cell.titleLabel().text(), "Heart Rate");
    int updates = 0;
    // An observer of its own counts deliveries, so the test can tell a post that the cell ignored
    // from one that was never sent.
    auto counter = platform::NotificationCenter::defaultCenter().addObserver("kTestValue", nullptr,
                                                                             [&](const auto&) { ++updates; });
    post("kTestValue", 41.6);
    // The calories formatter rounds to the nearest whole number, so 41.6 reads 42.
    EXPECT_EQ(gridtest::shownText(cell), "42 cal");
    post("kTestValue", platform::Value::object(std::make_shared<KVSession>()));  // a record is no value
    post("kTestValue");
    // Neither a post without a value nor a direct update may clear the cell. It goes on showing
    // the last number it received.
    cell.update();
    EXPECT_EQ(gridtest::shownText(cell), "42 cal");
    cell.removeNotification("kTestValue");
    post("kTestValue", 7);
    EXPECT_EQ(gridtest::shownText(cell), "42 cal");
    // Four posts were made: 41.6, the record, the empty one and 7. The last was delivered too, so
    // the unchanged text comes from the removal, and update() posts nothing.
    EXPECT_EQ(updates, 4);
}

TEST_F(DataCellTest, TitlesTable) {
    struct Case {
        const char* key;
        const char* title;
    } cases[] = {{"Heartrate", "Heart Rate"}, {"Duration", "Duration"}, {"Climb Rate", "Climb Rate"},
                 {"Avg. Pace", "Avg. Pace"},  {"heartrate", ""},         {"Route", ""}};
    for (const auto& c : cases) EXPECT_EQ(KVDataView::localizedStringForTitle(c.key), c.title) << c.key;
}

TEST_F(DataCellTest, TheBaseLayoutPutsTheTitleAtTheBottom) {
    KVDataValueView cell(KVValueFormatter::formatterWithClassName("KVValueFormatter"));
    // The expected frames below are in the cell's own coordinates, so the origin (160, 66) plays
    // no part and only the size 156 x 62 counts.
    cell.setFrame({160, 66, 156, 62});
    // The title is centred with 13 on either side (13 + 130 + 13 = 156) and ends at 58, 4 above
    // the bottom edge.
    EXPECT_EQ(cell.titleLabel().frame(), ui::Rect(13, 43, 130, 15));
    EXPECT_EQ(cell.overlayButton().frame(), ui::Rect(0, 0, 156, 62));
    // The last subview lies on top, so the button covering the whole cell is in front of the
    // labels.
    EXPECT_EQ(cell.subviews().back().get(), &cell.overlayButton());
    EXPECT_EQ(cell.valueLabel().frame(), ui::Rect(24, 3, 100, 40));
    // The unit starts 1 right of the value's end at 124. It is placed by shares of the value's
    // height of 40: 15.2 below its top and 28 high.
    EXPECT_EQ(cell.unitsLabel().frame(), ui::Rect(125, 3 + 40 * 0.38f, 28, 40 * 0.7f));
}

TEST_F(DataCellTest, OutlineCornersAreSquareRoundedOrNotched) {
    auto grid = std::make_shared<KVDataGridView>(ui::Rect(0, 0, 320, 195));
    grid->setPadding(4);
    grid->setDataViewPadding(2);
    // Positions are column first, then row. The gear at (1, 2) is therefore directly to the right
    // of the cell at (0, 2).
    grid->setSettingsButtonPosition({1, 2});
    auto bottomLeft = std::make_shared<KVDataValueView>(KVValueFormatter::formatterWithClassName("KVValueFormatter"));
    auto topLeft = std::make_shared<KVDataValueView>(KVValueFormatter::formatterWithClassName("KVValueFormatter"));
    grid->setDataViewAtPosition(bottomLeft, {0, 2});
    grid->setDataViewAtPosition(topLeft, {0, 0});
    // Corners count clockwise from the top left, starting at 1. The two right-hand corners, 2 and
    // 3, face the gear and are notched, while 4 is the grid's outer corner and is rounded.
    EXPECT_EQ(bottomLeft->concaveCorners(), (std::vector<int>{2, 3}));
    EXPECT_EQ(bottomLeft->roundedCorners(), (std::vector<int>{4}));
    EXPECT_EQ(topLeft->roundedCorners(), (std::vector<int>{1}));
    EXPECT_TRUE(topLeft->concaveCorners().empty());

    // Inner rectangle (2, 2)-(154, 60); probes 1.5 pt in from each corner, and 5 pt.
    const ui::Point tl{3.5f, 3.5f}, tr{152.5f, 3.5f}, br{152.5f, 58.5f}, bl{3.5f, 58.5f};
    // Two depths are needed because a rounded and a notched corner both leave out the point at
    // 1.5. Only the notch also leaves out the one at 5.
    const ui::Point trDeep{149, 7}, brDeep{149, 55}, blDeep{7, 55};
    ui::Path a = bottomLeft->outlinePath();
    EXPECT_TRUE(a.contains(tl));                      // square
    EXPECT_FALSE(a.contains(tr));                     // notched
    EXPECT_FALSE(a.contains(trDeep));                 // ... deeply
    EXPECT_FALSE(a.contains(br));
    EXPECT_FALSE(a.contains(brDeep));
    EXPECT_FALSE(a.contains(bl));                     // rounded
    EXPECT_TRUE(a.contains(blDeep));                  // ... but not as deep as a notch
    EXPECT_TRUE(a.contains({78, 31}));
    ui::Path b = topLeft->outlinePath();
    EXPECT_FALSE(b.contains(tl));
    EXPECT_TRUE(b.contains(tr));
    EXPECT_TRUE(b.contains(br));
    EXPECT_TRUE(b.contains(bl));

    // Drawn only while selected for change in edit mode, in the cell's stroke colour.
    ui::RecordingContext idle;
    bottomLeft->draw(idle, bottomLeft->bounds());
    EXPECT_EQ(idle.count(ui::DrawOp::Kind::Stroke), 0u);
    // The first tap on the gear enters edit mode. With two cells in the grid, the tap on the
    // overlay then makes sure that this one is selected.
    grid->settingsButtonTaped();
    bottomLeft->overlayButton().simulateTap();
    EXPECT_EQ(grid->selectedDataView(), bottomLeft);
    ui::RecordingContext editing;
    bottomLeft->draw(editing, bottomLeft->bounds());
    // Exactly one stroke is required, so the loop below can't pass without checking anything. It
    // skips the other kinds of drawing operation.
    ASSERT_EQ(editing.count(ui::DrawOp::Kind::Stroke), 1u);
    for (const auto& op : editing.ops)
        if (op.kind == ui::DrawOp::Kind::Stroke) {
            EXPECT_EQ(op.state.lineWidth, 2);
            EXPECT_EQ(op.color, KVDataView::pulseStrokeColor());
        }
}

TEST_F(DataCellTest, ThePulseRunsWhileSelectedForChangeAndStopsCleanly) {
    auto grid = std::make_shared<KVDataGridView>(ui::Rect(0, 0, 320, 195));
    auto cell = std::make_shared<KVDataValueView>(KVValueFormatter::formatterWithClassName("KVValueFormatter"));
    grid->setDataViewAtPosition(cell, {0, 0});
    // Asking for the pulse directly has no effect while the cell isn't selected for change.
    cell->startWiggling();  // not selected: nothing
    EXPECT_FALSE(ui::Animation::isAnimating(cell.get()));
    // Entering edit mode selects the grid's only cell by itself and starts its pulse, with no tap
    // on the cell.
    grid->settingsButtonTaped();
    EXPECT_TRUE(cell->selectedForChange());
    EXPECT_TRUE(ui::Animation::isAnimating(cell.get()));
    EXPECT_EQ(cell->cornerRadius(), 8);
    EXPECT_EQ(cell->shadowOpacity(), 0.5f);
    // One swing takes 0.7 s: the alpha reaches its low point after 0.7 s and is back at 1 after
    // 1.4 s. The presentation value is read because it is the one the running animation moves.
    loop().advance(0.7);
    EXPECT_NEAR(cell->presentationAlpha(), KVDataView::kPulseAlpha, 0.01);
    loop().advance(0.7);
    EXPECT_NEAR(cell->presentationAlpha(), 1, 0.01);
    // A second tap on the gear leaves edit mode. The pulse has to end at once, with alpha, shadow
    // and stroke colour back at their resting values and no further time on the loop.
    grid->settingsButtonTaped();
    EXPECT_FALSE(ui::Animation::isAnimating(cell.get()));
    EXPECT_EQ(cell->alpha(), 1);
    EXPECT_EQ(cell->shadowOpacity(), 0);
    EXPECT_EQ(cell->strokeColor(), KVDataView::restingStrokeColor());
}

}  // namespace
