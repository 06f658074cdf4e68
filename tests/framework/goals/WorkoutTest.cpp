// Workouts: the model's texts and the target controller's progress, interval sequences and
// spoken events, with a module list that names the controller.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/core/KVFramework.h"
#include "framework/core/KVNotifications.h"
#include "framework/goals/KVWorkoutEventItem.h"
#include "framework/goals/WorkoutTargetController.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVTrainingIntervalConstraint.h"
#include "framework/records/KVWorkoutIntervalItem.h"
#include "framework/records/Workout.h"
#include "framework/session/SessionModule.h"
#include "framework/storage/KVMemoryStorage.h"
#include "framework/voice/VoiceFeedbackController.h"
#include "platform/MainLoop.h"
#include "platform/UserDefaults.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"

namespace {

using Item = KVWorkoutIntervalItem;

// Builds an interval from the four fields the tests vary and leaves the rest at their defaults.
// The base decides the unit of the value: metres for kBaseDistance, milliseconds for
// kBaseDuration.
std::shared_ptr<Item> interval(int intensity, int base, double value, int type = Item::kTypeInterval) {
    auto i = std::make_shared<Item>();
    i->setIntensity(intensity);
    i->setBase(base);
    i->setValue(value);
    i->setType(type);
    return i;
}

// Everything said or posted, in order ("T:text" spoken with its priority, "lock", "unlock", "done:1").
struct Log {
    // The four observers append to the same list, so the order of lines is the order of the posts
    // across different notifications. The lambdas capture this, so a Log has to stay at the
    // address where it was built.
    explicit Log() {
        auto& nc = platform::NotificationCenter::defaultCenter();
        nc.observe(bag, kNotifyVoiceFeedbackTextWithObjectAndPriority, nullptr, [this](const platform::Notification& n) {
            lines.push_back(std::to_string(n.userInfo["priority"].toInt()) + ":" + n.userInfo["vfbText"].toString());
        });
        nc.observe(bag, kNotifyLockVoiceFeedbackQueueForHighPriorityTexts, nullptr,
                   [this](const platform::Notification&) { lines.push_back("lock"); });
        nc.observe(bag, kNotifyUnlockVoiceFeedbackQueueForHighPriorityTexts, nullptr,
                   [this](const platform::Notification&) { lines.push_back("unlock"); });
        nc.observe(bag, kNotifyWorkoutDoneWithObject, nullptr, [this](const platform::Notification& n) {
            lines.push_back(std::string("done:") + (n.userInfo["userObject"].toBool() ? "1" : "0"));
        });
    }
    // Matches a whole line, priority prefix included: "1:fast" is not found by asking for "fast".
    bool has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    std::vector<std::string> lines;
    // Declared after lines, so it is destroyed before the list that the observers write to.
    platform::ObserverBag bag;
};

// Stands in for the on-screen target and keeps the last value it was handed for each quantity,
// plus a count of updateView calls.
struct RecordingView : KVWorkoutTargetView {
    int type = -1;
    float target = 0, user = 0, ghost = 0;
    int updates = 0;
    // Empty until the controller reports an end, which keeps "still running" apart from "ended
    // without success".
    std::optional<bool> doneWith;
    void setWorkoutType(int t) override { type = t; }
    void setTargetValue(float v) override { target = v; }
    void setUserCurrentValue(float v) override { user = v; }
    void setGhostCurrentValue(float v) override { ghost = v; }
    void workoutDoneWithSuccess(bool s) override { doneWith = s; }
    void updateView() override { ++updates; }
};

TEST(WorkoutModel, RepeatTextsAndShortIntervals) {
    // The argument counts the repeats after the first pass while the text gives the passes in
    // total, so 2 reads "3" and 0 reads "1". -1 stands for no end.
    EXPECT_EQ(Workout::textForRepeatCount(2), "3");
    EXPECT_EQ(Workout::textForRepeatCount(0), "1");
    EXPECT_EQ(Workout::textForRepeatCount(-1), "Repeat Endless");
    struct Case {
        int base;
        double value;
        bool isShort;
    };
    // Both limits are inclusive: 1000 m and 300000 ms are still short, and the next step above is
    // not. An unknown base such as 7 is not short, however small its value.
    for (const Case c : {Case{Item::kBaseDistance, 1000.0, true}, Case{Item::kBaseDistance, 1000.5, false},
                         Case{Item::kBaseDuration, 300000.0, true}, Case{Item::kBaseDuration, 300001.0, false},
                         Case{7, 1.0, false}})
        EXPECT_EQ(interval(1, c.base, c.value)->isShortWorkoutInterval(), c.isShort) << c.base << " " << c.value;
}

TEST(WorkoutModel, AnnouncementsNamesAndTargetTexts) {
    EXPECT_EQ(interval(Item::kSlow, Item::kBaseDistance, 400)->voiceFeedbackStringForMetric(true),
              "newInterval " + VoiceFeedbackController::getDistanceTextIsMetric(400, true) + " slow");
    // A race puts its words on both sides of the length. The interval holds milliseconds but the
    // spoken text is built from seconds, hence 600000 here and 600 in the expectation.
    EXPECT_EQ(interval(Item::kRaceDuration, Item::kBaseDuration, 600000)->voiceFeedbackStringForMetric(true),
              "race1 " + VoiceFeedbackController::getDurationText(600) + " race2");
    // A warm-up has no intensity word, yet the space before that word stays at the end of the
    // text.
    EXPECT_EQ(interval(Item::kWarmUp, Item::kBaseDuration, 60000)->voiceFeedbackStringForMetric(true),
              "newInterval " + VoiceFeedbackController::getDurationText(60) + " ");
    EXPECT_EQ(interval(Item::kFast, Item::kBaseDistance, 2500)->descriptionForMetric(true), "2.5 km Fast");
    // Base 5 is neither distance nor duration, so there is no text at all rather than an empty
    // one.
    EXPECT_EQ(interval(Item::kFast, 5, 2500)->descriptionForMetric(true), std::nullopt);

    Workout w;
    // What a workout holds before anything is set; -1 is the id of one that has no database row
    // yet.
    EXPECT_EQ(w.workoutType(), Workout::kTypeDistance);
    EXPECT_EQ(w.dbId(), -1);
    EXPECT_EQ(w.sportTypeId(), 19);
    EXPECT_EQ(w.name(), "");
    w.setWorkoutType(Workout::kTypeDistanceInTime);
    w.setDistance(5000);
    w.setTime(1800);
    EXPECT_EQ(w.toString(true), "5.0 km in 30 min");
    // For a pace workout the time means seconds per kilometre: 330 reads 5:30. The 5000 m set
    // earlier remain in the object but do not show up in this text.
    w.setWorkoutType(Workout::kTypePace);
    w.setTime(330);
    EXPECT_EQ(w.toString(true), "5:30 per kilometer");
    // With a description set, the target moves into brackets behind it; the 5.0 km still come from
    // the distance set above.
    w.setWorkoutType(Workout::kTypeDistance);
    w.setDescription("Sunday");
    EXPECT_EQ(w.toString(true), "Sunday (5.0 km)");
    // An unknown type yields no text even though a description is present.
    w.setWorkoutType(9);
    EXPECT_EQ(w.toString(true), std::nullopt);
}

TEST(WorkoutModel, PaceConstraintTexts) {
    KVTrainingIntervalConstraint c;
    c.setConstraintType(KVTrainingIntervalConstraint::kTypePace);
    c.setMaxValue(330000);  // 5:30 per km
    EXPECT_EQ(c.descriptionForMetric(true), "Target Pace: max. 05:30 min/km");
    // With both limits set the larger value, which is the slower pace, comes first: 330000 ms is
    // 05:30 and 300000 ms is 05:00.
    c.setMinValue(300000);
    EXPECT_EQ(c.descriptionForMetric(true), "Target Pace: 05:30 - 05:00 min/km");
    // An unknown type gives a fixed marker text, whereas kTypeNotSet below gives an empty string;
    // the limits set above have no influence on either.
    c.setConstraintType(3);
    EXPECT_EQ(c.descriptionForMetric(true), "UNKNOWN CONSTRAINT TYPE");
    c.setConstraintType(KVTrainingIntervalConstraint::kTypeNotSet);
    EXPECT_EQ(c.descriptionForMetric(true), "");
    // Neither interval has a constraint set. The walk answers with an empty string and the fast
    // one with no value, so callers have to tell the two apart.
    auto walk = interval(Item::kWalk, Item::kBaseDistance, 100);
    EXPECT_EQ(walk->constraintsStringForMetric(true), "");
    EXPECT_EQ(interval(Item::kFast, Item::kBaseDistance, 100)->constraintsStringForMetric(true), std::nullopt);
}

class WorkoutControllerTest : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // The module list has to name WorkoutTargetController, because the shared accessor below
        // is expected to return an instance afterwards.
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            std::make_shared<testsupport::FakeFrameworkDelegate>(), settings, std::make_shared<KVMemoryStorage>(),
            {SessionModule::moduleClass(), WorkoutTargetController::moduleClass()});
        controller = WorkoutTargetController::sharedWorkoutTargetController();
        ASSERT_NE(controller, nullptr);
        ride = std::make_shared<KVSession>();
        // Puts the ride in place without starting it through the session module; the tests post
        // the start notifications themselves.
        SessionModule::sharedSessionModule()->setCurSession(ride);
    }
    // The ride starts with the workout (as the live ride screen would answer the start request).
    void start(std::shared_ptr<Workout> w) {
        // The workout is announced before the two start notifications, so the controller already
        // knows it when the session begins.
        platform::NotificationCenter::defaultCenter().postWithUserObject(kNotifyWorkoutSessionStartedWithObject, nullptr,
                                                                         platform::Value::object(w));
        post(kNotifySessionWillStart);
        post(kNotifySessionDidStart);
    }
    void post(const char* name) { platform::NotificationCenter::defaultCenter().post(name); }
    // One update request at this moment of the ride.
    void at(int32_t ms, float meters, float speed = 0) {
        // The ride gets its new values before the clock moves and before the request goes out, so
        // timers that fire in between and the controller's handler both see this moment.
        ride->setDurationInMilliseconds(ms);
        ride->setDistanceInMeter(meters);
        ride->setCurSpeedInMeterPerSecond(speed);
        // Moves the main loop only by the difference to the latest moment so far: at(29000) and
        // then at(30000) advance it by one second. An earlier moment advances it by nothing, as
        // the clock cannot run backwards.
        platform::MainLoop::main().advance(std::max<int64_t>(0, ms - elapsed) / 1000.0);
        elapsed = std::max<int64_t>(elapsed, ms);
        platform::NotificationCenter::defaultCenter().postWithUserObject(kNotifyTargetViewNeedsUpdateViewWithObject,
                                                                         nullptr, platform::Value::object(std::shared_ptr<KVWorkoutTargetView>(view)));
    }
    // Planned times in milliseconds of ride time, not relative to the interval. It dereferences
    // the array, so call it only while events are planned; after an interval workout has ended
    // there is no array.
    std::vector<int32_t> eventDurations() const {
        std::vector<int32_t> out;
        for (const auto& e : *controller->workoutEventsArray()) out.push_back(e->duration());
        return out;
    }
    std::shared_ptr<testsupport::FakeFrameworkSettings> settings = std::make_shared<testsupport::FakeFrameworkSettings>();
    std::shared_ptr<WorkoutTargetController> controller;
    std::shared_ptr<KVSession> ride;
    std::shared_ptr<RecordingView> view = std::make_shared<RecordingView>();
    // The latest moment passed to at(), in milliseconds.
    int64_t elapsed = 0;
    Log log;
};

TEST_F(WorkoutControllerTest, ChosenWorkoutGoesOnTheRideAndDistanceInTimeFailsWhenBothAreReached) {
    auto w = std::make_shared<Workout>();
    w->setWorkoutType(Workout::kTypeDistanceInTime);
    w->setDistance(10000);
    w->setTime(1800);
    start(w);
    EXPECT_EQ(ride->workout(), w);
    at(900000, 4000);
    EXPECT_EQ(view->type, 0);
    EXPECT_FLOAT_EQ(view->target, 10000);
    EXPECT_FLOAT_EQ(view->ghost, 5000);  // 900 s at 10000 m per 1800 s
    EXPECT_FALSE(view->doneWith);
    // Time and distance are reached in the same update, and the time limit wins, so the workout
    // ends without success.
    at(1800000, 10000);
    // Compares with a held value: an empty doneWith would not equal false, so this also proves
    // that the end was reported.
    EXPECT_EQ(view->doneWith, false);
    EXPECT_TRUE(log.has("done:0"));
    const int updates = view->updates;
    at(1900000, 11000);  // done: no more updates
    EXPECT_EQ(view->updates, updates);
}

TEST_F(WorkoutControllerTest, PaceWorkoutNeverEndsAndItsGhostRestartsEveryKilometre) {
    auto w = std::make_shared<Workout>();
    w->setWorkoutType(Workout::kTypePace);
    w->setTime(300);  // 5:00 per km
    start(w);
    // Half of the 300 s have passed, so the ghost is at 500 m, level with the rider.
    at(150000, 500);
    EXPECT_FLOAT_EQ(view->ghost, 500);
    EXPECT_FLOAT_EQ(view->user, 500);
    // Crossing 1000 m sets the section mark to the current 310 s and the ghost back to 0. The
    // rider's value counts from the kilometre itself, so 1010 m shows as 10.
    at(310000, 1010);  // a new kilometre began
    EXPECT_FLOAT_EQ(controller->timeAtLastSectionMark(), 310);
    EXPECT_FLOAT_EQ(view->ghost, 0);
    EXPECT_FLOAT_EQ(view->user, 10);
    at(3600000, 12000);
    EXPECT_FALSE(view->doneWith);
}

TEST_F(WorkoutControllerTest, SimpleTargetsSucceedAndFireTheirQuarterEvents) {
    auto w = std::make_shared<Workout>();
    w->setWorkoutType(Workout::kTypeDistance);
    w->setDistance(4000);
    start(w);
    // A quarter, half and three quarters of 4000 m: 1000, 2000 and 3000 m. The finish is not one
    // of them.
    ASSERT_EQ(controller->workoutEventsArray()->size(), 3u);
    at(60000, 1000);
    EXPECT_TRUE(log.has("1:workoutCompleted1 quarter workoutCompleted2"));
    // 3500 m is past both the 2000 m and the 3000 m mark, but only the earlier event fires and the
    // later one stays pending.
    at(120000, 3500);  // one event per update
    EXPECT_TRUE(log.has("1:workoutCompleted1 half workoutCompleted2"));
    EXPECT_FALSE(log.has("1:workoutCompleted1 threeQuarter workoutCompleted2"));
    at(130000, 4000);
    EXPECT_EQ(view->doneWith, true);
    EXPECT_TRUE(log.has("done:1"));
}

TEST_F(WorkoutControllerTest, IntervalSequenceWithRepeatWarmUpAndCoolDown) {
    auto w = std::make_shared<Workout>();
    w->setWorkoutType(Workout::kTypeInterval);
    w->setWithWarmUp(true);
    w->setWithCoolDown(true);
    w->setWarmupLengthInSeconds(0);  // 300 s
    w->setCooldownLengthInSeconds(120);
    // One repeat means two passes through the list.
    w->setRepeatCount(1);
    w->setIntervalList({interval(Item::kFast, Item::kBaseDistance, 400), interval(Item::kSlow, Item::kBaseDuration, 60000)});
    start(w);
    EXPECT_EQ(controller->intervalWorkoutState(), WorkoutTargetController::kWarmUp);
    EXPECT_TRUE(log.has("1:warmup " + VoiceFeedbackController::getDurationText(300)));
    // The warm-up has an event at its half, 150 s, and a countdown 3, 2 and 1 s before its end at
    // 300 s.
    EXPECT_EQ(eventDurations(), (std::vector<int32_t>{150000, 297000, 298000, 299000}));

    std::vector<int> sequence;
    // Packs state and position into one number: the interval index while intervals run, otherwise
    // 10 plus the state. This gives 10 for the warm-up, 12 for the cool-down and 13 for the end,
    // clear of the indices 0 and 1.
    auto step = [&](int32_t ms, float m) {
        at(ms, m);
        sequence.push_back(controller->intervalWorkoutState() == WorkoutTargetController::kIntervals
                               ? controller->currentIntervalIdx()
                               : 10 + controller->intervalWorkoutState());
    };
    step(200000, 1000);
    // An end counts as reached at exactly its value. The new interval is measured from the ride's
    // distance at this update, 1500 + 400 = 1900 m, while the view gets figures relative to the
    // interval.
    step(300000, 1500);  // warm-up over: the 400 m interval, to 1900 m
    EXPECT_EQ(controller->nextIntervalAtDistance(), 1900);
    EXPECT_FLOAT_EQ(view->target, 400);
    step(350000, 1700);
    EXPECT_FLOAT_EQ(view->user, 200);
    // The distance interval ends 5 m late, and the timed one after it runs from this update:
    // 380000 + 60000 = 440000 ms.
    step(380000, 1905);  // the 60 s interval, from 380 s
    EXPECT_EQ(controller->nextIntervalAtDuration(), 440000);
    step(441000, 2100);  // first pass done: again from the top
    step(500000, 2500);  // 400 m from 2100 m
    step(520000, 2600);
    // The interval begun at 500 s was due to end at 560 s, but the cool-down is counted from this
    // update: 580000 + 120000 = 700000 ms.
    step(580000, 2800);  // second pass done: cool-down of 120 s
    EXPECT_EQ(controller->nextIntervalAtDuration(), 700000);
    step(700000, 3000);
    EXPECT_EQ(sequence, (std::vector<int>{10, 0, 0, 1, 0, 1, 1, 12, 13}));
    EXPECT_TRUE(log.has("1:cooldown " + VoiceFeedbackController::getDurationText(120)));
    EXPECT_TRUE(log.has("0:intervalWorkoutDone"));
    EXPECT_FALSE(view->doneWith);  // interval workouts report through their own text
    EXPECT_EQ(controller->workoutEventsArray(), nullptr);
}

TEST_F(WorkoutControllerTest, TimedIntervalsInARowDoNotDrift) {
    auto w = std::make_shared<Workout>();
    w->setWorkoutType(Workout::kTypeInterval);
    w->setRepeatCount(-1);
    w->setIntervalList({interval(Item::kFast, Item::kBaseDuration, 60000), interval(Item::kSlow, Item::kBaseDuration, 60000)});
    start(w);
    EXPECT_EQ(controller->nextIntervalAtDuration(), 60000);
    // The update comes 1.7 s late, but the next end is counted from the planned one: 60000 + 60000
    // = 120000, not 121700.
    at(61700, 300);  // late update
    EXPECT_EQ(controller->nextIntervalAtDuration(), 120000);
    at(124900, 600);
    EXPECT_EQ(controller->nextIntervalAtDuration(), 180000);
    // Eight more ends, each noticed 999 ms late. Together with the two above that makes ten
    // intervals, or five full passes of the list of two, and the next end is still a round 660000.
    for (int32_t t = 180000; t <= 600000; t += 60000) at(t + 999, 0);
    EXPECT_EQ(controller->nextIntervalAtDuration(), 660000);  // endless
    EXPECT_EQ(controller->intervalRepeatedCount(), 5u);
}

TEST_F(WorkoutControllerTest, EventsOfLongShortAndVeryShortSteadyIntervals) {
    struct Case {
        double ms;
        std::vector<int32_t> at;  // planned events, relative to the interval's end
    };
    // Ten minutes get quarter marks plus the 3, 2, 1 countdown. Five minutes count as short and
    // get 60, 20 and 10 s to go instead. In a one-minute interval the 60 s mark would fall on its
    // very start, so it is left out.
    const std::vector<Case> cases = {
        {600000, {-450000, -300000, -150000, -3000, -2000, -1000}},
        {300000, {-60000, -20000, -10000, -3000, -2000, -1000}},
        {60000, {-20000, -10000, -3000, -2000, -1000}},
    };
    for (const auto& c : cases) {
        controller->stopSession();
        auto w = std::make_shared<Workout>();
        w->setWorkoutType(Workout::kTypeInterval);
        w->setIntervalList({interval(Item::kSteady, Item::kBaseDuration, c.ms)});
        // The interval has to begin at ride time 0; only then does subtracting its length turn the
        // planned times into times relative to its end.
        ride->setDurationInMilliseconds(0);
        start(w);
        std::vector<int32_t> relative;
        for (auto d : eventDurations()) relative.push_back(d - static_cast<int32_t>(c.ms));
        EXPECT_EQ(relative, c.at) << c.ms;
    }
    // The 10-minute interval says how far it got and what is left.
    controller->stopSession();
    auto w = std::make_shared<Workout>();
    w->setWorkoutType(Workout::kTypeInterval);
    w->setIntervalList({interval(Item::kSteady, Item::kBaseDuration, 600000)});
    start(w);
    // The first event falls at 150 s of 600 s: one quarter done, 450 s to go.
    EXPECT_EQ(controller->workoutEventsArray()->front()->vfbString(),
              "intervalDone1 quarter intervalDone2 toGo1 " + VoiceFeedbackController::getDurationText(450) + " toGo2");
    // The 5-minute one locks the coach with its last "to go" and counts down 3, 2, 1.
    controller->stopSession();
    w->setIntervalList({interval(Item::kSteady, Item::kBaseDuration, 300000)});
    start(w);
    // The events lie in time order: 60, 20, 10, 3, 2 and 1 s before the end. The lock is taken at
    // 10 s and released at 1 s, and the audio session is active from 3 s to 1 s.
    const auto& events = *controller->workoutEventsArray();
    EXPECT_EQ(events[0]->vfbString(), "toGo1 " + VoiceFeedbackController::getDurationText(60) + " toGo2");
    EXPECT_FALSE(events[1]->shouldLockVFBQueueForHighPriorityVFB());
    EXPECT_TRUE(events[2]->shouldLockVFBQueueForHighPriorityVFB());
    EXPECT_TRUE(events[3]->shouldActivateAudioSession());
    EXPECT_TRUE(events[5]->shouldDeactivateAudioSession());
    EXPECT_TRUE(events[5]->shouldUnlockVFBQueueForHighPriorityVFB());
}

TEST_F(WorkoutControllerTest, CountdownEventThatHasPassedIsNotPlanned) {
    auto w = std::make_shared<Workout>();
    w->setWorkoutType(Workout::kTypeInterval);
    w->setIntervalList({interval(Item::kFast, Item::kBaseDuration, 200000)});
    start(w);
    ride->setDurationInMilliseconds(175000);  // 25 s left: the 30 s event is gone
    // Plans the events again against the ride's present time. The interval still ends at 200 s, so
    // the first one left is at 180 s.
    controller->createWorkoutEventArrays();
    std::vector<int32_t> relative;
    for (auto d : eventDurations()) relative.push_back(d - 200000);
    EXPECT_EQ(relative, (std::vector<int32_t>{-20000, -10000, -3000, -2000, -1000}));
}

TEST_F(WorkoutControllerTest, IntensityAdviceWaitsAndIsNotRepeated) {
    auto w = std::make_shared<Workout>();
    w->setWorkoutType(Workout::kTypeInterval);
    w->setIntervalList({interval(Item::kSteady, Item::kBaseDuration, 600000)});
    start(w);
    // One m/s outside either bound of the steady range. The 3.0 m/s used further down has to lie
    // inside it.
    const float slow = settings->steadyLowBoundSpeed() - 1, fast = settings->steadyHighBoundSpeed() + 1;
    // Counts the lines that begin with "0:intensity", whatever the verdict, so a repeated one
    // would show up as well.
    auto advice = [&] {
        return std::count_if(log.lines.begin(), log.lines.end(),
                             [](const std::string& l) { return l.rfind("0:intensity", 0) == 0; });
    };
    at(29000, 100, slow);  // too early after the announcement
    EXPECT_EQ(advice(), 0);
    at(30000, 110, slow);
    EXPECT_TRUE(log.has("0:intensityTooLow"));
    at(45000, 200, slow);  // same verdict: silent
    // The verdict flips from too low to too high, so it is spoken: the second advice.
    at(60000, 300, fast);
    at(65000, 310, 3.0f);  // within 10 s: not evaluated
    EXPECT_EQ(advice(), 2);
    // 15 s after the last evaluation at 60 s, so the speed that was passed over at 65 s is now
    // judged.
    at(75000, 400, 3.0f);
    EXPECT_TRUE(log.has("0:intensityOptimal"));
    EXPECT_EQ(advice(), 3);
}

TEST_F(WorkoutControllerTest, ResumedRideGoesOnWithItsIntervalState) {
    auto w = std::make_shared<Workout>();
    w->setWorkoutType(Workout::kTypeInterval);
    w->setRepeatCount(2);
    w->setIntervalList({interval(Item::kFast, Item::kBaseDistance, 1000), interval(Item::kSlow, Item::kBaseDistance, 500)});
    start(w);
    at(100000, 1000);
    at(150000, 1200);
    EXPECT_EQ(controller->currentIntervalIdx(), 1);
    EXPECT_EQ(controller->nextIntervalAtDistance(), 1500);

    // A restart: the controller forgets, then the ride left open is resumed.
    controller->stopSession();
    // Puts in a state that differs from the expected one, so the check for kIntervals below can
    // only pass if resuming restores it.
    controller->setIntervalWorkoutState(WorkoutTargetController::kWarmUp);
    // The resume notification carries no workout, so the controller has to find it on the ride.
    ride->setWorkout(w);
    post(kNotifySessionWillResumeOld);
    EXPECT_EQ(controller->choosenWorkout(), w);
    EXPECT_EQ(controller->currentIntervalIdx(), 1);
    EXPECT_EQ(controller->nextIntervalAtDistance(), 1500);
    EXPECT_EQ(controller->intervalWorkoutState(), WorkoutTargetController::kIntervals);
    ASSERT_NE(controller->workoutEventsArray(), nullptr);
    // All three marks are planned again, although the ride at 1200 m is already past the first one
    // at 1000 + 125 = 1125 m.
    EXPECT_EQ(controller->workoutEventsArray()->size(), 3u);  // quarters of the 500 m interval
}

TEST_F(WorkoutControllerTest, EventWithLockAndUnlockSpeaksBetweenThemAndUnlocksThreeSecondsLater) {
    auto e = KVWorkoutEventItem::distanceWorkoutEventItem();
    e->setDistance(500);
    e->setVfbString("fast");
    e->setShouldLockVFBQueueForHighPriorityVFB(true);
    e->setShouldUnlockVFBQueueForHighPriorityVFB(true);
    // Just short of the mark does not count, and exactly 500 m does. Asking has no side effect on
    // the log; the event speaks only when executed.
    ride->setDistanceInMeter(499.9f);
    EXPECT_FALSE(e->isEventReached(*ride));
    ride->setDistanceInMeter(500);
    EXPECT_TRUE(e->isEventReached(*ride));
    e->executeEvent();
    // The lock has to come before the text, and the unlock is still outstanding at this point.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"lock", "1:fast"}));
    platform::MainLoop::main().advance(2.9);
    EXPECT_EQ(log.lines.size(), 2u);
    platform::MainLoop::main().advance(0.1);
    EXPECT_EQ(log.lines.back(), "unlock");
    // The four flags stand for activating and deactivating the audio session, then lock and
    // unlock; only the last two were set. The distance is given in kilometres, 500 m as 0.50.
    EXPECT_EQ(e->description(), "WK > KVWorkoutEventItem ((0, 0, 1, 1) distance = 0.50 km, vfbString = fast)");
}

}  // namespace
