// The countdown before a ride (its count, speech and music requests on the virtual clock) and the
// two modes of the action buttons.
#include "RideTabTestSupport.h"

using namespace ridetab;

namespace {

struct Delegate : CountdownViewDelegate {
    int finished = 0;
    std::vector<std::string>* log = nullptr;
    void countdownFinished(CountdownView&) override {
        ++finished;
        if (log) log->push_back("finished");
    }
};

class Countdown : public RideTabTest {
protected:
    // Speech, music requests and the end, in order.
    std::vector<std::string> log;
    std::vector<platform::ObserverToken> tokens;
    Delegate delegate;
    std::shared_ptr<CountdownView> view;

    void start(int seconds) {
        settings->setCountdownDuration(seconds);
        if (tokens.empty()) listen();
        delegate.log = &log;
        view = CountdownView::make({0, 0, 320, 480}, &delegate);
    }
    void listen() {
        auto& nc = platform::NotificationCenter::defaultCenter();
        for (const char* name : {kNotifyDisableMusic, kNotifyEnableMusic})
            tokens.push_back(nc.addObserver(name, nullptr, [this, name](const platform::Notification&) {
                log.push_back(name == std::string(kNotifyDisableMusic) ? "music off" : "music on");
            }));
        tokens.push_back(nc.addObserver(kNotifyVoiceFeedbackTextWithObject, nullptr, [this](const platform::Notification& n) {
            log.push_back(*n.userObject().asString());
        }));
    }
    std::string shown() { return view->timeLabel().text(); }
};

}  // namespace

TEST_F(Countdown, FifteenSecondsSpeakTenAndFiveToOnePauseTheMusicAtFiveAndEndOnce) {
    start(15);
    EXPECT_EQ(shown(), "15");
    EXPECT_TRUE(view->locationManager() && view->locationManager()->isUpdatingLocation());
    loop().advance(5.0);
    EXPECT_EQ(shown(), "10");
    loop().advance(10.5);
    EXPECT_EQ(log, (std::vector<std::string>{"#10", "music off", "#5", "#4", "#3", "#2", "#1", "sessionStarted", "finished",
                                             "music on"}));
    EXPECT_EQ(delegate.finished, 1);
    EXPECT_FALSE(view->locationManager());
    loop().advance(3);
    EXPECT_EQ(delegate.finished, 1);
}

TEST_F(Countdown, ThirtyAndFiveSecondsSpeakTheirCounts) {
    start(30);
    loop().advance(31);
    std::vector<std::string> said;
    for (auto& e : log)
        if (e[0] == '#') said.push_back(e);
    EXPECT_EQ(said, (std::vector<std::string>{"#30", "#20", "#10", "#5", "#4", "#3", "#2", "#1"}));
    log.clear();
    delegate.finished = 0;
    start(5);
    loop().advance(6);
    EXPECT_EQ(log, (std::vector<std::string>{"music off", "#5", "#4", "#3", "#2", "#1", "sessionStarted", "finished", "music on"}));
}

TEST_F(Countdown, ChoosingALengthRestartsTheCountAndAsksForTheMusicOnlyWhenItChanges) {
    start(15);
    loop().advance(3);
    EXPECT_EQ(shown(), "12");
    log.clear();
    view->optionButton(5)->simulateTap();
    view->optionButton(5)->simulateTap();  // twice before the next tick: one request
    EXPECT_EQ(log, (std::vector<std::string>{"music off"}));
    EXPECT_EQ(settings->countdownDuration(), 5);
    loop().advance(1);
    EXPECT_EQ(shown(), "4");
    log.clear();
    view->optionButton(15)->simulateTap();  // while 4 shows: the music comes back
    EXPECT_EQ(log, (std::vector<std::string>{"music on"}));
    loop().advance(10);
    EXPECT_EQ(shown(), "5");
    EXPECT_EQ(log, (std::vector<std::string>{"music on", "#10", "music off", "#5"}));
}

TEST_F(Countdown, StartingNowEndsItOnceAndGivesTheMusicBackOnlyWithinTheLastFive) {
    start(15);
    loop().advance(2);
    log.clear();
    view->startNowButton().simulateTap();
    EXPECT_EQ(log, (std::vector<std::string>{"finished"}));
    view->startNowButton().simulateTap();
    loop().advance(20);
    EXPECT_EQ(delegate.finished, 1);

    log.clear();
    delegate.finished = 0;
    start(5);
    loop().advance(1);
    log.clear();
    view->startNowButton().simulateTap();
    EXPECT_EQ(log, (std::vector<std::string>{"music on", "finished"}));
}

TEST_F(Countdown, TheSoundButtonSilencesTheCountAtOnceAndIsRemembered) {
    start(15);
    view->soundButton().simulateTap();
    EXPECT_FALSE(settings->countdownVFBEnabled());
    log.clear();
    loop().advance(16);
    EXPECT_EQ(log, (std::vector<std::string>{"music off", "finished", "music on"}));
}

TEST(ActionButtons, SwitchModesOnceAndReportTheSameIndexInBothModes) {
    ui::Animation::resetAll();
    ActionButtonView bar;
    struct Pressed : ActionButtonViewDelegate {
        std::vector<int> indexes;
        void actionButtonViewPressedButtonAtIndex(int index) override { indexes.push_back(index); }
    } pressed;
    bar.setDelegate(&pressed);
    bar.switchTONoSessionModeAnimated(false);  // already in it: nothing moves
    EXPECT_EQ(bar.middleButtonLeft().frame(), ui::Rect(80, -45, 80, 45));
    bar.singleButtonLeft().simulateTap();
    bar.singleButtonRight().simulateTap();

    bar.switchToDuringSessionModeAnimated(false);
    bar.switchToDuringSessionModeAnimated(true);  // twice: no second move
    EXPECT_FALSE(bar.isInNoSessionMode());
    EXPECT_EQ(bar.middleButtonLeft().frame(), ui::Rect(80, 0, 80, 45));
    EXPECT_EQ(bar.middleButtonRight().frame(), ui::Rect(160, 0, 80, 45));
    EXPECT_EQ(bar.multiButtonLeft().frame(), ActionButtonView::leftButtonShownRect());
    EXPECT_EQ(bar.singleButtonRight().frame(), ActionButtonView::rightButtonHiddenRect());
    EXPECT_TRUE(bar.singleButtonLeft().isHidden());
    EXPECT_FALSE(bar.multiButtonRight().isHidden());
    EXPECT_EQ(bar.leftButtonImageView().frame().x(), 25);
    bar.multiButtonLeft().simulateTap();
    bar.middleButtonLeft().simulateTap();
    bar.middleButtonRight().simulateTap();
    bar.multiButtonRight().simulateTap();
    bar.buttonPressed(nullptr);
    EXPECT_EQ(pressed.indexes, (std::vector<int>{0, 3, 0, 1, 2, 3, -1}));

    bar.switchTONoSessionModeAnimated(false);
    EXPECT_TRUE(bar.isInNoSessionMode());
    EXPECT_EQ(bar.middleButtonLeft().frame(), ui::Rect(80, -45, 80, 45));
    EXPECT_FALSE(bar.singleButtonLeft().isHidden());
    EXPECT_TRUE(bar.multiButtonLeft().isHidden());
    EXPECT_EQ(bar.leftButtonImageView().frame().x(), 15);
}

TEST_F(RideTabTest, TheTabsSwitchPositionsOnAndOffAndTheSettingsDelegateIsMadeOnce) {
    showRoot();
    auto& tabs = root->mainTabBarController();
    ASSERT_EQ(tabs.viewControllers().size(), 5u);
    std::vector<std::string> titles;
    for (auto& vc : tabs.viewControllers()) titles.push_back(vc->tabBarItem().title());
    EXPECT_EQ(titles, (std::vector<std::string>{"Session", "History", "Routes", "Offline Map", "Settings"}));
    EXPECT_EQ(count["kNotifyCheckForOpenSessionNow"], 1);
    tabs.tabTapped(2);
    EXPECT_EQ(count["kNotifyGpsDisable"], 1);
    tabs.tabTapped(0);
    EXPECT_EQ(count["kNotifyGpsEnable"], 1);
    EXPECT_FALSE(root->hasSettingsDelegate());
    tabs.tabTapped(4);
    tabs.tabTapped(4);
    EXPECT_TRUE(root->hasSettingsDelegate());
    EXPECT_EQ(count["kNotifyGpsDisable"], 3);
    // Tabs chosen in code post nothing; the ride tab asked for by notification switches positions on.
    platform::NotificationCenter::defaultCenter().post(kNotifyGoToSettingsTab, nullptr);
    EXPECT_EQ(tabs.selectedIndex(), 4);
    platform::NotificationCenter::defaultCenter().post(kNotifyGoToCurrentSessionTab, nullptr);
    EXPECT_EQ(tabs.selectedIndex(), 0);
    EXPECT_EQ(count["kNotifyGpsEnable"], 2);
    // A second root screen asks about a ride left open again.
    std::make_shared<SwitchViewController>()->view();
    EXPECT_EQ(count["kNotifyCheckForOpenSessionNow"], 2);
}

// A large map made small again while the tab bar still slides out: the bar comes back and stays.
TEST_F(RideTabTest, TheTabBarShownWhileItSlidesOutStays) {
    showRoot();
    auto& center = platform::NotificationCenter::defaultCenter();
    const ui::TabBar& bar = root->mainTabBarController().tabBar();
    center.post(kNotifyHideTabBar, nullptr);
    platform::MainLoop::main().advance(1);
    ASSERT_TRUE(bar.isHidden());
    center.post(kNotifyShowTabBar, nullptr);
    platform::MainLoop::main().advance(0.15);
    center.post(kNotifyHideTabBar, nullptr);
    platform::MainLoop::main().advance(0.15);
    center.post(kNotifyShowTabBar, nullptr);
    platform::MainLoop::main().advance(1);
    EXPECT_FALSE(bar.isHidden());
}
