// The battery during a ride: warnings at 15 % and 10 %, the pause at 5 % through SessionModule,
// each once per discharge.
#include "DeviceModulesHarness.h"

#include "framework/records/KVSessionPause.h"
#include "platform/Device.h"

using namespace devicetest;
using platform::Device;

namespace {

// Sets battery levels on the shared Device while a ride runs and compares what the modules then
// say, post and show. The log keeps voice texts and pause notifications in the order they are
// posted, an entry with an object reading name:object; alerts are collected apart from it. Since a
// warning is given once until it is armed again, the order of the levels within a test matters.
const std::string kVoice = kNotifyVoiceFeedbackTextWithObject;
const std::string kLow = kVoice + ":lowBattery";
const std::string kPausedText = kVoice + ":automaticallyPaused";
const std::string kPaused = kNotifySessionPaused;
const std::string kAlertTitle =
    "Battery is very low. Session will now automatically be paused to prevent damaging current session. Please "
    "recharge your device!";

class BatteryTest : public DeviceModulesTest {
protected:
    // The level is set before the modules start, so that it is their starting point and not a
    // change they react to.
    void startAt(int percent) {
        level(percent);
        start({SessionModule::moduleClass(), BatteryModule::moduleClass()});
    }
    // The state defaults to Unplugged, so a plain level(10) after charging also pulls the plug.
    static void level(int percent, Device::BatteryState state = Device::BatteryState::Unplugged) {
        Device::current().setBattery(float(percent) / 100.0f, state);
    }
    NoteLog log{{kVoice, kNotifySessionPaused}};
};

using Entries = std::vector<std::string>;

}  // namespace

TEST_F(BatteryTest, LevelsAreWholePercentRoundedHalfAway) {
    // 0.155 is 15.5 % and becomes 16, while 0.149 is 14.9 % and becomes 15. Around the lower half,
    // 0.045 still gives 5 and 0.0449 gives 4.
    struct Case {
        float level;
        int percent;
    } cases[] = {{0.155f, 16}, {0.149f, 15}, {0.05f, 5}, {0.054f, 5}, {0.045f, 5}, {0.0449f, 4}, {1.0f, 100}};
    for (const auto& c : cases) EXPECT_EQ(BatteryModule::levelPercent(c.level), c.percent) << c.level;
}

TEST_F(BatteryTest, ARideDischargingWarnsTwiceAndPausesAtFivePercent) {
    startAt(16);
    ASSERT_TRUE(sessions()->startSession());
    struct Step {
        int percent;
        Entries said;
    } steps[] = {{15, {kLow}}, {14, {}}, {11, {}}, {10, {kLow}}, {7, {}},
                 {5, {kLow, kPaused, kPausedText}},
                 {4, {}}};  // paused: no more checks
    for (const auto& s : steps) {
        // Cleared before each level, so that a step lists only what its own level caused: 14, 11
        // and 7 are silent because the warning above them has been given.
        log.clear();
        level(s.percent);
        EXPECT_EQ(log.entries(), s.said) << s.percent;
    }
    EXPECT_EQ(alerts->titles, (Entries{kAlertTitle}));
    EXPECT_EQ(alerts->buttons, (Entries{"Dismiss"}));
    EXPECT_TRUE(sessions()->sessionPausedByUser());
    EXPECT_FALSE(battery()->capturingEnabled());
}

TEST_F(BatteryTest, AFirstCheckAtFourPercentPausesAtOnceAndTheTenPercentWarningStaysArmed) {
    startAt(20);
    ASSERT_TRUE(sessions()->startSession());
    log.clear();
    level(4);  // straight from 20 % to 4 %
    // Only the pause is carried out at 4 %, with a single low battery text; the two earlier
    // warnings are not used up by it.
    EXPECT_EQ(log.entries(), (Entries{kLow, kPaused, kPausedText}));
    EXPECT_TRUE(battery()->secondWarningNotSaid());
    EXPECT_TRUE(battery()->firstWarningNotSaid());

    ASSERT_TRUE(sessions()->resumeSessionByTrigger(1));
    log.clear();
    level(3);
    EXPECT_EQ(log.entries(), (Entries{kLow}));  // the 10 % warning, still armed
    // The log is not cleared before this level, so a size of 1 means that 2 % added nothing.
    level(2);
    EXPECT_TRUE(log.entries().size() == 1u);
}

TEST_F(BatteryTest, StartingLowDoesNothingUntilTheLevelNextChanges) {
    startAt(3);
    ASSERT_TRUE(sessions()->startSession());
    EXPECT_TRUE(log.entries().empty());
    EXPECT_TRUE(alerts->titles.empty());
    level(2);
    EXPECT_EQ(log.entries(), (Entries{kLow, kPaused, kPausedText}));
}

TEST_F(BatteryTest, TheChargerArmsEveryWarningAgainAtTheNextLevelChange) {
    startAt(16);
    ASSERT_TRUE(sessions()->startSession());
    level(15);
    level(10);
    ASSERT_FALSE(battery()->secondWarningNotSaid());
    level(10, Device::BatteryState::Charging);  // a state change alone is no level change
    EXPECT_FALSE(battery()->secondWarningNotSaid());
    level(11, Device::BatteryState::Charging);
    EXPECT_TRUE(battery()->firstWarningNotSaid());
    EXPECT_TRUE(battery()->secondWarningNotSaid());
    EXPECT_TRUE(battery()->pauseWarningNotSaid());
    log.clear();
    level(10);  // unplugged again
    EXPECT_EQ(log.entries(), (Entries{kLow}));
    // Full or without a reading arms them too.
    for (auto state : {Device::BatteryState::Full, Device::BatteryState::Unknown}) {
        // An unplugged level uses the warning up first; in the second round it is the one the
        // first round armed.
        level(9);
        ASSERT_FALSE(battery()->secondWarningNotSaid());
        // The level moves from 9 to 8 along with the state, because a new state alone would arm
        // nothing.
        level(8, state);
        EXPECT_TRUE(battery()->secondWarningNotSaid()) << int(state);
    }
}

TEST_F(BatteryTest, WithoutSystemEventsThePauseAndTheAlertStillHappenSilently) {
    settings->setVfbSaySystemEvents(false);
    startAt(16);
    ASSERT_TRUE(sessions()->startSession());
    level(15);
    level(10);
    level(5);
    // The texts for 15 %, 10 % and the pause are all missing; only the notification of the pause
    // itself remains.
    EXPECT_EQ(log.entries(), (Entries{kPaused}));
    EXPECT_EQ(alerts->titles.size(), 1u);
}

TEST_F(BatteryTest, OnlyARecordingRideIsWatched) {
    startAt(50);
    level(15);  // no ride
    ASSERT_TRUE(sessions()->startSession());
    sessions()->pauseSessionByTrigger(1);
    log.clear();
    level(10);  // paused by the rider
    EXPECT_TRUE(log.entries().empty());
    ASSERT_TRUE(sessions()->resumeSessionByTrigger(1));
    level(9);
    // Exactly one text: the 15 % and 10 % passed without a recording ride neither used up this
    // warning nor are made up for now.
    EXPECT_EQ(log.entries(), (Entries{kLow}));
    EXPECT_TRUE(Device::current().isBatteryMonitoringEnabled());
}
