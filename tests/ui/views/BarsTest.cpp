#include <gtest/gtest.h>

#include "../UiTestFixture.h"
#include "ui/ImageLibrary.h"
#include "ui/NavigationBar.h"
#include "ui/RecordingContext.h"
#include "ui/SegmentedControl.h"
#include "ui/Toolbar.h"
#include "ui/Window.h"

using namespace ui;

class BarsTest : public UiTest {
protected:
    void TearDown() override {
        NavigationBar::appearance() = {};
        Toolbar::appearance() = {};
        BarButtonItem::appearance() = {};
        SegmentedControl::appearance() = {};
        UiTest::TearDown();
    }
};

TEST_F(BarsTest, ToolbarItemsSpreadAroundFlexibleSpaceAndTriggerTheirActions) {
    auto window = std::make_shared<Window>();
    auto bar = std::make_shared<Toolbar>(Rect{0, 436, 320, 44});
    window->addSubview(bar);
    std::vector<int> tapped;
    auto prev = std::make_shared<BarButtonItem>("Previous", BarButtonItem::Style::Bordered,
                                                [&](BarButtonItem& i) { tapped.push_back(i.tag()); });
    auto next = std::make_shared<BarButtonItem>("Next", BarButtonItem::Style::Bordered,
                                                [&](BarButtonItem& i) { tapped.push_back(i.tag()); });
    next->setTag(1);
    auto done = std::make_shared<BarButtonItem>(BarButtonItem::SystemItem::Done, [&](BarButtonItem&) { tapped.push_back(9); });
    bar->setItems({prev, next, BarButtonItem::flexibleSpace(), done});
    bar->layoutIfNeeded();
    View* doneView = bar->viewForItem(3);
    ASSERT_NE(doneView, nullptr);
    EXPECT_EQ(bar->viewForItem(2), nullptr);
    EXPECT_EQ(doneView->frame().maxX(), 320 - 6);  // pushed to the right edge
    EXPECT_LT(bar->viewForItem(1)->frame().maxX(), 160);
    for (int i : {0, 1, 3}) {
        View* v = bar->viewForItem(std::size_t(i));
        window->tap(v->convertPointTo(v->bounds().center(), nullptr));
    }
    EXPECT_EQ(tapped, (std::vector<int>{0, 1, 9}));
    EXPECT_EQ(done->title(), "Done");
}

TEST_F(BarsTest, ClassWideAppearanceFillsWhatInstancesLeaveUnset) {
    ImageLibrary::shared().registerImage(Image("navbar_tile.png", {1, 44}));
    NavigationBar::appearance().backgroundImage = Image::named("navbar_tile.png").stretchable(0, 0);
    BarButtonItem::appearance().backgrounds[StateNormal] = Image("navbar_btn", {20, 30}).resizable({5, 5, 5, 5});
    NavigationBar bar;
    EXPECT_EQ(bar.backgroundImage().name(), "navbar_tile.png");
    EXPECT_TRUE(bar.backgroundImage().isStretchable());
    Image own("own", {1, 44});
    bar.setBackgroundImage(own);
    EXPECT_EQ(bar.backgroundImage().name(), "own");
    BarButtonItem item("Edit", BarButtonItem::Style::Bordered, {});
    EXPECT_EQ(item.backgroundImage(StateNormal).name(), "navbar_btn");
    EXPECT_TRUE(item.backgroundImage(StateHighlighted).isNull());
    auto view = std::dynamic_pointer_cast<Button>(item.makeView(44));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->currentBackgroundImage().name(), "navbar_btn");
    ImageLibrary::shared().clear();
}

TEST_F(BarsTest, SegmentImagesComeFromTheStateAndItsNeighbours) {
    SegmentedControl::appearance().backgrounds[StateSelected] = Image("segcontrol_sel", {20, 30});
    SegmentedControl::appearance().dividers[{StateSelected, StateNormal}] = Image("segcontrol_sel-uns", {2, 30});
    SegmentedControl seg({"A", "B"});
    seg.setFrame({0, 0, 200, 30});
    seg.setSelectedSegmentIndex(0);
    RecordingContext ctx;
    seg.render(ctx);
    const DrawOp* bg = ctx.findImage("segcontrol_sel");
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->rect, (Rect{0, 0, 100, 30}));
    ASSERT_NE(ctx.findImage("segcontrol_sel-uns"), nullptr);
}

TEST_F(BarsTest, RenderingToAnImageGoesThroughTheInstalledRenderer) {
    View v(Rect{0, 0, 40, 20});
    Image plain = v.renderToImage();
    EXPECT_FALSE(plain.isNull());
    EXPECT_EQ(plain.size(), (Size{40, 20}));
    EXPECT_EQ(plain.scale(), 2);
    View::setImageRenderer([](View& view, float scale) { return Image("drawn", view.bounds().size, scale); });
    EXPECT_EQ(v.renderToImage(1).name(), "drawn");
    View::setImageRenderer(nullptr);
}
