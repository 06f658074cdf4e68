// The History list over a real ride database: months and totals, the texts of its rows in both
// unit systems, opening a month, deleting a ride, the rides a logged-in rider sees, and a stopped
// ride brought to the front.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/database/DBTestSupport.h"
#include "app/detail/SessionDetailViewController.h"
#include "app/history/AddSessionTableViewController.h"
#include "app/history/HistoryViewSessionController.h"
#include "app/history/MonthCell.h"
#include "app/history/SessionCell.h"
#include "framework/core/KVFramework.h"
#include "framework/formatter/KVFormatterLocale.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVUser.h"
#include "framework/session/SessionModule.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "support/WindowTouches.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"
#include "ui/Animation.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"
#include "ui/TextMeasurer.h"
#include "ui/Window.h"

namespace history_list_test {

// Seconds since 1970 of a UTC calendar time.
std::int64_t utc(int year, int month, int day, int hour = 12) {
    // struct tm counts years from 1900 and months from 0, so utc(2024, 3, 2) fills in 124 and 2.
    // timegm reads the fields as UTC whatever TZ says, where mktime would use the local zone. The
    // default hour of 12 keeps a ride well away from midnight, so a small zone shift could not
    // move it to another day.
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    return static_cast<std::int64_t>(timegm(&tm));
}

// Fixture with a fresh ride database in a temporary folder, two local users and the framework
// running on fake delegate and settings. A test stores its rides with addRide, sets the delegate
// or settings if it needs to, and then calls show(). Rides or settings changed after show() reach
// the list through a posted notification, a stopped ride or loadSessions.
class HistoryList : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // Months and dates in UTC, whatever the machine's zone.
        const char* tz = std::getenv("TZ");
        // The value is copied into a string because the pointer from getenv may no longer be valid
        // after the setenv below.
        savedTz = tz ? tz : "";
        // Kept apart from the text, since a TZ that is unset and a TZ that is empty both leave
        // savedTz empty but have to be restored differently.
        hadTz = tz != nullptr;
        setenv("TZ", "UTC", 1);
        // Makes the C library take up the new TZ; TearDown does the same after putting the old one
        // back.
        tzset();
        // The expected texts hold English month and day names and AM/PM, so the locale is fixed
        // rather than taken from the machine.
        KVFormatterLocale::setCurrentIdentifier("en_US");
        ui::Animation::resetAll();
        db = openTestDB(folder.path());
        userA = db->createUserLocal(false);
        userB = db->createUserLocal(false);
        // userA is the current user from here on, and addRide gives rides to userA unless told
        // otherwise. userB exists so that a test can store a ride belonging to somebody else.
        db->setStdUser(userA);
        // Needs the open database and the current user set above. Naming SessionModule here is
        // what lets the stopped-ride test fetch it through sharedSessionModule().
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            delegate, settings, db, {SessionModule::moduleClass()});
    }
    void TearDown() override {
        // The window goes first, then the tab and navigation controllers it shows, then the list,
        // and the database last, so that the screens are let go while their storage still exists.
        window.reset();
        tabs.reset();
        nav.reset();
        screen.reset();
        db.reset();
        ui::Animation::resetAll();
        if (hadTz) setenv("TZ", savedTz.c_str(), 1);
        else unsetenv("TZ");
        tzset();
        KVFormatterLocale::setCurrentIdentifier("");
        FrameworkTest::TearDown();
    }
    // Stores one finished ride and returns its id. The start is in seconds and the duration in
    // milliseconds; a user of -1 stands for userA. A transferState other than 0 is also written
    // straight into the is_online column after the insert.
    std::int32_t addRide(std::int64_t startSeconds, float metres, std::int32_t durationMs, std::int32_t ascent,
                         std::int32_t user = -1, std::int32_t transferState = 0) {
        auto s = std::make_shared<KVSession>();
        s->setStartUnixTimeStampInMilliseconds(startSeconds * 1000);
        // The start is a 64-bit value, so both the multiplication and the sum are done in 64 bits;
        // a present-day time in milliseconds would not fit in 32.
        s->setEndUnixTimeStampInMilliseconds(startSeconds * 1000 + durationMs);
        s->setDistanceInMeter(metres);
        s->setDurationInMilliseconds(durationMs);
        s->setElevationGain(static_cast<float>(ascent));
        s->setTransferState(transferState);
        s->setSportType(3);
        const std::int32_t id = db->insertNewSessionForUser(s, user < 0 ? userA : user);
        // A recorded ride not yet uploaded: its upload flag as the recorder leaves it.
        if (transferState != 0)
            RawDB(folder.file("database.sqlite3"))
                .exec("UPDATE session_data SET is_online = " + std::to_string(transferState) +
                      " WHERE session_id = " + std::to_string(id));
        return id;
    }
    // The list as the History tab holds it: the root of the tab's navigation stack, tab 1.
    void show() {
        screen = std::make_shared<HistoryViewSessionController>();
        // Registered by hand before the list is on screen, so that the notifications the tests
        // post find it listening.
        screen->registerNotifications();
        nav = std::make_shared<ui::NavigationController>(screen);
        tabs = std::make_shared<ui::TabBarController>();
        // Tab 0 is a blank screen that puts the list at index 1 and gives the stopped-ride test
        // another tab to have in front.
        tabs->setViewControllers({std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>()), nav});
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
        // Switching to the tab after the window is visible brings the list to the front as a rider
        // would; settle() then lets the resulting work finish before a test looks at it.
        tabs->setSelectedIndex(1);
        settle();
    }
    void settle() {
        // The main loop moves on first, so that work queued there can change the views before the
        // layout pass measures them.
        platform::MainLoop::main().advance(1);
        window->layoutIfNeeded();
    }
    // Asks the controller itself for the cell instead of looking among the table's visible ones.
    // Row 0 of a section is its month, so rides start at row 1. A cell of another type makes the
    // reference cast throw, which fails the test. After a change of units, call it again to get a
    // cell with the new texts.
    SessionCell& rideRow(int section, int row) {
        auto cell = screen->tableViewCellForRowAtIndexPath(*screen->tableView(), {section, row});
        keep.push_back(cell);
        return dynamic_cast<SessionCell&>(*cell);
    }
    MonthCell& monthRow(int section) {
        auto cell = screen->tableViewCellForRowAtIndexPath(*screen->tableView(), {section, 0});
        keep.push_back(cell);
        return dynamic_cast<MonthCell&>(*cell);
    }

    // Declared before the database and the screens, and so destroyed after them: members go in
    // reverse order, and the folder has to outlast the files in use inside it.
    TempDir folder;
    std::shared_ptr<ThreadsafeDBModule> db;
    std::int32_t userA = -1, userB = -1;
    std::shared_ptr<testsupport::FakeFrameworkDelegate> delegate = std::make_shared<testsupport::FakeFrameworkDelegate>();
    std::shared_ptr<testsupport::FakeFrameworkSettings> settings = std::make_shared<testsupport::FakeFrameworkSettings>();
    std::shared_ptr<HistoryViewSessionController> screen;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::TabBarController> tabs;
    std::shared_ptr<ui::Window> window;
    // Owns the cells handed out by rideRow and monthRow, which return plain references that would
    // dangle once the local shared pointer is gone.
    std::vector<std::shared_ptr<ui::TableViewCell>> keep;
    std::string savedTz;
    bool hadTz = false;
};

TEST_F(HistoryList, GroupsRidesByMonthNewestFirstWithTotals) {
    // Stored oldest first, so the newest-first order expected below cannot come from the order of
    // insertion. The totals are 12000 + 20700 + 8000 = 40700 m, 60 + 90 + 30 minutes = 3 hours,
    // and 100 + 250 + 40 = 390 m of ascent.
    const auto feb = addRide(utc(2024, 2, 10), 12000, 3600000, 100);
    const auto mar1 = addRide(utc(2024, 3, 2), 20700, 5400000, 250);
    const auto mar2 = addRide(utc(2024, 3, 20), 8000, 1800000, 40);
    show();

    // An ASSERT, because the lines below index months 0 and 1 and must not run with fewer.
    ASSERT_EQ(screen->sessionArray().size(), 2u);
    std::vector<std::int32_t> march, february;
    for (const auto& r : screen->sessionArray()[0]) march.push_back(r->lokalSessionID());
    for (const auto& r : screen->sessionArray()[1]) february.push_back(r->lokalSessionID());
    EXPECT_EQ(march, (std::vector<std::int32_t>{mar2, mar1}));
    EXPECT_EQ(february, std::vector<std::int32_t>{feb});
    EXPECT_EQ(screen->sessionIds(), (std::vector<std::int32_t>{mar2, mar1, feb}));
    // March adds up to 20700 + 8000 = 28700 m, which its month row later shows rounded as 29 km.
    EXPECT_FLOAT_EQ(screen->monthDistances()[0], 28700);
    EXPECT_FLOAT_EQ(screen->monthDistances()[1], 12000);
    const auto& o = screen->overallStatistics();
    EXPECT_EQ(o.numberOfSessions, 3);
    EXPECT_EQ(o.durationInMilliseconds, 10800000);
    EXPECT_FLOAT_EQ(o.distanceInMeter, 40700);
    EXPECT_EQ(o.upwardInMeter, 390);

    // The header and the rows: the newest month open, the other closed.
    EXPECT_EQ(screen->overallDistanceLabel()->text(), "41");  // 40.7 km with "%.0f"
    EXPECT_EQ(screen->overallDistanceUnitLabel()->text(), "km");
    EXPECT_EQ(screen->overallSessionsLabel()->text(), "3");
    EXPECT_EQ(screen->overallDurationLabel()->text(), "03:00:00");
    EXPECT_EQ(screen->overallElevationLabel()->text(), "390 m");
    // An open month has its own row plus one for each ride, here 1 + 2; a closed one keeps just
    // its month row.
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 3);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(1), 1);
    EXPECT_EQ(monthRow(0).monthLabel()->text(), "Mar 2024 (2)");
    EXPECT_EQ(monthRow(0).overallDistanceView()->text(), "29 km");
    auto& row = rideRow(0, 1);
    EXPECT_EQ(row.distanceLabel()->text(), "8.0");
    EXPECT_EQ(row.durationLabel()->text(), "00:30:00");
    EXPECT_EQ(row.elevationLabel()->text(), "40 m");
    EXPECT_EQ(row.session()->lokalSessionID(), mar2);
    EXPECT_FALSE(screen->emptyHistoryView()->superview());

    // Imperial: miles and feet, rows and header alike.
    settings->setIsMetric(false);
    // Changing the setting alone is not enough: the notification tells the list to redo its texts.
    // The header is checked right after the post, without settle().
    platform::NotificationCenter::defaultCenter().post("kNotifySettingsMetricChanged");
    EXPECT_EQ(screen->overallDistanceUnitLabel()->text(), "mi");
    EXPECT_EQ(screen->overallElevationLabel()->text(), "1280 ft");  // 390 m is 1279.5 ft
    EXPECT_EQ(rideRow(0, 1).distanceLabel()->text(), "5.0");       // 8 km is 4.97 mi
    EXPECT_EQ(rideRow(0, 1).distanceUnitsLabel()->text(), "mi");
}

// The header and the month rows give whole kilometres or miles, the ride rows one decimal.
TEST_F(HistoryList, HeaderAndMonthRowsShowWholeDistancesTheRidesOneDecimal) {
    // 8640 m gives different texts for whole and one-decimal figures in both units: 8.6 against 9
    // in kilometres, 5.4 against 5 in miles. The whole figure rounds up in one unit and down in
    // the other, so cutting off decimals would be noticed.
    addRide(utc(2024, 3, 2), 8640, 1800000, 40);
    show();
    EXPECT_EQ(rideRow(0, 1).distanceLabel()->text(), "8.6");
    EXPECT_EQ(screen->overallDistanceLabel()->text(), "9");
    EXPECT_EQ(monthRow(0).overallDistanceView()->text(), "9 km");
    settings->setIsMetric(false);
    platform::NotificationCenter::defaultCenter().post("kNotifySettingsMetricChanged");
    // 8.64 km is 5.37 mi.
    EXPECT_EQ(rideRow(0, 1).distanceLabel()->text(), "5.4");
    EXPECT_EQ(screen->overallDistanceLabel()->text(), "5");
    EXPECT_EQ(monthRow(0).overallDistanceView()->text(), "5 mi");
}

TEST_F(HistoryList, ALongRidesDistanceIsShownWholeInItsRow) {
    // 268.4 km is 166.8 mi; 1 609 km is 999.8 mi: the row's large figure shrinks to fit.
    addRide(utc(2024, 3, 2), 268400, 36000000, 3000);
    addRide(utc(2024, 3, 9), 1609000, 180000000, 9000);
    // Set before show(), so the list is built in miles from the start and no notification is
    // needed.
    settings->setIsMetric(false);
    show();
    // Row 1 is the ride of 9 March, the newer one, and row 2 that of 2 March.
    for (int row : {1, 2}) {
        const auto& label = *rideRow(0, row).distanceLabel();
        // One line equal to the full text means that nothing was wrapped or cut off; the font
        // check then shows that the fit came from a size below 34.
        const auto lines = label.displayLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], label.text());
        EXPECT_LT(label.displayFont().size(), 34.0f) << label.text();
    }
    EXPECT_EQ(rideRow(0, 1).distanceLabel()->text(), "999.8");
    EXPECT_EQ(rideRow(0, 2).distanceLabel()->text(), "166.8");
}

TEST_F(HistoryList, RowTexts) {
    struct Case {
        const char* what;
        std::int64_t start;
        // The current time is passed in, so the cases do not depend on the clock. 6 days 23 hours
        // is 601200 s, just under the 604800 s of a week, and still gives the weekday; at exactly
        // 604800 s the text already changes to the date.
        double now;
        std::string expected;
    };
    const std::int64_t start = utc(2024, 3, 5, 9);  // a Tuesday
    const Case cases[] = {
        {"6 days 23 hours ago", start, double(start + 6 * 86400 + 23 * 3600), "Tuesday 9:00 AM"},
        {"exactly a week ago", start, double(start + 604800), "Mar 05 9:00 AM"},
        {"long ago", start, double(start + 400 * 86400), "Mar 05 9:00 AM"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HistoryViewSessionController::sessionDateText(c.start * 1000, c.now), c.expected) << c.what;

    // Ascent: metres as they are, feet rounded to the nearest whole number.
    EXPECT_EQ(HistoryViewSessionController::ascentText(10, true), "10 m");
    // 10 m is 32.8 ft, so rounding gives 33 where cutting off would give 32.
    EXPECT_EQ(HistoryViewSessionController::ascentText(10, false), "33 ft");
    EXPECT_EQ(HistoryViewSessionController::ascentText(0, false), "0 ft");
    // The month title uses the week-based year: 1 January 2021 lies in the last week of 2020.
    EXPECT_EQ(HistoryViewSessionController::monthTitle(utc(2021, 1, 1) * 1000, 1), "Jan 2020 (1)");
    // The opposite case: 30 December 2024 is a Monday, and its week holds 1 January 2025, so the
    // title takes the later year. The number in brackets is the ride count passed in.
    EXPECT_EQ(HistoryViewSessionController::monthTitle(utc(2024, 12, 30) * 1000, 4), "Dec 2025 (4)");
    // In the middle of a year the week-based year and the calendar year agree.
    EXPECT_EQ(HistoryViewSessionController::monthTitle(utc(2024, 6, 15) * 1000, 2), "Jun 2024 (2)");
}

TEST_F(HistoryList, RideRowShowsWhatTheRideHolds) {
    addRide(utc(2024, 3, 1), 1000, 60000, 0, -1, 1);  // not uploaded
    addRide(utc(2024, 3, 2), 1000, 60000, 0, -1, 0);  // uploaded
    show();
    // The uploaded ride is the newer one and so comes first, in row 1; the pending one is in row
    // 2.
    auto& uploaded = rideRow(0, 1);
    EXPECT_TRUE(uploaded.syncIconImageView()->isHidden());
    EXPECT_EQ(uploaded.trainingLabel()->frame().x(), SessionCell::kTrainingLabelX);
    auto& pending = rideRow(0, 2);
    EXPECT_FALSE(pending.syncIconImageView()->isHidden());
    // The training label has one position beside a visible sync icon and another without it, so
    // the icon and the label are checked together for both rides.
    EXPECT_EQ(pending.trainingLabel()->frame().x(), SessionCell::kTrainingLabelXWithSyncIcon);
    // No trace, samples or photos stored: every data icon is faint.
    for (const auto& icon : {pending.gpsIconImageView(), pending.heartrateIconImageView(), pending.cadenceIconImageView(),
                             pending.speedIconImageView(), pending.geoImageIconImageView(),
                             pending.liveTrackingImageView(), pending.routeIconImageView()})
        EXPECT_FLOAT_EQ(icon->alpha(), SessionCell::kIconFaint);
    // Unset surface, feeling and weather.
    EXPECT_EQ(pending.additionalInfoImageView()->addInfoImageSurface()->image().name(), "surface_notset.png");
}

TEST_F(HistoryList, OpeningAndClosingAMonth) {
    // Seven rides in March make eight rows with the month row. The February ride adds a second,
    // closed month to open later.
    for (int day = 1; day <= 7; ++day) addRide(utc(2024, 3, day), 1000, 60000, 0);
    addRide(utc(2024, 2, 1), 1000, 60000, 0);
    show();
    auto& table = *screen->tableView();
    EXPECT_EQ(table.numberOfRowsInSection(0), 8);
    EXPECT_EQ(monthRow(0).expandImageView()->transform(), ui::AffineTransform::rotation(MonthCell::kOpenArrowAngle));

    touches::tapRow(table, {0, 0});  // closes the open month
    settle();
    EXPECT_EQ(table.numberOfRowsInSection(0), 1);
    EXPECT_FALSE(screen->expandedSections().count(0));
    // Closing a month takes away its rows but leaves its rides in sessionArray, which is how they
    // can come back on the next tap.
    EXPECT_EQ(screen->sessionArray()[0].size(), 7u);

    touches::tapRow(table, {0, 0});  // seven rides come back, all of them
    settle();
    EXPECT_EQ(table.numberOfRowsInSection(0), 8);
    EXPECT_EQ(screen->sessionArray()[0].size(), 7u);
    touches::tapRow(table, {1, 0});
    settle();
    EXPECT_EQ(table.numberOfRowsInSection(1), 2);
    // Opening February leaves March open: the set holds section positions, and several months can
    // be in it at once.
    EXPECT_EQ(screen->expandedSections(), (std::set<int>{0, 1}));
    // Opened months stay open by position across a load.
    screen->loadSessions();
    EXPECT_EQ(screen->expandedSections(), (std::set<int>{0, 1}));
}

TEST_F(HistoryList, DeletingARideDeletesItFromStorage) {
    const auto keepId = addRide(utc(2024, 3, 1), 1000, 60000, 0);
    const auto gone = addRide(utc(2024, 3, 2), 2000, 60000, 0);
    show();
    auto& table = *screen->tableView();
    // Row 0 is the month, which can be neither edited nor deleted; deleting applies to ride rows.
    EXPECT_EQ(screen->tableViewEditingStyleForRowAtIndexPath(table, {0, 0}), ui::TableViewCellEditingStyle::None);
    EXPECT_FALSE(screen->tableViewCanEditRowAtIndexPath(table, {0, 0}));
    EXPECT_EQ(screen->tableViewEditingStyleForRowAtIndexPath(table, {0, 1}), ui::TableViewCellEditingStyle::Delete);
    // The swipe comes first because it uncovers the Delete button that the next line taps.
    touches::swipeRow(table, {0, 1});
    touches::tapDeleteButton(table, {0, 1});
    settle();
    // For an id that is not stored, getSessionInfo gives back a session whose id is -1, so that
    // value shows the ride is gone from the database and not just from the list.
    EXPECT_EQ(db->getSessionInfo(gone)->lokalSessionID(), -1);
    EXPECT_EQ(screen->sessionIds(), std::vector<std::int32_t>{keepId});
    EXPECT_EQ(screen->overallStatistics().numberOfSessions, 1);

    // The last one: an empty list; the empty-history panel does not come back.
    touches::swipeRow(table, {0, 1});
    touches::tapDeleteButton(table, {0, 1});
    settle();
    // The month goes along with its last ride, instead of staying behind as an empty section.
    EXPECT_TRUE(screen->sessionArray().empty());
    EXPECT_EQ(screen->overallSessionsLabel()->text(), "0");
    EXPECT_FALSE(screen->emptyHistoryView()->superview());
}

TEST_F(HistoryList, TheRideStillOpenCannotBeDeletedFromUnderTheRecorder) {
    const auto done = addRide(utc(2024, 3, 1), 1000, 60000, 0);
    const auto open = addRide(utc(2024, 3, 2), 2000, 60000, 0);
    // The recorder keeps its ride marked open in the file until it is stopped.
    RawDB(folder.file("database.sqlite3")).exec("UPDATE session_data SET is_active = 0 WHERE session_id = " + std::to_string(open));
    show();
    auto& table = *screen->tableView();
    // Fixes which row is which before the checks: the open ride is the newer one and sits in row
    // 1, the finished one in row 2.
    ASSERT_EQ(screen->sessionIds(), (std::vector<std::int32_t>{open, done}));
    EXPECT_FALSE(screen->tableViewCanEditRowAtIndexPath(table, {0, 1}));
    EXPECT_EQ(screen->tableViewEditingStyleForRowAtIndexPath(table, {0, 1}), ui::TableViewCellEditingStyle::None);
    // Commits the deletion directly, without the gesture, so the refusal has to hold in the commit
    // step as well and not just in the editing style offered to the table.
    screen->tableViewCommitEditingStyleForRowAtIndexPath(table, ui::TableViewCellEditingStyle::Delete, {0, 1});
    settle();
    EXPECT_EQ(db->getSessionInfo(open)->lokalSessionID(), open);
    // The finished ride in the same month can still be deleted, so the block concerns the open
    // ride alone.
    EXPECT_EQ(screen->tableViewEditingStyleForRowAtIndexPath(table, {0, 2}), ui::TableViewCellEditingStyle::Delete);
}

TEST_F(HistoryList, TotalDurationBeyondA32BitCountOfMilliseconds) {
    addRide(utc(2024, 3, 1), 1000, 2'000'000'000, 0);  // 555 h 33 min 20 s each
    // Each duration fits in a signed 32-bit integer, whose largest value is 2147483647, but their
    // sum of 4000000000 does not, so the total needs 64 bits.
    addRide(utc(2024, 3, 2), 1000, 2'000'000'000, 0);
    show();
    EXPECT_EQ(screen->overallStatistics().durationInMilliseconds, 4'000'000'000LL);
    // 4000000 s is 1111 hours (3999600 s) and 400 s more, which is 6 minutes 40 seconds. Hours run
    // on past two digits rather than turning into days.
    EXPECT_EQ(screen->overallDurationLabel()->text(), "1111:06:40");
}

TEST_F(HistoryList, EmptyHistory) {
    show();
    // A stop with nothing stored opens nothing.
    platform::NotificationCenter::defaultCenter().post("kNotifySessionDidStop");
    settle();
    // Just the list itself is on the stack, so no detail screen was pushed.
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_TRUE(screen->emptyHistoryView()->superview());
    EXPECT_EQ(screen->emptyHistoryLabel()->text(),
              "You have no sessions yet.\n\nPlease login to download your existing sessions from the Ambrevold fitness "
              "platform or start tracking new ones.");
    EXPECT_EQ(screen->overallSessionsLabel()->text(), "0");
    EXPECT_EQ(screen->overallDurationLabel()->text(), "00:00:00");
    EXPECT_EQ(screen->overallDistanceLabel()->text(), "0");
    EXPECT_EQ(screen->overallElevationLabel()->text(), "0 m");
    EXPECT_EQ(screen->tableView()->numberOfSections(), 0);
}

// The footer's buttons on an empty list, for the local and the logged-in rider: each title
// whole and side by side in one size, and a touch anywhere on "Add Session" (its lower half
// too, where the empty-history panel used to lie) opens manual entry.
TEST_F(HistoryList, TheFooterButtonsOfAnEmptyListAnswerTouchesAndShowTheirTitlesWhole) {
    for (const bool local : {true, false}) {
        SCOPED_TRACE(local ? "local rider" : "logged-in rider");
        // Set before show(), which builds a new list, tab bar and window on each pass; the footer
        // is then made for the right kind of rider.
        delegate->user->setIsLocal(local);
        show();
        std::vector<std::shared_ptr<ui::Button>> buttons;
        for (const auto& v : screen->footerView()->subviews())
            if (auto b = std::dynamic_pointer_cast<ui::Button>(v)) buttons.push_back(b);
        // The local rider gets one button and the logged-in rider two. "Add Session" comes last in
        // both cases, which is why buttons.back() is used below.
        ASSERT_EQ(buttons.size(), local ? 1u : 2u);
        for (const auto& b : buttons) {
            // The title label has its final font and bounds only after layout, and both are
            // measured next.
            b->layoutIfNeeded();
            EXPECT_LE(ui::TextMeasurer::current().width(b->currentTitle(), b->titleLabel().font()),
                      b->titleLabel().bounds().width())
                << b->currentTitle();
            EXPECT_EQ(b->titleLabel().font().size(), buttons.front()->titleLabel().font().size());
        }
        const auto& add = buttons.back();
        ASSERT_EQ(add->currentTitle(), "Add Session");
        // The button's bounds are turned into window coordinates, because the tap goes to the
        // window and has to find its target by hit testing. A view lying over the button would
        // take the touch and fail the test.
        const ui::Rect r = add->convertRectTo(add->bounds(), nullptr);
        window->tap({r.midX(), r.maxY() - 4});
        settle();
        // Manual entry is presented over the list inside a navigation controller of its own, so
        // the entry screen is looked up as the top of that stack.
        auto* entryNav = dynamic_cast<ui::NavigationController*>(screen->presentedViewController());
        ASSERT_TRUE(entryNav);
        EXPECT_TRUE(dynamic_cast<AddSessionTableViewController*>(entryNav->topViewController()));
        // Closes the entry screen without animation, so that the next pass starts with nothing
        // presented.
        screen->dismissViewController(false);
        settle();
    }
}

TEST_F(HistoryList, ALoggedInRiderSeesTheRidesOfTheCurrentUser) {
    addRide(utc(2024, 3, 1), 1000, 60000, 0, userA);
    addRide(utc(2024, 3, 2), 1000, 60000, 0, userB);
    delegate->user->setIsLocal(false);
    show();
    // userA is the current user from SetUp, so userB's ride is left out of the count.
    EXPECT_EQ(screen->overallStatistics().numberOfSessions, 1);
    EXPECT_EQ(screen->emptyHistoryLabel()->text(),
              "You have no sessions yet.\n\nYou can download existing sessions from the Ambrevold fitness platform or "
              "start tracking new ones.");

    delegate->user->setIsLocal(true);  // the local rider: every ride of the phone
    // The kind of rider has changed behind the list's back, and this notification makes it load
    // again; the new count is expected as soon as the post returns.
    platform::NotificationCenter::defaultCenter().post("kNotifyReloadSessions");
    EXPECT_EQ(screen->overallStatistics().numberOfSessions, 2);
}

TEST_F(HistoryList, OpeningARideAndAStoppedRide) {
    addRide(utc(2024, 2, 1), 1000, 60000, 0);
    show();
    touches::tapRow(*screen->tableView(), {0, 1});
    settle();
    auto* opened = dynamic_cast<SessionDetailViewController*>(nav->topViewController());
    ASSERT_TRUE(opened);
    // Both flags are false for a ride opened by a tap; the same screen opened by a stop reports
    // fromSessionClosed below.
    EXPECT_FALSE(opened->fromSessionClosed());
    EXPECT_FALSE(opened->switchToAdditionalInfosAfterSessionClosed());
    // Let the opened screen's load end before it goes.
    ASSERT_TRUE(platform::MainLoop::main().runUntil([&] { return opened->backgroundLoadFinished(); }, 20));

    // A ride stops while another tab is in front: the list loads, the History tab comes to the
    // front with its stack at the root, and the stopped ride opens, not a ride entered by hand
    // for a later day.
    tabs->setSelectedIndex(0);
    // This later ride would be first in the list, so opening the newest ride instead of the
    // stopped one would fail the id check below.
    addRide(utc(2024, 4, 1), 2000, 60000, 0);
    const auto stopped = addRide(utc(2024, 3, 1), 5000, 60000, 0);
    auto sessions = SessionModule::sharedSessionModule();
    ASSERT_TRUE(sessions);
    // No recording takes place here, so the stored ride is made the module's current one by hand;
    // stopSession() then sets off the whole chain of loading, changing tabs and opening.
    sessions->setCurSession(db->getSessionInfo(stopped));
    sessions->stopSession();
    settle();
    EXPECT_EQ(tabs->selectedIndex(), 1);
    // The list and the stopped ride. The ride opened earlier was still on the stack, so pushing
    // without first going back to the root would give three.
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    auto* closed = dynamic_cast<SessionDetailViewController*>(nav->topViewController());
    ASSERT_TRUE(closed);
    EXPECT_TRUE(closed->fromSessionClosed());
    EXPECT_EQ(closed->session()->lokalSessionID(), stopped);
    // Both rides added since show() are counted with the first one, which shows that the list was
    // loaded again.
    EXPECT_EQ(screen->overallStatistics().numberOfSessions, 3);
    // As with the first ride, the detail screen's background load has to end before TearDown takes
    // the screens and the database away.
    ASSERT_TRUE(platform::MainLoop::main().runUntil([&] { return closed->backgroundLoadFinished(); }, 20));
}

}  // namespace history_list_test
