#include "framework/session/SessionModule.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <iostream>

#include "framework/common/KVSportTypesHelper.h"
#include "framework/common/KVUnitConverter.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/core/KVStorageDelegate.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/records/KVCadence.h"
#include "framework/records/KVGeoImage.h"
#include "framework/records/KVHeartrate.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVSessionPause.h"
#include "framework/records/KVSpeed.h"
#include "framework/records/KVTrainingDay.h"
#include "framework/records/KVUser.h"
#include "framework/sensors/KVCadenceModule.h"
#include "framework/sensors/KVHeartrateModule.h"
#include "framework/server/KVFMonitoringModule.h"
#include "framework/speed/KVSpeedModule.h"
#include "platform/location/Location.h"

KV_REGISTER_MODULE(SessionModule)

namespace {
double nowSeconds() { return platform::MainLoop::main().now(); }
std::int64_t toMs(double seconds) { return static_cast<std::int64_t>(seconds * 1000.0); }

// A duration plus the whole milliseconds of `seconds` (less than one is not counted), in 64 bits
// and held within the stored 32-bit range: a gap of weeks must not wrap it negative.
std::int32_t durationPlus(std::int32_t base, double seconds) {
    const double ms = std::round(seconds * 1000.0);
    if (!(ms >= 1)) return base;  // also not a number
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::min(static_cast<double>(base) + ms, kMax));
}
std::string startRefusalText(const std::string& reason) {
    if (reason.empty())
        return KVLocalizedString("The session could not be saved.", "Error when a new session could not be stored");
    return KVFillFormat(KVLocalizedString("The session could not be saved: %@.",
                                          "Error when a new session could not be stored: %@ is the system's reason"),
                        {reason});
}
}  // namespace

SessionModule::SessionModule() {
    auto& nc = platform::NotificationCenter::defaultCenter();
    observers_.add(nc.addObserver(kNotifyGpsDataValid, nullptr, [this](const auto&) { newGPSDataForSession(); }));
    observers_.add(nc.addObserver(kNotifySessionDelete, nullptr, [this](const auto&) {
        // The rider's discard: one the ride database refuses leaves the ride stored and open, to be
        // offered at the next start, and is told rather than shown as done.
        const std::int32_t id = curSession_ ? curSession_->lokalSessionID() : -1;
        if (!deleteCurrentSession() && id >= 0) tellDeleteNotStored(id);
    }));
    observers_.add(nc.addObserver(kNotifyCheckForOpenSessionNow, nullptr, [this](const auto&) { checkForOpenSessionNow(); }));
    observers_.add(nc.addObserver(kNotifySessionReset, nullptr, [this](const auto&) { reset(); }));
}

SessionModule::~SessionModule() {
    if (currentAlert_) currentAlert_->setDelegate(nullptr);
    if (durationUpdateTimer_) durationUpdateTimer_->invalidate();
    if (countdownTimer_) countdownTimer_->invalidate();
}

const std::shared_ptr<KVStorageDelegate>& SessionModule::storage() const { return KVFramework::sharedKVFramework()->storage(); }

void SessionModule::post(const char* name, bool withSender) {
    postNotificationNameObjectUserObject(name, withSender ? static_cast<const void*>(this) : nullptr);
}

std::optional<double> SessionModule::lastDurationTimerUpdate() const {
    std::lock_guard lock(durationMutex_);
    return lastDurationTimerUpdate_;
}

void SessionModule::setLastDurationTimerUpdate(std::optional<double> seconds) {
    std::lock_guard lock(durationMutex_);
    if (seconds && countsFrom_) {
        if (*seconds < *countsFrom_) seconds = countsFrom_;
        else countsFrom_.reset();  // past it: a clock set back later is followed as in any ride
    }
    lastDurationTimerUpdate_ = seconds;
}

void SessionModule::startDurationTimer() {
    stopDurationTimer();
    durationUpdateTimer_ = platform::Timer::scheduled(1.0, true, [this] { updateDuration(); });
}

void SessionModule::stopDurationTimer() {
    if (durationUpdateTimer_) durationUpdateTimer_->invalidate();
    durationUpdateTimer_.reset();
}

void SessionModule::stopCountdownTimer() {
    if (countdownTimer_) countdownTimer_->invalidate();
    countdownTimer_.reset();
}

// ---- start, tick, pause, resume ----

bool SessionModule::startSession() {
    if (sessionValid_) return false;
    auto delegate = delegate_;
    auto ride = delegate ? delegate->newSession() : nullptr;
    auto store = storage();
    if (!ride || !store) {
        std::cerr << "SessionModule: cannot start a ride without delegate and storage\n";
        return false;
    }

    sessionValid_ = true;
    lastStoredGPSData_.reset();
    curSession_ = ride;
    ride->setActive(true);
    // The competition module never runs in this application: no competition ids.
    ride->setGlobalCompetitionId(-1);
    ride->setAttendanceId(-1);
    if (settings_) ride->setSportType(settings_->lastSportType());
    const double startSecond = std::floor(nowSeconds());
    ride->setStartUnixTimeStampInMilliseconds(static_cast<std::int64_t>(startSecond) * 1000);
    setLastDurationTimerUpdate(startSecond);
    startDurationTimer();

    post(kNotifySessionWillStart);

    auto user = delegate->currentUser();
    store->saveNewSessionForUserID(ride, user ? user->userId() : -1);
    if (ride->lokalSessionID() < 0) {
        // Recording under id -1 would lose every point and the ride itself: refuse the start.
        stopDurationTimer();
        const std::string text = startRefusalText(store->newSessionFailureReason());
        std::cerr << "SessionModule: " << text << "\n";
        delegate->displayErrorWithText(text);
        post(kNotifySessionReset);  // every ride-aware object (this one too) forgets the ride
        return false;
    }
    sessionPausedByUIAtTimestamp_ = -1;
    store->updateSessionWithWorkoutAndSportType(ride->lokalSessionID(), ride->workout() ? ride->workout()->dbId() : -1,
                                                ride->sportType());
    KVFMonitoringModule::reportEvent("SportSession.Started");
    post(kNotifySessionDidStart);
    return true;
}

void SessionModule::updateDuration() {
    double now;
    {
        std::lock_guard lock(durationMutex_);
        now = nowSeconds();
        // Once past the moment a ride taken up had reached, a clock set back later is followed as
        // any other ride's.
        if (countsFrom_ && now >= *countsFrom_) countsFrom_.reset();
        const double counted = countsFrom_ ? *countsFrom_ : now;
        if (curSession_ && lastDurationTimerUpdate_)
            curSession_->setDurationInMilliseconds(
                durationPlus(curSession_->durationInMilliseconds(), counted - *lastDurationTimerUpdate_));
        lastDurationTimerUpdate_ = counted;
    }
    post(kNotifySessionDurationUpdate);
    if (!curSession_) return;
    const std::int64_t nowMs = toMs(now);
    if (static_cast<double>(nowMs - curSession_->lastSessionSavedUnixTimeStampInMilliseconds()) * 0.001 > 5.0) {
        curSession_->setLastSessionSavedUnixTimeStampInMilliseconds(nowMs);
        if (const auto& s = storage()) s->updateSession(curSession_);
    }
}

std::int32_t SessionModule::accurateSessionDuration() {
    std::lock_guard lock(durationMutex_);
    if (!curSession_) return 0;
    const std::int32_t base = curSession_->durationInMilliseconds();
    if (!lastDurationTimerUpdate_) return base;
    return durationPlus(base, nowSeconds() - *lastDurationTimerUpdate_);
}

void SessionModule::incrementAutoPauseCount() {
    if (sessionAutoPausedCount_ < 0) sessionAutoPausedCount_ = 0;
    ++sessionAutoPausedCount_;
}

void SessionModule::decrementAutoPauseCount() {
    if (sessionAutoPausedCount_ <= 0)
        sessionAutoPausedCount_ = 0;
    else
        --sessionAutoPausedCount_;
}

bool SessionModule::pauseSessionByTrigger(int trigger, bool stretchIsRidden) {
    if (!sessionValid_) return false;
    if (trigger == KVSessionPause::kTriggerUser || !stretchIsRidden) pauseIsUnridden_ = true;
    if (trigger == KVSessionPause::kTriggerUser)
        sessionPausedByUser_ = true;
    else
        incrementAutoPauseCount();
    auto pause = std::make_shared<KVSessionPause>(trigger);
    const auto payload = platform::Value::object(pause);

    auto userPauseMoment = [this] {
        auto last = lastDurationTimerUpdate();
        sessionPausedByUIAtTimestamp_ = last ? toMs(*last) : toMs(nowSeconds());
    };
    if (sessionIsRunning()) {
        updateDuration();
        stopDurationTimer();
        postNotificationNameObjectUserObject(kNotifySessionPaused, this, payload);
        if (trigger == KVSessionPause::kTriggerUser) {
            userPauseMoment();
            postNotificationNameObjectUserObject(kNotifySessionPausedUI, nullptr, payload);
        }
        return true;
    }
    if (isSessionAutoPaused() && trigger == KVSessionPause::kTriggerUser) {
        sessionPausedByUser_ = true;
        userPauseMoment();
        postNotificationNameObjectUserObject(kNotifySessionPausedUI, nullptr, payload);
        return true;
    }
    return false;
}

bool SessionModule::resumeSessionByTrigger(int trigger) {
    const bool user = trigger == KVSessionPause::kTriggerUser;
    if (!sessionPausedByUser_ && sessionAutoPausedCount_ == 0) {
        decrementAutoPauseCount();
        return false;
    }
    if (sessionPausedByUser_ && !user) {
        decrementAutoPauseCount();
        return false;
    }
    if (!user) {
        decrementAutoPauseCount();
        if (sessionAutoPausedCount_ > 0) return false;
    }
    sessionPausedByUser_ = false;
    resumedFromUnriddenPause_ = pauseIsUnridden_;
    pauseIsUnridden_ = false;
    startDurationTimer();
    setLastDurationTimerUpdate(nowSeconds());
    sessionPausedByUIAtTimestamp_ = -1;
    post(kNotifySessionResumed, false);
    if (user) post(kNotifySessionResumedUI, false);
    return true;
}

// ---- stop, delete, reset ----

void SessionModule::stopSession() {
    post(kNotifySessionWillStop);
    closeSession();
    post(kNotifySessionDidStop);
    post(kNotifySessionReset);
}

void SessionModule::closeSession() {
    auto ride = curSession_;
    if (!ride) return;
    auto store = storage();
    ride->setActive(false);

    const double closedAt = sessionPausedByUIAtTimestamp_ >= 0
                                ? std::ceil(static_cast<double>(sessionPausedByUIAtTimestamp_) / 1000.0)
                                : std::ceil(nowSeconds());
    // A clock behind what the ride stored (set back, or a replay on an earlier day's clock closing
    // a ride left open) never ends it before its newest stored moment, nor counts that gap.
    const double endSecond =
        std::max(closedAt, std::ceil(static_cast<double>(ride->lastSessionSavedUnixTimeStampInMilliseconds()) / 1000.0));
    const std::int64_t endMs = static_cast<std::int64_t>(endSecond) * 1000;
    {
        std::lock_guard lock(durationMutex_);
        if (lastDurationTimerUpdate_)
            ride->setDurationInMilliseconds(durationPlus(ride->durationInMilliseconds(), closedAt - *lastDurationTimerUpdate_));
        lastDurationTimerUpdate_ = endSecond;
    }
    ride->setEndUnixTimeStampInMilliseconds(endMs);

    if (!ride->locationArray().empty() && store) {
        auto last = ride->locationArray().back()->copyObject();
        last->setUnixTimeStampInMilliseconds(endMs);
        last->setSessionDurationInMilliseconds(ride->durationInMilliseconds());
        store->storeGPSPosition(last, ride->lokalSessionID());
    }
    // Storage that stopped taking the ride holds it up to that moment: it is closed as stored.
    const bool storedWhole = !store || !store->writeFailureOfSession(ride->lokalSessionID());
    if (!storedWhole) endAtWhatWasStored(*ride, *store);

    // The maximum comes from filtered speeds and the average from distance over moving time
    // (which also counts the straight line across a pause): a ride never ends faster on
    // average than at its fastest.
    if (ride->avgSpeedInMeterPerSecond() > ride->maxSpeedInMeterPerSecond())
        ride->setMaxSpeedInMeterPerSecond(ride->avgSpeedInMeterPerSecond());

    // The stored ride computes its calories anew, from the formula alone, which can lie below
    // the figure the rider saw last (it never falls while recording): that figure is kept,
    // unless the ride was stored only in part.
    if (auto user = delegate_ ? delegate_->currentUser() : nullptr; storedWhole && user && ride->kCalOverride() < 0) {
        const float shown = ride->caloriesForUser(user);
        if (shown > ride->formulaCaloriesForUser(user))
            ride->setKCalOverride(KVSportTypesHelper::wholeKCal(std::nearbyint(shown)));
    }
    if (store) store->updateSession(ride);

    if (auto workout = ride->workout(); workout && workout->isTrainingActivity()) {
        workout->setAccomplishedAt(endMs);
        if (auto day = workout->trainingDay()) day->setAccomplishedAt(endMs);
        if (store) {
            store->updateWorkout(workout);
            if (workout->trainingDay()) store->updateTrainingDayAccomplishedAt(workout->trainingDay());
        }
        // The training-plan module that would check the plan never runs in this application.
    }
    KVFMonitoringModule::reportEvent("SportSession.Finished");
    postNotificationNameObjectUserObject(kNotifyVoiceFeedbackTextWithObject, this, platform::Value("sessionCompleted"));
    curSession_.reset();
    releaseRecordsOfStoredRide(*ride);
}

void SessionModule::endAtWhatWasStored(KVSession& ride, KVStorageDelegate& store) {
    // The figures of the newest point or sample stored, the samples' averages and maxima over the
    // stored ones (reloaded as for a ride left open), and the end at that moment: the stored
    // ride never claims more than it holds.
    const double shownMs = ride.durationInMilliseconds();
    ride.setLocationArray(store.getFullSessionData(ride.lokalSessionID()));
    ride.setDurationInMilliseconds(0);
    ride.setDistanceInMeter(0);
    ride.setElevationGain(0);
    ride.setElevationLoss(0);
    ride.setMaxSpeedInMeterPerSecond(0);
    for (const auto& p : ride.locationArray())
        if (p->speedInMeterPerSecond() > ride.maxSpeedInMeterPerSecond()) ride.setMaxSpeedInMeterPerSecond(p->speedInMeterPerSecond());
    if (auto speed = KVSpeedModule::sharedKVSpeedModule()) speed->loadSpeedTraceAndMaxSpeed();
    if (auto cadence = KVCadenceModule::sharedKVCadenceModule()) cadence->loadCadenceTraceAndCalculateAvgMaxCadence();
    if (auto heartrate = KVHeartrateModule::sharedKVHeartrateModule()) heartrate->loadHeartrateTraceAndCalculateAvgMaxHR();
    const std::int64_t latest = takeValuesOfNewestRecords(ride, std::numeric_limits<std::int64_t>::min(), true);
    // The pedalling average is over the crank count just taken. No sample keeps the time spent
    // pedalling: the stored stretch is taken to be pedalled in the same share as the whole.
    const double share = shownMs > 0 ? std::min(1.0, ride.pedalDurationInMilliseconds() / shownMs) : 0.0;
    ride.setPedalDurationInMilliseconds(static_cast<std::int32_t>(std::lround(share * ride.durationInMilliseconds())));
    if (!ride.cadenceArray().empty()) KVCadenceModule::fillAvgAndMaxCadenceWithArray(ride);
    const std::int64_t start = ride.startUnixTimeStampInMilliseconds();
    const std::int64_t end = latest > start ? (latest + 999) / 1000 * 1000 : start;
    setLastDurationTimerUpdate(static_cast<double>(end) / 1000.0);
    ride.setEndUnixTimeStampInMilliseconds(end);
}

void SessionModule::releaseRecordsOfStoredRide(KVSession& ride) {
    // The ride's last request to the live-tracking service reads the points after the stop.
    if (ride.isLiveTracking()) return;
    // Storage holds every point and sample now; the screens that show the stopped ride read it
    // back from there. The ride tab's map and others may keep the ride itself for a while: its
    // figures, not its records, whose megabytes of small blocks are free for what comes next.
    // They are not handed back to the system at once (malloc_trim): that is a system call and a
    // flush of every processor's address cache per free stretch of the heap, about a hundred
    // after a long ride, costing more time than the pages are worth.
    ride.releaseRecords();
}

bool SessionModule::deleteCurrentSession() {
    if (!curSession_) return false;
    auto store = storage();
    const bool deleted = store && store->deleteSession(curSession_->lokalSessionID());
    curSession_.reset();
    KVFMonitoringModule::reportEvent("SportSession.Discarded");
    post(kNotifySessionReset);
    return deleted;
}

std::string SessionModule::tellDeleteNotStored(std::int32_t id) {
    const auto& store = storage();
    std::string reason = store ? store->lastWriteFailureReason() : std::string();
    postNotificationNameObjectUserObject(
        kNotifyOpenSessionAnswerNotStored, this,
        platform::Value(platform::Dictionary{{"sessionId", id}, {"answer", std::string("delete")}, {"reason", reason}}));
    return reason;
}

void SessionModule::reset() {
    lastStoredGPSData_.reset();
    lastStoredDirectionAngle_ = kNoDirection;
    sessionPausedByUIAtTimestamp_ = -1;
    sessionAutoPausedCount_ = 0;
    sessionPausedByUser_ = false;
    pauseIsUnridden_ = false;
    resumedFromUnriddenPause_ = false;
    curSession_.reset();
    sessionValid_ = false;
    takenUpFromMs_.reset();
    {
        std::lock_guard lock(durationMutex_);
        countsFrom_.reset();
    }
    // A ride stopped while running, or deleted, must not leave the one-second tick behind.
    stopDurationTimer();
}

// ---- trace points ----

void SessionModule::newGPSDataForSession() {
    if (!curSession_ || curSession_->locationArray().empty()) return;
    auto p = curSession_->locationArray().back();
    if (lastStoredGPSData_ && !newerThanStored(*p, *lastStoredGPSData_)) return;
    if (!shouldStoreGPSData(*p)) return;
    if (lastStoredGPSData_) lastStoredDirectionAngle_ = angleBetweenStoredGPSDataAnd(*p);
    lastStoredGPSData_ = p;
    if (const auto& store = storage()) store->storeGPSPosition(p, curSession_->lokalSessionID());
}

bool SessionModule::newerThanStored(const KVLocation& p, const KVLocation& stored) {
    // A stop point repeats the time of the fix it copies: it is newer by its own moment. A fix is
    // newer by its fix time, so a fix played or reported again after a reopening (the one the
    // ride was left at) is not stored twice.
    if (p.speedType() == KVLocation::kSpeedTypeStopPoint)
        return p.unixTimeStampInMilliseconds() > stored.unixTimeStampInMilliseconds();
    return p.gpsUnixTimeStampInMilliseconds() > stored.gpsUnixTimeStampInMilliseconds();
}

bool SessionModule::shouldStoreGPSData(const KVLocation& p) {
    if (!lastStoredGPSData_) return true;
    const KVLocation& s = *lastStoredGPSData_;
    if (p.altitude() != s.altitude()) return true;
    platform::Location a, b;
    a.latitude = p.latitude();
    a.longitude = p.longitude();
    b.latitude = s.latitude();
    b.longitude = s.longitude();
    if (a.distanceFrom(b) > 50.0) return true;
    if (p.gpsUnixTimeStampInMilliseconds() - s.gpsUnixTimeStampInMilliseconds() > 30000) return true;
    return changedDirection(p);
}

double SessionModule::angleBetweenStoredGPSDataAnd(const KVLocation& p) const {
    if (!lastStoredGPSData_) return kNoDirection;
    const float dLat = p.latitude() - lastStoredGPSData_->latitude();
    const float dLon = p.longitude() - lastStoredGPSData_->longitude();
    return std::atan2(static_cast<double>(dLat), static_cast<double>(dLon));
}

bool SessionModule::changedDirection(const KVLocation& p) {
    const double a = angleBetweenStoredGPSDataAnd(p);
    if (lastStoredDirectionAngle_ == kNoDirection) {
        lastStoredDirectionAngle_ = a;
        return true;
    }
    return std::fabs(lastStoredDirectionAngle_ - a) > kDirectionChange;
}

// ---- recovery of a ride left open ----

void SessionModule::checkForOpenSessionNow() {
    // The running ride is the one storage holds open: asking about it would reload it from
    // storage under the rider (a rebuilt main screen asks again).
    if (sessionValid_) return;
    // Where nothing can be written, a ride resumed would record nothing and one closed or
    // deleted would stay as it is: it is left as it stands for a start that can write, and the
    // countdown that resumes it by itself never runs.
    if (const auto& store = storage(); store && !store->cannotWriteReason().empty()) {
        if (store->getActiveSessionId() >= 0) tellOpenRideCannotBeAnswered(store->cannotWriteReason());
        return;
    }
    if (!isOldSessionOpened()) return;
    resumeCountdown_ = 10;
    if (currentAlert_) currentAlert_->setDelegate(nullptr);
    currentAlert_ = KVAlertView::make(
        kRecoveryQuestionTag, resumeAlertViewTitle(),
        KVLocalizedString("What do you want to do with the session?", "Alert found old session message"),
        {KVLocalizedString("Resume", "Resume"), KVLocalizedString("Close and save", "Close and save"),
         KVLocalizedString("Delete", "Delete")},
        this);
    currentAlert_->show();
    stopCountdownTimer();
    countdownTimer_ = platform::Timer::scheduled(1.0, true, [this] { updateResumeAlertView(); });
}

void SessionModule::tellOpenRideCannotBeAnswered(const std::string& reason) {
    if (cannotWriteNoticeShown_) return;  // once: a rebuilt main screen checks again
    cannotWriteNoticeShown_ = true;
    std::string why = reason;
    why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
    if (currentAlert_) currentAlert_->setDelegate(nullptr);
    currentAlert_ = KVAlertView::make(
        kCannotWriteNoticeTag, KVLocalizedString("A session was left open", "Alert title: a session left open where nothing can be written"),
        KVFillFormat(KVLocalizedString("%@.\n\nThe session is not resumed, closed or deleted, as nothing can be written. It "
                                       "is offered again once this is mended and the program is started anew.",
                                       "Alert message: a session left open where nothing can be written: %@ is the cause"),
                     {why}),
        {KVLocalizedString("OK", "OK")}, this);
    currentAlert_->show();
}

std::string SessionModule::resumeAlertViewTitle() const {
    return KVFillFormat(KVLocalizedString("Old session found auto resuming in %d", "Alert found old session title"),
                        {resumeCountdown_});
}

bool SessionModule::isOldSessionOpened() {
    curSession_.reset();
    auto store = storage();
    if (!store) return false;
    std::int32_t removed = -1;
    std::shared_ptr<KVSession> ride;
    while (!ride) {
        const std::int32_t id = store->getActiveSessionId();
        if (id < 0 || id == removed) return false;
        ride = store->getSessionInfo(id);
        if (!ride || ride->lokalSessionID() < 0) return false;  // a row that cannot be read
        ride->setLocationArray(store->getFullSessionData(id));
        bool anything = false;
        const std::int64_t first = firstStoredMoment(*ride, *store, anything);
        if (ride->startUnixTimeStampInMilliseconds() > 0) {
            // A ride of which neither a record nor a figure was stored is what the rider was told
            // it is, nothing: it is not offered, nor listed as a ride of 0 km.
            if (anything || ride->durationInMilliseconds() > 0 || ride->distanceInMeter() > 0) break;
        } else if (first > 0) {
            // The row never took its start (its first save was refused): the ride began with the
            // first moment stored of it.
            ride->setStartUnixTimeStampInMilliseconds(first / 1000 * 1000);
            break;
        }
        // Nothing dated stored gives a start: the ride must not stay as a ride of 1970. Removed,
        // with nothing else left under its id.
        if (!store->deleteSession(id)) return false;  // looked at again at the next start
        removed = id;
        ride.reset();
    }
    curSession_ = ride;
    if (delegate_) store->updateUserForSession(delegate_->currentUser(), curSession_);
    if (auto speed = KVSpeedModule::sharedKVSpeedModule()) speed->loadSpeedTraceAndMaxSpeed();
    if (auto cadence = KVCadenceModule::sharedKVCadenceModule()) cadence->loadCadenceTraceAndCalculateAvgMaxCadence();
    if (auto heartrate = KVHeartrateModule::sharedKVHeartrateModule()) heartrate->loadHeartrateTraceAndCalculateAvgMaxHR();
    updateSessionValuesAfterResumeOld();
    takenUpFromMs_ = curSession_->lastSessionSavedUnixTimeStampInMilliseconds();
    return true;
}

std::int64_t SessionModule::firstStoredMoment(const KVSession& ride, KVStorageDelegate& store, bool& anything) {
    std::int64_t first = -1;
    // A start is a whole second: a moment within 1970's first second (a clock that stood at 0,
    // or at 1 ms) would give the start 0 again, the mark of none. Answers whether `ms` is dated.
    auto earlier = [&](double ms) {
        anything = true;
        if (!(ms >= 1000)) return false;
        if (first < 0 || ms < static_cast<double>(first)) first = static_cast<std::int64_t>(ms);
        return true;
    };
    const std::int32_t id = ride.lokalSessionID();
    // Points and samples are in the order they were stored: the first of each dated after that
    // second. One that follows records of such a clock carries the moving time counted since
    // them: the ride began that much before it (when that is dated too), so its pause is never
    // below nothing.
    auto firstOf = [&](const auto& records, auto momentOf, auto movingOf) {
        bool afterUndated = false;
        for (const auto& r : records) {
            const double ms = momentOf(*r);
            if (!earlier(ms)) {
                afterUndated = true;
                continue;
            }
            if (afterUndated) earlier(ms - std::max(0.0, static_cast<double>(movingOf(*r))));
            break;
        }
    };
    firstOf(
        ride.locationArray(), [](const KVLocation& p) { return static_cast<double>(p.unixTimeStampInMilliseconds()); },
        [](const KVLocation& p) { return p.sessionDurationInMilliseconds(); });
    auto firstSample = [&](const auto& samples) {
        firstOf(
            samples, [](const auto& sample) { return sample.timestamp().secondsSince1970 * 1000.0; },
            [](const auto& sample) { return sample.duration(); });
    };
    firstSample(store.loadHeartrateDataForSession(id));
    firstSample(store.loadSpeedDataForSession(id));
    firstSample(store.loadCadenceDataForSession(id));
    for (const auto& photo : store.loadGeoImageDataForSession(id))
        earlier(photo && photo->timestamp() ? photo->timestamp()->secondsSince1970 * 1000.0 : 0.0);
    return first;
}

std::int64_t SessionModule::takeValuesOfNewestRecords(KVSession& ride, std::int64_t latest, bool storedOnly) {
    const std::int64_t saved = latest;
    // Distance and duration only grow while a ride records, but its records can share a moment
    // (a save on the tick just before the fix of that millisecond) or follow a clock set back:
    // the newest by time may lag another. The ride goes on from the furthest of them.
    float furthest = ride.distanceInMeter();
    std::int32_t longest = ride.durationInMilliseconds();
    auto reached = [&](float distance, std::int32_t duration) {
        furthest = std::max(furthest, distance);
        longest = std::max(longest, duration);
    };
    if (!ride.locationArray().empty()) {
        const auto& p = *ride.locationArray().back();
        if (latest < p.unixTimeStampInMilliseconds()) {
            latest = p.unixTimeStampInMilliseconds();
            ride.setDurationInMilliseconds(p.sessionDurationInMilliseconds());
            ride.setDistanceInMeter(p.distanceInMeter());
            ride.setElevationGain(p.elevationGain());
            ride.setElevationLoss(p.elevationLoss());
        }
        reached(p.distanceInMeter(), p.sessionDurationInMilliseconds());
    }
    // Samples newer than everything so far carry the ride's duration and distance.
    auto takeSample = [&](const auto& list, double durationScale) {
        if (list.empty()) return;
        const auto& s = *list.back();
        const double ms = s.timestamp().secondsSince1970 * 1000.0;
        const auto duration = static_cast<std::int32_t>(s.duration() * durationScale);
        if (ms > static_cast<double>(latest)) {
            ride.setDurationInMilliseconds(duration);
            ride.setDistanceInMeter(s.distance());
            latest = static_cast<std::int64_t>(ms);
        }
        reached(static_cast<float>(s.distance()), duration);
    };
    takeSample(ride.heartrateArray(), 1.0);
    takeSample(ride.speedArray(), 1.0);
    takeSample(ride.cadenceArray(), 1.0);
    if (!ride.cadenceArray().empty()) {
        const auto& c = *ride.cadenceArray().back();
        if (c.timestamp().secondsSince1970 * 1000.0 > static_cast<double>(saved))
            ride.setTotalCrankRevolutions(c.totalCrankRevolutions());
    }
    // Elevation and step samples are kept in memory only.
    if (!storedOnly) {
        takeSample(ride.elevationArray(), 1.0);
        takeSample(ride.stepArray(), 1000.0);
    }
    ride.setDistanceInMeter(furthest);
    ride.setDurationInMilliseconds(longest);
    return latest;
}

void SessionModule::updateSessionValuesAfterResumeOld() {
    auto ride = curSession_;
    if (!ride) return;
    std::int64_t latest = takeValuesOfNewestRecords(*ride, ride->lastSessionSavedUnixTimeStampInMilliseconds(), false);
    // A ride left before its first save has no save time: anything measured from it would
    // start in 1970. Its own start is the last moment known to belong to it.
    if (latest <= 0 && ride->startUnixTimeStampInMilliseconds() > 0) latest = ride->startUnixTimeStampInMilliseconds();
    ride->setLastSessionSavedUnixTimeStampInMilliseconds(latest);
    if (auto store = storage()) store->updateSession(ride);
}

void SessionModule::updateResumeAlertView() {
    if (currentAlert_) currentAlert_->setTitle(resumeAlertViewTitle());
    --resumeCountdown_;
    if (resumeCountdown_ < 0) {
        if (currentAlert_) {
            currentAlert_->dismissWithClickedButtonIndexAnimated(-1, true);
            currentAlert_->setDelegate(nullptr);
            currentAlert_.reset();
        }
        stopCountdownTimer();
        setLastDurationTimerUpdate(nowSeconds());
        resumeOldSession();
    }
}

void SessionModule::askIfPauseShouldBeAddedToSession() {
    const double since = curSession_ ? static_cast<double>(curSession_->lastSessionSavedUnixTimeStampInMilliseconds()) * 0.001
                                     : nowSeconds();
    const auto pauseSeconds = static_cast<std::int32_t>(
        std::clamp(nowSeconds() - since, 0.0, static_cast<double>(std::numeric_limits<std::int32_t>::max())));
    if (currentAlert_) currentAlert_->setDelegate(nullptr);
    currentAlert_ = KVAlertView::make(
        kPauseQuestionTag,
        KVFillFormat(KVLocalizedString("The pause was %@. Would you like to add this time and the distance to your session?",
                                       "Should the time and distance that was traveled while the app did not run be added to the session?"),
                     {KVUnitConverter::largeStringForTimeInSeconds(pauseSeconds)}),
        "", {KVLocalizedString("Add", "Add"), KVLocalizedString("Don't Add", "Don't Add")}, this);
    currentAlert_->show();
}

void SessionModule::alertViewClickedButtonAtIndex(KVAlertView& alert, int index) {
    const int tag = alert.tag();
    if (currentAlert_.get() == &alert) {
        currentAlert_->setDelegate(nullptr);
        currentAlert_.reset();
    }
    if (tag == kRecoveryQuestionTag) {
        const std::int32_t id = curSession_ ? curSession_->lokalSessionID() : -1;
        const auto& store = storage();
        if (index == 0) {
            askIfPauseShouldBeAddedToSession();
        } else if (index == 1) {
            if (!lastDurationTimerUpdate()) setLastDurationTimerUpdate(nowSeconds());
            stopSession();
            // An end that storage keeps back until it takes it leaves the ride open meanwhile.
            if (const auto failure = store && id >= 0 ? store->writeFailureOfSession(id) : std::nullopt;
                failure && failure->endNotStored)
                openRideAnswerNotStored_ = failure->reason;
        } else if (index == 2 && id >= 0 && !deleteCurrentSession()) {
            // The ride is still stored whole and open: never shown as deleted.
            openRideAnswerNotStored_ = tellDeleteNotStored(id);
        }
        stopCountdownTimer();
    } else if (tag == kPauseQuestionTag) {
        const double now = nowSeconds();
        setLastDurationTimerUpdate(now);
        // The time away is what passed since the last save; a clock behind it adds none (the
        // moving time never goes back). A time away the moving time cannot hold (weeks on end:
        // its 32-bit milliseconds) is not added at all rather than cut: a moving time stopped at
        // its largest value could not count the ride that follows, and the time away stays what
        // it was, a pause.
        const double awayMs =
            curSession_ ? std::max(0.0, (now - static_cast<double>(curSession_->lastSessionSavedUnixTimeStampInMilliseconds()) * 0.001) * 1000.0)
                        : 0.0;
        const double added = curSession_ ? awayMs + curSession_->durationInMilliseconds() : 0.0;
        if (index == 0 && curSession_ && added <= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
            curSession_->setDurationInMilliseconds(static_cast<std::int32_t>(added));
            resumeOldSession();
            post(kNotifySessionResumeOldAddPause);
            post(kNotifySessionDurationUpdate);
        } else if (index == 0 || index == 1) {
            resumeOldSession();
        }
    }
}

void SessionModule::resumeOldSession() {
    if (!curSession_) return;
    if (curSession_->isCompetition()) {
        // The competition module is not in this application's module list, so the competition
        // data never arrive; the ride is reopened without them rather than left waiting.
        post(kNotifyCompetitionLoadingDataAfterResume);
        post(kNotifyCompetitionLoadingDataAfterResumeDone);
    }
    resumeOldSessionAfterAllDataIsLoaded();
}

void SessionModule::resumeOldSessionAfterAllDataIsLoaded() {
    // The ride's stored trace goes on from its last stored point and the direction it had come
    // from, as if it had never stopped: the next point is stored by the same rule as before.
    lastStoredGPSData_.reset();
    lastStoredDirectionAngle_ = kNoDirection;
    if (curSession_) {
        const auto& trace = curSession_->locationArray();
        if (trace.size() >= 2) {
            lastStoredGPSData_ = trace[trace.size() - 2];
            lastStoredDirectionAngle_ = angleBetweenStoredGPSDataAnd(*trace.back());
        }
        if (!trace.empty()) lastStoredGPSData_ = trace.back();
    }
    if (takenUpFromMs_) {
        // A ride taken up on a clock behind the moment it had reached (its track played again
        // from the start, a clock set back while the program was gone) counted that time already:
        // its moving time goes on once the clock passes that moment, as its trace does.
        std::lock_guard lock(durationMutex_);
        const double reached = static_cast<double>(*takenUpFromMs_) / 1000.0;
        countsFrom_.reset();
        if (nowSeconds() < reached) {
            countsFrom_ = reached;
            if (lastDurationTimerUpdate_ && *lastDurationTimerUpdate_ < reached) lastDurationTimerUpdate_ = reached;
        }
    }
    sessionPausedByUser_ = true;
    sessionValid_ = true;
    post(kNotifySessionWillResumeOld);
    post(kNotifySessionDidResumeOld);
}
