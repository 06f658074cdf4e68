#include <gtest/gtest.h>

#include "../UiTestFixture.h"
#include "LifeCycleLog.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"
#include "ui/TabBarItem.h"
#include "ui/Window.h"

using namespace ui;
using Log = std::vector<std::string>;

namespace {
std::string nameOf(ViewController& vc) {
    auto* l = dynamic_cast<LoggingController*>(&vc);
    return l ? l->name() : vc.className();
}

struct Veto : TabBarControllerDelegate {
    int refused = -1;  // this index is refused
    std::vector<std::string> heard;
    bool shouldSelectViewController(TabBarController& t, ViewController& vc) override {
        heard.push_back("should " + nameOf(vc));
        auto& c = t.viewControllers();
        return !(refused >= 0 && c[std::size_t(refused)].get() == &vc);
    }
    void didSelectViewController(TabBarController&, ViewController& vc) override {
        heard.push_back("did " + nameOf(vc));
    }
};
}  // namespace

class TabBarTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        log = std::make_shared<Log>();
        for (auto name : {"ride", "history", "settings"}) tabs.push_back(std::make_shared<LoggingController>(name, log));
        tabBar = std::make_shared<TabBarController>();
        tabBar->setViewControllers({tabs[0], tabs[1], tabs[2]});
        delegate = std::make_shared<Veto>();
        tabBar->setDelegate(delegate);
        window = std::make_shared<Window>();
        window->setRootViewController(tabBar);
        window->makeKeyAndVisible();
        log->clear();
    }
    void tapTab(int i) { window->tap(tabBar->tabBar().itemCenterInWindow(i)); }
    std::shared_ptr<Log> log;
    std::vector<std::shared_ptr<LoggingController>> tabs;
    std::shared_ptr<TabBarController> tabBar;
    std::shared_ptr<Veto> delegate;
    std::shared_ptr<Window> window;
};

TEST_F(TabBarTest, ATapAsksTheDelegateThenSwitchesAndTellsIt) {
    EXPECT_EQ(tabBar->selectedIndex(), 0);
    tapTab(2);
    EXPECT_EQ(tabBar->selectedIndex(), 2);
    EXPECT_EQ(delegate->heard, (std::vector<std::string>{"should settings", "did settings"}));
    EXPECT_EQ(*log, (Log{"settings.load", "ride.willDisappear", "settings.willAppear", "ride.didDisappear",
                         "settings.didAppear"}));
    EXPECT_EQ(tabs[2]->view()->superview(), tabBar->view().get());
    EXPECT_EQ(tabs[0]->view()->superview(), nullptr);
    EXPECT_EQ(tabs[2]->view()->frame(), (Rect{0, 0, 320, 411}));
}

TEST_F(TabBarTest, TheDelegatesVetoKeepsTheTab) {
    delegate->refused = 1;
    tapTab(1);
    EXPECT_EQ(tabBar->selectedIndex(), 0);
    EXPECT_EQ(delegate->heard, (std::vector<std::string>{"should history"}));
    EXPECT_TRUE(log->empty());
}

TEST_F(TabBarTest, SelectingInCodeAsksNobody) {
    tabBar->setSelectedIndex(1);
    EXPECT_EQ(tabBar->selectedViewController(), tabs[1].get());
    EXPECT_TRUE(delegate->heard.empty());
    EXPECT_EQ(tabBar->tabBar().selectedIndex(), 1);
    tabBar->setSelectedIndex(7);  // out of range: ignored
    EXPECT_EQ(tabBar->selectedIndex(), 1);
}

TEST_F(TabBarTest, InsertingKeepsTheSelectionAndTheItemsFollow) {
    tabBar->setSelectedIndex(1);
    auto routes = std::make_shared<LoggingController>("routes", log);
    routes->setTabBarItem(std::make_shared<TabBarItem>("Routes", Image(), 0));
    tabBar->insertViewController(routes, 1);
    EXPECT_EQ(tabBar->viewControllers().size(), 4u);
    EXPECT_EQ(tabBar->viewControllers()[1], routes);
    EXPECT_EQ(tabBar->selectedViewController(), tabs[1].get());
    EXPECT_EQ(tabBar->selectedIndex(), 2);
    ASSERT_EQ(tabBar->tabBar().items().size(), 4u);
    EXPECT_EQ(tabBar->tabBar().items()[1]->title(), "Routes");
}

TEST_F(TabBarTest, HidingTheBarGivesTheContentItsRoom) {
    tabBar->setTabBarHidden(true);
    EXPECT_TRUE(tabBar->tabBar().isHidden());
    EXPECT_EQ(tabs[0]->view()->frame().height(), 460);
    tapTab(2);  // where the bar was: nothing to tap
    EXPECT_EQ(tabBar->selectedIndex(), 0);
}

TEST_F(TabBarTest, ASecondTapOnANavigationTabGoesBackToItsRoot) {
    auto inner = std::make_shared<LoggingController>("inner", log);
    auto nav = std::make_shared<NavigationController>(inner);
    auto top = std::make_shared<LoggingController>("top", log);
    tabBar->setViewControllers({tabs[0], nav});
    nav->pushViewController(top, false);
    tapTab(1);
    EXPECT_EQ(nav->topViewController(), top.get());
    tapTab(1);
    advance(NavigationController::kPushDuration);
    EXPECT_EQ(nav->topViewController(), inner.get());
}

// A screen that makes its own view for the whole screen and leaves its resizing to its container
// (no resizing mask), at the root of a tab's stack and pushed on it: each fills the room between
// the navigation bar and the tab bar, and follows the tab bar as it goes and comes back.
TEST_F(TabBarTest, AStackInATabFitsItsScreensAboveTheBarWhateverTheirOwnResizing) {
    struct WholeScreen : ViewController {
        void loadView() override { setView(std::make_shared<View>(Rect{0, 0, 320, 416})); }
    };
    auto root = std::make_shared<WholeScreen>();
    auto nav = std::make_shared<NavigationController>(root);
    tabBar->setViewControllers({tabs[0], nav});
    tapTab(1);
    window->layoutIfNeeded();
    const Rect aboveTheBar{0, 44, 320, 460 - 44 - TabBar::kHeight};
    EXPECT_EQ(root->view()->frame(), aboveTheBar);

    tabBar->setTabBarHidden(true);
    window->layoutIfNeeded();
    EXPECT_EQ(root->view()->frame(), (Rect{0, 44, 320, 416}));
    tabBar->setTabBarHidden(false);
    window->layoutIfNeeded();
    EXPECT_EQ(root->view()->frame(), aboveTheBar);

    auto pushed = std::make_shared<WholeScreen>();
    nav->pushViewController(pushed, true);
    advance(NavigationController::kPushDuration);
    window->layoutIfNeeded();
    EXPECT_EQ(pushed->view()->frame(), aboveTheBar);
}
