// Manual entry: the new ride's start and sport, values from the pickers (the start following
// the duration until the start is chosen), the calories cap and estimate, the checks before
// saving, and the end of the chain with or without the editor and the share dialog.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/database/DBTestSupport.h"
#include "app/history/AddSessionTableViewController.h"
#include "app/history/HistoryViewSessionController.h"
#include "app/settings/FennowlarkSettings.h"
#include "framework/core/KVFramework.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVUser.h"
#include "platform/MainLoop.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "platform/analytics/Analytics.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FrameworkTestEnvironment.h"
#include "ui/Animation.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace addsession_test {

struct Ended : AddSessionDelegate {
    std::vector<bool> results;
    void addSessionTableViewControllerDidFinishWithSuccess(AddSessionTableViewController&, bool success) override {
        results.push_back(success);
    }
};

class ManualEntry : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        ui::Animation::resetAll();
        platform::MainLoop::main().useVirtualClock(1'700'000'000'000);
        defaults = std::make_unique<platform::UserDefaults>((dataDir() / "defaults.json").string());
        secrets = std::make_unique<platform::SecretStore>((dataDir() / "secrets.json").string());
        FennowlarkSettings::Options o;
        o.defaults = defaults.get();
        o.secrets = secrets.get();
        o.preferredLanguages = {"en"};
        o.localeUsesMetric = true;
        o.versionCheck = [](platform::UserDefaults&) {};
        settings = std::make_shared<FennowlarkSettings>(o);
        settings->setShowAdditionalInfoDialog(false);
        db = openTestDB(folder.path());
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(delegate, settings, db, {});
    }
    void TearDown() override {
        AddSessionTableViewController::setShareDialogPresenter(nullptr);
        window.reset();
        db.reset();
        ui::Animation::resetAll();
        FrameworkTest::TearDown();
        settings.reset();
    }
    std::shared_ptr<AddSessionTableViewController> open() {
        auto screen = std::make_shared<AddSessionTableViewController>();
        screen->setFinishDelegate(ended);
        auto nav = std::make_shared<ui::NavigationController>(screen);
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        return screen;
    }
    TempDir folder;
    std::shared_ptr<ThreadsafeDBModule> db;
    std::unique_ptr<platform::UserDefaults> defaults;
    std::unique_ptr<platform::SecretStore> secrets;
    std::shared_ptr<FennowlarkSettings> settings;
    std::shared_ptr<testsupport::FakeFrameworkDelegate> delegate = std::make_shared<testsupport::FakeFrameworkDelegate>();
    std::shared_ptr<Ended> ended = std::make_shared<Ended>();
    std::shared_ptr<ui::Window> window;
};

TEST_F(ManualEntry, NewRideStartsNowInTheLastSport) {
    for (auto [last, expected] : {std::pair{1234, 3}, std::pair{4, 4}}) {
        settings->setLastSportType(last);
        auto screen = open();
        EXPECT_TRUE(screen->session()->manuallyEntered());
        EXPECT_EQ(screen->session()->sportType(), expected);
        EXPECT_EQ(screen->session()->startUnixTimeStampInMilliseconds(), 1'700'000'000'000);
        EXPECT_EQ(screen->distanceValue()->text(), " ");
        EXPECT_EQ(screen->durationValue()->text(), " ");
    }
}

TEST_F(ManualEntry, DurationMovesTheStartUntilTheStartIsChosen) {
    auto screen = open();
    auto& pickers = *screen->valuePickers();
    screen->labelPickersValueForLabelChangedTo(pickers, *screen->durationValue(), platform::Value(3600.0));
    EXPECT_EQ(screen->session()->durationInMilliseconds(), 3600000);
    EXPECT_EQ(screen->session()->startUnixTimeStampInMilliseconds(), 1'700'000'000'000 - 3'600'000);
    EXPECT_TRUE(screen->showTimeChangedInfo());
    auto note = screen->tableViewViewForFooterInSection(*screen->tableView(), 1);
    ASSERT_TRUE(note);
    EXPECT_EQ(std::dynamic_pointer_cast<ui::Label>(note)->text(), "Start time updated based on duration.");

    screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), ui::IndexPath{1, 2});
    EXPECT_FALSE(screen->showTimeChangedInfo());
    EXPECT_FALSE(screen->tableViewViewForFooterInSection(*screen->tableView(), 1));
    screen->labelPickersValueForLabelChangedTo(pickers, *screen->durationValue(), platform::Value(1800.0));
    EXPECT_EQ(screen->session()->startUnixTimeStampInMilliseconds(), 1'700'000'000'000 - 3'600'000);

    screen->labelPickersValueForLabelChangedTo(pickers, *screen->distanceValue(), platform::Value(10.0));
    EXPECT_FLOAT_EQ(screen->session()->distanceInMeter(), 10000);
    EXPECT_EQ(screen->distanceValue()->text(), "10.00 km");
}

TEST_F(ManualEntry, CaloriesAreCappedOrEstimated) {
    auto screen = open();
    auto& pickers = *screen->valuePickers();
    screen->labelPickersValueForLabelChangedTo(pickers, *screen->kCalTextField(), platform::Value("12000"));
    EXPECT_EQ(screen->kCalTextField()->text(), "9999");
    screen->labelPickersValueForLabelChangedTo(pickers, *screen->kCalTextField(), platform::Value("lots"));
    EXPECT_EQ(screen->kCalTextField()->text(), "");

    // Empty: the estimate for 10 km in 30 minutes, cut to a whole number.
    screen->labelPickersValueForLabelChangedTo(pickers, *screen->durationValue(), platform::Value(1800.0));
    screen->labelPickersValueForLabelChangedTo(pickers, *screen->distanceValue(), platform::Value(10.0));
    EXPECT_GT(screen->estimatedCalories(), 0);
    screen->save();
    EXPECT_EQ(screen->session()->kCalOverride(), std::int32_t(screen->estimatedCalories()));
}

TEST_F(ManualEntry, ChecksBeforeSavingAndTheEnd) {
    auto screen = open();
    screen->save();
    ASSERT_TRUE(screen->lastAlert());
    EXPECT_EQ(screen->lastAlert()->message(), "You have to provide either a duration or a distance!");
    EXPECT_EQ(screen->lastAlert()->numberOfButtons(), 1);

    screen->labelPickersValueForLabelChangedTo(*screen->valuePickers(), *screen->distanceValue(), platform::Value(5.0));
    screen->save();
    EXPECT_EQ(screen->lastAlert()->message(), "Do you really want to save session without duration?");
    EXPECT_TRUE(ended->results.empty());
    screen->alertViewClickedButtonAtIndex(*screen->lastAlert(), 1);
    // Stored for the current user; a local user ends at once without the share dialog.
    EXPECT_GT(screen->session()->lokalSessionID(), 0);
    auto stored = db->getSessionInfo(screen->session()->lokalSessionID());
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->manuallyEntered());
    EXPECT_EQ(ended->results, std::vector<bool>{true});
    bool logged = false;
    for (const auto& e : platform::Analytics::shared().events()) logged |= e.name == "Session (manual) created";
    EXPECT_TRUE(logged);
}

TEST_F(ManualEntry, LoggedInOnlineRiderGoesThroughEditorAndShareDialog) {
    auto user = std::make_shared<KVUser>();
    user->setIsLocal(false);
    delegate->user = user;
    settings->setShowAdditionalInfoDialog(true);
    int shared = 0;
    std::function<void()> shareDone;
    AddSessionTableViewController::setShareDialogPresenter(
        [&](ui::ViewController&, std::shared_ptr<KVSession>, std::function<void()> finished) {
            ++shared;
            shareDone = std::move(finished);
        });
    auto screen = open();
    screen->labelPickersValueForLabelChangedTo(*screen->valuePickers(), *screen->durationValue(), platform::Value(600.0));
    screen->labelPickersValueForLabelChangedTo(*screen->valuePickers(), *screen->distanceValue(), platform::Value(4.0));
    screen->save();
    platform::MainLoop::main().advance(1);  // the editor slides in
    auto* editorNav = dynamic_cast<ui::NavigationController*>(screen->presentedViewController());
    ASSERT_TRUE(editorNav);
    auto* editor = dynamic_cast<AdditionalSessionInfoViewController*>(editorNav->topViewController());
    ASSERT_TRUE(editor);
    editor->doneClicked();
    EXPECT_EQ(shared, 1);
    EXPECT_TRUE(ended->results.empty());
    shareDone();
    EXPECT_EQ(ended->results, std::vector<bool>{true});
    screen->dismissViewController(false);

    // Cancel ends without a ride.
    auto again = open();
    again->cancel();
    EXPECT_EQ(ended->results, (std::vector<bool>{true, false}));
}

TEST_F(ManualEntry, HistoryFooterOpensTheEntryAndClosesTheChain) {
    auto list = std::make_shared<HistoryViewSessionController>(db);
    auto nav = std::make_shared<ui::NavigationController>(list);
    window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    ASSERT_TRUE(list->footerView());
    list->addManualSession();
    platform::MainLoop::main().advance(1);
    auto* entryNav = dynamic_cast<ui::NavigationController*>(list->presentedViewController());
    ASSERT_TRUE(entryNav);
    auto* entry = dynamic_cast<AddSessionTableViewController*>(entryNav->topViewController());
    ASSERT_TRUE(entry);
    entry->labelPickersValueForLabelChangedTo(*entry->valuePickers(), *entry->distanceValue(), platform::Value(12.0));
    entry->labelPickersValueForLabelChangedTo(*entry->valuePickers(), *entry->durationValue(), platform::Value(2400.0));
    entry->save();
    platform::MainLoop::main().advance(1);
    EXPECT_FALSE(list->presentedViewController());
    EXPECT_EQ(list->overallStatistics().numberOfSessions, 1);
}

}  // namespace addsession_test
