// When the coach speaks during a ride and what it says: the marks of the distance, time and
// beep intervals, the status report, the ride summary and the workout result.
#include <gtest/gtest.h>

#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "framework/session/SessionModule.h"
#include "framework/voice/VoiceFeedbackController.h"
#include "platform/MainLoop.h"
#include "VoiceTestSupport.h"

namespace {

using voicetest::joined;

// Drives a real controller against a ride that the test moves by hand. The tests set the
// intervals, call activateFeedback to place the marks at the ride's present state, step the ride
// with rideTo and compare what was spoken. Others trigger a report directly or through a
// notification.
class VoiceFeedbackControllerTest : public voicetest::VoiceFrameworkTest {
protected:
    // The base class comes first, since it provides the settings and the delegate handed over
    // below. The ride is made the current session before a controller exists, so no report can
    // meet a missing one.
    void SetUp() override {
        VoiceFrameworkTest::SetUp();
        start({SessionModule::moduleClass()}, /*builtInOnly=*/true);
        ride = std::make_shared<KVSession>();
        SessionModule::sharedSessionModule()->setCurSession(ride);
        settings->setVfbSayTime(false);  // one text per report: "distance ..."
        controller = std::make_unique<VoiceFeedbackController>();
        controller->setSettings(settings);
        controller->setDelegate(delegate);
    }
    // The controller goes before the base class takes down what it was built on.
    void TearDown() override {
        controller.reset();
        VoiceFrameworkTest::TearDown();
    }

    // The ride at `meters`, one second later than the step before; then the tick of that second.
    void rideTo(float meters) {
        // Distance and duration must be set before the clock advances, because the tick judges the
        // ride as it stands at that moment. Duration grows by the same second as the clock.
        ride->setDistanceInMeter(meters);
        ride->setDurationInMilliseconds(ride->durationInMilliseconds() + 1000);
        platform::MainLoop::main().advance(1.0);
    }
    // The reports (or beeps) spoken at each step of the ride, "-" for none.
    std::vector<std::string> reportsAlong(const std::vector<float>& distances) {
        std::vector<std::string> out;
        for (float d : distances) {
            // Remembering the count before the step lets the texts of this step alone be cut out;
            // several of them are joined with " + ".
            const std::size_t before = spoken.texts.size();
            rideTo(d);
            std::vector<std::string> now(spoken.texts.begin() + long(before), spoken.texts.end());
            out.push_back(now.empty() ? "-" : joined(now, " + "));
        }
        return out;
    }

    std::shared_ptr<KVSession> ride;
    std::unique_ptr<VoiceFeedbackController> controller;
    voicetest::SpokenTexts spoken;
};

// With an interval of 0 the marks lie at every half unit, and each is spoken once: 500 m speaks,
// 900 m does not, 1000 m speaks again.
TEST_F(VoiceFeedbackControllerTest, HalfAUnitWhenTheDistanceIntervalIsZero) {
    settings->setVfbDistanceBetweenFeedback(0);
    controller->activateFeedback();
    EXPECT_EQ(reportsAlong({400, 499, 500, 900, 1000, 1400, 1500}),
              (std::vector<std::string>{"-", "-", "distance 0.5 kilometers", "-", "distance 1.0 kilometer", "-",
                                        "distance 1.5 kilometers"}));

    // In miles half a unit is 804.5 m.
    settings->setIsMetric(false);
    ride->setDistanceInMeter(0);
    // Activating again places the marks anew for the ride set back to 0 and for miles. 804 m is
    // just short of 804.5 and 805 is past it; likewise 1608 and 1609 around the full mile.
    controller->activateFeedback();
    EXPECT_EQ(reportsAlong({804, 805, 1608, 1609}),
              (std::vector<std::string>{"-", "distance 0.5 miles", "-", "distance 1.0 mile"}));
}

TEST_F(VoiceFeedbackControllerTest, AResumedRideSpeaksAtTheNextWholeIntervalAndAJumpSpeaksOnce) {
    settings->setVfbDistanceBetweenFeedback(1);
    ride->setDistanceInMeter(2700);
    ride->setDurationInMilliseconds(600000);
    controller->activateFeedback();  // the resume
    // 2700 m is rounded down to the last whole interval, 2000 m, so the next report is due at 3000
    // and not at 3700.
    EXPECT_EQ(controller->lastDistance(), 2000.0f);
    EXPECT_EQ(reportsAlong({2800, 2999, 3000, 3500}),
              (std::vector<std::string>{"-", "-", "distance 3.0 kilometers", "-"}));

    ride->setDistanceInMeter(900);
    controller->activateFeedback();
    // From 900 m the jump to 3200 passes three marks but gives one report, with the real distance.
    // The mark then stands at 3000, not 3200, which is why 4000 speaks.
    EXPECT_EQ(reportsAlong({3200, 3900, 4000}),
              (std::vector<std::string>{"distance 3.2 kilometers", "-", "distance 4.0 kilometers"}));
}

// The interval of 5 km is not reached, so only beeps are heard. The step from 1999 to 3100 passes
// both 2000 and 3000 m and still beeps once.
TEST_F(VoiceFeedbackControllerTest, TheBeepComesAtEveryWholeUnitWhateverTheInterval) {
    settings->setVfbDistanceBetweenFeedback(5);
    settings->setVfbPlayBeepOnDistanceInterval(true);
    controller->activateFeedback();
    EXPECT_EQ(reportsAlong({999, 1000, 1999, 3100, 3500}), (std::vector<std::string>{"-", "beep", "-", "beep", "-"}));
}

// One step takes the ride from 59 s to 60 s and from 0 to 1000 m, so both marks fall in the same
// tick. Neither report swallows the other, and the time mark is kept in milliseconds.
TEST_F(VoiceFeedbackControllerTest, TimeAndDistanceDueTogetherGiveTwoReports) {
    settings->setVfbTimeBetweenFeedback(1);
    settings->setVfbDistanceBetweenFeedback(1);
    ride->setDurationInMilliseconds(59000);
    controller->activateFeedback();
    EXPECT_EQ(reportsAlong({1000}),
              (std::vector<std::string>{"distance 1.0 kilometer + distance 1.0 kilometer"}));
    EXPECT_EQ(controller->lastTime(), 60000);
}

TEST_F(VoiceFeedbackControllerTest, IntervalsOfZeroMinutesOrBelowMinusOneAreOff) {
    // A stored time interval of 0 must neither divide by zero nor speak every second.
    for (int minutes : {0, -1, -7}) {
        settings->setVfbTimeBetweenFeedback(minutes);
        settings->setVfbDistanceBetweenFeedback(-3);
        // rideTo adds to the state the ride already has, so each pass puts it back to 0 m and 30 s
        // before the marks are placed.
        ride->setDistanceInMeter(0);
        ride->setDurationInMilliseconds(30000);
        controller->activateFeedback();
        EXPECT_EQ(reportsAlong({100, 1000, 2000}), (std::vector<std::string>{"-", "-", "-"})) << minutes;
    }
}

// The session notifications start and stop the update timer: it runs after the start even with
// both intervals at -1, and is gone once the session is about to stop. The summary has its own
// notification, which carries the ride, and does not need the timer.
TEST_F(VoiceFeedbackControllerTest, NothingDuringTheRideWithEverythingOffButTheSummaryStill) {
    settings->setVfbTimeBetweenFeedback(-1);
    settings->setVfbDistanceBetweenFeedback(-1);
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(kNotifySessionDidStart);
    EXPECT_TRUE(controller->updateTimer() && controller->updateTimer()->isValid());
    EXPECT_EQ(reportsAlong({1000, 5000, 20000}), (std::vector<std::string>{"-", "-", "-"}));
    center.post(kNotifySessionWillStop);
    EXPECT_FALSE(controller->updateTimer());

    ride->setDistanceInMeter(20000);
    ride->setDurationInMilliseconds(3661000);
    ride->setAvgHeartRate(141);
    postNotificationNameObjectUserObject(kNotifyVoiceFeedbackPlaySessionSummaryWithObject, nullptr,
                                         platform::Value::object(ride));
    // An ASSERT, because the lines below index the first three texts and would read past the end
    // of a shorter list.
    ASSERT_GE(spoken.texts.size(), 3u);
    EXPECT_EQ(spoken.texts[0], "sumSummary");
    EXPECT_EQ(spoken.texts[1], "sumTotalDistance 20.0 kilometers");
    EXPECT_EQ(spoken.texts[2], "sumTotalTime 1 hour 1 minute 1 second");
    EXPECT_EQ(spoken.texts.back(), "sumAvgHeartrate 141");
}

// The parts come in a fixed order, each switched by its own setting. Pace and speed follow the
// recorded locations, not the whole ride: 10 m/s gives 100 s per kilometre and 36 kph, while 5300
// m in 1200 s would give only about 16 kph.
TEST_F(VoiceFeedbackControllerTest, TheStatusReportSaysTheChosenPartsInOrder) {
    settings->setVfbSayTime(true);
    settings->setVfbSayPace(true);
    settings->setVfbSaySpeed(true);
    settings->setVfbSayCadence(true);
    ride->setDistanceInMeter(5300);
    ride->setDurationInMilliseconds(1200000);
    ride->setAvgCadence(85);
    // 1000 m in 100 s of moving time over the last kilometre: 10 m/s.
    for (auto [meters, ms] : {std::pair{3300.0f, 1000000}, {4300.0f, 1100000}, {5300.0f, 1200000}}) {
        auto p = std::make_shared<KVLocation>();
        p->setDistanceInMeter(meters);
        p->setSessionDurationInMilliseconds(ms);
        ride->locationArray().push_back(p);
    }
    controller->giveFeedback();
    EXPECT_EQ(joined(spoken.texts, " | "),
              "distance 5.3 kilometers | duration 20 minutes  | pace 1 minute 40 seconds | speed 36.0 kph | "
              "cadence 85");

    // The texts pile up over calls, so the first report is cleared away. The short form drops the
    // leading labels, though cadence keeps its own. In miles, 5300 m are 3.3, and 1609 m at 10 m/s
    // take 161 s, or 2 minutes 41. The blanks around the parts belong to the texts and are
    // compared too.
    spoken.texts.clear();
    settings->setVfbShortFeedbackEnabled(true);
    settings->setIsMetric(false);
    controller->giveFeedback();
    EXPECT_EQ(joined(spoken.texts, " | "),
              "3.3 miles | 20 minutes  | 2 minutes 41 seconds per mile |  22.4 mph | cadence 85");
}

// A duration that ends on the minutes or hours keeps a trailing blank. Singular or plural goes by
// the rounded figure: 999 m is spoken as 1.0 and takes "kilometer", 949 m as 0.9 and takes
// "kilometers".
TEST_F(VoiceFeedbackControllerTest, DurationAndDistanceTexts) {
    const std::pair<int, const char*> durations[] = {{0, "0 seconds"},
                                                     {1, "1 second"},
                                                     {60, "1 minute "},
                                                     {7200, "2 hours "},
                                                     {3661, "1 hour 1 minute 1 second"},
                                                     {7322, "2 hours 2 minutes 2 seconds"}};
    for (auto [t, text] : durations) EXPECT_EQ(VoiceFeedbackController::getDurationText(t), text) << t;
    EXPECT_EQ(VoiceFeedbackController::getDistanceTextIsMetric(999, true), "1.0 kilometer");
    EXPECT_EQ(VoiceFeedbackController::getDistanceTextIsMetric(949, true), "0.9 kilometers");
    EXPECT_EQ(VoiceFeedbackController::getDistanceTextIsMetric(1609, false), "1.0 mile");
    EXPECT_EQ(VoiceFeedbackController::getDistanceTextIsMetric(5000, false), "3.1 miles");
}

// The notification's value picks the text, true for success and false for failure. The setting
// counts at the moment of the event, so the third notification, sent after it is switched off,
// adds nothing. No activateFeedback is needed for this.
TEST_F(VoiceFeedbackControllerTest, TheWorkoutResultIsSpokenWhenAsked) {
    postNotificationNameObjectUserObject(kNotifyWorkoutDoneWithObject, nullptr, true);
    postNotificationNameObjectUserObject(kNotifyWorkoutDoneWithObject, nullptr, false);
    settings->setVfbSayWorkout(false);
    postNotificationNameObjectUserObject(kNotifyWorkoutDoneWithObject, nullptr, true);
    EXPECT_EQ(joined(spoken.texts, " | "), "workoutSuccessful | workoutNotSuccessful");
}

TEST_F(VoiceFeedbackControllerTest, TheCompetitionStandingComesFromTheInstalledLookup) {
    // With the distance part off, the competition standing is left as the text to look for.
    settings->setVfbSayDistance(false);
    ride->setGlobalCompetitionId(7);
    ride->setDistanceInMeter(4000);
    controller->giveFeedback();
    EXPECT_TRUE(spoken.texts.empty());  // no competition module: nothing said

    // The ride is at 4000 m: measured against 4500 it is 0.5 km behind, and against 10000 it has
    // 6.0 km to go. Any other competition id yields no standing.
    VoiceFeedbackController::setCompetitionLookup([](std::int64_t id) -> std::optional<KVCompetitionStanding> {
        if (id != 7) return std::nullopt;
        return KVCompetitionStanding{1, 10000, 4500};
    });
    controller->giveFeedback();
    // The lookup is static and outlives the controller, so it is taken out before the result is
    // compared; otherwise later tests would find it installed.
    VoiceFeedbackController::setCompetitionLookup(nullptr);
    EXPECT_EQ(joined(spoken.texts, " | "),
              "compBehind1 0.5 kilometers compBehind2 | compDistanceToGo1 6.0 kilometers compDistanceToGo2");
}

}  // namespace
