/*
 * Checks the small views from which the screens are built: a tile button, glossy and reflected
 * labels, a gradient, a row of picture options, an icon with text and a tinted image. Layout is
 * compared with frames worked out by hand, and drawing goes into a recording context whose
 * operations are then counted and inspected. Touches are sent to the buttons to see pictures,
 * callbacks and bounces follow. The fixture registers the pictures by name first, because the
 * views and tests fetch them by name, and resets the main loop around each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ElementTouches.h"
#include "app/elements/KVAlignedContentView.h"
#include "app/elements/KVFilledImageView.h"
#include "app/elements/KVGlossyLabel.h"
#include "app/elements/KVGradientView.h"
#include "app/elements/KVLargeButton.h"
#include "app/elements/KVReflectedGlossyLabelView.h"
#include "app/elements/VisualOptionView.h"
#include "platform/MainLoop.h"
#include "ui/Animation.h"
#include "ui/ImageLibrary.h"
#include "ui/RecordingContext.h"

namespace {

// Compares within a thousandth of a point, since thirds and tenths of a height have no exact float
// value.
void expectRect(const ui::Rect& got, const ui::Rect& want) {
    EXPECT_NEAR(got.x(), want.x(), 1e-3);
    EXPECT_NEAR(got.y(), want.y(), 1e-3);
    EXPECT_NEAR(got.width(), want.width(), 1e-3);
    EXPECT_NEAR(got.height(), want.height(), 1e-3);
}

// Leaves alpha out. The wanted parts may lie outside 0 to 1, as one of the glossy colours does.
void expectColor(const ui::Color& got, float r, float g, float b) {
    EXPECT_NEAR(got.r, r, 1e-5);
    EXPECT_NEAR(got.g, g, 1e-5);
    EXPECT_NEAR(got.b, b, 1e-5);
}

class Elements : public ::testing::Test {
protected:
    void SetUp() override {
        platform::MainLoop::main().reset();
        platform::MainLoop::main().adoptCurrentThreadAsMain();
        auto& lib = ui::ImageLibrary::shared();
        lib.registerImage(ui::Image("rest.png", {250, 44}));
        lib.registerImage(ui::Image("pressed.png", {250, 44}));
        lib.registerImage(ui::Image("icon.png", {30, 30}));
        // c.png has no "_on" partner; the option test uses it for an option that cannot be
        // selected.
        for (const char* n : {"a.png", "a_on.png", "b.png", "b_on.png", "c.png"})
            lib.registerImage(ui::Image(n, {36, 36}));
    }
    void TearDown() override { platform::MainLoop::main().reset(); }
};

// taps is written through the pointer on each tap, so the counter must outlive the tile. The tile
// lies at y 100, while the frames of its parts are counted from its own corner.
std::shared_ptr<KVLargeButton> tile(bool subtitle, int* taps) {
    return std::make_shared<KVLargeButton>(ui::Rect(0, 100, 320, 68), ui::Image::named("rest.png"),
                                           ui::Image::named("pressed.png"), ui::Image::named("icon.png"), subtitle,
                                           [taps] { ++*taps; });
}

TEST_F(Elements, LargeButtonGeometry) {
    int taps = 0;
    // With W = 320 and H = 68 the title is 0.4 x 68 = 27.2 high at 0.2 x 68 = 13.6, and 240 -
    // 22.67 = 217.33 wide. The subtitle is half as high, 13.6, and starts 2 points below the
    // title's foot: 13.6 + 27.2 + 2 = 42.8.
    auto withSubtitle = tile(true, &taps);
    // t = 0.4 H, y = 0.2 H, label width 0.75 W - F / 3.
    expectRect(withSubtitle->titleLabel()->frame(), {80, 13.6f, 240 - 68 / 3.0f, 27.2f});
    expectRect(withSubtitle->subTitleLabel()->frame(), {81, 42.8f, 240 - 68 / 3.0f, 13.6f});
    // Fonts follow the label heights: 0.83 x 27.2 = 22.58 for the title and 0.9 x 13.6 = 12.24 for
    // the subtitle.
    EXPECT_NEAR(withSubtitle->titleLabel()->font().size(), 0.83f * 27.2f, 1e-4);
    EXPECT_NEAR(withSubtitle->subTitleLabel()->font().size(), 0.9f * 27.2f / 2, 1e-4);
    // The picture keeps its own 250 by 44 and is centred in height: (68 - 44) / 2 = 12.
    expectRect(withSubtitle->backgroundImageView()->frame(), {40, 12, 250, 44});
    expectRect(withSubtitle->iconImageView()->frame(), {20, 0, 80, 68});
    expectRect(withSubtitle->button()->frame(), {0, 0, 320, 68});
    // Subtitle first (under everything), the button last (on top).
    const auto& views = withSubtitle->subviews();
    // Must hold before front() and back() are read. The button covers the whole tile, so it has to
    // lie above the other views to get the touches.
    ASSERT_EQ(views.size(), 5u);
    EXPECT_EQ(views.front(), withSubtitle->subTitleLabel());
    EXPECT_EQ(views.back(), withSubtitle->button());

    auto plain = tile(false, &taps);
    EXPECT_EQ(plain->subTitleLabel(), nullptr);
    // Without a subtitle the title takes half the height, 34, and starts a quarter down, at 17.
    expectRect(plain->titleLabel()->frame(), {80, 17, 240 - 68 / 3.0f, 34});
    // The short form always has a subtitle.
    KVLargeButton shortForm(ui::Rect(0, 0, 320, 68), {}, {}, {}, nullptr);
    EXPECT_NE(shortForm.subTitleLabel(), nullptr);
}

TEST_F(Elements, LargeButtonTouches) {
    int taps = 0;
    auto t = tile(true, &taps);
    auto& button = *t->button();
    touchDown(button, {100, 30});
    EXPECT_EQ(t->backgroundImageView()->image().name(), "pressed.png");
    // Far below the tile's 68 points. Leaving it brings the resting picture back while the finger
    // is still down, and letting go out there is no tap.
    touchMove(button, {100, 400});  // dragged out of the tile
    EXPECT_EQ(t->backgroundImageView()->image().name(), "rest.png");
    touchUp(button, {100, 400});
    EXPECT_EQ(taps, 0);

    touchDown(button, {100, 30});
    // The finger may wander between down and up; the tap counts because it is let go inside.
    touchUp(button, {110, 35});
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(t->backgroundImageView()->image().name(), "rest.png");
}

TEST_F(Elements, LargeButtonTextStyles) {
    int taps = 0;
    auto t = tile(true, &taps);
    // Colours both labels, so a subtitle colour of its own has to be set afterwards, or it would
    // be overwritten.
    t->setTextColor(ui::Color::red());
    EXPECT_EQ(t->subTitleLabel()->textColor(), ui::Color::red());
    t->setSubtitleTextColor(ui::Color::blue());
    EXPECT_EQ(t->titleLabel()->textColor(), ui::Color::red());
    EXPECT_EQ(t->subTitleLabel()->textColor(), ui::Color::blue());
    // One number gives a vertical offset for both labels; the horizontal part stays 0.
    t->setTextShadowOffset(2);
    EXPECT_EQ(t->titleLabel()->textShadowOffset(), (ui::Size{0, 2}));
    EXPECT_EQ(t->subTitleLabel()->textShadowOffset(), (ui::Size{0, 2}));
}

TEST_F(Elements, GlossyColours) {
    // A light base, (1 + 1 + 1) x 0.333 = 0.999, keeps its colour outside and gets a darker
    // middle: 0.08 off red and green, 0.12 off blue, hence 0.92, 0.92, 0.88.
    auto light = KVGlossyLabel::glossyColors(1, 1, 1, 1);
    expectColor(light[0], 1, 1, 1);
    expectColor(light[1], 0.92f, 0.92f, 0.88f);
    expectColor(light[2], 1, 1, 1);
    // Dark: (r + g + alpha) x 0.333 = 0.466, so the lighter band surrounds the base colour.
    auto dark = KVGlossyLabel::glossyColors(0.1f, 0.3f, 0.6f, 1);
    // The outer band adds 0.28 to red and green and 0.23 to blue: 0.1 + 0.28 = 0.38, 0.3 + 0.28 =
    // 0.58, 0.6 + 0.23 = 0.83. The blue case below weighs (0 + 0.6 + 1) x 0.333 = 0.533 and is
    // light, so the limit lies between 0.466 and 0.533. Its red comes out as 0 - 0.08, not clamped
    // to 0.
    expectColor(dark[0], 0.38f, 0.58f, 0.83f);
    expectColor(dark[1], 0.1f, 0.3f, 0.6f);
    // Bright blue with full alpha counts as light: the test weighs alpha, not blue.
    expectColor(KVGlossyLabel::glossyColors(0, 0.6f, 1, 1)[1], -0.08f, 0.52f, 0.88f);

    // A new label starts from white, so it shows the light colours above. The argument is a
    // fraction of the height, with the darkest point near 0.57.
    KVGlossyLabel label(ui::Rect(0, 0, 100, 40));
    expectColor(label.glossyColorAt(0.2f), 1, 1, 1);
    expectColor(label.glossyColorAt(0.57f), 0.92f, 0.92f, 0.88f);
    expectColor(label.glossyColorAt(0.9f), 1, 1, 1);
}

TEST_F(Elements, GlossyLabelDrawing) {
    KVGlossyLabel label(ui::Rect(0, 0, 101, 25));
    label.setColorWithRedGreenBlueAlpha(0.1f, 0.3f, 0.6f, 1);
    label.setFont(ui::Font::system(10));
    label.setText("abc");  // 18 points wide with the default measurer
    label.setTextAlignment(ui::TextAlignment::Center);
    // The free width is 101 - 18 = 83, half of it 41.5. Only y is rounded.
    ui::Rect r = label.glossyTextRect();
    EXPECT_FLOAT_EQ(r.x(), 41.5f);         // a fractional x for an odd free width
    EXPECT_FLOAT_EQ(r.y(), std::round(r.y()));  // a whole y

    std::vector<std::vector<std::string>> colours;
    // Drawn twice, because each strip has its own colour: a draw that left the base colour changed
    // would show up in the second pass.
    for (int pass = 0; pass < 2; ++pass) {
        ui::RecordingContext ctx;
        label.draw(ctx, label.bounds());
        std::vector<std::string> c;
        for (const auto& op : ctx.ops)
            if (op.kind == ui::DrawOp::Kind::Text) c.push_back(op.color.describe());
        EXPECT_EQ(c.size(), 25u);  // one strip per point of height
        colours.push_back(c);
    }
    EXPECT_EQ(colours[0], colours[1]);
    EXPECT_EQ(label.baseColor(), (std::array<float, 4>{0.1f, 0.3f, 0.6f, 1}));
}

TEST_F(Elements, ReflectedLabel) {
    KVReflectedGlossyLabelView glossy(ui::Rect(0, 0, 200, 60));
    EXPECT_NE(dynamic_cast<KVGlossyLabel*>(glossy.label().get()), nullptr);
    EXPECT_EQ(glossy.label()->textAlignment(), ui::TextAlignment::Center);
    EXPECT_EQ(glossy.label()->font().size(), 45);
    EXPECT_EQ(glossy.reflectionAlpha(), 0.5f);
    EXPECT_EQ(glossy.reflectionScale(), 0.5f);
    EXPECT_TRUE(glossy.dynamic());
    EXPECT_EQ(glossy.reflectionGap(), 0);
    // The label fills the view from its own corner, whatever the view's origin. The reflection
    // starts at 90 + gap 0 and is 90 x 0.5 = 45 high.
    glossy.setFrame({10, 10, 300, 90});
    EXPECT_EQ(glossy.label()->frame(), ui::Rect(0, 0, 300, 90));
    EXPECT_EQ(glossy.reflectionRect(), ui::Rect(0, 90, 300, 45));

    // The second argument chooses the label class; left out, the label is glossy.
    KVReflectedGlossyLabelView plain(ui::Rect(0, 0, 200, 60), false);
    EXPECT_EQ(dynamic_cast<KVGlossyLabel*>(plain.label().get()), nullptr);
}

TEST_F(Elements, GradientStops) {
    KVGradientView v(ui::Rect(0, 0, 320, 100));
    EXPECT_TRUE(v.isOpaque());
    v.setUpForHistoryView();
    // Written as 0.85f because the stored double was widened from a float and does not equal 0.85.
    EXPECT_EQ(v.locations(), (std::vector<double>{0.85f, 1.0}));  // the last added comes first
    EXPECT_TRUE(v.isOpaque());
    // One stop that is not fully opaque is enough to make the whole view not opaque. Three stops
    // of four parts each give 12 components.
    v.addGradientColorWithRedGreenBlueAlphaAtPosition(1, 1, 1, 0.5f, 0.2f);
    EXPECT_FALSE(v.isOpaque());
    EXPECT_EQ(v.components().size(), 12u);

    ui::RecordingContext ctx;
    v.draw(ctx, v.bounds());
    // Drawing builds the arrays and keeps them. A new set-up must drop them, as checked at the
    // end, or the old stops would be drawn again.
    EXPECT_TRUE(v.hasCachedArrays());
    ASSERT_EQ(ctx.count(ui::DrawOp::Kind::Gradient), 1u);
    for (const auto& op : ctx.ops)
        if (op.kind == ui::DrawOp::Kind::Gradient) {
            // The line runs up the middle, x = 320 / 2 = 160, so location 0 is at the foot and 1
            // at the top.
            EXPECT_EQ(op.start, (ui::Point{160, 100}));  // from the bottom edge
            EXPECT_EQ(op.end, (ui::Point{160, 0}));
            EXPECT_EQ(op.gradient.stops.size(), 3u);
        }
    v.setUpForDataGridView();
    EXPECT_FALSE(v.hasCachedArrays());
}

// Keeps every reported index in order, -1 for a cleared selection included.
struct SelectionLog : VisualOptionViewDelegate {
    std::vector<int> picked;
    void visualOptionViewDidSelectIndex(VisualOptionView&, int index) override { picked.push_back(index); }
};

TEST_F(Elements, OptionSelection) {
    auto parent = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 100));
    auto options = std::make_shared<VisualOptionView>(ui::Rect(10, 10, 300, 50));
    parent->addSubview(options);
    auto log = std::make_shared<SelectionLog>();
    options->setDelegate(log);
    options->setNormalOptionImagesAndSelectedOptionImages({"a.png", "b.png", "c.png"}, {"a_on.png", "b_on.png"});
    EXPECT_EQ(options->selectedIndex(), -1);
    // Three options share the width of 300, 100 each, so option 2 starts at 200.
    expectRect(options->optionImageView(2)->frame(), {200, 0, 100, 50});

    options->setSelectedIndex(1);
    EXPECT_EQ(options->optionImageView(1)->image().name(), "b_on.png");
    EXPECT_FALSE(ui::Animation::isAnimating(options->optionImageView(1)));  // no bounce from code
    options->setSelectedIndex(1);  // again: cleared
    EXPECT_EQ(options->selectedIndex(), -1);
    EXPECT_EQ(options->optionImageView(1)->image().name(), "b.png");
    options->setSelectedIndex(2);  // no selected picture for it
    EXPECT_EQ(options->selectedIndex(), -1);
    // One report per call: 1 selected, -1 for the repeated 1, and -1 again for option 2, although
    // nothing was selected by then.
    EXPECT_EQ(log->picked, (std::vector<int>{1, -1, -1}));

    // Buttons are found by tag, counted from the base; the base itself is option 0.
    auto* button = options->viewWithTagAs<ui::Button>(VisualOptionView::kButtonTagBase);
    ASSERT_NE(button, nullptr);
    tap(*button, {10, 10});
    EXPECT_EQ(options->selectedIndex(), 0);
    EXPECT_TRUE(ui::Animation::isAnimating(options->optionImageView(0)));  // a tap bounces
    // Long enough for the bounce to end. The picture must then be back at the identity transform,
    // not left scaled.
    platform::MainLoop::main().advance(1);
    EXPECT_FALSE(ui::Animation::isAnimating(options->optionImageView(0)));
    EXPECT_EQ(options->optionImageView(0)->transform(), ui::AffineTransform());
    EXPECT_EQ(log->picked.back(), 0);
}

TEST_F(Elements, AlignedContent) {
    const ui::Image icon = ui::Image::named("icon.png");
    // Default measurer: 0.6 x 16 points per character of the bold 16 label font.
    struct Case { int alignment; float iconX; } cases[] = {{0, 0}, {1, 119}, {2, 238}, {7, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alignment);
        KVAlignedContentView v(ui::Rect(0, 0, 320, 40), icon, "", c.alignment);
        // The view is made with empty text, so this also checks that a new text moves the icon and
        // label.
        v.setText("Speed");  // 48 wide: free width 320 - (30 + 4 + 48) = 238
        EXPECT_EQ(v.iconView()->frame(), ui::Rect(c.iconX, 0, 30, 40));
        EXPECT_EQ(v.textLabel()->frame().x(), c.iconX + 34);
    }
    KVAlignedContentView v(ui::Rect(0, 0, 320, 40), icon, "Speed", 2);
    EXPECT_EQ(v.iconLabelGap(), 2);
    EXPECT_EQ(v.getXOffsetForLabelSize({48, 20}), 320 - (48 + 30 + 2));
    v.setAlignment(1);
    // The content is 49 + 30 + 2 = 81 wide, half of it 40.5; 119.5 becomes a whole 120, so the
    // icon starts on a full point.
    EXPECT_EQ(v.getXOffsetForLabelSize({49, 20}), 120);  // 160 - 40.5, rounded
}

TEST_F(Elements, FilledImageNeedsAColour) {
    KVFilledImageView v(ui::Rect(0, 0, 40, 40));
    v.setImage(ui::Image::named("icon.png"));
    // Without a colour nothing may be drawn, and saved states must be balanced again. The view
    // still yields an image of its full size.
    ui::RecordingContext bare;
    v.draw(bare, v.bounds());
    EXPECT_TRUE(bare.ops.empty());
    EXPECT_EQ(bare.depth(), 0);
    EXPECT_EQ(v.imageOfView().size(), (ui::Size{40, 40}));

    v.setFillColor(ui::Color::red());
    ui::RecordingContext ctx;
    v.draw(ctx, v.bounds());
    ASSERT_GE(ctx.ops.size(), 2u);
    EXPECT_EQ(ctx.count(ui::DrawOp::Kind::Image), 1u);
    // SourceIn keeps the colour only where something is already drawn, so the fill takes on the
    // image's shape. The transparency layer confines that to this view, and it must be closed
    // again by the end.
    bool sourceInFill = false;
    for (const auto& op : ctx.ops)
        sourceInFill |= op.kind == ui::DrawOp::Kind::Fill && op.state.blendMode == ui::BlendMode::SourceIn;
    EXPECT_TRUE(sourceInFill);
    EXPECT_EQ(ctx.transparencyLayerDepth(), 0);
}

}  // namespace
