/*
 * Draws into a RecordingContext and reads back the operations it kept. Each entry in ops holds the
 * state in force when it was drawn, so later changes or restores do not alter it. State calls such
 * as save, translate and restore add no entry, which is why the tests can count operations and
 * index them directly.
 */
#include <gtest/gtest.h>

#include "ui/RecordingContext.h"

using namespace ui;

TEST(GraphicsContext, SaveRestoreTransformsAndUnbalancedRestores) {
    RecordingContext ctx;
    ctx.setFillColor(Color::red());
    ctx.save();
    ctx.translate(10, 20);
    ctx.scale(2, 2);
    ctx.setFillColor(Color::blue());
    ctx.fillRect({1, 1, 5, 5});
    ctx.restore();
    ctx.restore();  // one too many: ignored
    ctx.fillRect({0, 0, 1, 1});
    ASSERT_EQ(ctx.ops.size(), 2u);
    // x is 1 * 2 + 10 = 12 and y is 1 * 2 + 20 = 22; translating before scaling would give 22 and
    // 42.
    EXPECT_EQ(ctx.ops[0].deviceBounds(), (Rect{12, 22, 10, 10}));  // scale, then translate
    EXPECT_EQ(ctx.ops[0].color, Color::blue());
    EXPECT_EQ(ctx.ops[1].color, Color::red());
    EXPECT_TRUE(ctx.ops[1].state.ctm.isIdentity());
}

TEST(GraphicsContext, CurrentPathIsConsumedByFillAndStrokeAndDashesAreChecked) {
    RecordingContext ctx;
    ctx.moveTo({0, 0});
    ctx.addLineTo({10, 0});
    ctx.strokePath();
    ctx.fillPath();  // nothing left to fill
    EXPECT_EQ(ctx.ops.size(), 1u);
    ctx.setLineDash(0, {0, 0});  // all zero: solid
    EXPECT_TRUE(ctx.state().dashLengths.empty());
    ctx.setLineDash(2, {4, 2});
    EXPECT_EQ(ctx.state().dashLengths, (std::vector<float>{4, 2}));
    ctx.setLineWidth(4);
    ctx.moveTo({0, 0});
    ctx.addLineTo({10, 0});
    ctx.replacePathWithStrokedPath();
    // A width of 4 reaches 2 to either side of y = 0, and the ends add nothing to the length.
    EXPECT_EQ(ctx.currentPath().bounds(), (Rect{0, -2, 10, 4}));
}

TEST(GraphicsContext, GradientStopsAreSortedAndLayersCompositeWithTheOuterState) {
    Gradient g({{1.0f, Color::white()}, {0.85f, Color::black()}});
    EXPECT_EQ(g.stops[0].location, 0.85f);
    RecordingContext ctx;
    ctx.setAlpha(0.5f);
    ctx.beginTransparencyLayer();
    EXPECT_EQ(ctx.state().alpha, 1);  // fresh inside
    ctx.save();                       // left open: the end closes it
    ctx.fillRect({0, 0, 1, 1});
    ctx.endTransparencyLayer();
    EXPECT_EQ(ctx.depth(), 0);
    EXPECT_EQ(ctx.state().alpha, 0.5f);
    ASSERT_EQ(ctx.ops.size(), 3u);
    EXPECT_EQ(ctx.ops[2].kind, DrawOp::Kind::EndLayer);
    // The outer alpha applies once, to the finished layer; inside, it was reset to 1 so that
    // shapes are not faded twice.
    EXPECT_EQ(ctx.ops[2].state.alpha, 0.5f);
}

TEST(GraphicsContext, TextIsLaidOutInTheRectByAlignment) {
    RecordingContext ctx;
    Font f = Font::system(10);  // 6 points a character, 12 a line
    Size used = ctx.drawText("ab cd", Rect{0, 0, 24, 100}, f, Color::black(), TextAlignment::Right);
    EXPECT_EQ(ctx.texts(), (std::vector<std::string>{"ab", "cd"}));
    // The 24 points hold four characters, so the five wrap at the space; each 12 point line then
    // starts at 24 - 12 = 12.
    EXPECT_EQ(ctx.ops[0].rect, (Rect{12, 0, 12, 12}));
    EXPECT_EQ(ctx.ops[1].rect.y(), 12);
    EXPECT_EQ(used, (Size{12, 24}));
    RecordingContext one;
    one.drawText("abcdefgh", Rect{0, 0, 30, 12}, f, Color::black(), TextAlignment::Center,
                 LineBreakMode::TruncateTail);
    // Five characters fit in 30 points, and the ellipsis takes one of those places, leaving four
    // letters.
    EXPECT_EQ(one.texts(), (std::vector<std::string>{"abcd\xE2\x80\xA6"}));
}
