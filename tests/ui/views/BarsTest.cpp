/*
 * Exercises toolbars, bar button items, class-wide appearance settings, segmented control drawing
 * and view-to-image rendering. Toolbar tests put the bar in a window, lay it out, ask it for the
 * view of an item index and send touches at that view's centre in window coordinates. The
 * remaining tests inspect objects directly or read back what a recording context drew. Appearance
 * values, registered images and the image renderer are shared by the whole process, so whatever a
 * test changes there has to be put back before the next one runs.
 */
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
    // The appearance objects are reached through static calls and outlive the fixture, so each is
    // assigned an empty value here. Otherwise a background set by one test would show up in bars
    // built by a later one.
    void TearDown() override {
        NavigationBar::appearance() = {};
        Toolbar::appearance() = {};
        BarButtonItem::appearance() = {};
        SegmentedControl::appearance() = {};
        UiTest::TearDown();
    }
};

// Indices passed to viewForItem count every listed item, spaces included: Previous is 0, Next 1,
// the space 2 and Done 3. The space yields null because it has no view, so the tap loop leaves out
// 2.
TEST_F(BarsTest, ToolbarItemsSpreadAroundFlexibleSpaceAndTriggerTheirActions) {
    auto window = std::make_shared<Window>();
    auto bar = std::make_shared<Toolbar>(Rect{0, 436, 320, 44});
    window->addSubview(bar);
    std::vector<int> tapped;
    auto prev = std::make_shared<BarButtonItem>("Previous", BarButtonItem::Style::Bordered,
                                                [&](BarButtonItem& i) { tapped.push_back(i.tag()); });
    auto next = std::make_shared<BarButtonItem>("Next", BarButtonItem::Style::Bordered,
                                                [&](BarButtonItem& i) { tapped.push_back(i.tag()); });
    // Previous keeps the default tag 0, so the two actions with the same body record different
    // numbers: 0 for it and 1 for Next.
    next->setTag(1);
    auto done = std::make_shared<BarButtonItem>(BarButtonItem::SystemItem::Done, [&](BarButtonItem&) { tapped.push_back(9); });
    bar->setItems({prev, next, BarButtonItem::flexibleSpace(), done});
    bar->layoutIfNeeded();
    View* doneView = bar->viewForItem(3);
    ASSERT_NE(doneView, nullptr);
    EXPECT_EQ(bar->viewForItem(2), nullptr);
    EXPECT_EQ(doneView->frame().maxX(), 320 - 6);  // pushed to the right edge
    // The items before the space stay packed on the left: Next ends before 160, the middle of the
    // 320 point bar.
    EXPECT_LT(bar->viewForItem(1)->frame().maxX(), 160);
    for (int i : {0, 1, 3}) {
        View* v = bar->viewForItem(std::size_t(i));
        window->tap(v->convertPointTo(v->bounds().center(), nullptr));
    }
    EXPECT_EQ(tapped, (std::vector<int>{0, 1, 9}));
    EXPECT_EQ(done->title(), "Done");
}

// Items set again while a finger is down (a screen refreshing a button's state) keep their
// buttons: the touch ends on the same button and counts; titles and states follow the items.
TEST_F(BarsTest, ItemsSetAgainKeepTheirButtonsSoATouchUnderWayCounts) {
    auto window = std::make_shared<Window>();
    auto bar = std::make_shared<Toolbar>(Rect{0, 436, 320, 44});
    window->addSubview(bar);
    int downloads = 0, cancels = 0;
    auto download = std::make_shared<BarButtonItem>("Download", BarButtonItem::Style::Bordered, [&](BarButtonItem&) { ++downloads; });
    auto cancel = std::make_shared<BarButtonItem>("Cancel", BarButtonItem::Style::Bordered, [&](BarButtonItem&) { ++cancels; });
    bar->setItems({BarButtonItem::flexibleSpace(), download});
    bar->layoutIfNeeded();
    // Holding a shared pointer keeps the button alive after the toolbar lets go of it, so both the
    // identity check and the later superview check have a valid object.
    const std::shared_ptr<View> button = bar->viewForItem(1)->shared_from_this();
    const Point at = button->convertPointTo(button->bounds().center(), nullptr);
    window->sendTouch(TouchPhase::Began, at);
    download->setEnabled(true);
    download->setTitle("Download Map");
    bar->setItems(bar->items());
    bar->layoutIfNeeded();  // a frame painted meanwhile
    EXPECT_EQ(bar->viewForItem(1), button.get());
    EXPECT_EQ(static_cast<Button&>(*button).currentTitle(), "Download Map");
    window->sendTouch(TouchPhase::Ended, at);
    EXPECT_EQ(downloads, 1);

    // A state set before the items again shows; an item no longer listed loses its button.
    download->setEnabled(false);
    // The download item moves from index 1 to index 2 here. A button belongs to its item and not
    // to its position, which is why the next lookup uses 2.
    bar->setItems({cancel, BarButtonItem::flexibleSpace(), download});
    bar->layoutIfNeeded();
    // This reference is read again after the items are set once more. It relies on the toolbar
    // keeping the button of an item that stays listed.
    auto& disabled = static_cast<Button&>(*bar->viewForItem(2));
    EXPECT_FALSE(disabled.isEnabled());
    EXPECT_LT(disabled.titleLabel().textColor().a, 0.5f) << "a disabled item's title is dimmed";
    window->tap(disabled.convertPointTo(disabled.bounds().center(), nullptr));
    EXPECT_EQ(downloads, 1);
    download->setEnabled(true);
    bar->setItems(bar->items());
    bar->layoutIfNeeded();
    EXPECT_EQ(disabled.titleLabel().textColor().a, 1.0f);
    download->setEnabled(false);
    // Download is dropped while Cancel moves from index 0 to 1. The first must leave the view
    // tree, and the second must still answer a tap at its new place.
    bar->setItems({BarButtonItem::flexibleSpace(), cancel});
    bar->layoutIfNeeded();
    EXPECT_EQ(button->superview(), nullptr);
    View* cancelView = bar->viewForItem(1);
    window->tap(cancelView->convertPointTo(cancelView->bounds().center(), nullptr));
    EXPECT_EQ(cancels, 1);
}

TEST_F(BarsTest, ClassWideAppearanceFillsWhatInstancesLeaveUnset) {
    // Registering the image under its name lets Image::named find it without a file on disk.
    ImageLibrary::shared().registerImage(Image("navbar_tile.png", {1, 44}));
    NavigationBar::appearance().backgroundImage = Image::named("navbar_tile.png").stretchable(0, 0);
    BarButtonItem::appearance().backgrounds[StateNormal] = Image("navbar_btn", {20, 30}).resizable({5, 5, 5, 5});
    NavigationBar bar;
    EXPECT_EQ(bar.backgroundImage().name(), "navbar_tile.png");
    EXPECT_TRUE(bar.backgroundImage().isStretchable());
    Image own("own", {1, 44});
    // An image set on the instance wins over the class-wide one, which fills in for bars that have
    // none of their own.
    bar.setBackgroundImage(own);
    EXPECT_EQ(bar.backgroundImage().name(), "own");
    BarButtonItem item("Edit", BarButtonItem::Style::Bordered, {});
    EXPECT_EQ(item.backgroundImage(StateNormal).name(), "navbar_btn");
    // The class-wide background was given for the normal state alone. The highlighted state
    // reports a null image instead of borrowing the normal one.
    EXPECT_TRUE(item.backgroundImage(StateHighlighted).isNull());
    auto view = std::dynamic_pointer_cast<Button>(item.makeView(44));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->currentBackgroundImage().name(), "navbar_btn");
    // TearDown resets the appearances but not the image library, so the registered tile is removed
    // here.
    ImageLibrary::shared().clear();
}

TEST_F(BarsTest, SegmentImagesComeFromTheStateAndItsNeighbours) {
    SegmentedControl::appearance().backgrounds[StateSelected] = Image("segcontrol_sel", {20, 30});
    // A divider is keyed by the states of the segments on its two sides, left one first. With
    // segment 0 of two selected, the single boundary is selected to normal and picks this image.
    SegmentedControl::appearance().dividers[{StateSelected, StateNormal}] = Image("segcontrol_sel-uns", {2, 30});
    SegmentedControl seg({"A", "B"});
    seg.setFrame({0, 0, 200, 30});
    seg.setSelectedSegmentIndex(0);
    RecordingContext ctx;
    seg.render(ctx);
    const DrawOp* bg = ctx.findImage("segcontrol_sel");
    ASSERT_NE(bg, nullptr);
    // Two segments share 200 points, 100 each. The 2 point divider takes nothing from the selected
    // background's width.
    EXPECT_EQ(bg->rect, (Rect{0, 0, 100, 30}));
    ASSERT_NE(ctx.findImage("segcontrol_sel-uns"), nullptr);
}

TEST_F(BarsTest, RenderingToAnImageGoesThroughTheInstalledRenderer) {
    View v(Rect{0, 0, 40, 20});
    Image plain = v.renderToImage();
    EXPECT_FALSE(plain.isNull());
    EXPECT_EQ(plain.size(), (Size{40, 20}));
    // Without an argument the image is made at scale 2, while its size stays in points, 40 by 20.
    EXPECT_EQ(plain.scale(), 2);
    View::setImageRenderer([](View& view, float scale) { return Image("drawn", view.bounds().size, scale); });
    EXPECT_EQ(v.renderToImage(1).name(), "drawn");
    // The renderer is set through a static call and would stay in force for later tests; null
    // takes the lambda out again.
    View::setImageRenderer(nullptr);
}
