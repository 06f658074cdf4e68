// Headset clicks: pairs of play/pause toggles of the system music player become one event.
#include "DeviceModulesHarness.h"

#include "platform/ApplicationEvents.h"
#include "platform/audio/AudioSession.h"

using namespace devicetest;
using platform::SystemMusicPlayer;

namespace {

class RemoteControlTest : public DeviceModulesTest {
protected:
    void SetUp() override {
        DeviceModulesTest::SetUp();
        settings->setRemoteControlEventsEnabled(true);
        start({SessionModule::moduleClass(), RemoteControlModule::moduleClass()});
        system().beginGeneratingPlaybackNotifications();
        system().setQueueWithItems(allSongs());
    }
    void TearDown() override {
        system().endGeneratingPlaybackNotifications();
        DeviceModulesTest::TearDown();
    }
    // Toggles the music (as a headset click does) at each of these seconds from now.
    void toggleAt(const std::vector<double>& seconds) {
        double at = 0;
        for (double s : seconds) {
            loop().advance(s - at);
            at = s;
            system().handleRemoteCommand(platform::RemoteCommand::TogglePlayPause);
        }
    }
    NoteLog events{{kNotifyRemoteControlEvent}};
};

}  // namespace

TEST_F(RemoteControlTest, TwoTogglesMoreThanHalfASecondAndLessThanTwoSecondsApartAreOneClick) {
    struct Case {
        double gap;
        std::size_t clicks;
    } cases[] = {{0.4, 0}, {0.5, 0}, {0.51, 1}, {1.0, 1}, {1.99, 1}, {2.0, 0}, {2.5, 0}};
    for (const auto& c : cases) {
        events.clear();
        toggleAt({0, c.gap});
        EXPECT_EQ(events.entries().size(), c.clicks) << c.gap;
        remote()->setLastToggleDate(std::nullopt);
        loop().advance(5);
    }
}

TEST_F(RemoteControlTest, APairOutsideTheWindowLetsItsSecondToggleOpenTheNextPair) {
    for (double gap : {0.4, 2.5}) {
        events.clear();
        toggleAt({0, gap, gap + 1});
        EXPECT_EQ(events.entries().size(), 1u) << gap;
        EXPECT_FALSE(remote()->lastToggleDate()) << gap;  // the pair closed
        loop().advance(5);
    }
    events.clear();
    toggleAt({0, 1, 2});  // three at 1 s: one click, the third opens a new pair
    EXPECT_EQ(events.entries().size(), 1u);
    EXPECT_TRUE(remote()->lastToggleDate());
}

TEST_F(RemoteControlTest, TogglesTheProgramCausesItselfAreMaskedForHalfASecond) {
    toggleAt({0});  // playing; a pair opens
    const auto opened = remote()->lastToggleDate();
    loop().advance(0.7);
    postNotificationNameObjectUserObject(kNotifyTemporarlyDisableListeningForRemoteEvents, nullptr);
    loop().advance(0.2);
    system().pause();  // masked: neither counted nor remembered
    EXPECT_EQ(remote()->lastPlaybackState(), SystemMusicPlayer::Playing);
    EXPECT_EQ(remote()->lastToggleDate(), opened);
    loop().advance(0.4);  // the mask ended 0.5 s after the notification
    EXPECT_TRUE(remote()->listeningEnabled());
    system().play();  // playing after playing: no toggle either
    EXPECT_TRUE(events.entries().empty());
    EXPECT_EQ(remote()->lastToggleDate(), opened);

    // Overlapping masks: listening stays off until 0.5 s after the last.
    postNotificationNameObjectUserObject(kNotifyTemporarlyDisableListeningForRemoteEvents, nullptr);
    loop().advance(0.3);
    postNotificationNameObjectUserObject(kNotifyTemporarlyDisableListeningForRemoteEvents, nullptr);
    loop().advance(0.3);
    EXPECT_FALSE(remote()->listeningEnabled());
    EXPECT_EQ(remote()->disableCounter(), 1);
    loop().advance(0.2);
    EXPECT_TRUE(remote()->listeningEnabled());
    EXPECT_EQ(remote()->disableCounter(), 0);
}

TEST_F(RemoteControlTest, ChangesWithinHaltedOrWithinSoundingAreNoToggles) {
    system().pause();  // stopped to paused
    EXPECT_FALSE(remote()->lastToggleDate());
    EXPECT_EQ(remote()->lastPlaybackState(), SystemMusicPlayer::Paused);
    system().play();  // a toggle
    const auto opened = remote()->lastToggleDate();
    ASSERT_TRUE(opened);
    loop().advance(1);
    platform::AudioSession::shared().setActive(true);  // neither mixing nor ducking: interrupted
    EXPECT_EQ(system().playbackState(), SystemMusicPlayer::Interrupted);
    EXPECT_EQ(remote()->lastPlaybackState(), SystemMusicPlayer::Interrupted);
    EXPECT_EQ(remote()->lastToggleDate(), opened);
    EXPECT_TRUE(events.entries().empty());
    platform::AudioSession::shared().setActive(false);
}

TEST_F(RemoteControlTest, SwitchedOffItNeitherCountsNorKeepsTheApplicationAwake) {
    settings->setRemoteControlEventsEnabled(false);
    toggleAt({0, 1, 2, 3});
    EXPECT_TRUE(events.entries().empty());
    platform::NotificationCenter::defaultCenter().post(platform::kApplicationWillResignActive);
    EXPECT_FALSE(remote()->activeSleepPreventation());
}

TEST_F(RemoteControlTest, WithoutARideLeavingTheForegroundKeepsTheApplicationAwakeForTwoMinutes) {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(platform::kApplicationWillResignActive);
    ASSERT_TRUE(remote()->activeSleepPreventation());
    auto manager = remote()->preventSleepingLocationManager();
    ASSERT_TRUE(manager);
    EXPECT_TRUE(manager->isUpdatingLocation());
    toggleAt({10, 11});  // a click in the background still counts
    EXPECT_EQ(events.entries().size(), 1u);
    loop().advance(RemoteControlModule::kSleepPreventionSeconds - 11);
    EXPECT_FALSE(remote()->activeSleepPreventation());
    EXPECT_FALSE(manager->isUpdatingLocation());
    EXPECT_FALSE(remote()->sleepPreventationTimer());

    // Coming back ends it early; the manager is kept for the next time.
    center.post(platform::kApplicationWillResignActive);
    loop().advance(30);
    center.post(platform::kApplicationDidBecomeActive);
    EXPECT_FALSE(remote()->activeSleepPreventation());
    EXPECT_EQ(remote()->preventSleepingLocationManager(), manager);
    EXPECT_FALSE(manager->isUpdatingLocation());

    // A recording ride keeps the application running by itself.
    ASSERT_TRUE(sessions()->startSession());
    center.post(platform::kApplicationWillResignActive);
    EXPECT_FALSE(remote()->activeSleepPreventation());
}
