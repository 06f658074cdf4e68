// A data folder on a file system that takes no lock: the program goes on, and the window says so
// once, in an alert over the first screen that the rider closes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "StartUpTestState.h"
#include "app/startup/StartUpLoadingViewController.h"
#include "app/startup/fennowlarkAppDelegate.h"
#include "framework/common/KVLocalization.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "support/TempFolder.h"
#include "support/WindowTouches.h"
#include "support/framework/EndFrameworkWork.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"
#include "ui/AlertView.h"

namespace {

// Fixture for a start whose data folder lock is refused. Each test makes the lock fail before it
// launches, so the failure is already recorded when the delegate starts, and TearDown puts the
// process-wide pieces back for the next test.
class DataFolderUnlocked : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // The first callback holds this fixture and hands out its one fake settings object; the
        // second leaves the settings passed to it alone.
        FrameworkManager::setSettingsSource({[this] { return settings; }, [](KVFrameworkSettings&) {}});
    }
    void TearDown() override {
        for (auto& a : ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex(-1, false);
        testsupport::endFrameworkWork();
        resetStartUpState();
        platform::Paths::releaseDataDirLockForTesting();
        // Zero is no error number: it replaces the ENOLCK put in by the tests, so later locks in
        // this process are no longer made to fail.
        platform::Paths::failLocksForTesting(0, 0);
        FrameworkTest::TearDown();
    }
    static void settle(double seconds) {
        platform::MainLoop::main().runUntilIdle();
        // Moving the clock makes timers due, and the second run does the work they leave queued.
        platform::MainLoop::main().advance(seconds);
        platform::MainLoop::main().runUntilIdle();
    }
    std::shared_ptr<testsupport::FakeFrameworkSettings> settings = std::make_shared<testsupport::FakeFrameworkSettings>();
};

}  // namespace

TEST_F(DataFolderUnlocked, TheRiderIsToldOnceOverTheFirstScreen) {
    std::string error;
    ASSERT_TRUE(platform::Paths::prepareDataDir(&error)) << error;
    platform::Paths::failLocksForTesting(ENOLCK, ENOLCK);
    // A refused lock is no error to the caller: the call still returns true, and the reason is
    // kept in dataDirLockFailure().
    ASSERT_TRUE(platform::Paths::lockDataDir(&error));
    const std::string why = platform::Paths::dataDirLockFailure();
    ASSERT_NE(why, "");

    auto window = std::make_shared<ui::Window>();
    fennowlarkAppDelegate::shared()->applicationDidFinishLaunchingWithOptions(window);
    settle(StartUpLoadingViewController::kLogoDuration + 1);
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    auto alert = ui::AlertView::topAlert();
    EXPECT_EQ(alert->title(), "Data folder not locked");
    // The alert shows the recorded reason as a sentence, with a capital N for its first letter and
    // a full stop at the end. The check above that the reason is not empty also keeps substr(1) in
    // range.
    EXPECT_EQ(alert->message(), "N" + why.substr(1) + ".");
    EXPECT_EQ(alert->window(), window.get());
    touches::tapAlertButton(*alert, "OK");
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());

    // The first screen shown again tells it no more.
    platform::NotificationCenter::defaultCenter().post("kNotifyLoadingViewFinished");
    settle(3);
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
}

// The alert's texts are looked up like every other text shown: a downloaded localization has them.
TEST_F(DataFolderUnlocked, TheAlertSpeaksTheDownloadedTexts) {
    const testsupport::TempFolder folder("unlocked");
    const auto downloaded = folder.path();
    std::filesystem::create_directories(downloaded / "en.lproj");
    // The keys are the English texts, and the two %@ take the folder and then the reason. The
    // stream is a temporary, so the file is closed at the end of this statement, before the bundle
    // is made.
    std::ofstream(downloaded / "en.lproj" / "Localizable.strings")
        << "\"Data folder not locked\" = \"Datenordner nicht gesperrt\";\n"
           "\"No lock can be taken on the data folder \\\"%@\\\" (%@): nothing keeps a second fennowlark from using "
           "it at the same time, so run only one on it.\" = \"Ordner %@ ohne Sperre (%@).\";\n"
           "\"OK\" = \"Gut\";\n";
    auto texts = KVLocalization::sharedLocalization();
    texts->setLocalizationBundle(
        std::make_shared<platform::Bundle>(downloaded.string(), std::vector<std::string>{"en"}));
    std::string error;
    ASSERT_TRUE(platform::Paths::prepareDataDir(&error)) << error;
    platform::Paths::failLocksForTesting(ENOLCK, ENOLCK);
    ASSERT_TRUE(platform::Paths::lockDataDir(&error));

    auto window = std::make_shared<ui::Window>();
    fennowlarkAppDelegate::shared()->applicationDidFinishLaunchingWithOptions(window);
    settle(StartUpLoadingViewController::kLogoDuration + 1);
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    auto alert = ui::AlertView::topAlert();
    EXPECT_EQ(alert->title(), "Datenordner nicht gesperrt");
    EXPECT_EQ(alert->message(), "Ordner " + platform::Paths::dataDir() +
                                    " ohne Sperre (its file system refuses locks: " + std::strerror(ENOLCK) + ").");
    touches::tapAlertButton(*alert, "Gut");
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
    // The localization object is shared by the process and would otherwise keep these texts for
    // later tests.
    texts->setLocalizationBundle(nullptr);
}
