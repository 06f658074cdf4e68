/*
 * Starts and ends a recording by pressing the controls of the screens, running the main loop until
 * idle after the presses so that what they set off is done before the screens are looked at again.
 * Starting answers one question a turn until the session records; ending slides the pause bar and
 * presses a button of the sheet that follows. Success is read from the session's state, not from
 * the presses.
 */
#include "main/HeadlessRider.h"

#include "app/ride/MainViewController.h"
#include "app/ride/SwitchViewController.h"
#include "framework/common/KVSportTypesHelper.h"
#include "framework/session/SessionModule.h"
#include "platform/MainLoop.h"
#include "ui/ActionSheet.h"
#include "ui/Window.h"

namespace fennowlark {

namespace {
SwitchViewController* rootOf(const std::shared_ptr<ui::Window>& window) {
    return window ? dynamic_cast<SwitchViewController*>(window->rootViewController().get()) : nullptr;
}
// A session paused by the user is still valid, so validity alone does not mean that points are
// being recorded.
bool recording(const SessionModule& sessions) { return sessions.sessionValid() && !sessions.sessionPausedByUser(); }

ui::Touches touchAt(ui::View& view, float x, ui::TouchPhase phase) {
    ui::Touch t;
    t.phase = phase;
    t.view = &view;
    const ui::Point origin = view.convertPointTo({0, 0}, nullptr);
    // x counts from the view's left edge and y is its middle: with the view at (10, 400) and 60
    // high, x = 20 gives (30, 430) in the window.
    t.locationInWindow = {origin.x + x, origin.y + view.bounds().height() / 2};
    t.previousLocationInWindow = t.locationInWindow;
    t.timestamp = platform::MainLoop::main().now();
    return {t};
}
}  // namespace

bool startRideThroughScreens(const std::shared_ptr<ui::Window>& window) {
    auto* root = rootOf(window);
    auto sessions = SessionModule::sharedSessionModule();
    if (!root || !sessions) return false;
    auto& loop = platform::MainLoop::main();
    auto tab = root->mainViewController();
    root->switchToCurrentSessionTab();
    loop.runUntilIdle();
    // A ride left open that was resumed has already run the start road (its position question).
    if (!sessions->sessionValid()) {
        tab->startButton().simulateTap();
        loop.runUntilIdle();
    }
    // The limit of 16 turns makes a question that keeps coming back end in false instead of an
    // endless loop.
    for (int step = 0; step < 16 && !recording(*sessions); ++step) {
        if (auto chooser = tab->sportTypeChooser()) {
            chooser->chooseSportType(KVSportTypesHelper::kSportTypeCycling);
        } else if (auto question = tab->liveTrackingAlertView(); question && question->isVisible()) {
            question->pressButton(0);  // "No" / "Don't Allow"
        } else if (auto gps = tab->gpsNotAvailableAlertView(); gps && gps->isVisible()) {
            // With a cancel button on the alert, button 1 is pressed; without one, button 0.
            gps->pressButton(gps->cancelButtonIndex() >= 0 ? 1 : 0);  // "Continue"
        } else if (auto countdown = tab->countdownView()) {
            countdown->startNowButton().simulateTap();
        } else if (auto told = tab->storageFailedAlertView(); told && told->isVisible() && !sessions->sessionValid()) {
            break;  // storage refused the ride: tapping Start again would only be told the same
        } else if (auto sheet = tab->currentActionSheet(); sheet && sheet->isVisible()) {
            sheet->pressButton(sheet->cancelButtonIndex());  // "Resume"
        } else if (sessions->sessionValid()) {
            // Valid but not recording means paused by the user, here with no question on screen to
            // answer.
            tab->resumeSession();
        } else {
            tab->startButton().simulateTap();
        }
        loop.runUntilIdle();
    }
    return recording(*sessions);
}

bool stopRideThroughScreens(const std::shared_ptr<ui::Window>& window) {
    auto* root = rootOf(window);
    auto sessions = SessionModule::sharedSessionModule();
    if (!root || !sessions || !sessions->sessionValid()) return false;
    auto& loop = platform::MainLoop::main();
    // A ride that is already paused skips the slide; its pause sheet must then be showing already.
    if (!sessions->sessionPausedByUser() && root->isPauseSliderShown()) {
        auto& area = root->touchView();
        area.touchesBegan(touchAt(area, 20, ui::TouchPhase::Began));
        area.touchesMoved(touchAt(area, 300, ui::TouchPhase::Moved));
        area.touchesEnded(touchAt(area, 300, ui::TouchPhase::Ended));
        loop.runUntilIdle();
    }
    auto sheet = root->mainViewController()->currentActionSheet();
    // Button 0 may mean something else on another sheet, so only the pause sheet's is pressed.
    if (!sheet || !sheet->isVisible() || sheet->tag() != MainViewController::kPauseSheetTag) return false;
    sheet->pressButton(0);  // "Stop and save session"
    loop.runUntilIdle();
    return !sessions->sessionValid();
}

}  // namespace fennowlark
