// The History list and the ride detail screen over rides that the program itself recorded:
// the shared rides replayed with `--replay` into one data folder, then that folder's database
// listed and opened, and both screens painted.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "app/database/DBTestSupport.h"
#include "app/detail/KVUValueRangeView.h"
#include "app/detail/SessionDetailViewController.h"
#include "app/history/HistoryViewSessionController.h"
#include "app/history/SessionCell.h"
#include "app/map/KVUMapView.h"
#include "app/map/mapkit/KVUMapKitMapViewStrategy.h"
#include "app/stylesheet/FennowlarkStylesheet.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "framework/analysis/KVFSplitCalculatorModel.h"
#include "framework/core/KVFramework.h"
#include "framework/formatter/KVFormatterLocale.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVUser.h"
#include "platform/Bundle.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "support/PixelChecks.h"
#include "support/TempFolder.h"
#include "support/WindowTouches.h"
#include "support/map/TileServer.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "ui/Animation.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/TextMeasurer.h"
#include "ui/Window.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"
#include "support/CannotRunHere.h"

namespace fs = std::filesystem;

namespace history_screens {

fs::path program() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "src" / "fennowlark"; }

class HistoryScreens : public ::testing::Test {
protected:
    void SetUp() override {
        folder_.emplace("fennowlark-history");
        dir_ = folder_->path();
        savedTz_ = std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
    }
    void TearDown() override {
        // The map's drawing threads finish before the views (and Qt) go.
        waitForMap();
        engine.reset();
        window.reset();
        nav.reset();
        db.reset();
        ui::Animation::resetAll();
        KVFramework::resetForTesting();
        KVStyleSheet::setGlobalStyleSheet(nullptr);
        platform::Paths::setDataDir("");
        platform::MainLoop::main().reset();
        KVFormatterLocale::setCurrentIdentifier("");
        if (savedTz_) setenv("TZ", savedTz_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
        folder_.reset();
    }
    // The History tab over the ride database in `documents`, in a phone-sized window painted
    // with the real fonts; `delegate` says who rides.
    std::shared_ptr<HistoryViewSessionController> showHistory(
        const fs::path& documents, std::shared_ptr<testsupport::FakeFrameworkDelegate> delegate =
                                       std::make_shared<testsupport::FakeFrameworkDelegate>()) {
        ui::qt::ensureApplication();
        ui::Animation::resetAll();
        ui::Screen::main().setTall(false);
        auto& loop = platform::MainLoop::main();
        loop.reset();
        loop.adoptCurrentThreadAsMain();
        KVFramework::resetForTesting();
        platform::Paths::setDataDir(documents.parent_path().string());
        KVStyleSheet::setGlobalStyleSheet(std::make_shared<FennowlarkStylesheet>(
            platform::Bundle::main().pathForResource("FennowlarkStylesheet", "yaml")));
        db = openTestDB(documents.string());
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            std::move(delegate), std::make_shared<testsupport::FakeFrameworkSettings>(), db, {});
        auto list = std::make_shared<HistoryViewSessionController>(db);
        list->registerNotifications();
        nav = std::make_shared<ui::NavigationController>(list);
        window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        settle();
        return list;
    }
    // Dates and times in UTC, in the locale given.
    void useZoneAndLocale(const char* locale) {
        setenv("TZ", "UTC", 1);
        tzset();
        KVFormatterLocale::setCurrentIdentifier(locale);
    }
    int replay(const std::string& ride) {
        const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY " + program().string() + " --replay " +
                                std::string(FENNOWLARK_SHARED_RIDES) + "/" + ride + " --data-dir " + (dir_ / "data").string() +
                                " >>" + (dir_ / "out").string() + " 2>>" + (dir_ / "err").string();
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void settle() {
        platform::MainLoop::main().advance(1);
        layoutAll(*window);
    }
    static void layoutAll(ui::View& v) {
        v.layoutIfNeeded();
        for (const auto& sub : v.subviews()) layoutAll(*sub);
    }
    QImage picture(const std::string& name) {
        const std::string path = pixels::picturePath(name);
        EXPECT_TRUE(ui::qt::renderToPng(*window, path, 2));
        return QImage(QString::fromStdString(path));
    }

    // The map's tiles from a stand-in server; paints once every tile and overlay has come.
    void serveTiles(KVUMapView& map) {
        engine = std::dynamic_pointer_cast<KVUMapKitMapViewStrategy>(map.currentMapViewStrategy());
        ASSERT_TRUE(engine);
        // The shipped attribution's text: too long for the thumbnail at the full size.
        engine->mapKitMapView()->setTileSource(ui::MapType::Standard, tiles.source("standard", "\u00a9 OpenStreetMap contributors"));
    }
    void waitForMap() {
        if (!engine || !window) return;
        auto mapKit = engine->mapKitMapView();
        EXPECT_TRUE(platform::MainLoop::main().runUntil([&] {
            layoutAll(*window);
            mapKit->prepareContent();
            return mapKit->pendingWorkCount() == 0;
        }, 20));
    }

    std::optional<testsupport::TempFolder> folder_;
    fs::path dir_;
    std::optional<std::string> savedTz_;
    std::shared_ptr<ThreadsafeDBModule> db;
    std::shared_ptr<ui::NavigationController> nav;
    testsupport::TileServer tiles;
    std::shared_ptr<KVUMapKitMapViewStrategy> engine;
    std::shared_ptr<ui::Window> window;
};

TEST_F(HistoryScreens, RidesRecordedByTheProgramAreListedAndOpened) {
    if (!fs::exists(program())) CANNOT_RUN_HERE() << "fennowlark is not built at " << program();
    const char* rides[] = {"ride-10km.gpx", "ride-19km-hr.gpx", "ride-45km-cadence.gpx", "ride-51km-2h25-hr-cadence.gpx",
                           "phone-ride-21km-hr-cadence.gpx"};
    for (const char* ride : rides) ASSERT_EQ(replay(ride), 0) << ride;

    // The program's data folder, as the window would open it.
    auto list = showHistory(dir_ / "data" / "Documents");
    auto& loop = platform::MainLoop::main();
    ASSERT_EQ(list->overallStatistics().numberOfSessions, 5);
    // Five rides, each in a month of its own, 2019 first.
    ASSERT_EQ(list->sessionArray().size(), 5u);
    EXPECT_FLOAT_EQ(list->overallStatistics().distanceInMeter, [&] {
        float sum = 0;
        for (const auto& month : list->sessionArray()) sum += month.front()->distanceInMeter();
        return sum;
    }());
    touches::tapRow(*list->tableView(), {2, 0});  // a second month open
    settle();
    QImage shot = picture("history-list");
    ASSERT_FALSE(shot.isNull());
    // The header's distance is white on the brown gradient.
    const ui::Rect d = list->overallDistanceLabel()->convertRectTo(list->overallDistanceLabel()->bounds(), window.get());
    EXPECT_TRUE(pixels::near(pixels::atPoint(shot, d.x() + 4, d.y() - 4), QColor(68, 49, 37), 40));

    // A finger drawn across a ride row offers its deletion under the whole word.
    touches::swipeRow(*list->tableView(), {0, 1});
    settle();
    auto* swiped = list->tableView()->cellForRowAtIndexPath({0, 1});
    ASSERT_TRUE(swiped && swiped->showingDeleteConfirmation());
    const ui::Label& deleteTitle = swiped->deleteConfirmationButton()->titleLabel();
    EXPECT_EQ(deleteTitle.text(), "Delete");
    EXPECT_GE(deleteTitle.frame().width(), ui::TextMeasurer::current().width("Delete", deleteTitle.font()));
    const ui::Rect deleteRect = deleteTitle.convertRectTo(deleteTitle.bounds(), window.get());
    EXPECT_LE(deleteRect.maxX(), window->bounds().width());
    ASSERT_FALSE(picture("history-list-delete").isNull());
    touches::tapRow(*list->tableView(), {0, 0});  // takes the button away, the month stays open
    settle();
    EXPECT_FALSE(swiped->showingDeleteConfirmation());
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 2);

    // The newest ride opened, its data loaded.
    touches::tapRow(*list->tableView(), {0, 1});
    settle();
    auto* detail = dynamic_cast<SessionDetailViewController*>(nav->topViewController());
    ASSERT_TRUE(detail);
    ASSERT_TRUE(loop.runUntil([&] { return detail->backgroundLoadFinished(); }, 60));
    settle();
    EXPECT_TRUE(detail->headerView()->sessionTraceModel());
    ASSERT_TRUE(detail->splitCalculatorModel());
    ASSERT_TRUE(detail->headerView()->map());
    serveTiles(*detail->headerView()->map());
    detail->headerView()->map()->zoomToFitAnimated(false);
    waitForMap();
    QImage detailShot = picture("ride-detail");
    ASSERT_FALSE(detailShot.isNull());
    // The map's legal mark at its top right (5 points in on the thumbnail, 10 on the enlarged
    // map), read whole: one line, and its light ground shows at both ends (the margins beside
    // its text), under none of the controls laid over the map (the enlarge icon, the legend bar).
    const auto legalMarkReadWhole = [&](const char* state, const QImage& shot, float right) {
        const auto& map = *engine->mapKitMapView();
        const auto mark = KVUMapKitMapViewStrategy::attributionView(map);
        ASSERT_TRUE(mark);
        EXPECT_EQ(map.bounds().width() - mark->frame().maxX(), right) << state;
        EXPECT_EQ(mark->displayLines(), std::vector<std::string>{mark->text()}) << state;
        const ui::Rect r = mark->convertRectTo(mark->bounds(), window.get());
        EXPECT_TRUE(map.convertRectTo(map.bounds(), window.get()).contains(r)) << state;
        for (float x : {r.x() + 1, r.maxX() - 1})
            for (float y = r.y() + 0.5f; y < r.maxY(); y += 1) {
                const QColor ground = pixels::atPoint(shot, x, y);
                // Its ground over the darkest tile is 60 % white; a control over it is dark.
                EXPECT_GT(ground.lightness(), 140) << state << ": covered at " << x << "," << y;
            }
    };
    legalMarkReadWhole("thumbnail", detailShot, 5);

    // The route-rating panel slid in over the map header: grey stars on white.
    detail->showRatingWithRouteNameCompletionHandlerAnimated("Lakeside loop", [](int) {}, false);
    layoutAll(*window);
    QImage rateShot = picture("ride-detail-rate-route");
    ASSERT_FALSE(rateShot.isNull());
    const auto stars = detail->rateView();
    const ui::Rect firstStar = stars->convertRectTo(stars->starRect(0), window.get());
    EXPECT_TRUE(pixels::near(pixels::atPoint(rateShot, firstStar.x() + firstStar.width() / 2, firstStar.y() + firstStar.height() / 2),
                             QColor(200, 200, 200), 60));
    detail->hideRatingWithDelay(0);
    loop.advance(1);
    layoutAll(*window);

    touches::tapView(*window, *detail->headerView()->mapEnlargeButton());
    loop.advance(1);
    layoutAll(*window);
    waitForMap();
    QImage enlarged = picture("ride-detail-map");
    ASSERT_FALSE(enlarged.isNull());
    legalMarkReadWhole("enlarged", enlarged, 10);
    // The legend's colour strip: green at the left end, red at the right.
    const auto legend = detail->headerView()->valueRangeView();
    ASSERT_FALSE(legend->isHidden());
    const ui::Rect l = legend->convertRectTo(legend->bounds(), window.get());
    EXPECT_TRUE(pixels::near(pixels::atPoint(enlarged, l.x() + 2, l.y() + 6), QColor(34, 255, 67), 60));
    EXPECT_TRUE(pixels::near(pixels::atPoint(enlarged, l.x() + l.width() - 3, l.y() + 6), QColor(251, 0, 24), 60));
}

// A ride of the last seven days is dated by its weekday and time: every weekday at the longest
// time of day, in each locale's time format, reads whole on its row beside the not-uploaded icon.
TEST_F(HistoryScreens, EveryWeekdayAndTimeReadsWholeInItsRow) {
    const fs::path documents = dir_ / "weekdays" / "Documents";
    fs::create_directories(documents);
    {
        // Seven rides not uploaded yet, at 12:28 on the clock's day and each of the six days
        // before: every weekday once.
        platform::MainLoop::main().reset();  // the clock the list reads
        auto store = openTestDB(documents.string());
        const std::int32_t user = store->createUserLocal(true);
        store->setStdUser(user);
        const std::int64_t today = std::int64_t(platform::MainLoop::main().now()) / 86400 * 86400;
        for (int daysBack = 0; daysBack < 7; ++daysBack) {
            auto ride = std::make_shared<KVSession>();
            const std::int64_t start = today - daysBack * 86400 + 12 * 3600 + 28 * 60;
            ride->setStartUnixTimeStampInMilliseconds(start * 1000);
            ride->setEndUnixTimeStampInMilliseconds(start * 1000 + 3'000'000);
            ride->setDurationInMilliseconds(3'000'000);
            ride->setDistanceInMeter(18400);
            ride->setSportType(3);
            const std::int32_t id = store->insertNewSessionForUser(ride, user);
            ASSERT_GT(id, 0);
            RawDB((documents / "database.sqlite3").string())
                .exec("UPDATE session_data SET is_online = 1 WHERE session_id = " + std::to_string(id));
        }
    }
    useZoneAndLocale("en_US");
    auto list = showHistory(documents);
    ASSERT_EQ(list->sessionArray().size(), 1u);
    ASSERT_EQ(list->sessionArray()[0].size(), 7u);

    for (const char* locale : {"en_US", "en_GB", "de_DE", "fr_FR", "es_ES", "it_IT", "nl_NL", "pt_PT"}) {
        SCOPED_TRACE(locale);
        useZoneAndLocale(locale);
        std::set<std::string> weekdays;
        for (int row = 1; row <= 7; ++row) {
            auto cell = std::dynamic_pointer_cast<SessionCell>(
                list->tableViewCellForRowAtIndexPath(*list->tableView(), ui::IndexPath{0, row}));
            ASSERT_TRUE(cell);
            cell->layoutIfNeeded();
            const ui::Label& date = *cell->dateLabel();
            SCOPED_TRACE(date.text());
            weekdays.insert(date.text().substr(0, date.text().find(' ')));
            EXPECT_EQ(date.displayLines(), std::vector<std::string>{date.text()}) << "cut";
            EXPECT_LE(ui::TextMeasurer::current().width(date.text(), date.displayFont()), date.bounds().width());
            EXPECT_GE(date.displayFont().size(), 10.0f) << "too small to read";
            // Not under the not-uploaded icon, which every one of these rides shows.
            ASSERT_FALSE(cell->syncIconImageView()->isHidden());
            EXPECT_FALSE(date.frame().intersects(cell->syncIconImageView()->frame()));
        }
        EXPECT_EQ(weekdays.size(), 7u);
    }

    useZoneAndLocale("en_US");
    platform::NotificationCenter::defaultCenter().post("kNotifySettingsMetricChanged");  // the rows again
    touches::bringRowIntoSight(*window, *list->tableView(), {0, 6});  // Wednesday and Tuesday
    settle();
    ASSERT_FALSE(picture("history-weekdays").isNull());
}

// The empty History's text: its first sentence, a blank line, then the second paragraph, whole,
// for the rider without an account and for a logged-in one.
TEST_F(HistoryScreens, TheEmptyHistoryShowsABlankLineBetweenItsParagraphs) {
    for (const bool local : {true, false}) {
        SCOPED_TRACE(local ? "local rider" : "logged-in rider");
        const fs::path documents = dir_ / (local ? "empty-local" : "empty-account") / "Documents";
        fs::create_directories(documents);
        auto delegate = std::make_shared<testsupport::FakeFrameworkDelegate>();
        delegate->user->setIsLocal(local);
        auto list = showHistory(documents, delegate);
        const auto& label = *list->emptyHistoryLabel();
        ASSERT_TRUE(list->emptyHistoryView()->superview());
        const std::string& text = label.text();
        const std::size_t blank = text.find("\n\n");
        ASSERT_NE(blank, std::string::npos);
        const auto lines = label.displayLines();
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[0], text.substr(0, blank));
        EXPECT_EQ(lines[1], "");
        std::string rest;
        for (std::size_t i = 2; i < lines.size(); ++i) rest += (i > 2 ? " " : "") + lines[i];
        EXPECT_EQ(rest, text.substr(blank + 2)) << "the second paragraph whole";
        const ui::Rect inLabel = label.textRect();
        EXPECT_TRUE(label.bounds().contains(inLabel));
        const auto panel = list->emptyHistoryView();
        EXPECT_TRUE(panel->bounds().contains(label.frame()));

        // Painted: white text on the first line's band, none on the blank one.
        const QImage shot = picture(local ? "history-empty-local" : "history-empty-account");
        ASSERT_FALSE(shot.isNull());
        const float lineHeight = inLabel.height() / float(lines.size());
        const ui::Rect text0 = label.convertRectTo(ui::Rect(inLabel.x(), inLabel.y(), inLabel.width(), lineHeight), window.get());
        const auto whitePixels = [&](const ui::Rect& band) {
            int n = 0;
            for (int y = int(band.y() * 2); y < int(band.maxY() * 2); ++y)
                for (int x = int(band.x() * 2); x < int(band.maxX() * 2); ++x) n += shot.pixelColor(x, y).lightness() > 200;
            return n;
        };
        EXPECT_GT(whitePixels(text0), 50);
        EXPECT_EQ(whitePixels(text0.offsetBy(0, lineHeight)), 0) << "the blank line";
        EXPECT_GT(whitePixels(text0.offsetBy(0, 2 * lineHeight)), 50);
        window.reset();
        nav.reset();
        db.reset();
    }
}

}  // namespace history_screens
