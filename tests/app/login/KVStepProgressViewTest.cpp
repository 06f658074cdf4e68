/*
 * Builds the step progress view with a frame, a step count and two mark images, gives it an active
 * step, and reads back the bar's progress, the mark frames and the number labels. A table checks
 * bar end, mark positions and colours together for several widths and steps. A second test sets
 * the index twice on one view, since marks lit earlier must go dark again.
 */
#include <gtest/gtest.h>

#include "app/login/KVStepProgressView.h"
#include "ui/Image.h"

namespace {

ui::Image markImage(float w, float h) {
    return ui::Image("step_test_mark", {w, h});
}

struct Case {
    float width;
    int steps;
    int active;
    float progress;             // where the bar ends
    std::vector<float> markX;   // left edges of the marks
};

}  // namespace

TEST(KVStepProgressView, TheBarEndsUnderTheActiveMarkAndMarksUpToItAreHighlighted) {
    // The marks are 20 wide, so a left edge is the centre less 10: 28 - 10 = 18, and in the uneven
    // row 33 + 16 - 10 = 39.
    const Case cases[] = {
        // five marks over 280 points, 56 apart: the first centred at 28
        {280, 5, 0, 28.f / 280, {18, 74, 130, 186, 242}},
        {280, 5, 2, (56.f * 2 + 28) / 280, {18, 74, 130, 186, 242}},
        // 100 / 3 rounds to 33: marks spaced 33 from the left edge, half of it taken whole (16)
        {100, 3, 1, (33.f + 16) / 100, {6, 39, 72}},
        // nothing reached: the bar is empty and no mark shines
        {280, 5, -1, 0, {18, 74, 130, 186, 242}},
    };
    const ui::Color active = ui::Color::white(), inactive = ui::Color::white(1, 0.5f);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " wide, " << c.steps << " steps, active " << c.active);
        KVStepProgressView view({20, 48, c.width, 25}, c.steps, markImage(20, 20), markImage(20, 20));
        view.setStepLabelsActiveColor(active);
        view.setStepLabelsInactiveColor(inactive);
        view.setActiveStepIndex(c.active);
        EXPECT_FLOAT_EQ(view.progressView()->progress(), c.progress);
        // The bar is 8 high in a view 25 high: (25 - 8) / 2 = 8.5, rounded to 9.
        EXPECT_EQ(view.progressView()->frame(), (ui::Rect{0, 9, c.width, 8}));
        // Fatal on purpose, because the loop below indexes the marks by step.
        ASSERT_EQ(view.stepImageViews().size(), std::size_t(c.steps));
        for (int j = 0; j < c.steps; ++j) {
            const auto& mark = *view.stepImageViews()[std::size_t(j)];
            EXPECT_FLOAT_EQ(mark.frame().x(), c.markX[std::size_t(j)]) << "mark " << j;
            EXPECT_FLOAT_EQ(mark.frame().y(), 3);  // 12.5 - 10 rounded
            EXPECT_EQ(mark.isHighlighted(), j <= c.active) << "mark " << j;
            const auto& label = *view.stepLabels()[std::size_t(j)];
            EXPECT_EQ(label.text(), std::to_string(j + 1));
            EXPECT_EQ(label.textColor(), j <= c.active ? active : inactive) << "label " << j;
        }
    }
}

TEST(KVStepProgressView, MovingBackLowersTheHighlighting) {
    KVStepProgressView view({0, 0, 300, 25}, 3, markImage(20, 20), markImage(20, 20));
    view.setActiveStepIndex(2);
    view.setActiveStepIndex(0);
    EXPECT_TRUE(view.stepImageViews()[0]->isHighlighted());
    EXPECT_FALSE(view.stepImageViews()[1]->isHighlighted());
    EXPECT_FALSE(view.stepImageViews()[2]->isHighlighted());
    // Three steps over 300 points stand 100 apart, so the first mark is centred at 50.
    EXPECT_FLOAT_EQ(view.progressView()->progress(), 50.f / 300);
}
