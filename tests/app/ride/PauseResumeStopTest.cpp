// The slide-to-pause bar, the pause sheet, saving, discarding, the headset click, and a ride
// left open taken up from the root screen.
#include "RideTabTestSupport.h"

#include "framework/common/KVSportTypesHelper.h"
#include "framework/records/KVSessionPause.h"

using namespace ridetab;

// The limit itself does not count: a slide to kSlideEnd leaves the ride recording, and half a
// point more pauses it.
TEST_F(RideTabTest, TheSlidePausesOnlyPastItsEnd) {
    showRoot();
    EXPECT_FALSE(root->isPauseSliderShown());
    startRideNow();
    ASSERT_TRUE(root->isPauseSliderShown());

    slideTo(SwitchViewController::kSlideEnd);  // exactly at the end: springs back
    EXPECT_TRUE(recording());
    EXPECT_FALSE(root->slideAnimation());
    settle();
    // The identity transform means the knob is back at its starting place, from which the next
    // slides are measured.
    EXPECT_EQ(root->slideImage().transform(), ui::AffineTransform::identity());

    // This slide and the next both go to 300 and differ only in where the touch begins.
    slideTo(300, 0);  // a touch that begins at x = 0 starts no slide
    EXPECT_TRUE(recording());
    slideTo(300, 200);  // nor one right of the knob
    EXPECT_TRUE(recording());

    slideTo(SwitchViewController::kSlideEnd + 0.5f);
    EXPECT_FALSE(recording());
    EXPECT_TRUE(sessions->sessionPausedByUser());
    EXPECT_FALSE(root->isPauseSliderShown());  // no second pause from the bar
    ASSERT_TRUE(tab->currentActionSheet());
    EXPECT_EQ(tab->currentActionSheet()->title(), "Session paused");
}

// The position of a button depends on the kind of ride: index 1 discards an ordinary ride but
// resumes a live tracked one. Code that handles the sheet therefore cannot tie a fixed index to an
// action.
TEST_F(RideTabTest, ThePauseSheetHasThreeButtonsOrTwoForALiveTrackedRide) {
    showRoot();
    startRideNow();
    sessions->pauseSessionByTrigger(KVSessionPause::kTriggerUser);
    settle();
    auto sheet = tab->currentActionSheet();
    ASSERT_TRUE(sheet && sheet->isVisible());
    EXPECT_EQ(sheetTitles(*sheet), (std::vector<std::string>{"Stop and save session", "Stop and discard session", "Resume"}));
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    EXPECT_EQ(sheet->destructiveButtonIndex(), 1);
    // The pause overlay dims everything above the sheet.
    const auto& overlays = window->overlays();
    // The overlay is looked up by its tag because the window may hold other overlays too.
    auto overlay = std::find_if(overlays.begin(), overlays.end(), [](auto& v) { return v->tag() == MainViewController::kPauseOverlayTag; });
    ASSERT_NE(overlay, overlays.end());
    EXPECT_FLOAT_EQ((*overlay)->frame().height(), window->bounds().height() - sheet->panel()->frame().height());
    sheet->pressButton(2);  // "Resume"
    settle();
    EXPECT_TRUE(recording());
    EXPECT_TRUE(root->isPauseSliderShown());

    // The flag is set before the pause, since the pause is what brings up the sheet with the
    // matching buttons.
    sessions->curSession()->setIsLiveTracking(true);
    sessions->pauseSessionByTrigger(KVSessionPause::kTriggerUser);
    settle();
    // The sheet is fetched again because the earlier pointer still refers to the one already
    // answered.
    sheet = tab->currentActionSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheetTitles(*sheet), (std::vector<std::string>{"Stop and save session", "Resume"}));
    EXPECT_EQ(sheet->cancelButtonIndex(), 1);
    sheet->pressButton(1);  // its second button resumes
    settle();
    EXPECT_TRUE(recording());
}

// Walks the discard path twice, first with "No", then with "Yes". Index 1 means discard on the
// pause sheet but "No" on the question, so each press depends on which sheet is in front. The
// settle() calls between them let the next sheet come up before it is used.
TEST_F(RideTabTest, DiscardAsksAgainNoBringsThePauseSheetBackYesDeletesAndResets) {
    showRoot();
    startRideNow();
    // The id is noted now because there is no current session left to ask once the ride is
    // deleted.
    const int id = sessions->curSession()->lokalSessionID();
    sessions->pauseSessionByTrigger(KVSessionPause::kTriggerUser);
    settle();
    tab->currentActionSheet()->pressButton(1);  // "Stop and discard session"
    settle();
    auto question = tab->currentActionSheet();
    ASSERT_TRUE(question && question->isVisible());
    EXPECT_EQ(question->title(), "Do you want to discard the current session?");
    question->pressButton(1);  // "No"
    settle();
    ASSERT_TRUE(tab->currentActionSheet());
    EXPECT_EQ(tab->currentActionSheet()->title(), "Session paused");

    tab->currentActionSheet()->pressButton(1);
    settle();
    tab->currentActionSheet()->pressButton(0);  // "Yes"
    settle();
    // Exactly one deletion is expected: the "No" of the first round must not have posted any.
    EXPECT_EQ(count["kNotifySessionDelete"], 1);
    EXPECT_FALSE(sessions->sessionValid());
    EXPECT_FALSE(storage->getSessionInfo(id));
    EXPECT_FALSE(tab->isRunning());
    EXPECT_FALSE(tab->startButton().isHidden());
    EXPECT_TRUE(tab->actionButtonView().isInNoSessionMode());
    EXPECT_EQ(root->mainTabBarController().selectedIndex(), 0);  // the ride tab stays in front
}

// The counterpart to discarding: the session is still in storage under its id afterwards, and the
// history tab at index 1 comes to the front instead of the ride tab staying there.
TEST_F(RideTabTest, SavingStopsTheRideAndShowsTheHistoryTab) {
    showRoot();
    startRideNow();
    settle(10);
    sessions->pauseSessionByTrigger(KVSessionPause::kTriggerUser);
    settle();
    const int id = sessions->curSession()->lokalSessionID();
    tab->currentActionSheet()->pressButton(0);  // "Stop and save session"
    settle();
    EXPECT_FALSE(sessions->sessionValid());
    EXPECT_TRUE(storage->getSessionInfo(id));
    EXPECT_EQ(root->mainTabBarController().selectedIndex(), 1);
    EXPECT_TRUE(root->historyViewController()->navigationController());
    EXPECT_FALSE(root->isPauseSliderShown());
    EXPECT_FALSE(tab->isRunning());
}

// The same headset event pauses a running ride and resumes a paused one. Resuming has to take down
// the question as well, or its "Yes" would still be on screen for a ride that is recording again.
TEST_F(RideTabTest, AHeadsetClickResumingUnderTheDiscardQuestionClosesItAndYesCannotDeleteTheRide) {
    showRoot();
    startRideNow();
    // Drops what was spoken at the start, so the list checked later holds only the pause and the
    // resume.
    spoken.clear();
    platform::NotificationCenter::defaultCenter().post(kNotifyRemoteControlEvent, nullptr);  // pause
    settle();
    EXPECT_TRUE(sessions->sessionPausedByUser());
    ASSERT_TRUE(tab->currentActionSheet());
    tab->currentActionSheet()->pressButton(1);  // "Stop and discard session"
    settle();
    auto question = tab->currentActionSheet();
    ASSERT_TRUE(question && question->isVisible());

    platform::NotificationCenter::defaultCenter().post(kNotifyRemoteControlEvent, nullptr);  // resume
    settle();
    EXPECT_TRUE(recording());
    EXPECT_FALSE(question->isVisible());
    // Covers the pause sheet too: closing the question must not bring it back, as "No" would.
    EXPECT_TRUE(ui::ActionSheet::visibleSheets().empty());
    EXPECT_EQ(spoken, (std::vector<std::string>{"sessionPaused", "sessionResumed"}));

    // A "Yes" that still reaches the tab is refused while the ride runs.
    tab->actionSheetClickedButtonAtIndex(*question, 0);
    // Lets anything the late "Yes" may have queued run before the deletions are counted.
    loop().runUntilIdle();
    EXPECT_EQ(count["kNotifySessionDelete"], 0);
    EXPECT_TRUE(recording());
}

// Asking for the sport type and counting down would each hold up the start, and both are switched
// on here. The click skips them: the ride begins with sport type 4 and no countdown view, and the
// countdown setting itself stays on for later rides.
TEST_F(RideTabTest, AHeadsetClickWithoutARideStartsAMountainBikeRideAtOnce) {
    settings->setLastSportType(KVSportTypesHelper::kSportTypeAsk);
    settings->setCountdownOnStartEnabled(true);
    showRoot();
    // Begins on another tab, so that index 0 at the end shows the click brought the ride tab
    // forward.
    root->mainTabBarController().setSelectedIndex(3);
    // With a position available, the question about missing GPS does not get in the way of the
    // start.
    tab->setIsGPSAvailable(true);
    platform::NotificationCenter::defaultCenter().post(kNotifyRemoteControlEvent, nullptr);
    loop().runUntilIdle();
    EXPECT_TRUE(recording());
    EXPECT_FALSE(tab->countdownView());
    EXPECT_EQ(sessions->curSession()->sportType(), 4);
    EXPECT_EQ(root->mainTabBarController().selectedIndex(), 0);
    EXPECT_EQ(spoken, (std::vector<std::string>{"defaultSportTypeSelected", "sessionStarted"}));
    EXPECT_TRUE(settings->countdownOnStartEnabled());
}

// Unlike a pause by the user, which takes the slide bar away, an automatic one keeps it and adds a
// button across the top. While that button is there the weather toggle is hidden, and the tap that
// ends the pause has to restore it.
TEST_F(RideTabTest, AnAutomaticPauseLaysAResumeButtonOverTheTopThatEndsIt) {
    showRoot();
    startRideNow();
    sessions->pauseSessionByTrigger(KVSessionPause::kTriggerAutomatic);
    loop().runUntilIdle();
    auto button = tab->stopAutoPauseButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->frame(), ui::Rect(0, 0, 320, 80));
    EXPECT_TRUE(tab->toggleWeatherOverlayButton().isHidden());
    EXPECT_TRUE(root->isPauseSliderShown());  // the bar stays during an automatic pause
    button->simulateTap();
    loop().runUntilIdle();
    EXPECT_FALSE(tab->stopAutoPauseButton());
    EXPECT_FALSE(tab->toggleWeatherOverlayButton().isHidden());
}

// Leaves a ride open, builds the root screen anew and answers its questions. The ride is taken up
// in stages: the session is valid and the tab running after two answers, but recording is checked
// only once the position question has been answered as well.
TEST_F(RideTabTest, ARideLeftOpenIsTakenUpFromTheRootScreen) {
    showRoot();
    startRideNow();
    settle(30);
    const int id = endProgramWithRideOpen();
    std::shared_ptr<KVAlertView> asked;
    // Catches alerts instead of showing them. Each new alert overwrites asked, so the variable
    // holds the latest question and the test can press its buttons.
    struct Presenter : KVAlertPresenter {
        std::shared_ptr<KVAlertView>* asked;
        void presentAlert(const std::shared_ptr<KVAlertView>& a) override { *asked = a; }
        void dismissAlert(const std::shared_ptr<KVAlertView>&, bool) override {}
    };
    auto presenter = std::make_shared<Presenter>();
    presenter->asked = &asked;
    // Has to be in place before showRoot(), because the question about the open ride comes up
    // while the root screen is being built.
    KVAlertView::setPresenter(presenter);
    showRoot();
    ASSERT_TRUE(asked);
    asked->clickButtonAtIndex(0);  // "Resume"
    settle();
    ASSERT_TRUE(asked);
    asked->clickButtonAtIndex(1);  // without the time away
    settle();
    ASSERT_TRUE(sessions->sessionValid());
    // The same id shows that the old session was taken up and no new one begun.
    EXPECT_EQ(sessions->curSession()->lokalSessionID(), id);
    EXPECT_TRUE(tab->isRunning());
    // Without a fix the position question resumes it.
    auto gps = tab->gpsNotAvailableAlertView();
    ASSERT_TRUE(gps && gps->isVisible());
    ASSERT_EQ(gps->numberOfButtons(), 1);
    gps->pressButton(0);
    settle();
    EXPECT_TRUE(recording());

    // A root screen rebuilt during the ride asks nothing and keeps the running ride.
    const auto ride = sessions->curSession();
    // Cleared so that a question from the second root screen could not be mistaken for the earlier
    // one.
    asked.reset();
    auto again = std::make_shared<SwitchViewController>();
    // Called only to get the screen built; the returned view is not needed.
    again->view();
    loop().runUntilIdle();
    EXPECT_FALSE(asked);
    // Compares the pointers, so a session loaded again from storage would fail even with the same
    // id.
    EXPECT_EQ(sessions->curSession(), ride);
    EXPECT_TRUE(recording());
}
