// Every screen presented over another is left by its own button (Cancel, Done, Close): tapped
// through the window, the screen goes, and the screen under it answers a touch again. One row
// per screen, each on the whole application started on a new data folder.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RiderWrites.h"
#include "app/detail/AdditionalSessionInfoViewController.h"
#include "app/detail/SessionDetailViewController.h"
#include "app/elements/KVLargeButton.h"
#include "app/history/AddSessionTableViewController.h"
#include "app/history/HistoryViewSessionController.h"
#include "app/history/SyncSessionViewController.h"
#include "app/login/KVForgotPasswordViewController.h"
#include "app/login/KVLoginModuleViewController.h"
#include "app/login/KVLoginStartViewController.h"
#include "app/login/KVLoginViewController.h"
#include "app/login/KVRegisterHeightViewController.h"
#include "app/login/TermsOfServiceButtonView.h"
#include "app/login/TermsOfServiceViewController.h"
#include "app/music/IPodViewController.h"
#include "app/music/MediaPickerController.h"
#include "app/ride/ActionButtonView.h"
#include "app/ride/MainViewController.h"
#include "app/ride/SwitchViewController.h"
#include "app/routes/KVUMapOptionsViewController.h"
#include "app/sensorsettings/SensorSettingsViewController.h"
#include "app/share/SessionDetailSharing.h"
#include "app/share/ShareSessionViewController.h"
#include "app/styling/KVUINavigationController.h"
#include "framework/core/KVNotifications.h"
#include "platform/MainLoop.h"
#include "support/WindowTouches.h"
#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"
#include "ui/TextField.h"

namespace riderwrites {

// Named: the files of this program are built as one unit, where anonymous namespaces are one.
namespace waysout {

// The screen of type S on top of the window (the top of a presented stack), or null.
template <class S>
std::shared_ptr<S> shownOnTop(RiderWrites& f) {
    ui::ViewController* top = f.window().topMostViewController();
    if (auto* stack = dynamic_cast<ui::NavigationController*>(top); stack && !dynamic_cast<S*>(top))
        top = stack->topViewController();
    auto* screen = dynamic_cast<S*>(top);
    return screen ? std::static_pointer_cast<S>(screen->shared_from_this()) : nullptr;
}

template <class S>
ui::ViewController::Ptr expectOnTop(RiderWrites& f, const char* what) {
    auto screen = shownOnTop<S>(f);
    EXPECT_TRUE(screen) << "no " << what << " shown: " << f.window().topMostViewController()->className();
    return screen;
}

// The button titled so on the navigation bar over `screen`, tapped.
void tapBarButton(RiderWrites& f, ui::ViewController& screen, const std::string& title) {
    auto* stack = dynamic_cast<ui::NavigationController*>(&screen);
    if (!stack) stack = screen.navigationController();
    ASSERT_TRUE(stack) << screen.className() << " has no bar";
    f.window().layoutIfNeeded();
    const ui::NavigationBar& bar = stack->navigationBar();
    for (const auto* side : {&bar.leftViews(), &bar.rightViews()})
        for (const auto& v : *side)
            if (auto* b = dynamic_cast<ui::Button*>(v.get()); b && b->currentTitle() == title) return tap(f, *b);
    FAIL() << "no " << title << " on the bar over " << screen.className();
}

// ---- the login screen's ways ----

// "I have an Account" (when the login screen is not shown yet), then "Forgot your password?".
ui::ViewController::Ptr openPasswordReset(RiderWrites& f) {
    auto* m = loginModule(f);
    if (!m) {
        ADD_FAILURE() << "the login screen is not the first screen";
        return nullptr;
    }
    if (!m->loginViewController() || m->navController()->topViewController() != m->loginViewController().get())
        tap(f, *m->startViewController()->lgButton());
    auto login = m->loginViewController();
    if (!login) {
        ADD_FAILURE() << "\"I have an Account\" shows no login screen";
        return nullptr;
    }
    tap(f, *login->forgotPasswordButton());
    return expectOnTop<KVForgotPasswordViewController>(f, "password reset");
}

// Settings -> Logout ("Yes" when asked): the login screen, where the password reset is opened.
ui::ViewController::Ptr openPasswordResetAfterTheLogout(RiderWrites& f) {
    if (!loginModule(f)) {
        openSettings(f, {"Logout"});
        if (auto question = alertTitled("Logout?")) touches::tapAlertButton(*question, "Yes");
        RiderWrites::settle();
    }
    return openPasswordReset(f);
}

// An address typed and "Reset Password" tapped; the answer's alert read (its message starts so)
// and its OK tapped: the screen stays until its Cancel.
void resetThenCancel(RiderWrites& f, ui::ViewController& screen, const std::string& email, const std::string& answer) {
    auto& reset = static_cast<KVForgotPasswordViewController&>(screen);
    tap(f, *reset.emailTextField());
    touches::typeKeys(f.window(), email);
    tap(f, *reset.resetPasswordButton());
    ASSERT_TRUE(platform::MainLoop::main().runUntil([] { return ui::AlertView::topAlert() != nullptr; }, 20))
        << "no answer to the reset";
    auto alert = ui::AlertView::topAlert();
    EXPECT_EQ(alert->message().rfind(answer, 0), 0u) << alert->message();
    touches::tapAlertButton(*alert, "OK");
    RiderWrites::settle();
    ASSERT_TRUE(screen.view()->window()) << "the reset screen went with its alert";
    tapBarButton(f, screen, "Cancel");
}

// "Remind Me Later": the terms to accept.
ui::ViewController::Ptr openTermsToAccept(RiderWrites& f) {
    auto* m = loginModule(f);
    if (!m) return nullptr;
    tap(f, *m->startViewController()->ltButton());
    return expectOnTop<TermsOfServiceViewController>(f, "terms to accept");
}

// The terms notice of the sign-up's last step: the terms to read.
ui::ViewController::Ptr openTermsToRead(RiderWrites& f) {
    auto* m = loginModule(f);
    if (!m) return nullptr;
    if (!dynamic_cast<KVRegisterHeightViewController*>(m->navController()->topViewController())) toTheLastSignUpStep(f);
    auto* last = dynamic_cast<KVRegisterHeightViewController*>(m->navController()->topViewController());
    if (!last || !last->termsOfServiceButtonView()) {
        ADD_FAILURE() << "no terms notice on the last step";
        return nullptr;
    }
    tap(f, *last->termsOfServiceButtonView());
    return expectOnTop<TermsOfServiceViewController>(f, "terms to read");
}

// ---- the History's ways ----

ui::ViewController::Ptr openManualEntryOfHistory(RiderWrites& f) {
    auto* history = historyTab(f);
    if (!history) return nullptr;
    return openManualEntry(f, *history);
}

// Add Session, a distance, the ride saved (without a duration): the additional information to enter.
ui::ViewController::Ptr openAdditionalInfoOfAnEntry(RiderWrites& f) {
    auto entry = std::static_pointer_cast<AddSessionTableViewController>(openManualEntryOfHistory(f));
    if (!entry) return nullptr;
    enterADistance(f, *entry);
    saveWithoutDuration(f, *entry);
    return expectOnTop<AdditionalSessionInfoViewController>(f, "additional information");
}

// The History footer's "Download Sessions".
ui::ViewController::Ptr openRideDownload(RiderWrites& f) {
    auto* history = historyTab(f);
    if (!history) return nullptr;
    for (const auto& v : history->footerView()->subviews())
        if (auto* b = dynamic_cast<ui::Button*>(v.get()); b && b->currentTitle() == "Download Sessions") {
            bringIntoSight(f, *history, *b);
            tap(f, *b);
            return expectOnTop<SyncSessionViewController>(f, "ride download");
        }
    ADD_FAILURE() << "no \"Download Sessions\" in the History";
    return nullptr;
}

// The stored ride's detail (opened from the History when not shown), its share button.
ui::ViewController::Ptr openShareDialog(RiderWrites& f) {
    auto* history = historyTab(f);
    if (!history) return nullptr;
    auto* stack = history->navigationController();
    if (!dynamic_cast<SessionDetailViewController*>(stack->topViewController())) {
        touches::tapRow(*history->tableView(), {0, 1});
        RiderWrites::settle();
    }
    auto* detail = dynamic_cast<SessionDetailViewController*>(stack->topViewController());
    if (!detail || !detail->sharing()) {
        ADD_FAILURE() << "no ride detail";
        return nullptr;
    }
    f.window().layoutIfNeeded();
    const auto& bar = stack->navigationBar();
    if (bar.rightViews().empty()) {
        ADD_FAILURE() << "no share button";
        return nullptr;
    }
    tap(f, *bar.rightViews().front());
    return expectOnTop<ShareSessionViewController>(f, "share dialog");
}

// The dialog's Done, once its rows have run.
void leaveTheShareDialog(RiderWrites& f, ui::ViewController& screen) {
    auto& dialog = static_cast<ShareSessionViewController&>(screen);
    ASSERT_TRUE(platform::MainLoop::main().runUntil([&] { return dialog.dismissButton()->isEnabled(); }, 20));
    tapBarButton(f, screen, "Done");
}

// ---- the ride tab's ways ----

// The music button of the ride tab (the music screens shown already are kept).
ui::ViewController::Ptr openMusic(RiderWrites& f) {
    if (auto shown = shownOnTop<IPodViewController>(f)) return shown;
    auto* tab = f.rideTab();
    if (!tab) return nullptr;
    auto& buttons = tab->actionButtonView();
    f.window().layoutIfNeeded();
    ui::Button& music = buttons.singleButtonLeft().isHidden() ? buttons.multiButtonLeft() : buttons.singleButtonLeft();
    tap(f, music);
    return expectOnTop<IPodViewController>(f, "music screen");
}

// The music screen's "Choose Powersong": the music library's picker.
ui::ViewController::Ptr openPowersongPicker(RiderWrites& f) {
    auto music = std::static_pointer_cast<IPodViewController>(openMusic(f));
    if (!music) return nullptr;
    tap(f, *music->powerSongButton());
    return expectOnTop<MediaPickerController>(f, "music picker");
}

// The ride tab's map made large, its options button.
ui::ViewController::Ptr openMapOptions(RiderWrites& f) {
    auto* tab = f.rideTab();
    if (!tab) return nullptr;
    f.window().layoutIfNeeded();
    if (tab->showOptionsButton()->isHidden()) {
        tap(f, tab->toggleDataGridButton());
        RiderWrites::settle();
    }
    tap(f, *tab->showOptionsButton());
    return expectOnTop<KVUMapOptionsViewController>(f, "map options");
}

// A sensor receiver plugged in: the sensor settings, over whatever is shown.
ui::ViewController::Ptr openSensorsForAReceiver(RiderWrites& f) {
    postNotificationNameObjectUserObject(kNotifyDongleConnected, nullptr);
    RiderWrites::settle();
    return expectOnTop<SensorSettingsViewController>(f, "sensor settings");
}

// The tab bar's History item: the History shown.
bool historyTabAnswers(RiderWrites& f) {
    f.openTab(1);
    return f.root() && f.root()->mainTabBarController().selectedIndex() == 1;
}

// ---- the table ----

struct Way {
    std::string what;  // letters and digits: the row's name in the test list
    // Before the application starts: what the row needs outside it, kept until it ends. May be empty.
    std::function<std::shared_ptr<void>()> outside;
    // On the first screen: what the row needs done first. May be empty.
    std::function<void(RiderWrites&)> seed;
    // The screen, presented through touches; null when it could not be (a failure says why).
    std::function<ui::ViewController::Ptr(RiderWrites&)> open;
    // Its own button tapped (and whatever the rider does on it first).
    std::function<void(RiderWrites&, ui::ViewController&)> leave;
    // A touch on a control of the screen under it: true when it had its effect.
    std::function<bool(RiderWrites&)> underAnswers;
};

void PrintTo(const Way& way, std::ostream* os) { *os << way.what; }

std::function<void(RiderWrites&, ui::ViewController&)> tapped(const char* title) {
    return [title](RiderWrites& f, ui::ViewController& screen) { tapBarButton(f, screen, title); };
}

// The way the screen was opened works again.
std::function<bool(RiderWrites&)> opensAgain(std::function<ui::ViewController::Ptr(RiderWrites&)> open) {
    return [open](RiderWrites& f) { return open(f) != nullptr; };
}

constexpr const char* kRider = "rider@example.org";  // the stand-in's rider
constexpr const char* kResetSent = "You will receive an email with instructions";
constexpr const char* kResetFailed = "An error occurred while resetting your password.";

std::vector<Way> ways() {
    auto rideTabShown = [](RiderWrites& f) { ASSERT_TRUE(f.rideTab()); };
    auto storedARide = [](RiderWrites& f) { storeARide(f); };
    return {
        {"PasswordResetAfterTheLogout", standIn, loggedIn, openPasswordResetAfterTheLogout, tapped("Cancel"),
         opensAgain(openPasswordReset)},
        {"PasswordResetOfTheLoginScreen", nullptr, nullptr, openPasswordReset, tapped("Cancel"), opensAgain(openPasswordReset)},
        {"PasswordResetAfterItsSuccess", standIn, nullptr, openPasswordReset,
         [](RiderWrites& f, ui::ViewController& s) { resetThenCancel(f, s, kRider, kResetSent); },
         opensAgain(openPasswordReset)},
        {"PasswordResetAfterItsFailure", standIn, nullptr, openPasswordReset,
         [](RiderWrites& f, ui::ViewController& s) { resetThenCancel(f, s, "nobody@example.org", kResetFailed); },
         opensAgain(openPasswordReset)},
        {"PasswordResetWithoutAnAnswer", nullptr, nullptr, openPasswordReset,
         [](RiderWrites& f, ui::ViewController& s) { resetThenCancel(f, s, kRider, ""); }, opensAgain(openPasswordReset)},
        {"TermsToAccept", nullptr, nullptr, openTermsToAccept, tapped("Cancel"), opensAgain(openTermsToAccept)},
        {"TermsToRead", standIn, nullptr, openTermsToRead, tapped("Done"), opensAgain(openTermsToRead)},
        {"ShareDialog", nullptr, storedARide, openShareDialog, leaveTheShareDialog, opensAgain(openShareDialog)},
        {"ManualEntry", nullptr, rideTabShown, openManualEntryOfHistory, tapped("Cancel"), opensAgain(openManualEntryOfHistory)},
        {"AdditionalInfoOfAnEntry", nullptr, rideTabShown, openAdditionalInfoOfAnEntry, tapped("Done"),
         opensAgain(openManualEntryOfHistory)},
        {"RideDownload", standIn, loggedIn, openRideDownload, tapped("Cancel"), opensAgain(openRideDownload)},
        {"SensorsForAReceiver", nullptr, rideTabShown, openSensorsForAReceiver, tapped("Done"), historyTabAnswers},
        {"Music", nullptr, rideTabShown, openMusic, tapped("Done"), opensAgain(openMusic)},
        {"PowersongPicker", nullptr, rideTabShown, openPowersongPicker, tapped("Cancel"), opensAgain(openPowersongPicker)},
        {"MapOptions", nullptr, rideTabShown, openMapOptions,
         [](RiderWrites& f, ui::ViewController& s) { tap(f, *static_cast<KVUMapOptionsViewController&>(s).curl()); },
         opensAgain(openMapOptions)},
    };
}

std::string rowName(const ::testing::TestParamInfo<Way>& info) { return info.param.what; }

class EveryScreen : public RiderWrites, public ::testing::WithParamInterface<Way> {};

TEST_P(EveryScreen, IsLeftByItsOwnButton) {
    const Way& way = GetParam();
    if (way.outside) outside_ = way.outside();
    beginInAFolder();
    if (way.seed) way.seed(*this);
    ASSERT_FALSE(HasFatalFailure());
    const ui::ViewController::Ptr screen = way.open(*this);
    ASSERT_TRUE(screen && screen->view()->window()) << "the screen is not shown";
    way.leave(*this, *screen);
    ASSERT_FALSE(HasFatalFailure());
    settle(2);
    EXPECT_FALSE(screen->view()->window()) << screen->className() << " is still shown";
    EXPECT_FALSE(screen->presentingViewController()) << screen->className() << " is still presented";
    EXPECT_TRUE(alertTexts().empty()) << ::testing::PrintToString(alertTexts());
    EXPECT_TRUE(way.underAnswers(*this)) << "the screen under it does not answer";
}

INSTANTIATE_TEST_SUITE_P(EveryScreenPresentedOverAnother, EveryScreen, ::testing::ValuesIn(ways()), rowName);

}  // namespace waysout

}  // namespace riderwrites
