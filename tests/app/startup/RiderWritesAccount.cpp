// Rows of the rider's writes: log-in, sign-up, user data, zones, wheel size, voice packs.
#include <gtest/gtest.h>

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
#include "framework/voice/VoiceFeedbackModule.h"
#include "framework/voice/VoiceManager.h"
#include "platform/Config.h"
#include "platform/MainLoop.h"
#include "platform/UserDefaults.h"
#include "support/ConfigOverride.h"
#include "support/WindowTouches.h"
#include "support/webservice/FakeWebService.h"
#include "ui/AlertView.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"
#include "ui/Toolbar.h"
#include "ui/Window.h"

namespace riderwrites {

namespace {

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

// ---- the login module as the first screen ----

KVLoginModuleViewController* loginModule(RiderWrites& f) {
    return dynamic_cast<KVLoginModuleViewController*>(f.window().rootViewController().get());
}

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

void signUp(RiderWrites& f, Disk disk) {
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

// The service's rider logged in on the login screen: the main screen.
void loggedIn(RiderWrites& f) {
    auto* m = loginModule(f);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(typeTheLogin(f, *m), nullptr);
    ASSERT_TRUE(waitFor([&] { return f.root() != nullptr; })) << "not logged in: " << alerts();
}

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
    };
}

}  // namespace riderwrites
