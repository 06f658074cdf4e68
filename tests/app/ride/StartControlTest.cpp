// The start control around the enlarged map, its fades, the position-fix indicator as the tab
// comes and goes, and the sport chooser's background; all through the window as a rider.
#include "RideTabTestSupport.h"

#include "app/elements/GPSSignalView.h"
#include "app/ride/KVHeaderBarView.h"
#include "app/ride/KVRideTabLiveMap.h"
#include "app/settingsscreens/SportTypeTableViewController.h"
#include "framework/common/KVSportTypesHelper.h"
#include "framework/records/KVSessionPause.h"
#include "ui/Image.h"
#include "ui/TabBar.h"

using namespace ridetab;

namespace {

constexpr double kFadeSeconds = 0.4;  // the start control's fades

class StartControl : public RideTabTest {
protected:
    void tapCentreOf(const ui::View& v) {
        const ui::Rect r = v.convertRectTo(v.bounds(), nullptr);
        window->tap({r.midX(), r.midY()});
        loop().runUntilIdle();
    }
    void tapTab(int index) {
        ui::TabBar& bar = root->mainTabBarController().tabBar();
        const ui::Rect r = bar.convertRectTo(bar.itemRect(index), nullptr);
        window->tap({r.midX(), r.midY()});
        loop().runUntilIdle();
    }
    bool startControlShown() { return !tab->startButton().isHidden() && tab->startButton().presentationAlpha() > 0; }
};

}  // namespace

// A ride saved or discarded while the map covers the screen leaves the start control hidden
// over the map; it fades in over 0.4 s once the rider opens the grid again.
TEST_F(StartControl, StaysHiddenOverTheEnlargedMapUntilTheGridOpens) {
    const struct {
        const char* how;
        std::vector<int> buttons;  // pressed on the sheets, in order
    } endings[] = {
        {"saved", {0}},         // "Stop and save session"
        {"discarded", {1, 0}},  // "Stop and discard session", "Yes"
    };
    showRoot();
    for (const auto& ending : endings) {
        startRideNow();
        tapCentreOf(tab->toggleDataGridButton());
        settle();
        ASSERT_TRUE(tab->liveMap()->isMapEnlarged()) << ending.how;
        EXPECT_FALSE(startControlShown()) << ending.how;

        sessions->pauseSessionByTrigger(KVSessionPause::kTriggerUser);
        settle();
        for (int button : ending.buttons) {
            auto sheet = tab->currentActionSheet();
            ASSERT_TRUE(sheet && sheet->isVisible()) << ending.how;
            sheet->pressButton(button);
            settle();
        }
        ASSERT_FALSE(sessions->sessionValid()) << ending.how;
        root->switchToCurrentSessionTab();  // after a save the history opened the ride
        settle(2);
        ASSERT_TRUE(tab->liveMap()->isMapEnlarged()) << ending.how;
        EXPECT_FALSE(startControlShown()) << ending.how;

        tapCentreOf(tab->toggleDataGridButton());
        EXPECT_FALSE(tab->liveMap()->isMapEnlarged()) << ending.how;
        EXPECT_FALSE(tab->startButton().isHidden()) << ending.how;
        loop().advance(kFadeSeconds - 0.1);
        EXPECT_LT(tab->startButton().presentationAlpha(), 1) << ending.how;
        EXPECT_GT(tab->startButton().presentationAlpha(), 0.5) << ending.how;
        settle(0.1);
        EXPECT_EQ(tab->startButton().presentationAlpha(), 1) << ending.how;
    }
}

// Starting fades the control out over the same 0.4 s.
TEST_F(StartControl, FadesOutOverTheSameTimeAtTheStart) {
    showRoot();
    settle();
    tab->setIsGPSAvailable(true);
    tapCentreOf(tab->startButton());
    ASSERT_TRUE(recording());
    loop().advance(kFadeSeconds - 0.1);
    EXPECT_GT(tab->startButton().presentationAlpha(), 0);
    EXPECT_FALSE(tab->startButton().isHidden());
    settle(0.1);
    EXPECT_TRUE(tab->startButton().isHidden());
}

// The position-fix indicator is told when the ride tab goes behind another tab and comes back:
// a fade left on it ends, at full strength.
TEST_F(StartControl, ThePositionFixIndicatorFollowsTheTabComingAndGoing) {
    showRoot();
    settle();
    auto& fix = *tab->headerBar()->gpsView()->gpsImageView();
    fix.setAlpha(0.3f);
    tapTab(1);
    EXPECT_EQ(fix.alpha(), 1);  // gone behind the history

    fix.setAlpha(0.3f);
    tapTab(0);
    EXPECT_EQ(fix.alpha(), 1);  // back in front, still without a fix
}

// Asked for the sport at the start, the chooser lies on the ride tab's own background.
TEST_F(StartControl, TheSportChooserLiesOnTheCadenceBackground) {
    settings->setLastSportType(KVSportTypesHelper::kSportTypeAsk);
    showRoot();
    settle();
    tab->setIsGPSAvailable(true);
    tapCentreOf(tab->startButton());
    auto chooser = tab->sportTypeChooser();
    ASSERT_TRUE(chooser);
    const ui::Color background = chooser->view()->backgroundColor().value_or(ui::Color::clear());
    ASSERT_TRUE(background.isPattern());
    EXPECT_EQ(background.pattern->size().width, 40);  // our tile, not a stand-in
    EXPECT_EQ(background.pattern->size().height, 40);
}
