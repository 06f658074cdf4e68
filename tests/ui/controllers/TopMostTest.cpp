// The window's top-most controller, remembered between changes of the controllers: every kind
// of change (presentation, tab, navigation stack, containment, the window's root) must show.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../UiTestFixture.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"
#include "ui/Window.h"

using namespace ui;

namespace {

struct Named : ViewController {
    explicit Named(std::string n) : name(std::move(n)) {}
    std::string name;
};

std::string nameOf(const ViewController* vc) {
    if (!vc) return "none";
    if (auto* n = dynamic_cast<const Named*>(vc)) return n->name;
    return vc->className();
}

}  // namespace

class TopMostTest : public UiTest {};

TEST_F(TopMostTest, EveryChangeOfTheControllersIsSeen) {
    auto root1 = std::make_shared<Named>("root1"), root2 = std::make_shared<Named>("root2");
    auto detail = std::make_shared<Named>("detail");
    auto nav1 = std::make_shared<NavigationController>(root1);
    auto nav2 = std::make_shared<NavigationController>(root2);
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({nav1, nav2});
    auto window = std::make_shared<Window>();
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    auto modalA = std::make_shared<Named>("modalA"), modalB = std::make_shared<Named>("modalB");
    auto modalC = std::make_shared<Named>("modalC"), other = std::make_shared<Named>("other");
    auto child = std::make_shared<Named>("child"), childModal = std::make_shared<Named>("childModal");

    struct Step {
        Step(const char* w, std::function<void()> c, std::string t, std::string d = {})
            : what(w), change(std::move(c)), top(std::move(t)), during(std::move(d)) {}
        const char* what;
        std::function<void()> change;
        std::string top;     // once the transitions are over
        std::string during;  // right after the change, when not the same
    };
    const Step steps[] = {
        {"nothing presented", [] {}, "TabBarController"},
        {"a tab not shown presents", [&] { root2->presentViewController(modalA, false); }, "TabBarController"},
        {"that tab is chosen", [&] { tabs->setSelectedIndex(1); }, "modalA"},
        {"and left again", [&] { tabs->setSelectedIndex(0); }, "TabBarController"},
        {"a pushed screen presents", [&] {
             nav1->pushViewController(detail, false);
             detail->presentViewController(modalB, false);
         }, "modalB"},
        {"dismissed", [&] { modalB->dismissViewController(false); }, "TabBarController"},
        {"presenting, popped", [&] {
             detail->presentViewController(modalC, false);
             nav1->popViewController(false);
         }, "TabBarController"},
        {"stacked again", [&] { nav1->setViewControllers({root1, detail}); }, "modalC"},
        {"the tabs replaced", [&] { tabs->setViewControllers({nav2}); }, "modalA"},
        {"a contained child presents", [&] {
             modalA->addChildViewController(child);
             child->presentViewController(childModal, false);
         }, "childModal"},
        {"the child leaves its parent", [&] { child->removeFromParentViewController(); }, "modalA"},
        {"presented animated: on top at once", [&] {
             modalA->dismissViewController(false);
             root2->presentViewController(modalB, true);
         }, "modalB"},
        {"dismissed animated: gone when done", [&] { modalB->dismissViewController(true); }, "TabBarController",
         "modalB"},
        {"the window's root replaced", [&] { window->setRootViewController(other); }, "other"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(nameOf(window->topMostViewController()), step.during.empty() ? step.top : step.during);
        advance(ViewController::kTransitionDuration);
        EXPECT_EQ(nameOf(window->topMostViewController()), step.top);
        EXPECT_EQ(nameOf(window->topMostViewController()), step.top);  // asked again, unchanged
    }
}

// Between changes the answer is remembered: the same however often it is asked, and each window
// has its own.
TEST_F(TopMostTest, TwoWindowsEachKeepTheirOwn) {
    auto a = std::make_shared<Named>("a"), b = std::make_shared<Named>("b");
    Window first, second;
    first.setRootViewController(a);
    second.setRootViewController(b);
    EXPECT_EQ(first.topMostViewController(), a.get());
    EXPECT_EQ(second.topMostViewController(), b.get());
    auto modal = std::make_shared<Named>("modal");
    b->presentViewController(modal, false);
    EXPECT_EQ(first.topMostViewController(), a.get());
    EXPECT_EQ(second.topMostViewController(), modal.get());
    second.setRootViewController(nullptr);
    EXPECT_EQ(second.topMostViewController(), nullptr);
}
