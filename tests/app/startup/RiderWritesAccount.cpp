// Rows of the rider's writes: log-in, sign-up, user data, zones, wheel size, voice packs, the
// sensors' pairings, the logout.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "RiderWrites.h"
#include "app/database/DBModule.h"
#include "app/framework/FrameworkManager.h"
#include "app/history/HistoryViewSessionController.h"
#include "app/login/KVLoginModuleViewController.h"
#include "app/login/KVLoginStartViewController.h"
#include "app/login/KVLoginViewController.h"
#include "app/login/KVRegisterEmailViewController.h"
#include "app/login/KVRegisterNameViewController.h"
#include "app/login/KVRegisterUserInfoViewController.h"
#include "app/login/TermsOfServiceViewController.h"
#include "app/ride/SwitchViewController.h"
#include "app/sensorsettings/HeartrateSettingsDetailViewController.h"
#include "app/sensorsettings/HeartrateSettingsViewController.h"
#include "app/sensorsettings/HeartrateZonesOverviewViewController.h"
#include "app/sensorsettings/KVZonesEditorViewController.h"
#include "app/sensorsettings/SensorSettingsViewController.h"
#include "app/settings/FennowlarkSettings.h"
#include "app/settingskit/VESKAppSettingsViewController.h"
#include "app/settingskit/VESKSettingsReader.h"
#include "app/settingskit/VESKSpecifier.h"
#include "app/settingskit/VESKSpecifierValuesViewController.h"
#include "app/settingsscreens/VoiceFBVoicePickerTableViewController.h"
#include "app/settingsscreens/WheelSizeSettingsViewController.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVUser.h"
#include "framework/records/Voice.h"
#include "framework/sensors/KVSensorModule.h"
#include "framework/sensors/KVWahooSensorListener.h"
#include "framework/social/FacebookModule.h"
#include "framework/voice/VoiceFeedbackModule.h"
#include "framework/voice/VoiceManager.h"
#include "platform/Config.h"
#include "platform/Files.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "platform/sensors/FakeSensorConnector.h"
#include "support/CannotRunHere.h"
#include "support/ConfigOverride.h"
#include "support/SmallDisk.h"
#include "support/WindowTouches.h"
#include "support/webservice/FakeWebService.h"
#include "ui/ActivityOverlayView.h"
#include "ui/AlertView.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"
#include "ui/Toolbar.h"
#include "ui/Window.h"

namespace riderwrites {

namespace {

namespace fs = std::filesystem;

constexpr char kEmail[] = "rider@example.org";
constexpr char kPassword[] = "secret1";

// The stand-in web and asset service, named by the configuration the application starts with.
struct StandIn {
    testsupport::FakeWebService service{[] {
        testsupport::FakeWebService::Options o;
        o.appSecret = platform::Config::shared().value("appSecret");
        return o;
    }()};
    std::uint64_t rider = 0;  // the account of kEmail at the service
    std::unique_ptr<testsupport::ConfigOverride> config;
};
std::weak_ptr<StandIn> gStandIn;

}  // namespace

std::shared_ptr<void> standIn() {
    auto s = std::make_shared<StandIn>();
    EXPECT_NE(s->service.start(), 0) << "the stand-in service did not start";
    s->rider = s->service.addUser(testsupport::FakeWebService::User::withLogin(kEmail, kPassword));
    s->config = std::make_unique<testsupport::ConfigOverride>(
        std::map<std::string, std::string>{{"serverBaseUrl", s->service.baseUrl()},
                                           {"vfbVoicesBaseUrl", s->service.assetBaseUrl()}},
        "rider-writes");
    gStandIn = s;
    return s;
}

namespace {

// Waits (real time, bounded) for the web service's answers and what they lead to.
bool waitFor(const std::function<bool()>& done) {
    const bool ok = platform::MainLoop::main().runUntil(done, 20);
    RiderWrites::settle();
    return ok;
}

void type(ui::Window& w, const std::string& text) {
    for (char c : text) w.sendKey(ui::Key::Character, std::string(1, c));
}

void typeInto(ui::Window& w, const ui::View& field, const std::string& text) {
    touches::tapView(w, field);
    RiderWrites::settle();
    type(w, text);
}

std::string alerts() { return ::testing::PrintToString(RiderWrites::alertTexts()); }

bool alertShown() { return !ui::AlertView::visibleAlerts().empty(); }

}  // namespace

// ---- the login module as the first screen ----

KVLoginModuleViewController* loginModule(RiderWrites& f) {
    return dynamic_cast<KVLoginModuleViewController*>(f.window().rootViewController().get());
}

namespace {

template <class Step>
Step* shownStep(KVLoginModuleViewController& m) {
    return dynamic_cast<Step*>(m.navController()->topViewController());
}

void tapNext(RiderWrites& f, KVLoginModuleViewController& m) {
    touches::tapView(f.window(), *m.nextButton());
    RiderWrites::settle();
}

// Not logged in: no account of the rider here, and the login module still shown.
void expectNoAccountKept(RiderWrites& f, Disk disk) {
    EXPECT_TRUE(RiderWrites::told(disk)) << alerts();
    EXPECT_NE(loginModule(f), nullptr) << "the rider left the login module";
    auto user = FrameworkManager::sharedFrameworkManager()->currentUser();
    EXPECT_FALSE(user && user->email() == kEmail);
    EXPECT_EQ(f.db()->getUserIdByGlobalUserId(static_cast<std::int64_t>(gStandIn.lock()->rider)), -1);
}

// Logged in as the service's account: the main screen shows, the account is stored.
void expectAccountKept(RiderWrites& f, std::uint64_t globalId) {
    EXPECT_NE(f.root(), nullptr) << "no main screen after the account was kept";
    auto user = FrameworkManager::sharedFrameworkManager()->currentUser();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->globalId(), globalId);
    EXPECT_NE(f.db()->getUserIdByGlobalUserId(static_cast<std::int64_t>(globalId)), -1);
}

// "I have an Account", the service's rider's e-mail and password typed, "Go": the login screen.
KVLoginViewController* typeTheLogin(RiderWrites& f, KVLoginModuleViewController& m) {
    touches::tapView(f.window(), *m.startViewController()->lgButton());
    RiderWrites::settle();
    auto* screen = m.loginViewController().get();
    if (!screen) return nullptr;
    typeInto(f.window(), *screen->emailTextField(), kEmail);
    f.window().sendKey(ui::Key::Return);
    type(f.window(), kPassword);
    f.window().sendKey(ui::Key::Return);
    return screen;
}

void logIn(RiderWrites& f, Disk disk) {
    auto* m = loginModule(f);
    ASSERT_NE(m, nullptr);
    auto* screen = typeTheLogin(f, *m);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitFor([&] { return alertShown() || f.root() || !screen->errorLabel()->isHidden(); }))
        << "no answer to the login";
    auto stand = gStandIn.lock();
    ASSERT_EQ(stand->service.requestsTo("/auth/login").size(), 1u);
    if (f.root()) return expectAccountKept(f, stand->rider);
    expectNoAccountKept(f, disk);
    EXPECT_TRUE(screen->errorLabel()->isHidden() || screen->errorLabel()->text().empty())
        << "the login screen says: " << screen->errorLabel()->text();
    EXPECT_EQ(m->loginViewController().get(), screen) << "the login screen is no longer shown";
}

}  // namespace

// To the height step of the sign-up, as a new rider (RiderWrites.h).
void toTheLastSignUpStep(RiderWrites& f) {
    auto* m = loginModule(f);
    ASSERT_NE(m, nullptr);
    touches::tapView(f.window(), *m->startViewController()->emailButton());
    RiderWrites::settle();
    auto* email = shownStep<KVRegisterEmailViewController>(*m);
    ASSERT_NE(email, nullptr);
    typeInto(f.window(), *email->emailTextField(), "new.rider@example.org");
    f.window().sendKey(ui::Key::Return);
    type(f.window(), kPassword);
    f.window().sendKey(ui::Key::Return);
    type(f.window(), kPassword);
    ASSERT_TRUE(waitFor([&] { return email->checkedEmailAddress(); })) << "the address was not checked";
    f.window().sendKey(ui::Key::Return);
    RiderWrites::settle();
    auto* name = shownStep<KVRegisterNameViewController>(*m);
    ASSERT_NE(name, nullptr) << email->errorLabel()->text();
    typeInto(f.window(), *name->firstNameTextField(), "Ada");
    f.window().sendKey(ui::Key::Return);
    type(f.window(), "Lovelace");
    f.window().sendKey(ui::Key::Return);
    RiderWrites::settle();
    auto* info = shownStep<KVRegisterUserInfoViewController>(*m);
    ASSERT_NE(info, nullptr) << name->errorLabel()->text();
    // Old enough: the year wheel turned back.
    const ui::PickerView& wheels = info->birthdayPicker()->wheels();
    touches::turnWheelTo(f.window(), wheels, 2, wheels.selectedRowInComponent(2) - 4);
    RiderWrites::settle();
    tapNext(f, *m);
    ASSERT_NE(shownStep<KVRegisterUserInfoViewController>(*m), info) << info->errorMsgLabel()->text();
    tapNext(f, *m);  // the weight as shown
}

namespace {

void signUp(RiderWrites& f, Disk disk) {
    toTheLastSignUpStep(f);
    if (::testing::Test::HasFatalFailure()) return;
    auto* m = loginModule(f);
    auto* last = m->navController()->topViewController();
    tapNext(f, *m);  // the height as shown: "Register"
    auto stand = gStandIn.lock();
    ASSERT_TRUE(waitFor([&] { return alertShown() || f.root(); })) << "no answer to the registration";
    ASSERT_EQ(stand->service.requestsTo("/auth/register").size(), 1u);
    const std::uint64_t made = stand->service.withStore([](auto& store) {
        for (const auto& [id, user] : store.users)
            if (user.email == "new.rider@example.org") return id;
        return std::uint64_t{0};
    });
    if (f.root()) return expectAccountKept(f, made);
    EXPECT_TRUE(RiderWrites::told(disk)) << alerts();
    EXPECT_NE(loginModule(f), nullptr);
    EXPECT_EQ(m->navController()->topViewController(), last) << "the rider left the last step";
    EXPECT_EQ(f.db()->getUserIdByGlobalUserId(static_cast<std::int64_t>(made)), -1);
}

// ---- the settings tab ----

ui::NavigationController* settingsNavigation(RiderWrites& f) {
    return f.root() ? dynamic_cast<ui::NavigationController*>(f.root()->mainTabBarController().selectedViewController())
                    : nullptr;
}

template <class Screen>
Screen* shownSetting(RiderWrites& f) {
    auto* nav = settingsNavigation(f);
    return nav ? dynamic_cast<Screen*>(nav->topViewController()) : nullptr;
}

}  // namespace

// The Settings tab, then the rows titled so on the settings screens one after another.
void openSettings(RiderWrites& f, std::initializer_list<const char*> rows) {
    f.rideTab();
    f.openTab(4);
    for (const std::string title : rows) {
        auto* screen = shownSetting<VESKAppSettingsViewController>(f);
        ASSERT_NE(screen, nullptr) << "no settings screen for " << title;
        auto reader = screen->settingsReader();
        std::optional<ui::IndexPath> found;
        for (int s = 0; s < reader->numberOfSections() && !found; ++s)
            for (int r = 0; r < reader->numberOfRowsForSection(s) && !found; ++r)
                if (auto specifier = reader->specifierForIndexPath({s, r}); specifier && specifier->title() == title) found = {s, r};
        ASSERT_TRUE(found) << "no row " << title;
        touches::tapRow(*screen->tableView(), *found);
        RiderWrites::settle();
    }
}

namespace {

KVFrameworkSettings& settings() { return *KVFramework::sharedKVFramework()->settings(); }

// What the user defaults on the disk hold under `key` (read anew).
platform::Value storedSetting(const std::string& key) {
    platform::UserDefaults stored(platform::UserDefaults::standard().path());
    stored.reload();
    return stored.objectForKey(key);
}

void changeWheelSize(RiderWrites& f, Disk disk) {
    openSettings(f, {"Wheel Size"});
    auto* screen = shownSetting<WheelSizeSettingsViewController>(f);
    ASSERT_NE(screen, nullptr);
    const float before = settings().wheelCircumferenceInMeter();
    const std::string shown = screen->wheelSizeButton()->currentTitle();
    touches::tapView(f.window(), *screen->wheelSizeButton());
    RiderWrites::settle();
    const ui::PickerView& wheel = *screen->pickerView();
    touches::turnWheelTo(wheel, 0, wheel.selectedRowInComponent(0) + 40);
    RiderWrites::settle();
    const int row = wheel.selectedRowInComponent(0);
    touches::tapView(f.window(), *screen->pickerToolbar()->viewForItem(1));  // "Done"
    RiderWrites::settle();
    const float chosen = float(row + WheelSizeSettingsViewController::kFirstMillimetres) / 1000.0f;
    if (!alertShown()) {
        EXPECT_FLOAT_EQ(settings().wheelCircumferenceInMeter(), chosen);
        EXPECT_FLOAT_EQ(float(storedSetting("wheelCircumferenceInMeter").toDouble()), chosen);
        EXPECT_EQ(screen->wheelSizeButton()->currentTitle(), WheelSizeSettingsViewController::titleForRow(row));
        return;
    }
    EXPECT_TRUE(RiderWrites::told(disk)) << alerts();
    EXPECT_FLOAT_EQ(settings().wheelCircumferenceInMeter(), before);
    EXPECT_EQ(screen->wheelSizeButton()->currentTitle(), shown);
}

// A value list of the settings screens' kit: the units.
void changeUnits(RiderWrites& f, Disk disk) {
    openSettings(f, {"Units"});
    auto* list = shownSetting<VESKSpecifierValuesViewController>(f);
    ASSERT_NE(list, nullptr);
    const bool before = settings().isMetric();
    const ui::IndexPath checked{0, before ? 0 : 1}, other{0, before ? 1 : 0};  // Metric, Imperial
    ASSERT_EQ(list->checkedItem(), checked);
    touches::tapRow(*list->tableView(), other);
    RiderWrites::settle();
    if (!alertShown()) {
        EXPECT_EQ(settings().isMetric(), !before);
        EXPECT_EQ(storedSetting("isMetric").toBool(), !before);
        EXPECT_EQ(list->checkedItem(), other);
        return;
    }
    EXPECT_TRUE(RiderWrites::told(disk)) << alerts();
    EXPECT_EQ(settings().isMetric(), before);
    EXPECT_EQ(list->checkedItem(), checked);
}

void changeHeartRateZone(RiderWrites& f, Disk disk) {
    openSettings(f, {"Heart Rate Zones"});
    auto* overview = shownSetting<HeartrateZonesOverviewViewController>(f);
    ASSERT_NE(overview, nullptr);
    touches::tapView(f.window(), overview->editHeartRateZonesButton());
    RiderWrites::settle();
    auto* editor = shownSetting<HeartrateZonesSettingsViewController>(f);
    ASSERT_NE(editor, nullptr) << "no zone editor";
    const int before = settings().heartRateZone23();
    const std::string shown = editor->borderButton(2).currentTitle();
    touches::tapView(f.window(), editor->borderButton(2));
    RiderWrites::settle();
    touches::turnWheelTo(editor->pickerView(), 0, editor->pickerView().selectedRowInComponent(0) + 3);
    RiderWrites::settle();
    const int chosen = editor->borders()[2];
    ASSERT_NE(chosen, before) << "the wheel did not turn";
    touches::tapView(f.window(), editor->doneButton());
    RiderWrites::settle();
    if (!alertShown()) {
        EXPECT_EQ(settings().heartRateZone23(), chosen);
        EXPECT_EQ(storedSetting("heartRateZone23").toInt(), chosen);
        return;
    }
    EXPECT_TRUE(RiderWrites::told(disk)) << alerts();
    EXPECT_EQ(settings().heartRateZone23(), before);
    EXPECT_EQ(editor->borders()[2], before);
    EXPECT_EQ(editor->borderButton(2).currentTitle(), shown);
}

void editUserData(RiderWrites& f, Disk disk) {
    openSettings(f, {});
    auto* screen = shownSetting<VESKAppSettingsViewController>(f);
    ASSERT_NE(screen, nullptr);
    auto user = FrameworkManager::sharedFrameworkManager()->currentUser();
    ASSERT_NE(user, nullptr);
    const std::string before = user->firstname();
    touches::tapRow(*screen->tableView(), {0, 0});  // "Edit User Data"
    RiderWrites::settle();
    auto* m = dynamic_cast<KVLoginModuleViewController*>(screen->presentedViewController());
    ASSERT_NE(m, nullptr) << "no user data steps";
    auto* name = shownStep<KVRegisterNameViewController>(*m);
    ASSERT_NE(name, nullptr);
    typeInto(f.window(), *name->firstNameTextField(), "Ada");
    typeInto(f.window(), *name->lastNameTextField(), "Lovelace");
    const std::string typed = name->firstNameTextField()->text();
    for (int step = 0; step < 4; ++step) tapNext(f, *m);  // on to "Save"
    const auto stored = f.db()->getUserData(user->userId());
    ASSERT_NE(stored, nullptr);
    if (!alertShown()) {
        EXPECT_EQ(stored->firstname(), typed);
        EXPECT_EQ(user->firstname(), typed);
        EXPECT_EQ(screen->presentedViewController(), nullptr) << "the steps are still shown after the save";
        return;
    }
    EXPECT_TRUE(RiderWrites::told(disk)) << alerts();
    EXPECT_EQ(stored->firstname(), before);
    EXPECT_EQ(user->firstname(), before) << "the rider's data is shown as saved";
    EXPECT_EQ(screen->presentedViewController(), m) << "the steps went";
    EXPECT_EQ(name->firstNameTextField()->text(), typed) << "what the rider entered is gone";
}

void downloadVoice(RiderWrites& f, Disk disk) {
    openSettings(f, {"Voice Feedback", "Language"});
    auto* picker = shownSetting<VoiceFBVoicePickerTableViewController>(f);
    ASSERT_NE(picker, nullptr);
    auto& list = *picker->tableView();
    // The voices as stored, or why they cannot be read.
    if (list.numberOfRowsInSection(0) + list.numberOfRowsInSection(1) == 0) {
        EXPECT_TRUE(RiderWrites::told(disk)) << "an empty page; " << alerts();
        return;
    }
    ASSERT_GT(list.numberOfRowsInSection(1), 0) << "no voice to download";
    const auto voices = [] { return DBModule::globalDBModule()->allVoices(); };
    const auto offered = voices();
    const std::int32_t chosenBefore = settings().vfbVoiceId();
    const int onThePhone = list.numberOfRowsInSection(0);
    // A voice whose pack the stand-in serves.
    const auto downloadable = VoiceFeedbackModule::sharedVoiceFeedbackModule()->voiceManager()->downloadableVoices();
    int row = 0;
    while (row < int(downloadable.size()) && downloadable[std::size_t(row)]->systemName() != "es1") ++row;
    ASSERT_LT(row, int(downloadable.size())) << "no Spanish voice to download";
    touches::tapRow(list, {1, row});
    ASSERT_TRUE(waitFor([&] { return alertShown() || list.numberOfRowsInSection(0) > onThePhone; }))
        << "the download did not end";
    if (list.numberOfRowsInSection(0) > onThePhone) {
        EXPECT_NE(settings().vfbVoiceId(), chosenBefore);
        return;
    }
    EXPECT_TRUE(RiderWrites::told(disk)) << alerts();
    EXPECT_EQ(list.numberOfRowsInSection(0), onThePhone) << "a voice is shown as downloaded";
    EXPECT_EQ(settings().vfbVoiceId(), chosenBefore);
    auto after = voices();
    ASSERT_EQ(after.size(), offered.size());
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i]->isAvailableLocally(), offered[i]->isAvailableLocally());
}

// A rider who went on without an account: "Remind Me Later", the terms accepted.
void onTheRideTab(RiderWrites& f) { ASSERT_NE(f.rideTab(), nullptr) << "no main screen"; }

}  // namespace

// The service's rider logged in on the login screen: the main screen.
void loggedIn(RiderWrites& f) {
    auto* m = loginModule(f);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(typeTheLogin(f, *m), nullptr);
    ASSERT_TRUE(waitFor([&] { return f.root() != nullptr; })) << "not logged in: " << alerts();
}

namespace {

// ---- what a new rider accepts, the sensors ----

// "Remind Me Later", the terms of service accepted: kept, or the rider told why (asked again at
// the next start) and going on all the same.
void acceptTheTerms(RiderWrites& f, Disk disk) {
    ASSERT_NE(loginModule(f), nullptr);
    ASSERT_FALSE(TermsOfServiceViewController::acceptedTermsOfService()) << "the terms were accepted before";
    f.rideTab();
    EXPECT_NE(f.root(), nullptr) << "the rider did not go on";
    if (storedSetting(TermsOfServiceViewController::kAcceptedKey).toBool()) {
        EXPECT_TRUE(RiderWrites::alertTexts().empty()) << alerts();
        return;
    }
    EXPECT_TRUE(RiderWrites::told(disk)) << alerts();
}

// Settings -> Heart Rate Sensors -> the receiver, its switch turned on: kept, or the switch back
// off, told why.
void switchOnTheHeartRateReceiver(RiderWrites& f, Disk disk) {
    openSettings(f, {"Heart Rate Sensors"});
    auto* kinds = shownSetting<HeartrateSettingsViewController>(f);
    ASSERT_NE(kinds, nullptr);
    touches::tapView(f.window(), kinds->rowButton(HeartrateSettingsViewController::kRowReceiver));
    RiderWrites::settle();
    auto* detail = shownSetting<HeartrateSettingsDetailViewController>(f);
    ASSERT_NE(detail, nullptr);
    ASSERT_FALSE(detail->onOffSwitch().isOn());
    ASSERT_FALSE(settings().sixtyBeatEnabled());
    touches::tapView(f.window(), detail->onOffSwitch());
    RiderWrites::settle();
    if (storedSetting("sixtyBeatEnabled").toBool()) {
        EXPECT_TRUE(settings().sixtyBeatEnabled());
        EXPECT_TRUE(detail->onOffSwitch().isOn());
        EXPECT_TRUE(RiderWrites::alertTexts().empty()) << alerts();
        return;
    }
    EXPECT_TRUE(RiderWrites::told(disk)) << alerts();
    EXPECT_FALSE(settings().sixtyBeatEnabled());
    EXPECT_FALSE(detail->onOffSwitch().isOn()) << "the switch shows what was not kept";
}

// ---- the rides of no account, and the logout ----

// A ride recorded before any account was used here, then the rider logs in: the main screen
// asks what becomes of it. Left unanswered (a start asks again).
void loggedInWithARideOfNoAccount(RiderWrites& f) {
    auto db = f.db();
    auto local = db->getLocalUser();
    ASSERT_TRUE(local);
    auto ride = std::make_shared<KVSession>();
    ride->setStartUnixTimeStampInMilliseconds(1'700'000'000'000);
    ride->setDistanceInMeter(12000);
    ride->setDurationInMilliseconds(1'800'000);
    db->saveNewSessionForUserID(ride, local->userId());
    ride->setActive(false);
    db->updateSession(ride);
    db->flushPendingWrites();
    loggedIn(f);
}

std::shared_ptr<ui::AlertView> ownershipQuestion(RiderWrites& f) {
    auto question = f.root() ? f.root()->ownershipAlert() : nullptr;
    return question && question->isVisible() ? question : nullptr;
}

// "Take ownership": the ride becomes the rider's and the History lists it; or the rider is told
// why, the ride stays of no account and the question comes again.
void takeOwnership(RiderWrites& f, Disk disk) {
    if (disk == Disk::ReadOnly) {
        // The start on this folder asked too, and the fixture read past it: started again, the
        // rider reads what the start says and answers what it asks.
        f.startAgain();
        for (const auto& alert : ui::AlertView::visibleAlerts())
            if (alert->numberOfButtons() == 1) touches::tapAlertButton(*alert, alert->buttonTitleAtIndex(0));
        RiderWrites::settle();
    }
    auto question = ownershipQuestion(f);
    ASSERT_TRUE(question) << "no question about the ride of no account; " << alerts();
    auto db = f.db();
    const std::int32_t local = db->getLocalUser()->userId();
    const auto rides = db->getSessionIDsFromUser(local);
    ASSERT_EQ(rides.size(), 1u);
    auto rider = FrameworkManager::sharedFrameworkManager()->currentUser();
    ASSERT_TRUE(rider && !rider->isLocal());
    touches::tapAlertButton(*question, "Take ownership");
    RiderWrites::settle();
    db->flushPendingWrites();
    f.openTab(1);
    auto* history = f.root()->historyViewController().get();
    ASSERT_NE(history, nullptr);
    if (db->getSessionIDsFromUser(rider->userId()) == rides) {
        EXPECT_TRUE(db->getSessionIDsFromUser(local).empty());
        EXPECT_EQ(history->sessionIds(), rides);
        EXPECT_TRUE(RiderWrites::alertTexts().empty()) << alerts();
        return;
    }
    EXPECT_TRUE(RiderWrites::told(disk)) << alerts();
    EXPECT_EQ(db->getSessionIDsFromUser(local), rides) << "the ride is of no one";
    EXPECT_EQ(db->numberOfSessionsWithNoGlobalUser(), 1);
}

// Settings -> Logout: the device forgets the rider (what the next start reads) and shows the
// login screen; or the rider stays logged in where they were, told why, since the next start
// would log them in again.
void logOut(RiderWrites& f, Disk disk) {
    auto rider = FrameworkManager::sharedFrameworkManager()->currentUser();
    ASSERT_TRUE(rider && !rider->isLocal());
    openSettings(f, {"Logout"});
    RiderWrites::settle();
    f.db()->flushPendingWrites();
    const std::int32_t marked = f.db()->getStdUserId();
    if (marked == -1) {
        EXPECT_NE(loginModule(f), nullptr) << "the login screen is not shown";
        EXPECT_EQ(FrameworkManager::sharedFrameworkManager()->currentUser(), nullptr);
        EXPECT_TRUE(RiderWrites::alertTexts().empty()) << alerts();
        return;
    }
    EXPECT_EQ(marked, rider->userId());
    EXPECT_TRUE(RiderWrites::told(disk)) << alerts();
    EXPECT_EQ(loginModule(f), nullptr) << "shown as logged out, while the next start logs the rider in";
    EXPECT_EQ(FrameworkManager::sharedFrameworkManager()->currentUser(), rider);
    EXPECT_NE(shownSetting<VESKAppSettingsViewController>(f), nullptr) << "the rider left the settings";
}

// ---- the sensors' pairings ----

namespace ps = platform::sensors;

// The sensor library in use from the row's start to its end, a stand-in for the system's.
std::shared_ptr<void> sensorLibrary() {
    struct Installed {
        ~Installed() { ps::SensorConnector::setShared(nullptr); }
    };
    return std::make_shared<Installed>();
}

std::string pairingsFile() { return platform::files::join(platform::Paths::dataDir(), "Library/SensorPairings.json"); }

// The program started again with a heart-rate strap in reach, its pairings kept in the data
// folder as the system's library keeps them; the strap connected.
std::shared_ptr<ps::FakeSensorConnector> sensorsInReach(RiderWrites& f) {
    auto library = ps::FakeSensorConnector::make(std::make_shared<ps::SensorPairings>(pairingsFile()));
    library->addSensor({ps::kCodeHeartrate, "hr-strap-7", 7, false, 0.9f, ps::AntCommonData{1, 2}, std::nullopt});
    ps::SensorConnector::setShared(library);
    f.startAgain();
    RiderWrites::dismissAlerts();  // a read-only folder: no ride can be recorded
    library->setState(ps::kStateActive);
    RiderWrites::settle();
    return library;
}

// The strap paired with room on the disk, as a rider's first ride with it leaves it.
void pairedAStrap(RiderWrites& f) {
    onTheRideTab(f);
    sensorsInReach(f);
    ASSERT_EQ(ps::SensorPairings(pairingsFile()).storedParams(ps::kCodeHeartrate).deviceId, "hr-strap-7");
}

// Settings -> Heart Rate Sensors -> ANT+ -> "Unpair All Sensors": the pairings forgotten on the
// disk too ("Done"), or the strap stays paired and connected, told why.
void unpairAllSensors(RiderWrites& f, Disk disk) {
    // Started on the read-only folder, the library reads its pairings there.
    auto library = disk == Disk::ReadOnly ? sensorsInReach(f)
                                          : std::dynamic_pointer_cast<ps::FakeSensorConnector>(ps::SensorConnector::shared());
    ASSERT_TRUE(library);
    auto listener = KVSensorModule::sharedKVSensorModule()->wahooListener();
    ASSERT_TRUE(listener->isSensorPairedOfType(ps::kCodeHeartrate));
    ASSERT_TRUE(library->connection(ps::kCodeHeartrate));
    openSettings(f, {"Heart Rate Sensors"});
    auto* kinds = shownSetting<HeartrateSettingsViewController>(f);
    ASSERT_NE(kinds, nullptr);
    touches::tapView(f.window(), kinds->rowButton(HeartrateSettingsViewController::kRowAntPlus));
    RiderWrites::settle();
    auto* screen = shownSetting<SensorSettingsViewController>(f);
    ASSERT_NE(screen, nullptr);
    touches::tapWhereSeen(f.window(), screen->scrollView(), screen->unpairAllButton());
    RiderWrites::settle();
    auto overlay = ui::ActivityOverlayView::overlayIn(*screen->view());
    const bool done = overlay && overlay->text() == "Done";
    if (ps::SensorPairings(pairingsFile()).storedDeviceParams(ps::kCodeHeartrate).empty()) {
        EXPECT_TRUE(done);
        EXPECT_FALSE(listener->isSensorPairedOfType(ps::kCodeHeartrate));
        EXPECT_TRUE(RiderWrites::alertTexts().empty()) << alerts();
        return;
    }
    auto told = std::shared_ptr<ui::AlertView>();
    for (const auto& a : ui::AlertView::visibleAlerts())
        if (a->title() == "The sensors could not be unpaired") told = a;
    ASSERT_TRUE(told) << alerts();
    EXPECT_NE(told->message().find(RiderWrites::reason(disk)), std::string::npos) << told->message();
    EXPECT_FALSE(done) << "\"Done\" for pairings the disk still holds";
    EXPECT_TRUE(listener->isSensorPairedOfType(ps::kCodeHeartrate)) << "the strap is shown unpaired until the next start";
    auto strap = library->connection(ps::kCodeHeartrate);
    EXPECT_TRUE(strap && strap->isValid()) << "the strap was dropped";
}

// ---- the social network accounts at the logout ----

constexpr char kTweeter[] = "ada_rides";
constexpr char kTweetPassword[] = "tweet-secret";

// The service's rider logged in, with a microblogging account entered on the Social screen and
// a social network login kept on the device.
void loggedInWithSocialAccounts(RiderWrites& f) {
    loggedIn(f);
    platform::NotificationCenter::defaultCenter().post(
        FennowlarkSettings::kAppSettingChanged, nullptr,
        platform::Dictionary{{"twitterUsername", kTweeter}, {"twitterPassword", kTweetPassword}});
    ASSERT_TRUE(platform::SecretStore::standard().set(FacebookModule::kAccessTokenKey, "social-token"));
    ASSERT_EQ(platform::SecretStore::standard().get("twitterPassword"), kTweetPassword);
}

// Settings -> Logout -> "Yes" (the social accounts too): the accounts forgotten and the rider
// logged out (or told why the logout could not be kept); or nothing logged out, told why.
void logOutWithTheSocialAccounts(RiderWrites& f, Disk disk) {
    auto rider = FrameworkManager::sharedFrameworkManager()->currentUser();
    ASSERT_TRUE(rider && !rider->isLocal());
    openSettings(f, {"Logout"});
    std::shared_ptr<ui::AlertView> question;
    for (const auto& a : ui::AlertView::visibleAlerts())
        if (a->title() == "Logout?") question = a;
    ASSERT_TRUE(question) << alerts();
    touches::tapAlertButton(*question, "Yes");
    RiderWrites::settle();
    f.db()->flushPendingWrites();
    auto& secrets = platform::SecretStore::standard();
    const bool tweeterKept = secrets.get("twitterPassword").has_value();
    const bool socialKept = secrets.get(FacebookModule::kAccessTokenKey).has_value();
    if (!tweeterKept && !socialKept) {
        EXPECT_TRUE(settings().twitterPassword().empty());
        if (f.db()->getStdUserId() == -1) EXPECT_NE(loginModule(f), nullptr) << "the login screen is not shown";
        else EXPECT_TRUE(RiderWrites::told(disk)) << alerts();
        return;
    }
    EXPECT_TRUE(tweeterKept && socialKept) << "half of the accounts forgotten";
    std::shared_ptr<ui::AlertView> told;
    for (const auto& a : ui::AlertView::visibleAlerts())
        if (a->title() == "The social accounts could not be logged out") told = a;
    ASSERT_TRUE(told) << alerts();
    EXPECT_NE(told->message().find(RiderWrites::reason(disk)), std::string::npos) << told->message();
    EXPECT_EQ(settings().twitterUsername(), kTweeter);
    EXPECT_EQ(settings().twitterPassword(), kTweetPassword) << "shown as logged out of an account the device keeps";
    EXPECT_EQ(loginModule(f), nullptr) << "shown as logged out";
    EXPECT_EQ(FrameworkManager::sharedFrameworkManager()->currentUser(), rider);
    EXPECT_EQ(f.db()->getStdUserId(), rider->userId());
}

}  // namespace

std::vector<Case> accountCases() {
    return {
        {"LogIn", nullptr, logIn, standIn},
        {"SignUp", nullptr, signUp, standIn},
        {"EditUserData", onTheRideTab, editUserData},
        {"HeartRateZone", onTheRideTab, changeHeartRateZone},
        {"WheelSize", onTheRideTab, changeWheelSize},
        {"Units", onTheRideTab, changeUnits},
        {"DownloadAVoice", onTheRideTab, downloadVoice, standIn},
        {"AcceptTheTermsOfService", nullptr, acceptTheTerms},
        {"SwitchOnTheHeartRateReceiver", onTheRideTab, switchOnTheHeartRateReceiver},
        {"TakeOwnershipOfARideOfNoAccount", loggedInWithARideOfNoAccount, takeOwnership, standIn},
        {"LogOut", loggedIn, logOut, standIn},
        {"UnpairAllSensors", pairedAStrap, unpairAllSensors, sensorLibrary},
        {"LogOutWithTheSocialAccounts", loggedInWithSocialAccounts, logOutWithTheSocialAccounts, standIn},
    };
}

// The settings' folder may be a link to a folder on another disk. That disk full, a login the
// device keeps (the ride database and the secrets have room) logs the rider in, told that the
// terms accepted with it are not kept.
TEST_F(RiderWrites, TermsAcceptedWithAKeptLoginAreToldWhenNotKept) {
    outside_ = standIn();
    if (const std::string why = begin(); !why.empty()) CANNOT_RUN_HERE() << why;
    testsupport::SmallDisk other("size=1m,nr_inodes=64");
    if (!other.mounted()) CANNOT_RUN_HERE() << "no second small file system: " << other.why();
    const fs::path preferences = dataFolder() / "Library" / "Preferences";
    const fs::path moved = fs::path(other.path()) / "Preferences";
    fs::create_directories(moved);
    fs::permissions(moved, fs::perms::owner_all);
    // The program may still be writing its settings: a temporary file listed here can be renamed
    // away before it is copied, which leaves nothing to move.
    for (const auto& file : fs::directory_iterator(preferences)) {
        std::error_code ec;
        fs::copy(file.path(), moved / file.path().filename(), ec);
        ASSERT_TRUE(!ec || !fs::exists(file.path())) << file.path() << ": " << ec.message();
    }
    fs::remove_all(preferences);
    fs::create_directory_symlink(moved, preferences);
    startAgain();
    ASSERT_FALSE(TermsOfServiceViewController::acceptedTermsOfService());
    other.fillWithData();
    other.fillWithFiles();

    auto* m = loginModule(*this);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(typeTheLogin(*this, *m), nullptr);
    ASSERT_TRUE(waitFor([&] { return alertShown() || root(); })) << "no answer to the login";
    expectAccountKept(*this, gStandIn.lock()->rider);
    std::shared_ptr<ui::AlertView> told;
    for (const auto& a : ui::AlertView::visibleAlerts())
        if (a->title() == "Your acceptance could not be saved") told = a;
    ASSERT_TRUE(told) << alerts();
    EXPECT_NE(told->message().find(reason(Disk::Full)), std::string::npos) << told->message();
    EXPECT_FALSE(storedSetting(TermsOfServiceViewController::kAcceptedKey).toBool());
    end();  // while the other disk is there
}

}  // namespace riderwrites
