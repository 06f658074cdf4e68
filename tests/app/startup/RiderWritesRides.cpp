// Rows of the rider's writes: rides, and the ride tab's own (the countdown, the camera's pause
// switch, the grid's layout).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

#include "RiderWrites.h"
#include "app/database/DBModule.h"
#include "app/database/DBTestSupport.h"
#include "app/detail/AdditionalSessionInfoViewController.h"
#include "app/detail/SessionDetailHeaderView.h"
#include "app/detail/SessionDetailViewController.h"
#include "app/detail/StoredRideSupport.h"
#include "app/elements/KVLargeButton.h"
#include "app/grid/KVDataViewDefaults.h"
#include "app/history/AddSessionTableViewController.h"
#include "app/history/HistoryViewSessionController.h"
#include "app/history/SyncSessionViewController.h"
#include "app/login/KVLoginModuleViewController.h"
#include "app/login/KVLoginStartViewController.h"
#include "app/login/KVLoginViewController.h"
#include "app/login/TermsOfServiceViewController.h"
#include "app/map/KVUMapTraceModel.h"
#include "app/map/KVUMapView.h"
#include "app/ride/ActionButtonView.h"
#include "app/ride/CountdownView.h"
#include "app/ride/GeotaggingController.h"
#include "app/ride/KVCaptionEditorView.h"
#include "app/ride/MainViewController.h"
#include "app/ride/SwitchViewController.h"
#include "app/settings/FennowlarkSettings.h"
#include "app/settingsscreens/SportTypeTableViewController.h"
#include "framework/common/KVHelper.h"
#include "framework/core/KVFramework.h"
#include "framework/records/KVGeoImage.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVUser.h"
#include "framework/server/KVFTraceConverter.h"
#include "framework/session/SessionModule.h"
#include "platform/Config.h"
#include "platform/MainLoop.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpCookieJar.h"
#include "support/TempFolder.h"
#include "support/WindowTouches.h"
#include "support/webservice/FakeWebService.h"
#include "ui/ActivityOverlayView.h"
#include "ui/AlertView.h"
#include "ui/ImageEncoder.h"
#include "ui/ImageLibrary.h"
#include "ui/ImagePickerController.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"
#include "ui/TextField.h"

namespace riderwrites {

// ---- shared with the ways out of the screens (RiderWrites.h) ----

void tap(RiderWrites& f, const ui::View& v) {
    f.window().layoutIfNeeded();
    const ui::Point at = v.convertPointTo(v.bounds().center(), nullptr);
    ui::View* hit = f.window().hitTest(at);
    EXPECT_TRUE(hit && hit->isDescendantOf(&v)) << v.className() << " is not under the finger: "
                                                << (hit ? hit->className() : std::string("nothing"));
    touches::tapView(f.window(), v);
    RiderWrites::settle();
}

void startARide(RiderWrites& f) {
    auto* tab = f.rideTab();
    ASSERT_TRUE(tab);
    tap(f, tab->startButton());
    auto sessions = SessionModule::sharedSessionModule();
    for (int n = 0; n < 30 && !(sessions && sessions->sessionValid()); ++n) {
        if (auto* nav = dynamic_cast<ui::NavigationController*>(tab->presentedViewController())) {
            if (auto* chooser = dynamic_cast<SportTypeTableViewController*>(nav->topViewController()))
                touches::tapRow(*chooser->tableView(), {0, 0});
        } else if (auto gps = alertTitled("Warning GPS not available")) {
            touches::tapAlertButton(*gps, "Continue");
        } else if (auto live = tab->liveTrackingAlertView(); live && live->isVisible()) {
            touches::tapAlertButton(*live, "No");  // a logged-in rider is asked about live tracking
        }
        RiderWrites::settle();
    }
    ASSERT_TRUE(sessions && sessions->sessionValid()) << ::testing::PrintToString(RiderWrites::alertTexts());
    RiderWrites::settle(5);  // riding on, the ride tab in its ride mode
}

std::shared_ptr<ui::ActionSheet> slideToThePauseSheet(RiderWrites& f) {
    auto& area = f.root()->touchView();
    const ui::Point origin = area.convertPointTo({0, 0}, nullptr);
    const float y = origin.y + 20;
    f.window().sendTouch(ui::TouchPhase::Began, {origin.x + 20, y});
    f.window().sendTouch(ui::TouchPhase::Moved, {origin.x + SwitchViewController::kSlideEnd + 0.5f, y});
    f.window().sendTouch(ui::TouchPhase::Ended, {origin.x + SwitchViewController::kSlideEnd + 0.5f, y});
    RiderWrites::settle();
    auto* tab = f.rideTab();
    auto sheet = tab ? tab->currentActionSheet() : nullptr;
    return sheet && sheet->isVisible() ? sheet : nullptr;
}

// A closed ride of the local user, stored.
std::int32_t storeARide(RiderWrites& f) {
    f.rideTab();
    auto db = f.db();
    auto ride = std::make_shared<KVSession>();
    ride->setStartUnixTimeStampInMilliseconds(1'700'000'000'000);
    ride->setDistanceInMeter(12000);
    ride->setDurationInMilliseconds(1'800'000);
    db->saveNewSessionForUserID(ride, db->getStdUserId());
    ride->setActive(false);
    db->updateSession(ride);
    db->flushPendingWrites();
    return ride->lokalSessionID();
}

// A closed ride of the local user with 60 positions 25 m apart: its detail has a trace to colour.
void storeARideWithATrace(RiderWrites& f) {
    f.rideTab();
    auto db = f.db();
    auto ride = std::make_shared<KVSession>();
    ride->setStartUnixTimeStampInMilliseconds(1'600'000'000'000);
    ride->setDistanceInMeter(1500);
    ride->setDurationInMilliseconds(300'000);
    db->saveNewSessionForUserID(ride, db->getStdUserId() != -1 ? db->getStdUserId() : db->getLocalUser()->userId());
    db->storeGPSPositions(testsupport::positionsNorth(), ride->lokalSessionID());
    ride->setActive(false);
    db->updateSession(ride);
    db->flushPendingWrites();
}

// The History tab, brought to the front.
HistoryViewSessionController* historyTab(RiderWrites& f) {
    f.rideTab();
    f.openTab(1);
    auto* root = f.root();
    return root ? root->historyViewController().get() : nullptr;
}

// The alert shown now whose title is `title`.
std::shared_ptr<ui::AlertView> alertTitled(const std::string& title) {
    for (const auto& a : ui::AlertView::visibleAlerts())
        if (a->title() == title) return a;
    return nullptr;
}

// The list turned until a view of its footer is in sight.
void bringIntoSight(RiderWrites& f, HistoryViewSessionController& history, const ui::View& v) {
    auto& table = *history.tableView();
    const ui::Point over = table.convertPointTo(table.bounds().center(), nullptr);
    for (int turns = 0; turns < 100; ++turns) {
        f.window().layoutIfNeeded();
        if (v.convertRectTo(v.bounds(), nullptr).maxY() <= table.convertRectTo(table.bounds(), nullptr).maxY()) break;
        if (!f.window().sendWheel(over, -1)) break;
    }
}

// ---- a ride entered by hand ----

// The History footer's "Add Session": the entry screen.
std::shared_ptr<AddSessionTableViewController> openManualEntry(RiderWrites& f, HistoryViewSessionController& history) {
    ui::Button* add = nullptr;
    for (const auto& v : history.footerView()->subviews())
        if (auto* b = dynamic_cast<ui::Button*>(v.get()); b && b->currentTitle() == "Add Session") add = b;
    if (!add) return nullptr;
    bringIntoSight(f, history, *add);
    tap(f, *add);
    auto* nav = dynamic_cast<ui::NavigationController*>(history.presentedViewController());
    auto* entry = nav ? dynamic_cast<AddSessionTableViewController*>(nav->topViewController()) : nullptr;
    return entry ? std::static_pointer_cast<AddSessionTableViewController>(entry->shared_from_this()) : nullptr;
}

// The distance row, 3 on the wheel of whole units, Done.
void enterADistance(RiderWrites& f, AddSessionTableViewController& entry) {
    touches::tapRow(*entry.tableView(), {1, 0});
    RiderWrites::settle();
    auto& pickers = *entry.valuePickers();
    ASSERT_EQ(pickers.currentPicker(), pickers.distancePicker());
    touches::turnWheelTo(*pickers.distancePicker(), 0, 3);
    tap(f, *pickers.toolbar()->viewForItem(3));  // Done
}

// Save, and "Save" again to the question about the missing duration.
void saveWithoutDuration(RiderWrites& f, AddSessionTableViewController& entry) {
    f.window().layoutIfNeeded();  // the bar shows the entry's buttons
    const auto& buttons = entry.navigationController()->navigationBar().rightViews();
    ASSERT_FALSE(buttons.empty()) << "no Save on the bar";
    tap(f, *buttons.front());
    auto question = ui::AlertView::topAlert();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->message(), "Do you really want to save session without duration?");
    touches::tapAlertButton(*question, "Save");
    RiderWrites::settle();
}

namespace {

namespace fs = std::filesystem;

// ---- a photo during a ride ----

// The picture the camera takes: bytes of a file off the small disk, passed through as the
// stored copy (no picture decoder in this program).
struct Camera {
    class PassThrough : public ui::ImageEncoder {
    public:
        std::optional<ui::EncodedJpeg> jpegFromBytes(const std::string& bytes, const TargetSize&, int, std::string*) override {
            return ui::EncodedJpeg{bytes, 4, 3};
        }
    };
    Camera() {
        std::ofstream(photo, std::ios::binary) << std::string("\xFF\xD8\xFF\xE0 a photo of the road \xFF\xD9");
        before = ui::ImageEncoder::installed();
        ui::ImageEncoder::install(std::make_shared<PassThrough>());
        ui::ImagePickerController::setCameraAvailable(true);
        ui::ImagePickerController::setFileChooser([file = photo.string()] { return std::optional<std::string>(file); });
    }
    ~Camera() {
        ui::ImagePickerController::setFileChooser(nullptr);
        ui::ImagePickerController::setCameraAvailable(false);
        ui::ImageEncoder::install(before);
    }
    testsupport::TempFolder folder{"rider-writes-photo"};
    fs::path photo = folder / "photo.jpg";
    std::shared_ptr<ui::ImageEncoder> before;
};

// ---- rides downloaded from the service ----

// The stand-in web service of the download rows, from the seed to the end of the act.
struct Service {
    static constexpr const char* kEmail = "rider@example.org";
    static constexpr const char* kPassword = "secret1";
    static constexpr std::int64_t kJuly2017 = 1'500'000'000'000;  // ms

    static std::unique_ptr<testsupport::FakeWebService>& running() {
        static std::unique_ptr<testsupport::FakeWebService> service;
        return service;
    }
    static constexpr int kTracePoints = 30000;
    // Ride 902's positions, an hour and more at one a second: a download long enough that the
    // page cache spills it into the log before its commit.
    static std::string longTrace() {
        KVFTraceConverter::List<KVLocation> points;
        for (int i = 0; i < kTracePoints; ++i) {
            auto p = std::make_shared<KVLocation>();
            p->setLatitude(48.0f + 0.00001f * static_cast<float>(i));
            p->setLongitude(14.0f);
            p->setSessionDurationInMilliseconds(i * 1000);
            p->setUnixTimeStampInMilliseconds(kJuly2017 + 902LL * 86'400'000 + i * 1000);
            points.push_back(p);
        }
        return KVFTraceConverter::base64StringForData(KVFTraceConverter::dataForGPSTrace(points));
    }
    // Started with a rider who has two rides on it; the application asks it from now on.
    static testsupport::FakeWebService* start() {
        testsupport::FakeWebService::Options o;
        o.appSecret = platform::Config::shared().value("appSecret");  // it signs as the program does
        auto& service = running();
        service = std::make_unique<testsupport::FakeWebService>(o);
        if (service->start() == 0) return nullptr;
        const std::uint64_t rider = service->addUser(testsupport::FakeWebService::User::withLogin(kEmail, kPassword));
        platform::Array rides;
        for (std::int64_t id : {901, 902}) {
            platform::Dictionary ride{{"id", id},
                                      {"userId", rider},
                                      {"startTime", kJuly2017 + id * 86'400'000},
                                      {"endTime", kJuly2017 + id * 86'400'000 + 3'900'000},
                                      {"updatedAt", kJuly2017 + id * 86'400'000 + 4'000'000},
                                      {"sportTypeId", 3},
                                      {"duration", 3'600'000},
                                      {"distance", 20000},
                                      {"elevationGain", 200}};
            if (id == 902) ride["gpsData"] = platform::Dictionary{{"trace", longTrace()}, {"count", kTracePoints}};
            rides.push_back(std::move(ride));
        }
        if (!service->loadDataJson(platform::Dictionary{{"rides", rides}})) return nullptr;
        platform::HttpCookieJar::shared()->clear();
        point();
        return service.get();
    }
    // The framework's address of the service: the stand-in (a new start took the configured one).
    static void point() {
        if (auto& service = running()) KVFramework::sharedKVFramework()->setServerBaseUrl(service->baseUrl());
    }
    struct StopAtTheEnd {
        ~StopAtTheEnd() {
            if (auto& service = running()) service->stop();
            running().reset();
        }
    };
};

// The login screen's "I have an Account", the rider's e-mail and password typed, "Login": the
// main screen for the logged-in rider.
void logIn(RiderWrites& f) {
    TermsOfServiceViewController::saveUserAcceptedTermsOfSerivce(true);
    auto* module = dynamic_cast<KVLoginModuleViewController*>(f.window().rootViewController().get());
    ASSERT_TRUE(module);
    tap(f, *module->startViewController()->lgButton()->button());
    auto login = module->loginViewController();
    ASSERT_TRUE(login);
    auto type = [&](ui::TextField& field, const std::string& text) {
        tap(f, field);
        for (char c : text) f.window().sendKey(ui::Key::Character, std::string(1, c));
    };
    type(*login->emailTextField(), Service::kEmail);
    type(*login->passwordTextField(), Service::kPassword);
    tap(f, *module->nextButton());
    ASSERT_TRUE(platform::MainLoop::main().runUntil([&] { return f.root() != nullptr; }, 20))
        << ::testing::PrintToString(RiderWrites::alertTexts());
    RiderWrites::settle();
}

// ---- the colouring of a ride's trace ----

// The colouring the user defaults on the disk hold (read anew).
std::int32_t storedColouring() {
    platform::UserDefaults stored(platform::UserDefaults::standard().path());
    stored.reload();
    const platform::Value v = stored.objectForKey("mapColoredTraceType");
    return v.isNull() ? -1 : std::int32_t(v.toInt());
}

// History -> the ride -> its map made large -> its trace's chooser, another colouring tapped: kept, or the colouring
// kept before shown again, told why.
void colourTheTrace(RiderWrites& f, Disk disk) {
    auto* history = historyTab(f);
    ASSERT_TRUE(history);
    ASSERT_EQ(history->sessionIds().size(), 1u);
    touches::tapRow(*history->tableView(), {0, 1});
    RiderWrites::settle();
    auto* detail = dynamic_cast<SessionDetailViewController*>(history->navigationController()->topViewController());
    ASSERT_TRUE(detail);
    ASSERT_TRUE(platform::MainLoop::main().runUntil([&] { return detail->backgroundLoadFinished(); }, 30));
    RiderWrites::settle();
    auto header = detail->headerView();
    ASSERT_TRUE(header && header->coloredTraceChooser());
    auto& chooser = *header->coloredTraceChooser();
    const auto& options = header->bubbleChooserDataSource();
    const int shown = chooser.selectedIndex();
    ASSERT_GE(shown, 0);
    const std::int32_t kept = options[std::size_t(shown)].type;
    int other = 0;
    while (other < int(options.size()) && (other == shown || options[std::size_t(other)].disabled)) ++other;
    ASSERT_LT(other, int(options.size())) << "no other colouring to choose";
    // The chooser shows over the map made large.
    tap(f, *header->mapEnlargeButton());
    ASSERT_TRUE(header->isMapEnlarged());
    tap(f, chooser);
    tap(f, *chooser.buttons().at(std::size_t(other)));
    const std::int32_t chosen = options[std::size_t(other)].type;
    auto settings = std::dynamic_pointer_cast<FennowlarkSettings>(KVFramework::sharedKVFramework()->settings());
    ASSERT_TRUE(settings);
    // The colouring the chooser shows: the image on its button.
    const auto showing = [&chooser](int option) {
        return chooser.mainButton()->currentImage().name() ==
               chooser.buttons().at(std::size_t(option))->imageForState(ui::StateNormal).name();
    };
    if (storedColouring() == chosen) {
        EXPECT_EQ(settings->mapColoredTraceType(), chosen);
        EXPECT_TRUE(showing(other));
        EXPECT_TRUE(RiderWrites::alertTexts().empty()) << ::testing::PrintToString(RiderWrites::alertTexts());
        return;
    }
    EXPECT_TRUE(RiderWrites::told(disk)) << ::testing::PrintToString(RiderWrites::alertTexts());
    EXPECT_EQ(settings->mapColoredTraceType(), kept);
    EXPECT_TRUE(showing(shown)) << "the chooser shows a colouring that was not kept";
}

// ---- the ride tab's own settings ----

// What the user defaults on the disk hold under `key` (read anew).
platform::Value storedRideTabSetting(const std::string& key) {
    platform::UserDefaults stored(platform::UserDefaults::standard().path());
    stored.reload();
    return stored.objectForKey(key);
}

FennowlarkSettings& appSettings() {
    return *std::dynamic_pointer_cast<FennowlarkSettings>(KVFramework::sharedKVFramework()->settings());
}

// The one alert shown now that says a setting was not saved names the disk's reason.
void expectSettingNotSavedTold(Disk disk) {
    auto told = alertTitled("The setting could not be saved");
    ASSERT_TRUE(told) << ::testing::PrintToString(RiderWrites::alertTexts());
    EXPECT_NE(told->message().find(RiderWrites::reason(disk)), std::string::npos) << told->message();
}

// Start on the ride tab, through its questions, up to the countdown before the ride (in small
// steps of the clock, so the count has hardly begun).
CountdownView* countdownShown(RiderWrites& f) {
    auto* tab = f.rideTab();
    if (!tab) return nullptr;
    tap(f, tab->startButton());
    for (int n = 0; n < 30 && !tab->countdownView(); ++n) {
        if (auto* nav = dynamic_cast<ui::NavigationController*>(tab->presentedViewController())) {
            if (auto* chooser = dynamic_cast<SportTypeTableViewController*>(nav->topViewController()))
                touches::tapRow(*chooser->tableView(), {0, 0});
        } else if (auto gps = alertTitled("Warning GPS not available")) {
            touches::tapAlertButton(*gps, "Continue");
        }
        RiderWrites::settle(0.1);
    }
    return tab->countdownView().get();
}

// Start -> the countdown's length "5", then its sound switched off: each kept for the next ride,
// or the countdown goes on as it was (its count, its voice and its button), told why.
void chooseTheCountdown(RiderWrites& f, Disk disk) {
    CountdownView* countdown = countdownShown(f);
    ASSERT_TRUE(countdown) << ::testing::PrintToString(RiderWrites::alertTexts());
    FennowlarkSettings& settings = appSettings();
    const std::int32_t keptLength = settings.countdownDuration();
    ASSERT_GT(keptLength, 5);
    tap(f, *countdown->optionButton(5));
    if (storedRideTabSetting("countdownDuration").toInt() == 5) {
        EXPECT_EQ(settings.countdownDuration(), 5);
        EXPECT_LT(countdown->currentTime(), 5) << "the count did not start again from 5";
        EXPECT_TRUE(RiderWrites::alertTexts().empty()) << ::testing::PrintToString(RiderWrites::alertTexts());
    } else {
        expectSettingNotSavedTold(disk);
        EXPECT_EQ(settings.countdownDuration(), keptLength);
        EXPECT_GT(countdown->currentTime(), 5) << "the count took a length that was not kept";
    }
    RiderWrites::dismissAlerts();
    ASSERT_TRUE(countdown->superview()) << "the countdown ended early";

    ASSERT_TRUE(settings.countdownVFBEnabled());
    const auto showing = [countdown](const char* image) {
        return countdown->soundButton().currentImage().name() == ui::ImageLibrary::shared().image(image).name();
    };
    ASSERT_TRUE(showing("button_countdown_soundon"));
    tap(f, countdown->soundButton());
    if (!storedRideTabSetting("countdownVFBEnabled").toBool()) {
        EXPECT_FALSE(settings.countdownVFBEnabled());
        EXPECT_TRUE(showing("button_countdown_soundoff"));
        EXPECT_TRUE(RiderWrites::alertTexts().empty()) << ::testing::PrintToString(RiderWrites::alertTexts());
        return;
    }
    expectSettingNotSavedTold(disk);
    EXPECT_TRUE(settings.countdownVFBEnabled());
    EXPECT_TRUE(showing("button_countdown_soundon")) << "the button shows a sound that was not kept";
}

// The ride's own writes fail on these disks too, told from the database's queue in its own
// time: the rider reads what was said before each touch.
void readThenTap(RiderWrites& f, const ui::View& v) {
    f.db()->flushPendingWrites();
    platform::MainLoop::main().runUntilIdle();
    RiderWrites::dismissAlerts();
    tap(f, v);
}

// During a ride, the camera's "Pause On" tapped: kept, and the ride goes on while the camera is
// open ("Session Resumed"); or the button still says "Pause On", the ride stays paused, told why.
void switchTheCameraPause(RiderWrites& f, Disk disk) {
    if (disk == Disk::ReadOnly) return f.expectTheRideLeftOpenStaysOpen();
    Camera camera;
    auto* tab = f.rideTab();
    ASSERT_TRUE(tab);
    auto sessions = SessionModule::sharedSessionModule();
    ASSERT_TRUE(sessions && sessions->sessionValid());
    FennowlarkSettings& settings = appSettings();
    ASSERT_TRUE(settings.cameraOverlayAutoPause());
    readThenTap(f, tab->actionButtonView().middleButtonLeft());
    auto geotagging = tab->geotaggingController();
    ASSERT_TRUE(geotagging && geotagging->isCameraOpen());
    EXPECT_TRUE(sessions->isSessionAutoPaused());
    RiderWrites::settle(GeotaggingController::kShowPauseButtonAfterSeconds + 1);
    ui::Button& pause = *geotagging->pauseButton();
    ASSERT_EQ(pause.currentTitle(), "Pause On");
    readThenTap(f, pause);
    auto overlay = ui::ActivityOverlayView::overlayIn(*geotagging->imagePicker()->view());
    if (storedRideTabSetting("cameraOverlayAutoPause").toBool() == false) {
        EXPECT_FALSE(settings.cameraOverlayAutoPause());
        EXPECT_EQ(pause.currentTitle(), "Pause Off");
        EXPECT_FALSE(sessions->isSessionAutoPaused());
        EXPECT_TRUE(overlay && overlay->text() == "Session Resumed");
        return;
    }
    expectSettingNotSavedTold(disk);
    EXPECT_TRUE(settings.cameraOverlayAutoPause());
    EXPECT_EQ(pause.currentTitle(), "Pause On") << "the button shows a switch that was not kept";
    EXPECT_TRUE(sessions->isSessionAutoPaused()) << "the ride went on as if the switch were kept";
    EXPECT_FALSE(overlay && overlay->text() == "Session Resumed");
}

// During a ride, the slide bar drawn to its end, "Stop and discard session", "Yes": the ride gone
// from the disk, or still stored and open, to be offered at the next start, and told why.
void discardTheRide(RiderWrites& f, Disk disk) {
    if (disk == Disk::ReadOnly) return f.expectTheRideLeftOpenStaysOpen();
    auto sessions = SessionModule::sharedSessionModule();
    ASSERT_TRUE(sessions && sessions->sessionValid());
    const std::int32_t ride = sessions->curSession()->lokalSessionID();
    ASSERT_GE(ride, 0);
    f.db()->flushPendingWrites();
    platform::MainLoop::main().runUntilIdle();
    RiderWrites::dismissAlerts();  // what was said of the ride's own writes on the full disk
    auto sheet = slideToThePauseSheet(f);
    ASSERT_TRUE(sheet) << "no pause sheet";
    auto* tab = f.rideTab();
    ASSERT_EQ(sheet->buttonTitleAtIndex(1), "Stop and discard session");
    touches::tapView(f.window(), *sheet->buttonView(1));
    RiderWrites::settle();
    auto question = tab->currentActionSheet();
    ASSERT_TRUE(question && question->isVisible());
    ASSERT_EQ(question->buttonTitleAtIndex(0), "Yes");
    touches::tapView(f.window(), *question->buttonView(0));
    RiderWrites::settle();
    EXPECT_FALSE(sessions->sessionValid());
    auto told = alertTitled("The session could not be deleted");
    auto stored = f.db()->getSessionInfo(ride);
    if (!stored || stored->lokalSessionID() == -1) {
        EXPECT_EQ(told, nullptr) << "a discard that was stored told as refused";
        return;
    }
    ASSERT_TRUE(told) << "a discard the disk refused shown as done: " << ::testing::PrintToString(RiderWrites::alertTexts());
    EXPECT_NE(told->message().find(RiderWrites::reason(disk)), std::string::npos) << told->message();
    EXPECT_EQ(f.db()->getActiveSessionId(), ride) << "the ride kept is offered again at the next start";
}

// The name the layout file on the disk holds for the top-left slot (read anew).
std::string storedTopLeftCell() {
    auto root = platform::PropertyList::readFile(KVDataViewDefaults::layoutPath());
    return root ? (*root)[KVDataViewDefaults::kLayoutKey]["0,0"].toString() : std::string();
}

// The ride tab's gear, another value for the top-left cell from the strip, the gear again: the
// layout kept, or the grid shows the cell it had, told why.
void changeACellOfTheGrid(RiderWrites& f, Disk disk) {
    auto* tab = f.rideTab();
    ASSERT_TRUE(tab);
    KVDataGridView& grid = tab->dataGridContainer().dataGrid();
    ASSERT_TRUE(grid.dataViewAt({0, 0}));
    const std::string kept = grid.dataViewAt({0, 0})->name();
    ASSERT_EQ(storedTopLeftCell(), kept);
    tap(f, grid.settingsButton());
    ASSERT_TRUE(grid.changingViews());
    ASSERT_EQ(grid.selectedDataView(), grid.dataViewAt({0, 0}));
    // A kind of value whose icon lies in sight on the strip.
    KVDataViewPickerView& picker = tab->dataGridContainer().dataViewPicker();
    const ui::Rect strip = picker.convertRectTo(picker.bounds(), nullptr);
    KVDataViewPickerIcon* other = nullptr;
    for (const auto& icon : picker.dataViewIcons())
        if (icon->dataViewName() != kept && strip.contains(icon->convertRectTo(icon->bounds(), nullptr))) {
            other = icon.get();
            break;
        }
    ASSERT_TRUE(other) << "no other value in sight";
    const std::string chosen = other->dataViewName();
    tap(f, other->button());
    ASSERT_EQ(grid.dataViewAt({0, 0})->name(), chosen);
    tap(f, grid.settingsButton());
    EXPECT_FALSE(grid.changingViews());
    if (storedTopLeftCell() == chosen) {
        EXPECT_EQ(grid.dataViewAt({0, 0})->name(), chosen);
        EXPECT_TRUE(RiderWrites::alertTexts().empty()) << ::testing::PrintToString(RiderWrites::alertTexts());
        return;
    }
    EXPECT_EQ(storedTopLeftCell(), kept);
    auto told = alertTitled("The layout could not be saved");
    ASSERT_TRUE(told) << ::testing::PrintToString(RiderWrites::alertTexts());
    EXPECT_NE(told->message().find(RiderWrites::reason(disk)), std::string::npos) << told->message();
    ASSERT_TRUE(grid.dataViewAt({0, 0}));
    EXPECT_EQ(grid.dataViewAt({0, 0})->name(), kept) << "the grid shows a cell the layout file does not hold";
}

}  // namespace

std::vector<Case> rideCases() {
    return {
        {"DeleteARideInTheHistory", [](RiderWrites& f) { storeARide(f); },
         [](RiderWrites& f, Disk disk) {
             auto* history = historyTab(f);
             ASSERT_TRUE(history);
             ASSERT_EQ(history->sessionIds().size(), 1u);
             const std::int32_t ride = history->sessionIds().front();
             touches::swipeRow(*history->tableView(), {0, 1});
             touches::tapDeleteButton(*history->tableView(), {0, 1});
             RiderWrites::settle();
             const bool gone = f.db()->getSessionInfo(ride)->lokalSessionID() == -1;
             if (gone) {
                 EXPECT_TRUE(history->sessionIds().empty());
             } else {
                 EXPECT_TRUE(RiderWrites::told(disk)) << ::testing::PrintToString(RiderWrites::alertTexts());
                 EXPECT_EQ(history->sessionIds(), std::vector<std::int32_t>{ride});
             }
         }},

        // History -> Add Session, a distance, Save, "Save" without a duration. Not stored, the
        // rider stays on the entry with what was entered, and Save stores it once there is room.
        {"EnterARideByHand", [](RiderWrites& f) { f.rideTab(); },
         [](RiderWrites& f, Disk disk) {
             auto* history = historyTab(f);
             ASSERT_TRUE(history);
             auto entry = openManualEntry(f, *history);
             ASSERT_TRUE(entry);
             enterADistance(f, *entry);
             ASSERT_FALSE(::testing::Test::HasFatalFailure());
             const std::string entered = entry->distanceValue()->text();
             ASSERT_EQ(entered.rfind("3.00 ", 0), 0u) << entered;
             saveWithoutDuration(f, *entry);
             ASSERT_FALSE(::testing::Test::HasFatalFailure());
             auto storedOf = [&f](const KVSession& ride) {
                 auto user = f.db()->getLocalUser();
                 ASSERT_TRUE(user);
                 EXPECT_EQ(f.db()->getSessionIDsFromUser(user->userId()), std::vector<std::int32_t>{ride.lokalSessionID()});
                 EXPECT_FLOAT_EQ(f.db()->getSessionInfo(ride.lokalSessionID())->distanceInMeter(), ride.distanceInMeter());
             };
             if (entry->session()->lokalSessionID() > 0) {
                 storedOf(*entry->session());
                 EXPECT_TRUE(RiderWrites::alertTexts().empty()) << ::testing::PrintToString(RiderWrites::alertTexts());
                 return;
             }
             EXPECT_TRUE(RiderWrites::told(disk)) << ::testing::PrintToString(RiderWrites::alertTexts());
             EXPECT_TRUE(alertTitled("The session could not be saved"));
             EXPECT_EQ(history->presentedViewController(), entry->navigationController());
             EXPECT_EQ(entry->navigationController()->topViewController(), entry.get());
             EXPECT_EQ(entry->distanceValue()->text(), entered);
             EXPECT_TRUE(history->sessionIds().empty());
             if (disk == Disk::ReadOnly) return;
             RiderWrites::dismissAlerts();
             f.makeRoom();
             saveWithoutDuration(f, *entry);
             ASSERT_GT(entry->session()->lokalSessionID(), 0) << ::testing::PrintToString(RiderWrites::alertTexts());
             storedOf(*entry->session());
         }},

        // A ride's detail -> its additional-info row, a feeling, back: stored, or the ride keeps
        // its feeling and the row opens the editor again with the one chosen.
        {"EditTheAdditionalInfoOfARide", [](RiderWrites& f) { storeARide(f); },
         [](RiderWrites& f, Disk disk) {
             auto* history = historyTab(f);
             ASSERT_TRUE(history);
             ASSERT_EQ(history->sessionIds().size(), 1u);
             const std::int32_t ride = history->sessionIds().front();
             touches::tapRow(*history->tableView(), {0, 1});
             RiderWrites::settle();
             auto* nav = history->navigationController();
             auto* detail = dynamic_cast<SessionDetailViewController*>(nav->topViewController());
             ASSERT_TRUE(detail);
             auto openEditor = [&] {
                 touches::tapRow(*detail->tableView(), {1, 1});
                 RiderWrites::settle();
                 return dynamic_cast<AdditionalSessionInfoViewController*>(nav->topViewController());
             };
             auto* editor = openEditor();
             ASSERT_TRUE(editor);
             // The second feeling from the left: code 4.
             tap(f, *editor->feelingOptions()->viewWithTagAs<ui::Button>(VisualOptionView::kButtonTagBase + 1));
             ASSERT_EQ(editor->feelingOptions()->selectedIndex(), 1);
             tap(f, *nav->navigationBar().backButton());
             ASSERT_EQ(nav->topViewController(), detail);
             const std::int32_t stored = f.db()->getSessionInfo(ride)->feeling();
             if (stored == 4) {
                 EXPECT_EQ(detail->session()->feeling(), 4);
                 return;
             }
             EXPECT_EQ(stored, -1);
             EXPECT_TRUE(RiderWrites::told(disk)) << ::testing::PrintToString(RiderWrites::alertTexts());
             EXPECT_EQ(detail->session()->feeling(), -1);
             RiderWrites::dismissAlerts();
             editor = openEditor();
             ASSERT_TRUE(editor);
             EXPECT_EQ(editor->feelingOptions()->selectedIndex(), 1);
         }},

        // The ride tab's camera during a ride: the photo's file and row stored, or the rider
        // told why and neither there. Where nothing can be written the ride is not taken up again.
        {"TakeAPhotoDuringARide", [](RiderWrites& f) { startARide(f); },
         [](RiderWrites& f, Disk disk) {
             if (disk == Disk::ReadOnly) return f.expectTheRideLeftOpenStaysOpen();
             Camera camera;
             auto* tab = f.rideTab();
             ASSERT_TRUE(tab);
             auto sessions = SessionModule::sharedSessionModule();
             ASSERT_TRUE(sessions && sessions->sessionValid());
             const std::int32_t ride = sessions->curSession()->lokalSessionID();
             auto step = [&f](const ui::View& v) { readThenTap(f, v); };
             step(tab->actionButtonView().middleButtonLeft());
             auto geotagging = tab->geotaggingController();
             ASSERT_TRUE(geotagging && geotagging->isCameraOpen());
             step(*geotagging->imagePicker()->takeButton());
             ASSERT_TRUE(geotagging->popUpViewController());
             step(*geotagging->popUpViewController()->postButton());
             geotagging->waitUntilSaved();
             RiderWrites::settle();
             const auto photos = f.db()->loadGeoImageDataForSession(ride);
             const fs::path images = KVHelper::getImageDirectory();
             std::error_code ec;
             const bool files = fs::exists(images, ec) && !fs::is_empty(images, ec);
             if (!photos.empty()) {
                 ASSERT_EQ(photos.size(), 1u);
                 EXPECT_TRUE(fs::exists(images / photos.front()->fileName()));
                 return;
             }
             auto told = alertTitled("The photo could not be saved");
             ASSERT_TRUE(told) << ::testing::PrintToString(RiderWrites::alertTexts());
             EXPECT_NE(told->message().find(RiderWrites::reason(disk)), std::string::npos) << told->message();
             EXPECT_FALSE(files);
         }},

        // History -> Download Sessions -> All -> the download of a ride the phone holds (its
        // copy replaced) and a new one with an hour's positions: both stored and listed, or the
        // rider told why, nothing shown as downloaded that was not stored and nothing of it left
        // behind. The full disk keeps some room: enough for the ride the phone holds, not for the
        // long one, whose pages the cache spills into the log before the disk turns it down.
        {"DownloadRidesFromTheService",
         [](RiderWrites& f) {
             ASSERT_TRUE(Service::start());
             logIn(f);
             auto held = std::make_shared<KVSession>();
             held->setGlobalSessionID(901);
             held->setDistanceInMeter(1000);
             held->setStartUnixTimeStampInMilliseconds(Service::kJuly2017);
             ASSERT_GT(f.db()->insertNewSessionForUser(held, f.db()->getStdUserId()), 0);
         },
         [](RiderWrites& f, Disk disk) {
             Service::StopAtTheEnd stop;
             Service::point();
             auto* history = historyTab(f);
             ASSERT_TRUE(history);
             if (disk == Disk::Full) f.giveBack(900 << 10);
             ui::Button* download = nullptr;
             for (const auto& v : history->footerView()->subviews())
                 if (auto* b = dynamic_cast<ui::Button*>(v.get()); b && b->currentTitle() == "Download Sessions") download = b;
             ASSERT_TRUE(download);
             bringIntoSight(f, *history, *download);
             tap(f, *download);
             auto* nav = dynamic_cast<ui::NavigationController*>(f.root()->mainTabBarController().presentedViewController());
             ASSERT_TRUE(nav);
             auto sync = std::static_pointer_cast<SyncSessionViewController>(nav->topViewController()->shared_from_this());
             touches::tapRow(*sync->tableView(), {0, 3});  // "All"
             RiderWrites::settle();
             touches::tapRow(*sync->tableView(), {1, 0});  // "Download Sessions from Server"
             // The service answers in its own time; the screen's closing runs on the loop's clock.
             ASSERT_TRUE(platform::MainLoop::main().runUntil(
                 [&] {
                     platform::MainLoop::main().advance(0.5);
                     return !f.root()->mainTabBarController().presentedViewController();
                 },
                 20));
             RiderWrites::settle();
             // The rides on the phone, and those of them that carry the service's figures.
             std::vector<std::int32_t> held, downloaded;
             for (std::int64_t id : {901, 902}) {
                 const std::int32_t local = f.db()->getSessionIdForGlobalSessionId(id);
                 if (local <= 0) continue;
                 held.push_back(local);
                 if (f.db()->getSessionInfo(local)->distanceInMeter() == 20000) downloaded.push_back(local);
             }
             std::sort(held.begin(), held.end());
             auto listed = history->sessionIds();
             std::sort(listed.begin(), listed.end());
             EXPECT_EQ(listed, held);
             if (downloaded.size() == 2) {
                 EXPECT_TRUE(RiderWrites::alertTexts().empty()) << ::testing::PrintToString(RiderWrites::alertTexts());
                 return;
             }
             EXPECT_TRUE(RiderWrites::told(disk)) << ::testing::PrintToString(RiderWrites::alertTexts());
             EXPECT_TRUE(alertTitled("The sessions could not be saved"));
             EXPECT_NE(sync->buttonCell()->textLabel().text(), "Download complete");
             EXPECT_FALSE(f.root()->mainTabBarController().presentedViewController());
             // Nothing of a ride not stored stays behind: no position under an id no ride has.
             const fs::path file = f.dataFolder() / "Documents" / DBModule::kFileName;
             EXPECT_EQ(RawDB(file.string()).count("GPS_DATA", "session_id NOT IN (SELECT session_id FROM SESSION_DATA)"), 0);
             if (disk != Disk::Full) return;
             // With room again, the next ride recorded holds its own positions, none downloaded.
             RiderWrites::dismissAlerts();
             f.makeRoom();
             f.openTab(0);
             startARide(f);
             auto sessions = SessionModule::sharedSessionModule();
             ASSERT_TRUE(sessions && sessions->curSession());
             const std::int32_t ride = sessions->curSession()->lokalSessionID();
             const std::int64_t start = sessions->curSession()->startUnixTimeStampInMilliseconds();
             f.db()->flushPendingWrites();
             for (const auto& p : f.db()->getFullSessionData(ride))
                 ASSERT_GE(p->unixTimeStampInMilliseconds(), start) << "ride " << ride << " holds a position of the download";
         }},

        {"ColourTheTraceOfARide", storeARideWithATrace, colourTheTrace},

        // A start on a read-only folder is refused before the countdown: a full disk only.
        {"ChooseTheCountdown", [](RiderWrites& f) { f.rideTab(); }, chooseTheCountdown, nullptr, false},
        {"SwitchTheCamerasPause", [](RiderWrites& f) { startARide(f); }, switchTheCameraPause},
        {"ChangeACellOfTheGrid", [](RiderWrites& f) { f.rideTab(); }, changeACellOfTheGrid},
        {"DiscardARide", [](RiderWrites& f) { startARide(f); }, discardTheRide},
        {"ChooseTheMapOptionsOfARide", storeARideWithATrace,
         [](RiderWrites& f, Disk disk) {
             auto* history = historyTab(f);
             ASSERT_TRUE(history);
             touches::tapRow(*history->tableView(), {0, 1});
             RiderWrites::settle();
             auto* detail = dynamic_cast<SessionDetailViewController*>(history->navigationController()->topViewController());
             ASSERT_TRUE(detail);
             ASSERT_TRUE(platform::MainLoop::main().runUntil([&] { return detail->backgroundLoadFinished(); }, 30));
             RiderWrites::settle();
             auto header = detail->headerView();
             ASSERT_TRUE(header && header->map());
             chooseMapOptions(f, disk, *header->map(), [&] {
                 tap(f, *header->mapEnlargeButton());
                 ASSERT_TRUE(header->isMapEnlarged());
                 tap(f, *header->showOptionsButton());
                 RiderWrites::settle(2);
             });
             // The ride's trace shows the distance markers kept.
             auto settings = std::dynamic_pointer_cast<FennowlarkSettings>(KVFramework::sharedKVFramework()->settings());
             ASSERT_TRUE(settings && header->sessionTraceModel());
             EXPECT_EQ(header->sessionTraceModel()->showDistanceMarkers(), settings->showDistanceMarkers());
         }},
    };
}

}  // namespace riderwrites
