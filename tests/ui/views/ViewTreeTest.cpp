/*
 * Checks how a tree of views keeps its order, geometry, layout and drawing consistent while views
 * are added, moved and resized. Trees are built from plain views whose integer tags stand for
 * identity, so an expected order can be written as a list of numbers. Geometry is checked through
 * frames and point conversion, with expected values worked out by hand. Drawing is checked by
 * rendering into a recording context and examining the recorded operations and their device
 * positions, so no pixels are compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <vector>

#include "../UiTestFixture.h"
#include "ui/Label.h"
#include "ui/RecordingContext.h"
#include "ui/View.h"
#include "ui/Window.h"

using namespace ui;

class ViewTreeTest : public UiTest {
protected:
    static std::shared_ptr<View> tagged(int tag, Rect frame = {0, 0, 10, 10}) {
        auto v = std::make_shared<View>(frame);
        v->setTag(tag);
        return v;
    }
    // Lists the direct subviews from back to front, without descending into them; the last tag
    // belongs to the view brought to the front.
    static std::vector<int> tags(const View& v) {
        std::vector<int> out;
        for (auto& s : v.subviews()) out.push_back(s->tag());
        return out;
    }
};

TEST_F(ViewTreeTest, SubviewOrderOperations) {
    auto root = tagged(0);
    auto a = tagged(1), b = tagged(2), c = tagged(3), d = tagged(4);
    root->addSubview(a);
    root->addSubview(b);
    root->insertSubview(c, 0);
    EXPECT_EQ(tags(*root), (std::vector<int>{3, 1, 2}));
    root->insertSubviewAbove(d, c.get());
    EXPECT_EQ(tags(*root), (std::vector<int>{3, 4, 1, 2}));
    // From {3, 4, 1, 2}, bringing 3 to the front gives {4, 1, 2, 3}, then sending 2 to the back
    // gives {2, 4, 1, 3}.
    root->bringSubviewToFront(c.get());
    root->sendSubviewToBack(b.get());
    EXPECT_EQ(tags(*root), (std::vector<int>{2, 4, 1, 3}));
    root->insertSubviewBelow(c, a.get());  // moving within the same parent
    EXPECT_EQ(tags(*root), (std::vector<int>{2, 4, 3, 1}));
    root->insertSubview(a, 99);  // past the end: last
    EXPECT_EQ(tags(*root), (std::vector<int>{2, 4, 3, 1}));
    a->removeFromSuperview();
    EXPECT_EQ(a->superview(), nullptr);
    EXPECT_EQ(tags(*root), (std::vector<int>{2, 4, 3}));
}

TEST_F(ViewTreeTest, AddingToAnotherParentMovesTheViewAndCyclesAreRefused) {
    auto p1 = tagged(1), p2 = tagged(2), child = tagged(3);
    p1->addSubview(child);
    p2->addSubview(child);
    EXPECT_TRUE(p1->subviews().empty());
    EXPECT_EQ(child->superview(), p2.get());
    // Accepting this would close a loop in which each view is the other's superview. The call has
    // to leave both lists as they were, and adding a view to itself below is the shortest case of
    // the same rule.
    child->addSubview(p2);  // p2 is child's ancestor
    EXPECT_TRUE(child->subviews().empty());
    p2->addSubview(p2);
    EXPECT_EQ(p2->subviews().size(), 1u);
}

TEST_F(ViewTreeTest, TagLookupFindsSelfThenDepthFirst) {
    auto root = tagged(0);
    // Two views share tag 7 on purpose: one lies two levels down under the first child, the other
    // directly under the root. Expecting the deeper one proves that a branch is searched to its
    // end before its sibling is looked at.
    auto a = tagged(1), deep = tagged(7), later = tagged(7);
    root->addSubview(a);
    a->addSubview(deep);
    root->addSubview(later);
    EXPECT_EQ(root->viewWithTag(7), deep.get());
    EXPECT_EQ(root->viewWithTag(0), root.get());
    EXPECT_EQ(root->viewWithTag(99), nullptr);
}

TEST_F(ViewTreeTest, FrameCenterBoundsAndTransform) {
    auto v = std::make_shared<View>(Rect{10, 20, 100, 50});
    EXPECT_EQ(v->center(), (Point{60, 45}));
    EXPECT_EQ(v->bounds(), (Rect{0, 0, 100, 50}));
    v->setTransform(AffineTransform::scale(2, 2));
    // The centre (60, 45) stays put while 100 x 50 doubles to 200 x 100, so the origin is 60 - 100
    // = -40 and 45 - 50 = -5.
    EXPECT_EQ(v->frame(), (Rect{-40, -5, 200, 100}));  // scaled about the centre
    EXPECT_EQ(v->bounds(), (Rect{0, 0, 100, 50}));
    v->setTransform({});
    v->setBounds({5, 5, 100, 50});  // scrolling the content does not move the frame
    EXPECT_EQ(v->frame(), (Rect{10, 20, 100, 50}));
}

TEST_F(ViewTreeTest, ConvertsPointsThroughOffsetsScrollAndTransforms) {
    auto root = std::make_shared<View>(Rect{0, 0, 320, 480});
    auto a = std::make_shared<View>(Rect{10, 10, 100, 100});
    auto b = std::make_shared<View>(Rect{5, 5, 20, 20});
    root->addSubview(a);
    a->addSubview(b);
    // Offsets add up on the way out: 5 in a plus 10 in root is 15. A null target stands for the
    // outermost coordinates, which equal the root's here because its origin is zero.
    EXPECT_EQ(b->convertPointTo({0, 0}, nullptr), (Point{15, 15}));
    EXPECT_EQ(b->convertPointFrom({15, 15}, root.get()), (Point{0, 0}));
    a->setBounds({0, 40, 100, 100});  // scrolled down by 40
    // The scroll offset of a is taken off on the way up: y is 5 - 40 + 10 = -25. Converting only
    // as far as a, as below, leaves the offset out, because b's frame is already in a's content
    // coordinates.
    EXPECT_EQ(b->convertPointTo({0, 0}, root.get()), (Point{15, -25}));
    EXPECT_EQ(b->convertRectTo({0, 0, 20, 20}, a.get()), (Rect{5, 5, 20, 20}));
}

TEST_F(ViewTreeTest, AutoresizingSharesTheChangeAmongFlexibleParts) {
    // The parent grows by 100 across and 50 down. Flexible parts share that in proportion to their
    // old sizes: margins of 10 and 10 take 50 each, so x becomes 60, while a top margin of 10 and
    // a height of 20 take a third and two thirds of 50.
    struct Case {
        unsigned mask;
        Rect expected;
    } cases[] = {
        {AutoresizingNone, {10, 10, 80, 20}},
        {FlexibleWidth, {10, 10, 180, 20}},
        {FlexibleLeftMargin, {110, 10, 80, 20}},
        {FlexibleLeftMargin | FlexibleRightMargin, {60, 10, 80, 20}},
        {FlexibleTopMargin | FlexibleHeight, {10, 10 + 50 * 10 / 30.0f, 80, 20 + 50 * 20 / 30.0f}},
    };
    for (auto& c : cases) {
        auto parent = std::make_shared<View>(Rect{0, 0, 100, 40});
        auto child = std::make_shared<View>(Rect{10, 10, 80, 20});
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        // The child's frame is read straight after this, so resizing must not depend on an
        // explicit layout call.
        parent->setFrame({0, 0, 200, 90});
        EXPECT_EQ(child->frame(), c.expected) << c.mask;
    }
}

TEST_F(ViewTreeTest, LayoutRunsOncePerRequestFromTheTopDown) {
    struct Counting : View {
        using View::View;
        int layouts = 0;
        void layoutSubviews() override { ++layouts; }
    };
    auto parent = std::make_shared<Counting>(Rect{0, 0, 100, 100});
    auto child = std::make_shared<Counting>(Rect{0, 0, 10, 10});
    parent->addSubview(child);
    parent->layoutIfNeeded();
    // Nothing has asked for layout since the first call, so this one must not run it again.
    parent->layoutIfNeeded();
    EXPECT_EQ(parent->layouts, 1);
    EXPECT_EQ(child->layouts, 1);
    parent->setFrame({0, 0, 200, 100});  // a new size asks for layout
    parent->layoutIfNeeded();
    EXPECT_EQ(parent->layouts, 2);
    // The child's own size did not change, so its parent's new layout does not repeat the child's.
    EXPECT_EQ(child->layouts, 1);
}

TEST_F(ViewTreeTest, WindowHooksSeeMovesIntoAndOutOfTheWindow) {
    struct Watching : View {
        using View::View;
        std::vector<bool> inWindow;
        // Records whether a window is set at the moment of the call, which tells arrival (true)
        // from departure (false).
        void didMoveToWindow() override { inWindow.push_back(window() != nullptr); }
    };
    auto window = std::make_shared<Window>();
    auto parent = std::make_shared<View>(Rect{0, 0, 10, 10});
    auto child = std::make_shared<Watching>(Rect{0, 0, 10, 10});
    parent->addSubview(child);
    // Joining a parent that is in no window is no window move, so the hook stays silent until the
    // parent itself is added.
    EXPECT_TRUE(child->inWindow.empty());
    window->addSubview(parent);
    parent->removeFromSuperview();
    EXPECT_EQ(child->inWindow, (std::vector<bool>{true, false}));
}

TEST_F(ViewTreeTest, RenderDrawsBackgroundsClipsBordersAndSkipsHiddenViews) {
    auto root = std::make_shared<View>(Rect{0, 0, 100, 100});
    root->setBackgroundColor(Color::white());
    auto box = std::make_shared<View>(Rect{10, 20, 30, 30});
    box->setBackgroundColor(Color::red());
    box->setClipsToBounds(true);
    box->setBorderWidth(2);
    box->setBorderColor(Color::blue());
    root->addSubview(box);
    auto hidden = std::make_shared<View>(Rect{0, 0, 100, 100});
    hidden->setBackgroundColor(Color::green());
    hidden->setHidden(true);
    root->addSubview(hidden);
    auto label = std::make_shared<Label>(Rect{0, 0, 30, 12});
    label->setText("Hi");
    label->setFont(Font::system(10));  // one 12-point line
    box->addSubview(label);

    RecordingContext ctx;
    root->render(ctx);
    EXPECT_EQ(ctx.depth(), 0);  // balanced save/restore
    // The box covers y 20 to 50 on the device and the label its first 12 points, up to 32. So y 25
    // falls on the label and y 45, below, on the bare box.
    auto* fill = ctx.topFillAt({25, 25});
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->color, Color::white());  // the label's own background covers the box there
    auto* red = ctx.topFillAt({25, 45});
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->color, Color::red());
    EXPECT_EQ(red->deviceBounds(), (Rect{10, 20, 30, 30}));
    EXPECT_EQ(ctx.count(DrawOp::Kind::Clip), 1u);
    ASSERT_EQ(ctx.count(DrawOp::Kind::Stroke), 1u);
    auto* text = ctx.findText("Hi");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->deviceBounds().origin, (Point{10, 20}));
    for (auto& op : ctx.ops) EXPECT_NE(op.color, Color::green());
}

TEST_F(ViewTreeTest, AlphaMultipliesDownTheTree) {
    auto root = std::make_shared<View>(Rect{0, 0, 100, 100});
    root->setAlpha(0.5f);
    auto child = std::make_shared<View>(Rect{0, 0, 10, 10});
    child->setAlpha(0.5f);
    child->setBackgroundColor(Color::black());
    root->addSubview(child);
    RecordingContext ctx;
    root->render(ctx);
    // The root has no background colour, so the single fill is the child's and its alpha is 0.5 *
    // 0.5.
    ASSERT_EQ(ctx.count(DrawOp::Kind::Fill), 1u);
    EXPECT_FLOAT_EQ(ctx.ops.back().state.alpha, 0.25f);
}

// Children draw by z position, then in subview order; a z change or a move takes effect at once.
TEST_F(ViewTreeTest, DrawingOrderFollowsZPositionChangesAndMoves) {
    auto root = tagged(0, {0, 0, 100, 100});
    auto a = tagged(1), b = tagged(2), c = tagged(3);
    for (auto& v : {a, b, c}) {
        // Tag 2 becomes red 0.2, and order() multiplies by 10 and rounds to get 2 back; rounding
        // absorbs the float error that a plain cast would cut down.
        v->setBackgroundColor(Color(v->tag() / 10.0f, 0, 0, 1));  // its fill tells who drew
        root->addSubview(v);
    }
    auto order = [&] {
        RecordingContext ctx;
        root->render(ctx);
        std::vector<int> out;
        for (const DrawOp& op : ctx.ops)
            if (op.kind == DrawOp::Kind::Fill) out.push_back(static_cast<int>(std::lround(op.color.r * 10)));
        return out;
    };
    // Steps build on each other, so their order matters. Once a is back at z 0, c at -1 still
    // draws first, then a and b in subview order, giving {3, 1, 2}.
    struct Step {
        std::function<void()> change;
        std::vector<int> drawn;
        int hit;  // the topmost under a point all three cover
    } steps[] = {
        {[] {}, {1, 2, 3}, 3},
        {[&] { a->setZPosition(1); }, {2, 3, 1}, 1},
        {[&] { c->setZPosition(-1); }, {3, 2, 1}, 1},
        {[&] { a->setZPosition(0); }, {3, 1, 2}, 2},
        {[&] { root->bringSubviewToFront(a.get()); }, {3, 2, 1}, 1},
        {[&] { c->setZPosition(0); }, {2, 3, 1}, 1},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        steps[i].change();
        EXPECT_EQ(order(), steps[i].drawn) << "step " << i;
        // The view hit must be the one drawn last, so hit testing and drawing have to agree on the
        // same order after each change.
        View* hit = root->hitTest({5, 5});
        ASSERT_TRUE(hit) << "step " << i;
        EXPECT_EQ(hit->tag(), steps[i].hit) << "step " << i;
    }
}
