// The screens a stored ride opens from its detail screen, painted over a real ride replayed
// through the framework: the split table, the grade screen and the zone screens.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>

#include <unistd.h>

#include "app/charts/ChartsDetailViewController.h"
#include "app/detail/AdditionalSessionInfoViewController.h"
#include "app/detail/GradeDetailViewController.h"
#include "app/history/AddSessionTableViewController.h"
#include "app/history/SyncSessionViewController.h"
#include "app/detail/PaceTableViewController.h"
#include "app/settings/FennowlarkSettings.h"
#include "app/startup/ScreenLinks.h"
#include "framework/analysis/KVFSplitCalculator.h"
#include "framework/analysis/KVSessionStatistic.h"
#include "framework/core/KVFramework.h"
#include "framework/records/KVFGradeData.h"
#include "framework/records/KVSession.h"
#include "framework/session/KVHeadlessReplay.h"
#include "framework/session/SessionModule.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "platform/location/Track.h"
#include "support/PixelChecks.h"
#include "support/TempFolder.h"
#include "support/WindowTouches.h"
#include "ui/Animation.h"
#include "ui/NavigationController.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"
#include "ui/Window.h"
#include "ui/ImageLibrary.h"
#include "ui/Keyboard.h"
#include "ui/TextMeasurer.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtImageDecoder.h"
#include "ui/qt/QtRenderer.h"

namespace detail_pictures {

class DetailScreenPictures : public ::testing::Test {
protected:
    // One ride with heart rate and cadence for every test of the suite.
    static void SetUpTestSuite() {
        ui::qt::ensureApplication();
        platform::MainLoop::main().adoptCurrentThreadAsMain();
        KVFramework::resetForTesting();
        folder_.emplace("detail-screen-pictures");
        dir_ = folder_->path();
        platform::Paths::setDataDir(dir_.string());
        defaults_ = std::make_unique<platform::UserDefaults>(dir_.string() + "/defaults.json");
        secrets_ = std::make_unique<platform::SecretStore>(dir_.string() + "/secrets.json");
        FennowlarkSettings::Options o;
        o.defaults = defaults_.get();
        o.secrets = secrets_.get();
        o.preferredLanguages = {"en"};
        o.localeUsesMetric = true;
        o.versionCheck = [](platform::UserDefaults&) {};
        settings_ = std::make_shared<FennowlarkSettings>(o);
        settings_->setIsMetric(true);
        settings_->setCountdownOnStartEnabled(false);
        settings_->setHeartRateZoneBegin(90);
        settings_->setHeartRateZone12(110);
        settings_->setHeartRateZone23(125);
        settings_->setHeartRateZone34(140);
        settings_->setHeartRateZone45(155);
        settings_->setHeartRateZoneEnd(185);
        settings_->setCadenceZoneBegin(30);
        settings_->setCadenceZone12(55);
        settings_->setCadenceZone23(75);
        settings_->setCadenceZone34(90);
        settings_->setCadenceZoneEnd(120);
        const auto read = platform::readTrackFile(std::string(FENNOWLARK_SHARED_RIDES) + "/phone-ride-21km-hr-cadence.gpx");
        ASSERT_TRUE(read.ok());
        KVHeadlessReplay::Options options;
        options.settings = settings_;
        const std::set<std::string> networked = {"LiveTrackingModule", "KVWeatherModule", "KVServerModule",
                                                 "KVFInternetReachabilityModule", "KViCloudModule", "TwitterModule",
                                                 "FacebookModule"};
        for (const auto& c : KVHeadlessReplay::applicationModuleList())
            if (!networked.count(c.name())) options.modules.push_back(c);
        // The replayed ride with its records as they stood at its end: the stop lets go of
        // them once they are stored.
        std::shared_ptr<KVSession> records;
        options.stopRide = [&records] {
            if (auto ride = SessionModule::activeSession()) records = std::make_shared<KVSession>(*ride);
            return false;  // the replay stops the ride itself
        };
        auto result = KVHeadlessReplay::run(read.track, options);
        ASSERT_TRUE(result.recorded) << result.error;
        ride_ = result.ride;
        ride_->setLocationArray(records->locationArray());
        ride_->setHeartrateArray(records->heartrateArray());
        ride_->setCadenceArray(records->cadenceArray());
        ride_->setSpeedArray(records->speedArray());
        ride_->setElevationArray(records->elevationArray());
        // The grade statistics, as the ride detail's background load makes them.
        KVFSplitCalculator calculator(100.0f);
        calculator.addCalculations(KVFSplitCalculator::allSplitCalculations());
        calculator.calculateSplitsForSession(ride_);
    }
    static void TearDownTestSuite() {
        ride_.reset();
        KVFramework::resetForTesting();
        settings_.reset();
        secrets_.reset();
        defaults_.reset();
        platform::Paths::setDataDir("");
        folder_.reset();
    }
    void SetUp() override {
        if (!ride_) GTEST_FAIL() << "the ride did not record";
        ui::Animation::resetAll();
        KVFramework::resetForTesting();
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(nullptr, settings_,
                                                                                                          nullptr, {});
    }
    void TearDown() override {
        window.reset();
        ui::Animation::resetAll();
    }
    // The screen pushed on a navigation stack in a phone-sized window, laid out; in the
    // History tab when asked.
    void show(std::shared_ptr<ui::ViewController> screen, bool inTabs = false) {
        auto root = std::make_shared<ui::ViewController>();
        auto nav = std::make_shared<ui::NavigationController>(root);
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        if (inTabs) {
            auto tabs = std::make_shared<ui::TabBarController>();
            tabs->setViewControllers({std::make_shared<ui::ViewController>(), nav});
            tabs->setSelectedIndex(1);
            window->setRootViewController(tabs);
        } else {
            window->setRootViewController(nav);
        }
        window->makeKeyAndVisible();
        nav->pushViewController(std::move(screen), false);
        platform::MainLoop::main().advance(1);
        window->layoutIfNeeded();
    }
    QImage paint(const std::string& name) {
        const std::string path = pixels::picturePath(name);
        EXPECT_TRUE(ui::qt::renderToPng(*window, path, 2)) << path;
        return QImage(QString::fromStdString(path));
    }

    static inline std::optional<testsupport::TempFolder> folder_;
    static inline std::filesystem::path dir_;
    static inline std::unique_ptr<platform::UserDefaults> defaults_;
    static inline std::unique_ptr<platform::SecretStore> secrets_;
    static inline std::shared_ptr<FennowlarkSettings> settings_;
    static inline std::shared_ptr<KVSession> ride_;
    std::shared_ptr<ui::Window> window;
};

TEST_F(DetailScreenPictures, SplitTable) {
    ASSERT_GT(ride_->locationArray().size(), 100u);
    auto screen = std::make_shared<PaceTableViewController>();
    screen->setSession(ride_);
    screen->setShowInHistory(true);
    show(screen);
    // 21 km in 1 km splits: 21 or 22 rows, cadence and heart rate filled.
    ASSERT_GE(screen->paceTableArray().size(), 21u);
    EXPECT_GT(screen->paceTableArray()[3].heartrate, 60);
    EXPECT_GT(screen->paceTableArray()[3].cadence, 30);
    const QImage shot = paint("detail-split-table");
    ASSERT_FALSE(shot.isNull());
    // Odd rows white, even ones light grey, below the header.
    const ui::Rect row1 = screen->tableView()->convertRectTo(screen->tableView()->rectForRowAtIndexPath({0, 1}), window.get());
    EXPECT_TRUE(pixels::near(pixels::atPoint(shot, row1.x() + 3, row1.y() + 3), QColor(255, 255, 255), 6));
}

TEST_F(DetailScreenPictures, GradeScreen) {
    ASSERT_TRUE(ride_->gradeData());
    auto screen = std::make_shared<GradeDetailViewController>();
    screen->setGradeData(ride_->gradeData());
    show(screen);
    EXPECT_TRUE(ride_->gradeData()->upwardZone().isValid());
    EXPECT_NE(screen->upZone().averageValue->text(), "-");
    const QImage shot = paint("detail-grade");
    ASSERT_FALSE(shot.isNull());
    // The duration pie's first slice (uphill, red) starts at the top and runs clockwise.
    const auto pie = screen->durationPieChart();
    const ui::Point c = pie->convertPointTo(pie->centre(), window.get());
    EXPECT_TRUE(pixels::near(pixels::atPoint(shot, c.x + 6, c.y - 40), QColor(223, 24, 24), 40));
}

// A ride without grade figures: its pies hold three slices of nothing and paint nothing, the
// panel shows through as where no pie stands.
TEST_F(DetailScreenPictures, APieWithoutSharesPaintsNothing) {
    auto screen = std::make_shared<GradeDetailViewController>();
    screen->setGradeData(std::make_shared<KVFGradeData>());
    show(screen);
    const auto pie = screen->durationPieChart();
    ASSERT_EQ(pie->values().size(), 3u);
    for (const auto& slice : pie->values()) EXPECT_EQ(slice.percentage, 0.0f);
    const QImage shot = paint("detail-grade-no-figures");
    pie->setHidden(true);
    const QImage bare = paint("detail-grade-no-figures-bare");
    ASSERT_FALSE(shot.isNull());
    ASSERT_FALSE(bare.isNull());
    const ui::Rect r = pie->convertRectTo(pie->bounds(), window.get());
    const QRect area(int(r.x() * 2), int(r.y() * 2), int(r.width() * 2), int(r.height() * 2));
    EXPECT_TRUE(shot.copy(area) == bare.copy(area));
}

// Both zone screens in the History tab, with their graphs: the top of the page, and its foot
// after a finger has drawn it up, the graph above the tab bar.
TEST_F(DetailScreenPictures, ZoneScreens) {
    linkScreens();
    auto statistic = std::make_shared<KVSessionStatistic>(ride_);
    for (int zones : {ChartsDetailViewController::kHeartRateZones, ChartsDetailViewController::kCadenceZones}) {
        auto screen = std::make_shared<ChartsDetailViewController>(zones, statistic);
        show(screen, true);
        const bool heart = zones == ChartsDetailViewController::kHeartRateZones;
        const QImage shot = paint(heart ? "detail-heart-rate-zones" : "detail-cadence-zones");
        ASSERT_FALSE(shot.isNull());
        float total = 0;
        for (const auto& slice : screen->chart()->values()) total += slice.percentage;
        EXPECT_NEAR(total, 1.0f, 0.02f);
        // The largest slice starts at the top, in its zone's colour.
        const auto pie = screen->chart();
        const ui::Point c = pie->convertPointTo(pie->centre(), window.get());
        const ui::Color first = pie->arcs().front().color;
        EXPECT_TRUE(pixels::near(pixels::atPoint(shot, c.x + 3, c.y - 40),
                                 QColor(int(first.r * 255), int(first.g * 255), int(first.b * 255)), 50));

        ASSERT_TRUE(screen->graphView());
        touches::dragUp(*window, *screen->scrollView(), 200);
        platform::MainLoop::main().advance(1);
        window->layoutIfNeeded();
        const QImage foot = paint(heart ? "detail-heart-rate-zones-graph" : "detail-cadence-zones-graph");
        ASSERT_FALSE(foot.isNull());
        const auto& graph = *screen->graphContainer();
        const ui::Rect card = graph.convertRectTo(graph.bounds(), window.get());
        EXPECT_LE(card.maxY(), 480 - ui::TabBar::kHeight + 0.5f);
        // The series line stands out from the ground it is drawn on: the cadence's dark brown
        // would be lost on the screen's brown.
        const QColor line = heart ? QColor(254, 23, 41) : QColor(81, 59, 46);
        const QColor ground = pixels::atPoint(foot, card.maxX() - 3, card.y() + 3);
        EXPECT_GT(std::abs(ground.lightness() - line.lightness()), 100) << (heart ? "heart rate" : "cadence");
        const QImage inCard = foot.copy(QRect(int(card.x() * 2), int(card.y() * 2), int(card.width() * 2), int(card.height() * 2)));
        EXPECT_GT(pixels::countNear(inCard, line, 30), 300) << (heart ? "heart rate" : "cadence");
    }
}

TEST_F(DetailScreenPictures, AdditionalInfoEditor) {
    ride_->setFeeling(1);
    ride_->setWeather(2);
    ride_->setTemperature(17.5f);
    auto screen = std::make_shared<AdditionalSessionInfoViewController>();
    screen->setSessionData(ride_);
    screen->setShowDoneButton(true);
    show(screen);
    const QImage shot = paint("detail-additional-info");
    ASSERT_FALSE(shot.isNull());
    // Every option of the three rows has its picture.
    for (const auto& row : {screen->feelingOptions(), screen->weatherOptions(), screen->surfaceOptions()})
        for (int i = 0; i < 5; ++i) EXPECT_FALSE(row->optionImageView(i)->image().isNull()) << i;
    screen->showPicker(screen->maxHeartRateButton().get());
    platform::MainLoop::main().advance(1);
    window->layoutIfNeeded();
    EXPECT_FALSE(paint("detail-additional-info-picker").isNull());
}

// A note in Thai and Chinese with a joined emoji, its field brought into sight by the finger:
// every script in a face that has it, the woman cycling whole and in her colours.
TEST_F(DetailScreenPictures, ANoteInThaiAndChineseWithAJoinedEmoji) {
    ride_->setNote("ริมแม่น้ำ 河边 🚴🏽‍♀️");
    auto screen = std::make_shared<AdditionalSessionInfoViewController>();
    screen->setSessionData(ride_);
    screen->setShowDoneButton(true);
    show(screen);
    ride_->setNote("");
    touches::dragUp(*window, *screen->scrollView(), 240);
    platform::MainLoop::main().advance(1);
    window->layoutIfNeeded();
    const QImage shot = paint("detail-additional-info-note-scripts");
    ASSERT_FALSE(shot.isNull());
    const ui::TextField& note = *screen->noteField();
    const ui::Rect text = note.convertRectTo(note.textRect(), nullptr);
    ASSERT_GT(text.y(), 0) << "the note is not in sight";
    int coloured = 0;
    for (float x = text.x(); x < text.maxX(); x += 0.5f) {
        for (float y = text.y(); y < text.maxY(); y += 0.5f) {
            const QColor c = pixels::atPoint(shot, x, y);
            coloured += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 120;
        }
    }
    EXPECT_GT(coloured, 20) << "no emoji in its colours";
}

// The note being typed, on the phone (the keyboard takes the bottom of the screen) and in the
// desktop window (nothing covers it): where the field lies on screen it is painted, with what was
// typed in it. Typed on past the field's end, the end of the note and the insertion bar after it
// are in sight; Done shows the note's start again.
TEST_F(DetailScreenPictures, TheNoteBeingTyped) {
    for (const bool covers : {true, false}) {
        SCOPED_TRACE(covers ? "phone" : "window");
        ui::Keyboard::reset();
        ui::Keyboard::setCoversScreen(covers);
        auto screen = std::make_shared<AdditionalSessionInfoViewController>();
        screen->setSessionData(std::make_shared<KVSession>());
        screen->setShowDoneButton(true);
        show(screen);
        ui::TextField& note = *screen->noteField();
        touches::tapWhereSeen(*window, *screen->scrollView(), note);
        for (const char* letter : {"H", "e", "a", "d", "w", "i", "n", "d"}) window->sendKey(ui::Key::Character, letter);
        platform::MainLoop::main().advance(1);
        window->layoutIfNeeded();
        const QImage shot = paint(covers ? "detail-additional-info-note-phone" : "detail-additional-info-note-window");
        ASSERT_FALSE(shot.isNull());
        EXPECT_EQ(note.text(), "Headwind");
        // The field's white, not the page's brown, at both ends of the field.
        const ui::Rect field = note.convertRectTo(note.bounds(), nullptr);
        for (const ui::Point p : {ui::Point{field.x() + 4, field.midY()}, ui::Point{field.maxX() - 4, field.midY()}})
            EXPECT_GT(pixels::atPoint(shot, p.x, p.y).lightness(), 200) << p.x << "," << p.y;

        touches::typeKeys(*window, " along the river, rain from the lake, home by the old bridge");
        window->layoutIfNeeded();
        const QImage longer = paint(covers ? "detail-additional-info-long-note-phone" : "detail-additional-info-long-note-window");
        ASSERT_FALSE(longer.isNull());
        const ui::Rect text = note.convertRectTo(note.textRect(), nullptr);
        const float lineHeight = ui::TextMeasurer::current().lineHeight(note.font());
        const float top = std::floor(text.midY() - lineHeight / 2);
        const float barX = text.maxX() - ui::TextField::kInsertionBarWidth;
        // Dark pixels of a band of the text's line.
        auto inkIn = [&](const QImage& shot, float from, float to) {
            int ink = 0;
            for (float x = from; x < to; x += 0.5f)
                for (float y = top; y < top + lineHeight; y += 0.5f) ink += pixels::atPoint(shot, x, y).lightness() < 100;
            return ink;
        };
        // The bar at the text's right end: dark all along the line, as no letter is.
        auto barIn = [&](const QImage& shot) {
            for (float y = top + 1; y < top + lineHeight - 1; y += 0.5f)
                if (pixels::atPoint(shot, barX + 1, y).lightness() >= 80) return false;
            return true;
        };
        EXPECT_TRUE(barIn(longer));
        // The note's last letter just before it.
        EXPECT_GT(inkIn(longer, barX - 6, barX - 0.5f), 10) << "no letter before the bar";

        window->sendKey(ui::Key::Return);
        platform::MainLoop::main().advance(1);
        window->layoutIfNeeded();
        EXPECT_FALSE(note.isEditing());
        const QImage done = paint(covers ? "detail-additional-info-long-note-done-phone" : "detail-additional-info-long-note-done-window");
        ASSERT_FALSE(done.isNull());
        EXPECT_FALSE(barIn(done)) << "a bar once editing ended";
        // The start again: "Headwind"'s H stands at the text's left edge, where the scrolled end
        // showed other letters.
        const QRect band(int(text.x() * 2), int(top * 2), int(text.width() * 2), int(lineHeight * 2));
        EXPECT_NE(done.copy(band), longer.copy(band));
        EXPECT_GT(inkIn(done, text.x(), text.x() + 2), 6);
    }
    ui::Keyboard::setCoversScreen(true);
}

// Each feeling code has a face of its own: inside the outline every two of the five differ in a
// good part of what they draw (eyes, mouth), in grey and in colour.
TEST_F(DetailScreenPictures, EachFeelingHasAFaceOfItsOwn) {
    for (const char* kind : {"gray", "selected"}) {
        std::vector<QImage> faces;
        for (int code = 0; code < 5; ++code) {
            const std::string name = "feeling_" + std::to_string(code) + "_" + kind + ".png";
            faces.push_back(ui::qt::pixelsOf(ui::ImageLibrary::shared().image(name)).convertToFormat(QImage::Format_ARGB32));
            ASSERT_FALSE(faces.back().isNull()) << name;
        }
        // The face's inside: the outline is a circle of radius 6.6 around (25, 18) of 50 x 38.
        const double sx = faces[0].width() / 50.0, sy = faces[0].height() / 38.0;
        auto inside = [&](int x, int y) {
            const double dx = (x + 0.5) / sx - 25, dy = (y + 0.5) / sy - 18;
            return dx * dx + dy * dy < 5.2 * 5.2;
        };
        auto ink = [](const QImage& img, int x, int y) { return qAlpha(img.pixel(x, y)) > 128; };
        for (int a = 0; a < 5; ++a)
            for (int b = a + 1; b < 5; ++b) {
                ASSERT_EQ(faces[a].size(), faces[b].size());
                int differing = 0, drawn = 0;
                for (int y = 0; y < faces[a].height(); ++y)
                    for (int x = 0; x < faces[a].width(); ++x) {
                        if (!inside(x, y)) continue;
                        differing += ink(faces[a], x, y) != ink(faces[b], x, y);
                        drawn += ink(faces[a], x, y) || ink(faces[b], x, y);
                    }
                EXPECT_GE(differing * 2, drawn) << kind << ": feelings " << a << " and " << b << " look alike";
            }
    }
}

TEST_F(DetailScreenPictures, ManualEntry) {
    auto screen = std::make_shared<AddSessionTableViewController>();
    show(screen);
    screen->labelPickersValueForLabelChangedTo(*screen->valuePickers(), *screen->distanceValue(), platform::Value(21.4));
    screen->labelPickersValueForLabelChangedTo(*screen->valuePickers(), *screen->durationValue(), platform::Value(3900.0));
    window->layoutIfNeeded();
    EXPECT_FALSE(paint("detail-manual-entry").isNull());
    EXPECT_EQ(screen->distanceValue()->text(), "21.40 km");
}

TEST_F(DetailScreenPictures, RideDownload) {
    auto screen = std::make_shared<SyncSessionViewController>();
    show(screen);
    screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), ui::IndexPath{0, 1});
    window->layoutIfNeeded();
    EXPECT_FALSE(paint("detail-ride-download").isNull());
    EXPECT_EQ(screen->selectedTimeframe(), SyncSessionViewController::ThisMonth);
}

}  // namespace detail_pictures
