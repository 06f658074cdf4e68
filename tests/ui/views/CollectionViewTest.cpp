/*
 * Checks how a collection view places its items, which of them get cells, and how touches turn
 * into highlight and selection calls. One object serves as both data source and delegate: it hands
 * out dequeued cells and records each request, highlight and choice. The cell class has to be
 * registered under its identifier before layout, because layout is what makes the view ask for
 * cells. The tests share one flow layout, whose numbers decide the expected frames and touch
 * points.
 */
#include <gtest/gtest.h>

#include "../UiTestFixture.h"
#include "ui/CollectionView.h"
#include "ui/Window.h"

using namespace ui;

namespace {
struct Icons : CollectionViewDataSource, CollectionViewDelegate {
    int count = 7, requests = 0;
    std::vector<int> chosen, touched;
    int collectionViewNumberOfItemsInSection(CollectionView&, int) override { return count; }
    std::shared_ptr<CollectionViewCell> collectionViewCellForItemAtIndexPath(CollectionView& cv, const IndexPath& ip) override {
        ++requests;
        auto cell = cv.dequeueReusableCellWithReuseIdentifierForIndexPath("ActionCell", ip);
        cell->setTag(ip.row);
        return cell;
    }
    void collectionViewDidSelectItemAtIndexPath(CollectionView&, const IndexPath& ip) override { chosen.push_back(ip.row); }
    void collectionViewDidHighlightItemAtIndexPath(CollectionView& cv, const IndexPath& ip) override {
        touched.push_back(ip.row);
        // The cell's state is sampled during the call itself, so the test can tell that
        // highlighting comes before the delegate is told. A touched item is on screen and
        // therefore has a cell to ask.
        highlightedWhenTold = cv.cellForItemAtIndexPath(ip)->isHighlighted();
    }
    bool highlightedWhenTold = false;
};

// In a view 284 wide, three items need 3 x 70 + 2 x 10 = 230 points and four would need 310, so a
// line holds three. The spare width goes into the gaps: (284 - 210) / 2 = 37, which puts the items
// at x 0, 107 and 214. Lines are 84 + 25 = 109 apart.
CollectionViewFlowLayout sheetLayout() {
    CollectionViewFlowLayout l;
    l.itemSize = {70, 84};
    l.minimumInteritemSpacing = 10;
    l.minimumLineSpacing = 25;
    return l;
}
}  // namespace

class CollectionViewTest : public UiTest {};

TEST_F(CollectionViewTest, FlowLayoutFillsLinesAndJustifiesThem) {
    auto icons = std::make_shared<Icons>();
    auto cv = std::make_shared<CollectionView>(Rect{18, 0, 284, 327}, sheetLayout());
    cv->registerClass<CollectionViewCell>("ActionCell");
    cv->setDataSource(icons);
    cv->setCollectionDelegate(icons);
    cv->layoutIfNeeded();
    EXPECT_EQ(cv->frameForItemAtIndexPath({0, 0}), (Rect{0, 0, 70, 84}));
    EXPECT_EQ(cv->frameForItemAtIndexPath({0, 2}).maxX(), 284);  // three a line, spread to the edges
    EXPECT_EQ(cv->frameForItemAtIndexPath({0, 3}).y(), 84 + 25);
    EXPECT_EQ(cv->frameForItemAtIndexPath({0, 6}).y(), 2 * (84 + 25));
    EXPECT_EQ(cv->contentSize().height, 3 * 84 + 2 * 25);
    // Three lines take 302 points and the view is 327 high, so all seven items are visible and
    // each is requested exactly once.
    EXPECT_EQ(cv->visibleCells().size(), 7u);
    EXPECT_EQ(icons->requests, 7);
}

TEST_F(CollectionViewTest, OnlyVisibleItemsHaveCellsAndTapsSelect) {
    auto icons = std::make_shared<Icons>();
    icons->count = 30;  // ten lines; three fit
    auto window = std::make_shared<Window>();
    auto cv = std::make_shared<CollectionView>(Rect{18, 0, 284, 300}, sheetLayout());
    window->addSubview(cv);
    cv->registerClass<CollectionViewCell>("ActionCell");
    cv->setDataSource(icons);
    cv->setCollectionDelegate(icons);
    cv->layoutIfNeeded();
    // Lines start at 0, 109, 218 and 327. The fourth begins below the 300 point view, which leaves
    // three lines of three cells.
    EXPECT_EQ(cv->visibleCells().size(), 9u);
    // Scrolling by five whole lines puts item 5 x 3 = 15 at the top left. Item 0 is then out of
    // view and has no cell.
    cv->setContentOffset({0, 5 * 109});
    cv->layoutIfNeeded();
    EXPECT_EQ(cv->cellForItemAtIndexPath({0, 0}), nullptr);
    ASSERT_NE(cv->cellForItemAtIndexPath({0, 15}), nullptr);
    window->tap({18 + 35, 42});  // the first item of the top line in view
    EXPECT_EQ(icons->chosen, std::vector<int>{15});
    EXPECT_TRUE(cv->cellForItemAtIndexPath({0, 15})->isSelected());
    // An identifier without a registered class yields null, not a default cell.
    EXPECT_EQ(cv->dequeueReusableCellWithReuseIdentifierForIndexPath("Unknown", {0, 0}), nullptr);
}

TEST_F(CollectionViewTest, AFingerDownHighlightsTheItemAndTellsTheDelegateBeforeItIsChosen) {
    auto icons = std::make_shared<Icons>();
    auto window = std::make_shared<Window>();
    auto cv = std::make_shared<CollectionView>(Rect{18, 0, 284, 300}, sheetLayout());
    window->addSubview(cv);
    cv->registerClass<CollectionViewCell>("ActionCell");
    cv->setDataSource(icons);
    cv->setCollectionDelegate(icons);
    cv->layoutIfNeeded();
    // The centre of the second item: the view starts at x 18, the item 107 further on, and half
    // its width is 35.
    const Point second{18 + 107 + 35, 42};
    window->sendTouch(TouchPhase::Began, second);
    EXPECT_EQ(icons->touched, std::vector<int>{1});
    EXPECT_TRUE(icons->highlightedWhenTold);
    EXPECT_TRUE(icons->chosen.empty());
    // Lifting the finger ends the highlight and makes the choice. It does not report a second
    // highlight, so touched still holds one entry.
    window->sendTouch(TouchPhase::Ended, second);
    EXPECT_FALSE(cv->cellForItemAtIndexPath({0, 1})->isHighlighted());
    EXPECT_EQ(icons->chosen, std::vector<int>{1});
    EXPECT_EQ(icons->touched, std::vector<int>{1});
}
