// A page of a paging scroll view keeps its index and active state and never keeps its holder
// alive.
#include <gtest/gtest.h>

#include "app/ride/UIScrollViewPageController.h"

TEST(PageController, KeepsItsPlaceAndStateAndOnlyAWeakHolder) {
    auto page = std::make_shared<UIScrollViewPageController>();
    EXPECT_EQ(page->pageIndex(), 0);
    EXPECT_FALSE(page->isActive());
    EXPECT_EQ(page->rootViewController(), nullptr);

    page->setPageIndex(-3);
    page->setActive();
    EXPECT_EQ(page->pageIndex(), -3);
    EXPECT_TRUE(page->isActive());
    page->setInactive();
    EXPECT_FALSE(page->isActive());

    auto holder = std::make_shared<ui::ViewController>();
    page->setRootViewController(holder);
    EXPECT_EQ(page->rootViewController(), holder);
    std::weak_ptr<ui::ViewController> watch = holder;
    holder.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(page->rootViewController(), nullptr);
}
