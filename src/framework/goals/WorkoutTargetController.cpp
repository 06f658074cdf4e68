/*
 * Follows a running session against the goal of its workout, feeds the target view with progress
 * and speaks cues on the way. Notifications drive it: the session's start, stop and resume set up
 * or clear the state, and each view update runs updateWorkoutProgressAndView(). For interval
 * workouts that call also advances a state machine from warm-up through the intervals to cool-down
 * and done. Spoken cues are planned ahead as a list of event items, rebuilt whenever the interval
 * changes, and taken from its front one per update.
 */
#include "framework/goals/WorkoutTargetController.h"

#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/device/KVAudioSessionModule.h"
#include "framework/goals/KVWorkoutEventItem.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVWorkoutIntervalItem.h"
#include "framework/records/Workout.h"
#include "framework/session/SessionModule.h"
#include "framework/voice/VoiceFeedbackController.h"
#include "platform/MainLoop.h"
#include "platform/UserDefaults.h"

KV_REGISTER_MODULE(WorkoutTargetController)

namespace {
// Minimum time between two checks of the rider's speed against the interval's range.
constexpr int64_t kAdviceGapMs = 10000;
// Added to the start time of an interval and followed by the gap above, so the first speed check
// comes 30 s in: at 25 s the difference is 5000 ms, still too short, and at 30 s it is 10000 ms.
constexpr int64_t kFirstAdviceDelayMs = 20000;

int64_t nowMs() { return platform::MainLoop::main().nowMs(); }
}  // namespace

// The handlers capture this, so the registrations kept in observers_ must not outlive the
// controller. Deleting a session is treated like stopping it.
WorkoutTargetController::WorkoutTargetController() {
    auto& nc = platform::NotificationCenter::defaultCenter();
    using N = platform::Notification;
    nc.observe(observers_, kNotifyWorkoutSessionStartedWithObject, nullptr, [this](const N& n) {
        workoutSessionStarted(n.userInfo["userObject"].asObject<Workout>());
    });
    nc.observe(observers_, kNotifySessionWillStart, nullptr, [this](const N&) { willStartSession(); });
    nc.observe(observers_, kNotifySessionDidStart, nullptr, [this](const N&) { startSession(); });
    nc.observe(observers_, kNotifySessionDidStop, nullptr, [this](const N&) { stopSession(); });
    nc.observe(observers_, kNotifySessionDelete, nullptr, [this](const N&) { stopSession(); });
    nc.observe(observers_, kNotifySessionWillResumeOld, nullptr, [this](const N&) { loadStateOnResume(); });
    nc.observe(observers_, kNotifyTargetViewNeedsUpdateViewWithObject, nullptr, [this](const N& n) {
        updateWorkoutProgressAndView(n.userInfo["userObject"].asObject<KVWorkoutTargetView>());
    });
    reset();
}

// Clears progress but leaves the chosen workout and the event list alone: startSession() calls
// this after the workout has been chosen and still needs it.
void WorkoutTargetController::reset() {
    distanceSinceLastSectionMark_ = 0;
    timeAtLastSectionMark_ = 0;
    isWorkoutDone_ = false;
    nextIntervalAtDistance_ = 0;
    nextIntervalAtDuration_ = 0;
    intervalRepeatedCount_ = 0;
    // -1 stands for "before the first interval"; the step that ends the warm-up raises it to 0.
    currentIntervalIdx_ = -1;
    intensityAdvice_ = kNoAdvice;
    // Without a time the next speed check need not wait, which is the case after a resume.
    lastAdviceMs_.reset();
}

std::shared_ptr<KVSession> WorkoutTargetController::session() const { return SessionModule::activeSession(); }

// Metric is assumed while there are no settings.
bool WorkoutTargetController::isMetric() const { return settings_ ? settings_->isMetric() : true; }

void WorkoutTargetController::say(const std::string& text, int priority) {
    platform::NotificationCenter::defaultCenter().post(kNotifyVoiceFeedbackTextWithObjectAndPriority, this,
                                                       platform::Dictionary{{"vfbText", text}, {"priority", priority}});
}
void WorkoutTargetController::sayVFB(const std::string& text) { say(text, 0); }
void WorkoutTargetController::sayHighPriorityVFB(const std::string& text) { say(text, 1); }

// A missing workout or a length of zero or less falls back to the default. Lengths are stored in
// seconds and used in ms, so 300 s gives 300000.
int32_t WorkoutTargetController::warmupMs() const {
    const int32_t s = choosenWorkout_ ? choosenWorkout_->warmupLengthInSeconds() : 0;
    return (s > 0 ? s : Workout::kDefaultWarmupCooldownSeconds) * 1000;
}

int32_t WorkoutTargetController::cooldownMs() const {
    const int32_t s = choosenWorkout_ ? choosenWorkout_->cooldownLengthInSeconds() : 0;
    return (s > 0 ? s : Workout::kDefaultWarmupCooldownSeconds) * 1000;
}

// Ride start

void WorkoutTargetController::workoutSessionStarted(std::shared_ptr<Workout> workout) {
    // Stored before the start is requested, because willStartSession() hands this workout to the
    // new session.
    choosenWorkout_ = std::move(workout);
    platform::NotificationCenter::defaultCenter().post(kNotifySessionRequestStart, this);
}

void WorkoutTargetController::willStartSession() {
    if (auto ride = session()) ride->setWorkout(choosenWorkout_);
}

// The order matters: the reset would wipe what startIntervalWorkout() sets, and the event list is
// built from the state and end marks which that call leaves behind.
void WorkoutTargetController::startSession() {
    reset();
    auto ride = session();
    if (!ride || !ride->workout()) return;
    // The interval state machine works on the chosen workout; a ride started elsewhere brings its own.
    if (!choosenWorkout_) choosenWorkout_ = ride->workout();
    if (ride->workout()->workoutType() == Workout::kTypeInterval) startIntervalWorkout();
    createWorkoutEventArrays();
}

void WorkoutTargetController::stopSession() {
    reset();
    choosenWorkout_.reset();
    // Dropping the list below may discard the countdown item that would have unlocked the queue
    // and released the audio session, so both are done here directly.
    platform::NotificationCenter::defaultCenter().post(kNotifyUnlockVoiceFeedbackQueueForHighPriorityTexts);
    if (auto audio = KVAudioSessionModule::sharedKVAudioSessionModule()) audio->setInActive();
    clearWorkoutEventArrays();
}

// Progress

void WorkoutTargetController::updateWorkoutProgressAndView(const std::shared_ptr<KVWorkoutTargetView>& view) {
    // Once a workout is done later updates stop here, so the done notification goes out once per
    // session.
    if (!view || isWorkoutDone_) return;
    auto ride = session();
    if (!ride || !ride->workout()) return;
    const Workout& w = *ride->workout();
    // The types are compared as a range with interval as the highest, so a type added above it
    // would be ignored here.
    if (w.workoutType() > Workout::kTypeInterval || w.workoutType() < 0) return;
    view->setWorkoutType(w.workoutType());
    const int32_t d = ride->durationInMilliseconds();
    const int32_t s = d / 1000;
    const float D = ride->distanceInMeter();
    const float noGhost = KVWorkoutTargetView::kWorkoutTargetViewDisableGhost;
    auto succeed = [this] { isWorkoutDone_ = true, isWorkoutSuccessful_ = true; };
    switch (w.workoutType()) {
    case Workout::kTypeDistanceInTime:
        // The ghost moves at the even speed that just meets the goal: for 5000 m in 1500 s it
        // stands at 1000 m after 300 s.
        view->setTargetValue(static_cast<float>(w.distance()));
        view->setUserCurrentValue(D);
        // A time limit of 0 has no ghost to speak of.
        view->setGhostCurrentValue(w.time() > 0 ? static_cast<float>(s) * (static_cast<float>(w.distance()) /
                                                                           static_cast<float>(w.time()))
                                                : noGhost);
        if (D >= static_cast<float>(w.distance())) succeed();
        // Checked after the distance and overriding it: reaching the full distance in the very
        // second the time runs out counts as not successful.
        if (static_cast<uint32_t>(s) >= w.time()) isWorkoutDone_ = true, isWorkoutSuccessful_ = false;
        break;
    case Workout::kTypePace: {
        // A pace workout is split into sections of one kilometre or one mile, with w.time() as the
        // seconds allowed for a section. It has no end of its own.
        const int u = isMetric() ? 1000 : 1609;
        const int section = static_cast<int>(D) % u;
        // The distance within the section falling, say from 990 m to 10 m, shows that a new
        // section has begun; its start time is kept for the ghost.
        if (section < distanceSinceLastSectionMark_) timeAtLastSectionMark_ = static_cast<float>(s);
        distanceSinceLastSectionMark_ = section;
        view->setTargetValue(static_cast<float>(u));
        view->setUserCurrentValue(static_cast<float>(section));
        // With 360 s per kilometre and 90 s since the section mark, the ghost is at 1000 * 90 /
        // 360 = 250 m.
        view->setGhostCurrentValue(w.time() > 0 ? static_cast<float>(u) * (static_cast<float>(s) - timeAtLastSectionMark_) /
                                                      static_cast<float>(w.time())
                                                : noGhost);
        break;
    }
    case Workout::kTypeDistance:
        view->setTargetValue(static_cast<float>(w.distance()));
        view->setUserCurrentValue(D);
        view->setGhostCurrentValue(noGhost);
        if (D >= static_cast<float>(w.distance())) succeed();
        break;
    case Workout::kTypeDuration:
        view->setTargetValue(static_cast<float>(w.time()));
        view->setUserCurrentValue(static_cast<float>(s));
        view->setGhostCurrentValue(noGhost);
        if (static_cast<uint32_t>(s) >= w.time()) succeed();
        break;
    case Workout::kTypeCalories: {
        const float kcal = ride->caloriesForUser(delegate_ ? delegate_->currentUser() : nullptr);
        view->setTargetValue(static_cast<float>(w.kCal()));
        view->setUserCurrentValue(kcal);
        view->setGhostCurrentValue(noGhost);
        if (kcal >= static_cast<float>(w.kCal())) succeed();
        break;
    }
    case Workout::kTypeInterval:
        // Interval workouts keep their own end state and do not set isWorkoutDone_.
        checkWorkoutIntervalWithTargetView(*view);
        break;
    }
    // Finishing takes precedence over cues, so events still in the list are not spoken after the
    // goal is reached.
    if (isWorkoutDone_) {
        platform::NotificationCenter::defaultCenter().post(kNotifyWorkoutDoneWithObject, this,
                                                           platform::Dictionary{{"userObject", isWorkoutSuccessful_}});
        view->workoutDoneWithSuccess(isWorkoutSuccessful_);
    } else if (workoutEventsArray_) {
        checkWorkoutEventsForAction(*workoutEventsArray_);
    }
    view->updateView();
}

// Looks at the front item alone, so the list has to be in the order in which its events fall due.
// At most one event fires per update; a null entry is just removed.
void WorkoutTargetController::checkWorkoutEventsForAction(std::vector<std::shared_ptr<KVWorkoutEventItem>>& events) {
    auto ride = session();
    if (events.empty() || !ride) return;
    auto first = events.front();
    if (first && !first->isEventReached(*ride)) return;
    // Removed before it is executed, so handlers of the posted notifications cannot meet the item
    // again. The local pointer keeps it alive until then.
    events.erase(events.begin());
    if (first) first->executeEvent();
}

// Event planning

void WorkoutTargetController::addQuarterEvents(bool distance, double end, double length, const std::string& prefix) {
    static const char* const kWords[] = {"quarter", "half", "threeQuarter"};
    // Fractions still to go, the counterpart of the words above, ordered so that the events come
    // out in rising order.
    static const double kLeft[] = {0.75, 0.5, 0.25};
    for (int i = 0; i < 3; ++i) {
        auto e = distance ? KVWorkoutEventItem::distanceWorkoutEventItem() : KVWorkoutEventItem::workoutEventItem();
        // Counted back from the absolute end mark, which also suits an interval in mid-ride: 400 m
        // ending at 1400 m gives cues at 1100, 1200 and 1300 m.
        const double at = end - kLeft[i] * length;
        if (distance)
            e->setDistance(static_cast<float>(at));
        else
            e->setDuration(static_cast<int32_t>(at));
        e->setVfbString(prefix + "1 " + kWords[i] + " " + prefix + "2");
        workoutEventsArray_->push_back(e);
    }
}

// Expects the end in ms of session time; an end of 60000 gives cues at 57000, 58000 and 59000. The
// audio session is activated with "3" and released with "1", so the two calls balance when the
// countdown runs through.
void WorkoutTargetController::addCountdown(double end) {
    for (int c = 3; c >= 1; --c) {
        auto e = KVWorkoutEventItem::workoutEventItem();
        e->setDuration(static_cast<int32_t>(end - c * 1000));
        e->setVfbString(std::to_string(c));
        if (c == 3) e->setShouldActivateAudioSession(true);
        if (c == 1) e->setShouldDeactivateAudioSession(true), e->setShouldUnlockVFBQueueForHighPriorityVFB(true);
        workoutEventsArray_->push_back(e);
    }
}

// Adds "time to go" cues before the plain countdown. The seconds must be in falling order, since
// the list is worked off from the front. A 60 s interval ending at 360000 with {60, 20, 10} gets
// cues at 340000 and 350000, then the countdown from 357000.
void WorkoutTargetController::addExtendedCountdown(double end, const std::vector<int>& seconds,
                                                   const std::string& prefix) {
    auto item = currentWorkoutIntervalItem();
    auto ride = session();
    const double rideMs = ride ? ride->durationInMilliseconds() : 0;
    for (std::size_t i = 0; i < seconds.size(); ++i) {
        const int c = seconds[i];
        // A cue equal to the whole interval is left out, as the interval's length would be
        // repeated right at its start.
        if (item && item->value() == c * 1000.0) continue;
        const double at = end - c * 1000.0;
        // Marks already passed are left out, so a list rebuilt in mid-interval does not speak
        // outdated times.
        if (!(rideMs < at)) continue;
        auto e = KVWorkoutEventItem::workoutEventItem();
        e->setDuration(static_cast<int32_t>(at));
        e->setVfbString(prefix + "1 " + VoiceFeedbackController::getDurationText(c) + " " + prefix + "2");
        // The last cue locks the queue so that other texts stay out of the countdown, whose "1"
        // unlocks it again.
        if (i + 1 == seconds.size()) e->setShouldLockVFBQueueForHighPriorityVFB(true);
        workoutEventsArray_->push_back(e);
    }
    addCountdown(end);
}

// Session time starts at zero with the warm-up, so its length serves as its end mark: 300 s gives
// the half-way cue at 150000 ms and the countdown from 297000.
void WorkoutTargetController::addWarmupEvents() {
    const int32_t w = warmupMs();
    auto half = KVWorkoutEventItem::workoutEventItem();
    half->setDuration(static_cast<int32_t>(w * 0.5));
    half->setVfbString("warmupHalf");
    workoutEventsArray_->push_back(half);
    addCountdown(w);
}

// Reads the end marks, so setNextIntervalEndWithOldIntervalWas() must have run for the current
// interval before.
void WorkoutTargetController::addCurrentIntervalEvents() {
    auto item = currentWorkoutIntervalItem();
    if (!item || item->type() != KVWorkoutIntervalItem::kTypeInterval) return;
    const bool byDuration = item->base() == KVWorkoutIntervalItem::kBaseDuration;
    const double atDistance = nextIntervalAtDistance_, atDuration = nextIntervalAtDuration_;
    if (item->isShortWorkoutInterval()) {
        // Timed intervals get the given seconds as cues; intervals by distance ignore them and get
        // quarter cues instead.
        auto countdownOrQuarters = [&](std::vector<int> seconds, const std::string& durationPrefix) {
            if (byDuration)
                addExtendedCountdown(atDuration, seconds, durationPrefix);
            else
                addQuarterEvents(true, atDistance, item->value(), "intervalDone");
        };
        switch (item->intensity()) {
        case KVWorkoutIntervalItem::kSteady:
        case KVWorkoutIntervalItem::kRunComfortablePace: countdownOrQuarters({60, 20, 10}, "toGo"); break;
        case KVWorkoutIntervalItem::kFast: countdownOrQuarters({30, 20, 10}, "toGo"); break;
        case KVWorkoutIntervalItem::kSlow:
        case KVWorkoutIntervalItem::kActiveBreak:
        case KVWorkoutIntervalItem::kWalk: countdownOrQuarters({60, 20, 10}, "recoveryToGo"); break;
        // The race and test types choose their quarter cues by distance or duration from the
        // intensity itself, not from the item's base.
        case KVWorkoutIntervalItem::kRaceDistance:
        case KVWorkoutIntervalItem::kTestRace:
            addQuarterEvents(true, atDistance, item->value(), "workoutCompleted");
            break;
        case KVWorkoutIntervalItem::kRaceDuration:
            addQuarterEvents(false, atDuration, item->value(), "workoutCompleted");
            break;
        default: break;
        }
        return;
    }
    static const char* const kWords[] = {"quarter", "half", "threeQuarter"};
    for (int k = 3, i = 0; k >= 1; --k, ++i) {
        // What is left when the cue is due, so k = 3 pairs with "quarter" done. An interval of
        // 1200000 ms has 900000 left at the first cue, which is spoken as 900 s.
        const double remaining = k * 0.25 * item->value();
        if (byDuration) {
            auto e = KVWorkoutEventItem::workoutEventItem();
            e->setDuration(static_cast<int32_t>(atDuration - remaining));
            e->setVfbString(std::string("intervalDone1 ") + kWords[i] + " intervalDone2 toGo1 " +
                            VoiceFeedbackController::getDurationText(static_cast<int32_t>(remaining / 1000)) + " toGo2");
            workoutEventsArray_->push_back(e);
        } else {
            auto e = KVWorkoutEventItem::distanceWorkoutEventItem();
            e->setDistance(static_cast<float>(atDistance - remaining));
            e->setVfbString(std::string("intervalDone1 ") + kWords[i] + " intervalDone2 toGo1 " +
                            VoiceFeedbackController::getDistanceTextIsMetric(static_cast<int32_t>(remaining), isMetric()) +
                            " toGo2");
            workoutEventsArray_->push_back(e);
        }
    }
    // Countdown items fire by time, so an interval measured by distance gets none.
    if (byDuration) addCountdown(atDuration);
}

// Replaces the whole cue list; it runs at session start, after an interval change and on resume,
// once the interval state is in place.
void WorkoutTargetController::createWorkoutEventArrays() {
    // The session changes the old list would still have made, made now: the use count stays even.
    if (workoutEventsArray_) {
        auto audio = KVAudioSessionModule::sharedKVAudioSessionModule();
        for (const auto& e : *workoutEventsArray_) {
            if (!e || !audio) continue;
            if (e->shouldActivateAudioSession()) audio->setActive();
            if (e->shouldDeactivateAudioSession()) audio->setInActive();
        }
    }
    // The add methods append through this pointer without testing it, so the new list must exist
    // before they are called.
    workoutEventsArray_ = std::make_shared<std::vector<std::shared_ptr<KVWorkoutEventItem>>>();
    auto ride = session();
    std::shared_ptr<Workout> w = ride && ride->workout() ? ride->workout() : choosenWorkout_;
    if (!w) return;
    switch (w->workoutType()) {
    case Workout::kTypeDistanceInTime:
    case Workout::kTypeDistance:
        addQuarterEvents(true, w->distance(), w->distance(), "workoutCompleted");
        break;
    case Workout::kTypeDuration:
        // Workout times are in seconds, event durations in ms.
        addQuarterEvents(false, w->time() * 1000.0, w->time() * 1000.0, "workoutCompleted");
        break;
    case Workout::kTypeInterval:
        // In an interval workout the list covers the current phase alone; cool-down and done have
        // no cues.
        if (intervalWorkoutState_ == kWarmUp)
            addWarmupEvents();
        else if (intervalWorkoutState_ == kIntervals)
            addCurrentIntervalEvents();
        else
            clearWorkoutEventArrays();
        break;
    // Pace and calorie workouts have no planned cues.
    default: break;
    }
}

// Interval workouts

std::shared_ptr<KVWorkoutIntervalItem> WorkoutTargetController::currentWorkoutIntervalItem() const {
    // Null during the warm-up, where the index is still -1, and for an index past the end of the
    // list; callers rely on this check.
    if (!choosenWorkout_ || currentIntervalIdx_ < 0) return nullptr;
    const auto& list = choosenWorkout_->intervalList();
    if (static_cast<std::size_t>(currentIntervalIdx_) >= list.size()) return nullptr;
    return list[static_cast<std::size_t>(currentIntervalIdx_)];
}

// Warm-up and cool-down are measured by time, whatever the current item says.
int32_t WorkoutTargetController::currentIntervalBase() const {
    if (intervalWorkoutState_ != kIntervals) return KVWorkoutIntervalItem::kBaseDuration;
    auto item = currentWorkoutIntervalItem();
    return item ? item->base() : KVWorkoutIntervalItem::kBaseDuration;
}

void WorkoutTargetController::startIntervalWorkout() {
    if (choosenWorkout_ && choosenWorkout_->withWarmUp()) {
        // Used as an absolute session time, which holds because the warm-up begins with the
        // session. The index stays at -1 until it ends.
        nextIntervalAtDuration_ = warmupMs();
        sayHighPriorityVFB("warmup " + VoiceFeedbackController::getDurationText(nextIntervalAtDuration_ / 1000));
        intervalWorkoutState_ = kWarmUp;
    } else {
        // The state has to be set before the call below, which returns early if it still reads
        // cool-down.
        intervalWorkoutState_ = kIntervals;
        currentIntervalIdx_ = 0;
        setNextIntervalEndWithOldIntervalWas(-1);
    }
}

// Sets where the current interval ends, in absolute session distance or time, then announces it.
// previousIndex is the interval just finished, or -1 if there was none.
void WorkoutTargetController::setNextIntervalEndWithOldIntervalWas(int32_t previousIndex) {
    // The caller has already set the end of the cool-down, so just the remaining cues are dropped.
    if (intervalWorkoutState_ == kCoolDown) {
        clearWorkoutEventArrays();
        return;
    }
    auto item = currentWorkoutIntervalItem();
    auto ride = session();
    if (!item) return;
    const double d = ride ? ride->durationInMilliseconds() : 0;
    const double D = ride ? ride->distanceInMeter() : 0;
    if (item->base() == KVWorkoutIntervalItem::kBaseDistance) {
        // Distance intervals start from the rider's present position: at 1010 m a 400 m interval
        // ends at 1410 m.
        nextIntervalAtDistance_ = static_cast<int32_t>(D + item->value());
    } else if (item->base() == KVWorkoutIntervalItem::kBaseDuration) {
        // The previous end can be used only if the interval before was timed too, as otherwise
        // nextIntervalAtDuration_ is out of date. Example: an end at 360000 is noticed at 360800;
        // a following 60 s interval then ends at 420000, not at 420800.
        std::shared_ptr<KVWorkoutIntervalItem> previous;
        const auto& list = choosenWorkout_->intervalList();
        if (previousIndex >= 0 && static_cast<std::size_t>(previousIndex) < list.size())
            previous = list[static_cast<std::size_t>(previousIndex)];
        // Timed intervals in a row are measured from the previous end, so they do not drift.
        if (previous && previous->base() == KVWorkoutIntervalItem::kBaseDuration)
            nextIntervalAtDuration_ = static_cast<int32_t>(nextIntervalAtDuration_ + item->value());
        else
            nextIntervalAtDuration_ = static_cast<int32_t>(d + item->value());
    }
    sayHighPriorityVFB(item->voiceFeedbackStringForMetric(isMetric()));
    intensityAdvice_ = kNoAdvice;
    // Dated into the future to give the rider time to settle into the new speed before the first
    // advice.
    lastAdviceMs_ = nowMs() + kFirstAdviceDelayMs;
}

void WorkoutTargetController::checkWorkoutIntervalWithTargetView(KVWorkoutTargetView& view) {
    if (intervalWorkoutState_ == kDone) return;
    // Saved before a possible change of interval below, so a session resumed from this state finds
    // the same end mark reached and makes the change then.
    saveStateForResume();
    auto ride = session();
    if (!ride || !choosenWorkout_) return;
    const int32_t d = ride->durationInMilliseconds();
    const float D = ride->distanceInMeter();
    // The lambda below holds this by reference, and it is read anew after an interval change.
    int32_t b = currentIntervalBase();
    auto reached = [&] {
        return (b == KVWorkoutIntervalItem::kBaseDistance && D >= static_cast<float>(nextIntervalAtDistance_)) ||
               (b == KVWorkoutIntervalItem::kBaseDuration && d >= nextIntervalAtDuration_);
    };
    if (reached()) {
        // Switching the state here lets the warm-up fall through to the increment below, which
        // turns index -1 into the first interval.
        if (intervalWorkoutState_ == kWarmUp) intervalWorkoutState_ = kIntervals;
        if (intervalWorkoutState_ == kCoolDown) {
            intervalWorkoutDone();
            return;
        }
        // Kept from before the increment, because a following timed interval is measured from this
        // one's end.
        const int32_t previous = currentIntervalIdx_;
        ++currentIntervalIdx_;
        if (static_cast<std::size_t>(currentIntervalIdx_) >= choosenWorkout_->intervalList().size()) {
            currentIntervalIdx_ = 0;
            ++intervalRepeatedCount_;
            const int32_t repeat = choosenWorkout_->repeatCount();
            // repeatCount counts the extra rounds: with 2 the list is run three times, since the
            // count reaches 3 only after the third round. 0 means a single round and -1 goes on
            // without end.
            if (!(repeat == -1 || intervalRepeatedCount_ <= static_cast<uint32_t>(std::max(repeat, 0)))) {
                if (!choosenWorkout_->withCoolDown()) {
                    intervalWorkoutDone();
                    return;
                }
                // Must be set before the shared calls below, which then leave the end mark alone
                // and treat the phase as timed.
                intervalWorkoutState_ = kCoolDown;
                nextIntervalAtDuration_ = d + cooldownMs();
                sayHighPriorityVFB("cooldown " + VoiceFeedbackController::getDurationText(cooldownMs() / 1000));
            }
        }
        setNextIntervalEndWithOldIntervalWas(previous);
        // The next interval may be measured the other way, and the progress shown below has to
        // match it.
        b = currentIntervalBase();
        createWorkoutEventArrays();
    } else if (intervalWorkoutState_ == kIntervals) {
        giveVoiceFeedbackForIntervalWorkout();
    }
    // Progress is the length minus what is left: for 400 m ending at 1400 m, a rider at 1150 m has
    // 250 m to go and is shown at 150 m.
    double length = 0;
    if (intervalWorkoutState_ == kWarmUp) length = warmupMs();
    else if (intervalWorkoutState_ == kCoolDown) length = cooldownMs();
    else if (intervalWorkoutState_ == kIntervals)
        if (auto item = currentWorkoutIntervalItem()) length = item->value();
    view.setTargetValue(static_cast<float>(length));
    if (b == KVWorkoutIntervalItem::kBaseDistance)
        view.setUserCurrentValue(static_cast<float>(length - (nextIntervalAtDistance_ - D)));
    else
        view.setUserCurrentValue(static_cast<float>(length - (nextIntervalAtDuration_ - d)));
    view.setGhostCurrentValue(KVWorkoutTargetView::kWorkoutTargetViewDisableGhost);
}

void WorkoutTargetController::intervalWorkoutDone() {
    clearWorkoutEventArrays();
    // This state makes the interval check return at once on later updates, so the closing text is
    // spoken once.
    intervalWorkoutState_ = kDone;
    sayVFB("intervalWorkoutDone");
}

// Compares the present speed with the range set for the interval's intensity and speaks when the
// verdict changes.
void WorkoutTargetController::giveVoiceFeedbackForIntervalWorkout() {
    if (settings_ && !settings_->vfbSayWorkoutIntervalTargets()) return;
    auto ride = session();
    // Workouts belonging to a training plan get no speed advice.
    if (!ride || (ride->workout() && ride->workout()->isTrainingActivity())) return;
    const int64_t now = nowMs();
    if (lastAdviceMs_ && now - *lastAdviceMs_ < kAdviceGapMs) return;
    auto item = currentWorkoutIntervalItem();
    if (!item) return;
    float low = 0, high = 0;
    switch (item->intensity()) {
    case KVWorkoutIntervalItem::kSlow:
        low = settings_ ? settings_->slowLowBoundSpeed() : 0, high = settings_ ? settings_->slowHighBoundSpeed() : 0;
        break;
    case KVWorkoutIntervalItem::kSteady:
        low = settings_ ? settings_->steadyLowBoundSpeed() : 0, high = settings_ ? settings_->steadyHighBoundSpeed() : 0;
        break;
    case KVWorkoutIntervalItem::kFast:
        low = settings_ ? settings_->fastLowBoundSpeed() : 0, high = settings_ ? settings_->fastHighBoundSpeed() : 0;
        break;
    case KVWorkoutIntervalItem::kWalk:
    // These two intensities have no speed range to compare with.
    case KVWorkoutIntervalItem::kRunComfortablePace: return;
    default: break;
    }
    const float v = ride->curSpeedInMeterPerSecond();
    // Speeds equal to a bound count as optimal. With a range of 2.5 to 3.0 m/s, 2.4 is too low and
    // 2.5 is fine. As a new interval clears the last verdict, its first one is spoken even when
    // optimal.
    if (v < low) {
        if (intensityAdvice_ != kTooLow) sayVFB("intensityTooLow");
        intensityAdvice_ = kTooLow;
    } else if (v > high) {
        if (intensityAdvice_ != kTooHigh) sayVFB("intensityTooHigh");
        intensityAdvice_ = kTooHigh;
    } else {
        if (intensityAdvice_ != kOptimal) sayVFB("intensityOptimal");
        intensityAdvice_ = kOptimal;
    }
    // Renewed even when nothing was said, so the speed is judged at most once per gap.
    lastAdviceMs_ = now;
}

// Resume

void WorkoutTargetController::saveStateForResume() {
    // Stores the position in the interval workout under one key; the names must match those read
    // in loadStateOnResume().
    auto& defaults = platform::UserDefaults::standard();
    defaults.setObject(kStateKey, platform::Dictionary{{"nextIntervalAtDistance", nextIntervalAtDistance_},
                                                       {"nextIntervalAtDuration", nextIntervalAtDuration_},
                                                       {"intervalRepeatCount", intervalRepeatedCount_},
                                                       {"currentIntervalIdx", currentIntervalIdx_},
                                                       {"intervalWorkoutState", intervalWorkoutState_}});
    defaults.synchronize();
}

// Resets first so that the loaded values are not wiped, and takes the workout from the session,
// because the interval lookup works on choosenWorkout_.
void WorkoutTargetController::loadStateOnResume() {
    reset();
    auto ride = session();
    choosenWorkout_ = ride ? ride->workout() : nullptr;
    const auto state = platform::UserDefaults::standard().objectForKey(kStateKey);
    // Without a saved state the values from the reset stay. The loaded end marks are absolute
    // session values, so they fit just the session they were saved from.
    if (state.isDictionary()) {
        nextIntervalAtDistance_ = static_cast<int32_t>(state["nextIntervalAtDistance"].toInt());
        nextIntervalAtDuration_ = static_cast<int32_t>(state["nextIntervalAtDuration"].toInt());
        intervalRepeatedCount_ = static_cast<uint32_t>(state["intervalRepeatCount"].toInt());
        currentIntervalIdx_ = static_cast<int32_t>(state["currentIntervalIdx"].toInt());
        intervalWorkoutState_ = static_cast<int32_t>(state["intervalWorkoutState"].toInt());
    }
    // Comes last because the cues are computed from the state and end marks just loaded.
    if (ride && ride->workout()) createWorkoutEventArrays();
}
