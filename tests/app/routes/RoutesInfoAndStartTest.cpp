// The Routes tab without an account, and the routes start menu.
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "RoutesTestSupport.h"
#include "app/database/DBModule.h"
#include "app/framework/FrameworkManager.h"
#include "app/routes/DownloadOfflineMapsViewController.h"
#include "app/routes/RoutesInfoViewController.h"
#include "app/routes/RoutesStartViewController.h"
#include "framework/core/KVNotifications.h"
#include "platform/NotificationCenter.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/EndFrameworkWork.h"
#include "support/TempFolder.h"
#include "ui/NavigationController.h"

using namespace routes_test;

namespace {

// Adds clean-up to RoutesTest for the process-wide FrameworkManager, which the register test below
// gives a fake settings source. A test here that touches the manager needs no clean-up of its own,
// even when an ASSERT ends it early.
class RoutesInfoAndStart : public RoutesTest {
protected:
    void TearDown() override {
        // Running work is ended before the manager it may use is reset. The settings source is
        // emptied too, so that the next test does not start from this one's fake, and the base
        // fixture is taken down last.
        testsupport::endFrameworkWork();
        FrameworkManager::resetForTesting();
        FrameworkManager::setSettingsSource({});
        RoutesTest::TearDown();
    }
};

TEST_F(RoutesInfoAndStart, InfoScreenSaysWhatAnAccountOffers) {
    auto info = std::make_shared<RoutesInfoViewController>();
    info->view();
    EXPECT_EQ(info->view()->backgroundColor(), ui::Color(0.255f, 0.180f, 0.133f, 1));
    EXPECT_EQ(info->titleLabel()->text(), "Join the Ambrevold community today and enjoy many great benefits for free");
    EXPECT_EQ(info->routesLabel()->text(), "Create and find routes for your outdoor activities");
    EXPECT_EQ(info->communityLabel()->text(), "Join a huge fitness community and share with your friends");
    EXPECT_FALSE(info->portalLabel()->text().empty());
    EXPECT_EQ(info->registerButton()->currentTitle(), "Register for Free");
    info->viewDidUnload();
    // Unloading gives up the outlet, so the button's title has to be read before this point.
    EXPECT_FALSE(info->registerButton());
}

TEST_F(RoutesInfoAndStart, RegisterForFreeSignsTheOfflineRiderOut) {
    // A static initialised by a lambda runs once per process, however often the test is repeated.
    // The folder is static as well because the default directory set here stays in force after the
    // test, so the folder must outlive it.
    static const bool databaseFolder = [] {
        static const testsupport::TempFolder dir("routes-info-db");
        DBModule::setDefaultDirectory(dir.path().string());
        return true;
    }();
    (void)databaseFolder;
    auto fake = std::make_shared<testsupport::FakeFrameworkSettings>();
    // The first callback hands out the same fake each time, and the second ignores what it is
    // given. The source is set before the test asks for the shared manager.
    FrameworkManager::setSettingsSource({[fake] { return fake; }, [](KVFrameworkSettings&) {}});
    auto manager = FrameworkManager::sharedFrameworkManager();
    ASSERT_TRUE(manager);
    int logouts = 0;
    // The observer counts through a reference to logouts, so the bag is declared after the counter
    // and destroyed before it.
    platform::ObserverBag bag;
    platform::NotificationCenter::defaultCenter().observe(bag, kNotifyLogout, nullptr, [&](const platform::Notification&) { ++logouts; });
    auto info = std::make_shared<RoutesInfoViewController>();
    info->view();
    info->registerButton()->sendActionsForControlEvents(ui::TouchUpInside);
    EXPECT_EQ(logouts, 1);
    EXPECT_FALSE(manager->currentUser());
}

TEST_F(RoutesInfoAndStart, StartMenuHasFourLargeButtonsAndOpensTheOfflineMaps) {
    auto start = std::make_shared<RoutesStartViewController>();
    // The menu needs a navigation controller around it, since the offline maps are pushed onto
    // that stack.
    auto nav = std::make_shared<ui::NavigationController>(start);
    nav->view();
    start->view();
    struct Case { std::shared_ptr<KVLargeButton> button; const char* title; const char* subtitle; } cases[] = {
        {start->myRoutesButton(), "My Routes", "Browse your favorites"},
        {start->aroundMeButton(), "Around Me", "Routes near your current position"},
        {start->searchButton(), "Search", "Search by ..."},
        {start->downloadButton(), "Download", "Access maps & directions offline"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.button);
        EXPECT_EQ(c.button->titleLabel()->text(), c.title);
        ASSERT_TRUE(c.button->subTitleLabel());
        EXPECT_EQ(c.button->subTitleLabel()->text(), c.subtitle);
        EXPECT_EQ(c.button->textShadowOffset(), 1);
    }
    EXPECT_TRUE(start->shouldAutorotateToInterfaceOrientation(1));
    EXPECT_FALSE(start->shouldAutorotateToInterfaceOrientation(3));

    // "Around Me" and "Search" react but lead nowhere.
    start->aroundMeButton()->button()->sendActionsForControlEvents(ui::TouchUpInside);
    start->searchButton()->button()->sendActionsForControlEvents(ui::TouchUpInside);
    // A screen could appear in two ways, pushed or presented, so both are ruled out.
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_FALSE(start->presentedViewController());
    start->downloadButton()->button()->sendActionsForControlEvents(ui::TouchUpInside);
    // The stack grows from 1 to 2. The size is asserted first so that the cast below looks at a
    // pushed screen and not at the menu itself.
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_TRUE(dynamic_cast<DownloadOfflineMapsViewController*>(nav->topViewController()));
}

}  // namespace
