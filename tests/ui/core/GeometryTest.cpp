/*
 * Checks rectangle, transform and path geometry by comparing results with numbers worked out by
 * hand. Each test builds its own values, so nothing is shared and order does not matter. Results
 * that stay exact in floating point or are rounded to whole numbers are compared exactly, while
 * those that pass through an inverse, a rotation or an arc get a small tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ui/AffineTransform.h"
#include "ui/Geometry.h"
#include "ui/Path.h"

using namespace ui;

TEST(Rect, ContainsIsHalfOpenAndNegativeSizesAreStandardized) {
    Rect r{10, 10, 20, 20};
    EXPECT_TRUE(r.contains(Point{10, 10}));
    // The far edge is 10 + 20 = 30 and is excluded; the other coordinate lies well inside, so each
    // check tests one edge alone.
    EXPECT_FALSE(r.contains(Point{30, 20}));
    EXPECT_FALSE(r.contains(Point{20, 30}));
    Rect flipped{30, 30, -20, -20};
    EXPECT_EQ(flipped.standardized(), r);
    EXPECT_TRUE(flipped.contains(Point{15, 15}));
}

TEST(Rect, IntersectionUnionAndIntegral) {
    Rect a{0, 0, 10, 10}, b{5, 5, 10, 10}, far{20, 20, 1, 1};
    EXPECT_EQ(a.intersection(b), (Rect{5, 5, 5, 5}));
    EXPECT_TRUE(a.intersection(far).isEmpty());
    EXPECT_FALSE(a.intersects(Rect{10, 0, 5, 5}));  // touching edges do not meet
    EXPECT_EQ(a.united(b), (Rect{0, 0, 15, 15}));
    // Edges are rounded outward, not the size: x runs from 0.5 to 10.6 and becomes 0 to 11, y from
    // 1.2 to 4.5 and becomes 1 to 5.
    EXPECT_EQ((Rect{0.5f, 1.2f, 10.1f, 3.3f}).integral(), (Rect{0, 1, 11, 4}));
    EXPECT_EQ((Rect{-0.5f, -0.5f, 1, 1}).integral(), (Rect{-1, -1, 2, 2}));
}

TEST(Rect, DivideCutsFromEachEdge) {
    struct Case {
        RectEdge edge;
        Rect slice, rest;
    } cases[] = {
        {RectEdge::MinX, {0, 0, 30, 50}, {30, 0, 70, 50}},
        {RectEdge::MaxX, {70, 0, 30, 50}, {0, 0, 70, 50}},
        {RectEdge::MinY, {0, 0, 100, 30}, {0, 30, 100, 20}},
        {RectEdge::MaxY, {0, 20, 100, 30}, {0, 0, 100, 20}},
    };
    for (auto& c : cases) {
        Rect s, r;
        Rect{0, 0, 100, 50}.divide(30, c.edge, &s, &r);
        EXPECT_EQ(s, c.slice) << int(c.edge);
        EXPECT_EQ(r, c.rest) << int(c.edge);
    }
    Rect s, r;
    // The slice is clamped to the 10 available, so the rest ends up with width 0 and not -30.
    Rect{0, 0, 10, 10}.divide(40, RectEdge::MinX, &s, &r);  // more than there is
    EXPECT_EQ(s, (Rect{0, 0, 10, 10}));
    EXPECT_EQ(r.width(), 0);
}

TEST(AffineTransform, ConcatOrderInverseAndRectBounds) {
    auto t = AffineTransform::scale(2, 2).concat(AffineTransform::translation(10, 0));
    EXPECT_EQ(t.apply(Point{1, 1}), (Point{12, 2}));  // scale first, then translate
    auto back = t.inverted().apply(Point{12, 2});
    EXPECT_NEAR(back.x, 1, 1e-5);
    EXPECT_NEAR(back.y, 1, 1e-5);
    // A quarter turn sends (x, y) to (-y, x), so the bounding box of the turned corners spans x
    // from -20 to 0 and y from 0 to 10.
    auto r = AffineTransform::rotation(float(M_PI / 2)).apply(Rect{0, 0, 10, 20});
    EXPECT_NEAR(r.x(), -20, 1e-4);
    EXPECT_NEAR(r.width(), 20, 1e-4);
    EXPECT_NEAR(r.height(), 10, 1e-4);
    EXPECT_TRUE(AffineTransform::scale(0, 1).inverted().isIdentity());  // singular: identity
}

TEST(Path, ShapesContainTheirInsideOnly) {
    Path round = Path::roundedRect({0, 0, 100, 50}, 20);
    EXPECT_TRUE(round.contains({50, 25}));
    EXPECT_FALSE(round.contains({1, 1}));  // cut off by the corner
    Path oval = Path::ellipse({0, 0, 100, 50});
    EXPECT_TRUE(oval.contains({50, 25}));
    // Inside the bounding box but outside the curve: (45/50)² + (20/25)² = 1.45, more than 1.
    EXPECT_FALSE(oval.contains({5, 5}));
    Rect r;
    EXPECT_TRUE(Path::rect({1, 2, 3, 4}).isRect(&r));
    EXPECT_EQ(r, (Rect{1, 2, 3, 4}));
    EXPECT_FALSE(oval.isRect(nullptr));
}

TEST(Path, ArcEndsWhereItShouldInBothDirections) {
    Path cw;
    cw.addArc({0, 0}, 10, 0, float(M_PI / 2), true);  // through +x, +y (down on screen)
    EXPECT_NEAR(cw.currentPoint().x, 0, 1e-4);
    EXPECT_NEAR(cw.currentPoint().y, 10, 1e-4);
    EXPECT_NEAR(cw.bounds().maxX(), 10, 1e-3);
    Path ccw;
    ccw.addArc({0, 0}, 10, 0, float(M_PI / 2), false);  // the long way round, through -y
    EXPECT_NEAR(ccw.currentPoint().y, 10, 1e-4);
    EXPECT_LT(ccw.bounds().minY(), -9);
}

TEST(Path, ArcToPointRoundsACorner) {
    Path p;
    p.moveTo({0, 5});
    p.addArcToPoint({0, 10}, {5, 10}, 5);  // a quarter circle into the corner (0, 10)
    EXPECT_NEAR(p.currentPoint().x, 5, 1e-4);
    EXPECT_NEAR(p.currentPoint().y, 10, 1e-4);
    // The arc's centre is (5, 5) and this point is about 6.4 away, beyond the radius of 5. With a
    // sharp corner it would be inside.
    EXPECT_FALSE(p.contains({0.5f, 9.5f}));  // the corner itself is cut
}
