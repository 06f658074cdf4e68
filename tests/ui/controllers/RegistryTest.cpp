#include <gtest/gtest.h>

#include "../UiTestFixture.h"
#include "ui/ControllerRegistry.h"
#include "ui/NavigationItem.h"
#include "ui/TabBarItem.h"
#include "ui/Screen.h"
#include "ui/ViewController.h"

using namespace ui;

class RegistryTest : public UiTest {};

TEST_F(RegistryTest, NamesResolveToFreshControllersAndUnknownNamesToNothing) {
    struct Switch : ViewController {
        using ViewController::ViewController;
        std::string className() const override { return "SwitchViewController"; }
    };
    auto& reg = ControllerRegistry::shared();
    reg.add("SwitchViewController", [] { return std::make_shared<Switch>("SwitchViewController"); });
    auto a = reg.make("SwitchViewController");
    auto b = reg.make("SwitchViewController");
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->className(), "SwitchViewController");
    EXPECT_EQ(a->layoutName(), "SwitchViewController");
    EXPECT_EQ(reg.make("NoSuchLayout"), nullptr);
    EXPECT_TRUE(reg.has("SwitchViewController"));
}

TEST_F(RegistryTest, ViewsLoadOnceOnFirstUseAtTheScreensSize) {
    struct Counting : ViewController {
        int loads = 0;
        void viewDidLoad() override { ++loads; }
    };
    auto vc = std::make_shared<Counting>();
    EXPECT_FALSE(vc->isViewLoaded());
    vc->view();
    vc->view();
    EXPECT_EQ(vc->loads, 1);
    EXPECT_EQ(vc->view()->frame(), (Rect{0, 20, 320, 460}));
    EXPECT_EQ(vc->view()->viewController(), vc.get());
    Screen::main().setTall(true);
    EXPECT_EQ(std::make_shared<ViewController>()->view()->frame().height(), 548);
    vc->setTitle("Settings");
    EXPECT_EQ(vc->navigationItem().title(), "Settings");
    EXPECT_EQ(vc->tabBarItem().title(), "Settings");
}
