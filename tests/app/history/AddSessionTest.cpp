// Manual entry: the new ride's start and sport, values from the pickers (the start following
// the duration until the start is chosen), the calories cap and estimate, the checks before
// saving, and the end of the chain with or without the editor and the share dialog.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/database/DBTestSupport.h"
#include "app/history/AddSessionTableViewController.h"
#include "app/history/HistoryViewSessionController.h"
#include "app/history/SessionCell.h"
#include "app/settings/FennowlarkSettings.h"
#include "framework/common/KVSportTypesHelper.h"
#include "framework/common/KVUnitConverter.h"
#include "framework/core/KVFramework.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVUser.h"
#include "platform/MainLoop.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "platform/analytics/Analytics.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/WindowTouches.h"
#include "support/framework/FrameworkTestEnvironment.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/NavigationBar.h"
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

TEST_F(ManualEntry, CancelEndsWithoutARide) {
    auto screen = open();
    const ui::View& cancel = *screen->navigationController()->navigationBar().leftViews().front();
    const ui::Rect r = cancel.convertRectTo(cancel.bounds(), nullptr);
    window->tap({r.midX(), r.midY()});
    EXPECT_EQ(ended->results, std::vector<bool>{false});
    EXPECT_LT(screen->session()->lokalSessionID(), 1);
}

// The rider's finger on the entry: rows, wheels, the panel's toolbar and Save, all through the
// window.
class ManualEntryByTouch : public ManualEntry {
protected:
    void SetUp() override {
        ManualEntry::SetUp();
        setenv("TZ", "UTC", 1);
        tzset();
        delegate->user = std::make_shared<KVUser>();  // 75 kg, male
    }
    void settle() {
        platform::MainLoop::main().advance(2);
        window->layoutIfNeeded();
    }
    void tapRow(AddSessionTableViewController& screen, const ui::IndexPath& ip) {
        touches::tapRow(*screen.tableView(), ip);
        settle();
    }
    void tap(const ui::View& v) {
        touches::tapView(*window, v);
        settle();
    }
    void turn(const ui::PickerView& wheel, int component, int row) {
        touches::turnWheelTo(*window, wheel, component, row);
        settle();
    }
    // Distance (whole units and tenths) and duration on their wheels, Next between them and
    // Done at the end.
    void enter(AddSessionTableViewController& screen, int wholes, int tenths, int hours, int minutes, int seconds) {
        auto& pickers = *screen.valuePickers();
        tapRow(screen, ui::IndexPath{1, 0});
        EXPECT_EQ(pickers.currentPicker(), pickers.distancePicker());
        turn(*pickers.distancePicker(), 0, wholes);
        turn(*pickers.distancePicker(), 1, tenths);
        tap(*pickers.toolbar()->viewForItem(1));  // Next
        EXPECT_EQ(pickers.currentPicker(), pickers.durationPicker());
        turn(*pickers.durationPicker(), 0, hours);
        turn(*pickers.durationPicker(), 1, minutes);
        turn(*pickers.durationPicker(), 2, seconds);
        tap(*pickers.toolbar()->viewForItem(3));  // Done
    }
    void save(AddSessionTableViewController& screen) { tap(*screen.navigationController()->navigationBar().rightViews().front()); }
};

// The start is what its wheels show, later than the present moment too; the ride is saved
// with it, whole minutes of a 64-bit date.
TEST_F(ManualEntryByTouch, TheStartFollowsItsWheelsPastThePresentMoment) {
    auto screen = open();
    const std::int64_t now = 1'700'000'000'000;  // 2023-11-14 22:13:20 UTC
    tapRow(*screen, ui::IndexPath{1, 2});
    auto& pickers = *screen->valuePickers();
    ASSERT_EQ(pickers.currentPicker(), pickers.dateTimePicker());
    const ui::PickerView& wheels = pickers.dateTimePicker()->wheels();
    struct Turn {
        const char* what;
        int component, rowsOn;
        std::int64_t laterMs;
    };
    std::int64_t expected = now / 60'000 * 60'000;  // the wheels keep whole minutes
    for (const Turn t : {Turn{"an hour later", 1, 1, 3'600'000}, Turn{"a day later", 0, 1, 86'400'000},
                         Turn{"a year of days later", 0, 365, 365LL * 86'400'000}}) {
        SCOPED_TRACE(t.what);
        turn(wheels, t.component, wheels.selectedRowInComponent(t.component) + t.rowsOn);
        expected += t.laterMs;
        EXPECT_EQ(screen->session()->startUnixTimeStampInMilliseconds(), expected);
        EXPECT_EQ(screen->timeValue()->text(), KVUnitConverter::getShortDateAndTimeStringFromUnixTimestampSeconds(expected / 1000));
    }
    tap(*pickers.toolbar()->viewForItem(3));  // Done
    enter(*screen, 20, 0, 1, 0, 0);
    save(*screen);
    EXPECT_FALSE(screen->lastAlert());
    const auto stored = db->getSessionInfo(screen->session()->lokalSessionID());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->startUnixTimeStampInMilliseconds(), expected);
}

// Any ride with a distance and a duration is saved, however fast the wheels make it; its
// calories are estimated at no more than 100 km/h and fit their whole-number column.
TEST_F(ManualEntryByTouch, AnyRideWithDistanceAndDurationIsSaved) {
    struct Case {
        const char* what;
        int wholes, tenths, hours, minutes, seconds;
    };
    const Case cases[] = {
        {"349.9 km in 1 s", 349, 9, 0, 0, 1},
        {"349.9 km in 1 h", 349, 9, 1, 0, 0},
        {"100.0 km in 1 h", 100, 0, 1, 0, 0},
    };
    std::vector<std::int32_t> calories;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto screen = open();
        enter(*screen, c.wholes, c.tenths, c.hours, c.minutes, c.seconds);
        save(*screen);
        EXPECT_FALSE(screen->lastAlert());
        EXPECT_EQ(ended->results.back(), true);
        const auto stored = db->getSessionInfo(screen->session()->lokalSessionID());
        ASSERT_TRUE(stored);
        EXPECT_NEAR(stored->distanceInMeter(), (c.wholes + c.tenths / 10.0) * 1000, 0.1);
        EXPECT_EQ(stored->durationInMilliseconds(), (c.hours * 3600 + c.minutes * 60 + c.seconds) * 1000);
        EXPECT_GE(stored->kCalOverride(), 0);
        calories.push_back(stored->kCalOverride());
    }
    ASSERT_EQ(calories.size(), 3u);
    EXPECT_EQ(calories[1], calories[2]);  // 349.9 km/h counts as 100 km/h
    EXPECT_LE(calories[0], calories[2]);
    EXPECT_EQ(ended->results.size(), 3u);
}

// Each value tapped stays in sight: the form moves up so that its row's value ends above the
// panel that slides up, and below the navigation bar; Done puts it back.
TEST_F(ManualEntryByTouch, TheValueTappedStaysAboveThePanel) {
    auto screen = open();
    auto& pickers = *screen->valuePickers();
    const ui::View& bar = screen->navigationController()->navigationBar();
    const float barFoot = bar.convertRectTo(bar.bounds(), nullptr).maxY();
    struct Row {
        const char* what;
        ui::IndexPath ip;
        const ui::View* value;
    };
    for (const Row r : {Row{"distance", {1, 0}, screen->distanceValue().get()}, Row{"duration", {1, 1}, screen->durationValue().get()},
                        Row{"start", {1, 2}, screen->timeValue().get()}, Row{"calories", {2, 0}, screen->kCalTextField().get()}}) {
        SCOPED_TRACE(r.what);
        tapRow(*screen, r.ip);
        const ui::Rect value = r.value->convertRectTo(r.value->bounds(), nullptr);
        const ui::Rect panel = pickers.container()->convertRectTo(pickers.container()->bounds(), nullptr);
        EXPECT_EQ(pickers.container()->frame(), pickers.containerFrameVisible());
        EXPECT_LE(value.maxY(), panel.y());
        EXPECT_GE(value.y(), barFoot);
        tap(*pickers.toolbar()->viewForItem(3));  // Done: the panel leaves the next row free
    }
}

// The estimate the empty calories field shows is the figure saved and shown again afterwards:
// one whole number, also where the estimate's fraction would round up.
TEST_F(ManualEntryByTouch, TheCaloriesShownBeforeSavingAreTheCaloriesSaved) {
    // A distance in one hour whose estimate lies well past half-way to the next whole number.
    int tenthsOfKm = 200;
    auto estimate = [](int tenths) {
        return KVSportTypesHelper::kCalForAvgSpeedInMeterPerSecondsTimeInSecondsWeightInKgSportTypeAndIsMale(
            float(tenths) * 100.0f / 3600.0f, 3600, 75, KVSportTypesHelper::kSportTypeCycling, true);
    };
    auto fraction = [&](int tenths) { return estimate(tenths) - std::floor(estimate(tenths)); };
    while (fraction(tenthsOfKm) < 0.6f || fraction(tenthsOfKm) > 0.9f) ++tenthsOfKm;
    settings->setLastSportType(KVSportTypesHelper::kSportTypeCycling);
    auto screen = open();
    enter(*screen, tenthsOfKm / 10, tenthsOfKm % 10, 1, 0, 0);
    const std::string shown = screen->kCalTextField()->placeholder();
    const std::string whole = std::to_string(static_cast<int>(estimate(tenthsOfKm)));
    EXPECT_EQ(shown, whole + " cal");
    save(*screen);
    const auto stored = db->getSessionInfo(screen->session()->lokalSessionID());
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::to_string(stored->kCalOverride()), whole);
}

// Calories still being typed when Save is tapped are read as they stand, without the cap of the
// finished entry, but no further than the ride's whole-number column goes.
TEST_F(ManualEntryByTouch, CaloriesTypedUnfinishedAreStoredWithinTheColumn) {
    auto screen = open();
    enter(*screen, 10, 0, 1, 0, 0);
    tapRow(*screen, ui::IndexPath{2, 0});
    ASSERT_TRUE(screen->kCalTextField()->isEditing());
    for (char digit : std::string("99999999999")) window->sendKey(ui::Key::Character, std::string(1, digit));
    save(*screen);
    const auto stored = db->getSessionInfo(screen->session()->lokalSessionID());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->kCalOverride(), 2147483647);
}

ui::NavigationBar* frontBar(ui::View& layer) {
    if (auto* bar = dynamic_cast<ui::NavigationBar*>(&layer); bar && !bar->isHidden()) return bar;
    for (const auto& v : layer.subviews())
        if (auto* bar = frontBar(*v)) return bar;
    return nullptr;
}

// The rider's road from the History footer to the list showing the new ride, every step a
// touch on the window: the wheels for distance and duration, Save, the editor's Done and, for
// a logged-in rider online, the share dialog's end. Nothing may stay on the window above the
// list afterwards.
TEST_F(ManualEntry, ARiderEntersARideFromTheHistoryFooterAndSeesItInTheList) {
    struct Case {
        const char* name;
        bool editor, loggedIn;
    };
    int stored = 0;
    for (const Case c : {Case{"editor, local rider", true, false}, Case{"no editor", false, false},
                         Case{"editor and share dialog", true, true}}) {
        SCOPED_TRACE(c.name);
        settings->setShowAdditionalInfoDialog(c.editor);
        settings->setAutomaticUploadEnabled(true);
        auto user = std::make_shared<KVUser>();
        user->setIsLocal(!c.loggedIn);
        if (c.loggedIn) {
            // The list shows the rides of the user marked current.
            user->setUserId(db->createUserLocal(false));
            ASSERT_EQ(db->setStdUser(user->userId()), 1);
        }
        delegate->user = user;
        // The share dialog's stand-in: a screen over the editor whose one button ends it as the
        // real dialog's end does (dismissed by the screen it was presented over, then reported).
        std::shared_ptr<ui::Button> shareDone;
        AddSessionTableViewController::setShareDialogPresenter(
            [&](ui::ViewController& over, std::shared_ptr<KVSession>, std::function<void()> finished) {
                auto dialog = std::make_shared<ui::ViewController>();
                shareDone = ui::Button::make(ui::Button::Type::RoundedRect, ui::Rect(100, 200, 120, 44));
                std::weak_ptr<ui::ViewController> weakOver = over.weak_from_this();
                shareDone->addTarget(
                    [weakOver, finished](ui::Control&) {
                        if (auto o = weakOver.lock()) o->dismissViewController(true);
                        finished();
                    },
                    ui::TouchUpInside);
                dialog->view()->addSubview(shareDone);
                over.presentViewController(std::make_shared<ui::NavigationController>(dialog), true);
            });

        auto list = std::make_shared<HistoryViewSessionController>(db);
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        window->setRootViewController(std::make_shared<ui::NavigationController>(list));
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        const std::size_t windowLayers = window->subviews().size();
        auto settle = [&] {
            platform::MainLoop::main().advance(2);
            window->layoutIfNeeded();
        };
        auto tapView = [&](ui::View& v) {
            const ui::Rect r = v.convertRectTo(v.bounds(), nullptr);
            window->tap({r.midX(), r.midY()});
            settle();
        };

        std::shared_ptr<ui::Button> add;
        for (const auto& v : list->footerView()->subviews())
            if (auto b = std::dynamic_pointer_cast<ui::Button>(v); b && b->currentTitle() == "Add Session") add = b;
        ASSERT_TRUE(add);
        tapView(*add);
        auto* entryNav = dynamic_cast<ui::NavigationController*>(list->presentedViewController());
        ASSERT_TRUE(entryNav);
        auto* entry = dynamic_cast<AddSessionTableViewController*>(entryNav->topViewController());
        ASSERT_TRUE(entry);
        const std::shared_ptr<KVSession> ride = entry->session();

        // Distance: the wheel of whole units, two rows down; then Next to the duration, whose
        // hours wheel goes one row down; Done closes the panel.
        tapView(*entry->tableView()->cellForRowAtIndexPath(ui::IndexPath{1, 0}));
        auto& pickers = *entry->valuePickers();
        ASSERT_EQ(pickers.currentPicker(), pickers.distancePicker());
        auto wheelTap = [&](ui::PickerView& wheel, int component, int rowsDown) {
            const ui::Rect col = wheel.rectForComponent(component);
            const ui::Point p = wheel.convertPointTo({col.midX(), wheel.bounds().midY() + rowsDown * KVValuePickers::kRowHeight},
                                                     nullptr);
            window->tap(p);
            settle();
        };
        wheelTap(*pickers.distancePicker(), 0, 2);
        auto& bar = *pickers.toolbar();
        tapView(*bar.viewForItem(1));  // Next
        ASSERT_EQ(pickers.currentPicker(), pickers.durationPicker());
        wheelTap(*pickers.durationPicker(), 0, 1);
        tapView(*bar.viewForItem(3));  // Done
        EXPECT_EQ(entry->durationValue()->text(), "1 hour");
        EXPECT_FLOAT_EQ(ride->distanceInMeter(), 2000);

        tapView(*entryNav->navigationBar().rightViews().front());  // Save
        EXPECT_GT(ride->lokalSessionID(), 0);
        if (c.editor) {
            // The editor is the front layer of the window; its bar's right button is Done.
            ASSERT_GT(window->subviews().size(), windowLayers);
            ui::NavigationBar* bar = frontBar(*window->subviews().back());
            ASSERT_TRUE(bar && bar->titleLabel() && !bar->rightViews().empty());
            EXPECT_EQ(bar->titleLabel()->text(), "Additional Info");
            tapView(*bar->rightViews().front());  // Done
            if (c.loggedIn) {
                ASSERT_TRUE(shareDone);
                EXPECT_TRUE(list->presentedViewController());
                tapView(*shareDone);
            }
        }
        settle();
        EXPECT_FALSE(list->presentedViewController());
        EXPECT_EQ(window->subviews().size(), windowLayers);
        ++stored;
        EXPECT_EQ(list->overallStatistics().numberOfSessions, c.loggedIn ? 1 : stored);
        bool listed = false;
        for (auto* cell : list->tableView()->visibleCells())
            if (auto* row = dynamic_cast<SessionCell*>(cell))
                listed |= row->session() && row->session()->lokalSessionID() == ride->lokalSessionID();
        EXPECT_TRUE(listed);
        // The list takes touches again.
        ui::View* under = window->hitTest({160, 300});
        ASSERT_TRUE(under);
        EXPECT_TRUE(under->isDescendantOf(list->view().get()));
        AddSessionTableViewController::setShareDialogPresenter(nullptr);
        window.reset();
    }
}

}  // namespace addsession_test
