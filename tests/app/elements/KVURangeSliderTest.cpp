#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "app/elements/KVURangeSlider.h"
#include "ElementTouches.h"

namespace {

// A 320-point slider whose scale is 260 points wide: with the range 0...260, value v sits at x = 30 + v.
std::shared_ptr<KVURangeSlider> slider(float low, float high, float minimumRange = 0) {
    auto parent = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 400));
    auto s = std::make_shared<KVURangeSlider>(ui::Rect(0, 200, 320, 60));
    parent->addSubview(s);
    s->setMinimumValue(0);
    s->setMaximumValue(260);
    s->setMinimumRange(minimumRange);
    s->setSelectedMinimumValue(low);
    s->setSelectedMaximumValue(high);
    s->layoutIfNeeded();
    static std::vector<std::shared_ptr<ui::View>> keepAlive;
    keepAlive.push_back(parent);
    return s;
}

struct Events {
    int valueChanged = 0;
    explicit Events(KVURangeSlider& s) {
        s.addTarget([this](ui::Control&) { ++valueChanged; }, ui::ValueChanged);
    }
};

TEST(KVURangeSlider, ScaleAndLayout) {
    auto s = slider(50, 200);
    EXPECT_FLOAT_EQ(s->xForValue(0), 30);
    EXPECT_FLOAT_EQ(s->xForValue(260), 290);
    EXPECT_FLOAT_EQ(s->valueForX(160), 130);
    // Thumbs 1.5 x the height wide, centred vertically in the slider even when it does not sit
    // at the top of its parent.
    EXPECT_EQ(s->minThumb()->frame(), ui::Rect(80 - 45, 0, 90, 60));
    EXPECT_EQ(s->maxThumb()->center(), (ui::Point{230, 30}));
    EXPECT_FLOAT_EQ(s->track()->frame().x(), 80);
    EXPECT_FLOAT_EQ(s->track()->frame().width(), 150);
    // Subviews back to front: track, highlight, lower thumb, upper thumb.
    ASSERT_EQ(s->subviews().size(), 4u);
    EXPECT_EQ(s->subviews()[2], s->minThumb());
    EXPECT_EQ(s->subviews()[3], s->maxThumb());
}

TEST(KVURangeSlider, OverlappingThumbsPickTheCloserByWholePoints) {
    struct Case { float touchX; bool lower; } cases[] = {
        {158, true},     // 3 from the lower centre, 7 from the upper
        {160.5f, false}, // 5.5 -> 5 against -4.5 -> 4
        {160, false},    // a tie goes to the upper thumb
        {140, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.touchX);
        auto s = slider(125, 135);  // centres at 155 and 165
        touchDown(*s, {c.touchX, 30});
        EXPECT_EQ(s->minThumbOn(), c.lower);
        EXPECT_EQ(s->maxThumbOn(), !c.lower);
        EXPECT_FLOAT_EQ(s->distanceFromCenter(), c.touchX - (c.lower ? 155 : 165));
        touchUp(*s, {c.touchX, 30});
        EXPECT_FALSE(s->minThumbOn() || s->maxThumbOn());
    }
}

TEST(KVURangeSlider, DraggingKeepsTheMinimumRangeAndTheEnds) {
    auto s = slider(50, 200, 20);
    Events events(*s);
    touchDown(*s, {85, 30});  // 5 right of the lower centre
    touchMove(*s, {150, 30});
    EXPECT_FLOAT_EQ(s->selectedMinimumValue(), 115);  // follows the finger, keeping the offset
    touchMove(*s, {305, 30});
    EXPECT_FLOAT_EQ(s->selectedMinimumValue(), 180);  // stops minimumRange below the upper value
    touchMove(*s, {-40, 30});
    EXPECT_FLOAT_EQ(s->selectedMinimumValue(), 0);
    EXPECT_FLOAT_EQ(s->minThumb()->center().x, 30);
    touchUp(*s, {-40, 30});
    EXPECT_EQ(events.valueChanged, 3);

    touchDown(*s, {230, 30});
    touchMove(*s, {400, 30});
    EXPECT_FLOAT_EQ(s->selectedMaximumValue(), 260);
    touchMove(*s, {0, 30});
    EXPECT_FLOAT_EQ(s->selectedMaximumValue(), 20);  // minimumRange above the lower value
    EXPECT_FLOAT_EQ(s->track()->frame().width(), 20);
    touchUp(*s, {0, 30});
    EXPECT_EQ(events.valueChanged, 5);
}

TEST(KVURangeSlider, TouchOutsideTheThumbsChangesNothing) {
    auto s = slider(50, 200);
    Events events(*s);
    touchDown(*s, {160, 30});
    touchMove(*s, {100, 30});
    touchUp(*s, {100, 30});
    EXPECT_EQ(events.valueChanged, 0);
    EXPECT_FLOAT_EQ(s->selectedMinimumValue(), 50);
    EXPECT_FLOAT_EQ(s->selectedMaximumValue(), 200);
}

TEST(KVURangeSlider, ValuesSetInCodeMoveTheThumbsAtTheNextLayoutWithoutEvents) {
    auto s = slider(50, 200);
    Events events(*s);
    s->setSelectedMinimumValue(100);
    EXPECT_FLOAT_EQ(s->minThumb()->center().x, 80);
    s->setNeedsLayout();
    s->layoutIfNeeded();
    EXPECT_FLOAT_EQ(s->minThumb()->center().x, 130);
    EXPECT_EQ(events.valueChanged, 0);
}

TEST(KVURangeSlider, EmptyRangeStaysFinite) {
    auto s = slider(0, 0);
    s->setMaximumValue(0);
    EXPECT_FLOAT_EQ(s->xForValue(0), 30);
    touchDown(*s, {30, 30});
    touchMove(*s, {200, 30});
    EXPECT_TRUE(std::isfinite(s->selectedMinimumValue()) && std::isfinite(s->selectedMaximumValue()));
}

}  // namespace
