/*
 * Loads the main screen twice and records which notifications it posts, in order. Every load asks
 * whether a ride is still open, while the start of the application is announced at the first load
 * only, a fact the shared framework manager remembers. That manager has to exist before the screen
 * loads.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "app/database/DBModule.h"
#include "app/framework/FrameworkManager.h"
#include "app/login/KVLoginModuleViewController.h"
#include "app/ride/SwitchViewController.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"
#include "support/TempFolder.h"
#include "platform/NotificationCenter.h"
#include "ui/ControllerRegistry.h"
#include "ui/Window.h"

namespace {

class PlaceholderTest : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // Set once for the process. The folder is static too, because the database keeps pointing
        // at it after a test ends.
        static const bool databaseFolder = [] {
            static const testsupport::TempFolder dir("placeholder-db");
            DBModule::setDefaultDirectory(dir.path().string());
            return true;
        }();
        (void)databaseFolder;
        // The source reads this fixture's settings through a captured this, so TearDown must
        // replace it before the fixture is destroyed.
        FrameworkManager::setSettingsSource({[this] { return settings; }, [](KVFrameworkSettings&) {}});
        SwitchViewController::registerLayout();
        KVLoginModuleViewController::registerLayout();
    }
    void TearDown() override {
        FrameworkManager::resetForTesting();
        FrameworkManager::setSettingsSource({});
        FrameworkTest::TearDown();
    }
    std::shared_ptr<testsupport::FakeFrameworkSettings> settings = std::make_shared<testsupport::FakeFrameworkSettings>();
};

}  // namespace

TEST_F(PlaceholderTest, TheMainScreenAsksForAnOpenRideAtEveryLoadAndAnnouncesTheStartOnce) {
    std::vector<std::string> seen;
    std::vector<platform::ObserverToken> tokens;
    for (const char* n : {"kNotifyCheckForOpenSessionNow", "kNotifyAppStarted"})
        tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
            n, nullptr, [&](const platform::Notification& note) { seen.push_back(note.name); }));
    FrameworkManager::sharedFrameworkManager();  // the application's start-up made it
    auto first = ui::ControllerRegistry::shared().make("SwitchViewController");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->className(), "SwitchViewController");
    // Asking for the view loads the screen, and that posts both notifications.
    first->view();
    EXPECT_EQ(seen, (std::vector<std::string>{"kNotifyCheckForOpenSessionNow", "kNotifyAppStarted"}));
    EXPECT_TRUE(FrameworkManager::sharedFrameworkManager()->appStartHadFinished());
    // Another instance, so the missing second announcement shows that the state is not kept in the
    // screen.
    std::make_shared<SwitchViewController>()->view();  // a later load
    EXPECT_EQ(seen, (std::vector<std::string>{"kNotifyCheckForOpenSessionNow", "kNotifyAppStarted",
                                              "kNotifyCheckForOpenSessionNow"}));
}
