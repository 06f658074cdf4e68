#include "framework/session/KVHeadlessReplay.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "framework/common/KVSportTypesHelper.h"
#include "framework/core/KVDefaultFrameworkSettings.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/core/KVStorageDelegate.h"
#include "framework/distance/KVDistanceModule.h"
#include "framework/elevation/KVElevationModule.h"
#include "framework/gps/GPSModule.h"
#include "framework/modules/KVLeastModules.h"
#include "framework/records/KVHeartrate.h"
#include "framework/records/KVSpeed.h"
#include "framework/records/KVCadence.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVSessionPause.h"
#include "framework/sensors/KVCadenceModule.h"
#include "framework/sensors/KVHeartrateModule.h"
#include "framework/sensors/KVSensorModule.h"
#include "framework/server/LiveTrackingModule.h"
#include "framework/session/KVAlertView.h"
#include "framework/session/SessionModule.h"
#include "framework/speed/KVSpeedModule.h"
#include "framework/storage/KVHeadlessFrameworkDelegate.h"
#include "framework/storage/KVMemoryStorage.h"
#include "platform/MainLoop.h"
#include "platform/location/ReplayLocationSource.h"
#include "platform/location/TrackReplay.h"

// Answers the recovery questions at once, as the rider would; the presenter it stands in front
// of (the application's, if any) still shows every alert, and other alerts are left to it.
class KVHeadlessReplay::Answering : public KVAlertPresenter {
public:
    // The question about the time away is answered at `reopenAtMs` at the earliest: the ride
    // continues from that moment.
    Answering(std::vector<int> answers, std::int64_t reopenAtMs) : answers_(std::move(answers)), reopenAtMs_(reopenAtMs) {}
    void presentAlert(const std::shared_ptr<KVAlertView>& alert) override {
        if (inner) inner->presentAlert(alert);
        answer(alert);
    }
    void alertTitleChanged(const std::shared_ptr<KVAlertView>& alert) override {
        if (inner) inner->alertTitleChanged(alert);
    }
    void dismissAlert(const std::shared_ptr<KVAlertView>& alert, bool animated) override {
        if (inner) inner->dismissAlert(alert, animated);
    }
    // A tap on the answer for this alert, on the next turn of the loop.
    void answer(const std::shared_ptr<KVAlertView>& alert) {
        if (alert->tag() != SessionModule::kRecoveryQuestionTag && alert->tag() != SessionModule::kPauseQuestionTag)
            return;
        asked_ = true;
        if (next_ >= answers_.size()) return;
        auto& loop = platform::MainLoop::main();
        auto tap = [alert, i = answers_[next_++]] { alert->clickButtonAtIndex(i); };
        const std::int64_t wait = reopenAtMs_ - loop.nowMs();
        if (alert->tag() == SessionModule::kPauseQuestionTag && wait > 0)
            loop.callAfter(static_cast<double>(wait) / 1000.0, tap);
        else
            loop.post(tap);
    }
    bool asked() const { return asked_; }
    std::shared_ptr<KVAlertPresenter> inner;

private:
    std::vector<int> answers_;
    std::int64_t reopenAtMs_;
    std::size_t next_ = 0;
    bool asked_ = false;
};

KVHeadlessReplay::Continuation KVHeadlessReplay::continuationOf(const platform::Track& track, std::int64_t rideLastMs) {
    Continuation c;
    if (track.points.empty()) return c;
    auto ms = [](double seconds) { return static_cast<std::int64_t>(std::floor(seconds * 1000.0)); };
    if (ms(track.points.front().time) > rideLastMs) {
        // A later ride: the whole track follows the one left open, after a pause.
        c.reopenAtMs = ms(track.points.front().time);
        return c;
    }
    // The track was being recorded into this ride: the ride goes on where its record ends.
    c.reopenAtMs = rideLastMs;
    const std::size_t after = platform::ReplayLocationSource::firstPointAfter(track, static_cast<double>(rideLastMs) / 1000.0);
    c.firstPoint = after > 0 ? after - 1 : 0;
    return c;
}

std::int64_t KVHeadlessReplay::lastKnownMomentOfRide(KVStorageDelegate& storage, int rideId) {
    const auto ride = rideId >= 0 ? storage.getSessionInfo(rideId) : nullptr;
    if (!ride) return -1;
    std::int64_t last = std::max(ride->lastSessionSavedUnixTimeStampInMilliseconds(),
                                 ride->startUnixTimeStampInMilliseconds() + ride->durationInMilliseconds());
    // Points and samples are committed between the ride's saves; the reopened ride takes its
    // values from the newest of them (as the recovery does).
    const auto points = storage.getFullSessionData(rideId);
    if (!points.empty()) last = std::max(last, points.back()->unixTimeStampInMilliseconds());
    auto newest = [&last](const auto& samples) {
        if (!samples.empty())
            last = std::max(last, static_cast<std::int64_t>(samples.back()->timestamp().secondsSince1970 * 1000.0));
    };
    newest(storage.loadHeartrateDataForSession(rideId));
    newest(storage.loadSpeedDataForSession(rideId));
    newest(storage.loadCadenceDataForSession(rideId));
    return last;
}

std::vector<KVModuleClass> KVHeadlessReplay::applicationModuleList() {
    // Referencing the recording modules makes sure they are linked in and known by name.
    const KVModuleClass known[] = {KVDistanceModule::moduleClass(),  KVSpeedModule::moduleClass(),
                                   KVElevationModule::moduleClass(), GPSModule::moduleClass(),
                                   SessionModule::moduleClass(),     KVHeartrateModule::moduleClass(),
                                   KVCadenceModule::moduleClass(),   KVSensorModule::moduleClass()};
    (void)known;
    (void)kvLeastModuleClasses();
    static const char* const names[] = {
        "KVDistanceModule", "KVSpeedModule", "KVElevationModule", "GPSModule", "SessionModule",
        "KVAudioSessionModule", "VoiceFeedbackModule", "RemoteControlModule", "TwitterModule",
        "FacebookModule", "KVFInternetReachabilityModule", "KVServerModule", "BatteryModule",
        "KVHeartrateModule", "KVCadenceModule", "KVSpeedModule", "LiveTrackingModule",
        "KVSensorModule", "KVWeatherModule", "KVMusicPlayerModule", "KViCloudModule",
        "KVFRouteModule", "KVFGradeModule"};
    std::vector<KVModuleClass> list;
    for (const char* n : names)
        if (auto c = KVModuleClass::named(n); c.valid()) list.push_back(c);
    return list;
}

std::shared_ptr<KVHeadlessReplay> KVHeadlessReplay::prepare(platform::Track track, Options options, double leadSeconds) {
    if (track.points.empty()) return nullptr;
    auto replay = std::shared_ptr<KVHeadlessReplay>(new KVHeadlessReplay());
    auto& loop = platform::MainLoop::main();
    loop.adoptCurrentThreadAsMain();

    replay->rideStartMs_ = static_cast<std::int64_t>(std::floor(track.points.front().time * 1000.0));
    std::int64_t reopenAtMs = replay->rideStartMs_;
    if (options.storage) {
        replay->openRideId_ = options.storage->getActiveSessionId();
        if (replay->openRideId_ >= 0 && (options.openRide == OpenRide::Resume || options.openRide == OpenRide::AddPause)) {
            const std::int64_t last = lastKnownMomentOfRide(*options.storage, replay->openRideId_);
            if (last >= 0) {
                const Continuation c = continuationOf(track, last);
                replay->firstPoint_ = c.firstPoint;
                replay->rideStartMs_ = reopenAtMs = c.reopenAtMs;
            }
        }
    }
    // The start-up runs in the lead before the ride is reopened or started.
    loop.useVirtualClock(reopenAtMs - static_cast<std::int64_t>(std::llround(std::max(0.0, leadSeconds) * 1000.0)));

    // The sensors go on from the same fix as the positions, reading the same points, sampled on
    // the moments the replay of the whole track samples them (its start-up begins in the lead).
    const double sampledFrom = track.points.front().time - std::max(0.0, leadSeconds);
    replay->replay_ = platform::TrackReplay::make(std::move(track), replay->firstPoint_);
    replay->replay_->sensors().setSampledFromTrackTime(sampledFrom);
    replay->replay_->install();

    std::vector<int> answers;
    switch (options.openRide) {
        case OpenRide::Close: answers = {1}; break;
        case OpenRide::Delete: answers = {2}; break;
        case OpenRide::Resume: answers = {0, 1}; break;    // resume, without the time away
        case OpenRide::AddPause: answers = {0, 0}; break;  // resume, adding the time away
    }
    replay->answering_ = std::make_shared<Answering>(std::move(answers), reopenAtMs);
    replay->answering_->inner = KVAlertView::presenter();
    KVAlertView::setPresenter(replay->answering_);
    replay->installed_ = true;
    replay->options_ = std::move(options);
    return replay;
}

KVHeadlessReplay::~KVHeadlessReplay() { restore(); }

void KVHeadlessReplay::restore() {
    if (!installed_) return;
    installed_ = false;
    if (replay_) {
        replay_->stop();
        replay_->uninstall();
    }
    if (KVAlertView::presenter() == answering_) KVAlertView::setPresenter(answering_->inner);
}

KVHeadlessReplay::Result KVHeadlessReplay::record() {
    Result result;
    result.openRideId = openRideId_;
    if (recorded_ || !installed_) {
        result.error = "the replay was already recorded";
        return result;
    }
    recorded_ = true;
    auto& loop = platform::MainLoop::main();
    auto framework = KVFramework::sharedKVFramework();
    result.storage = framework->storage();

    auto sessions = SessionModule::sharedSessionModule();
    // The start-up may have put its own presenter in place (and shown the question about a ride
    // left open with it): the rider answers through it.
    if (KVAlertView::presenter() != answering_) {
        answering_->inner = KVAlertView::presenter();
        KVAlertView::setPresenter(answering_);
        if (sessions)
            if (auto shown = sessions->currentAlert(); shown && shown->isVisible()) answering_->answer(shown);
    }
    if (sessions && openRideId_ >= 0) {
        // The application asks when its main screen appears; if it did not (yet), ask now.
        if (!answering_->asked() && !sessions->sessionValid()) sessions->checkForOpenSessionNow();
        loop.runUntilIdle();
        loop.runUntilIdle();
        result.openRideNotStored = sessions->openRideAnswerNotStored();
        if (!result.openRideNotStored.empty()) {
            restore();
            result.error = "the answer to ride " + std::to_string(openRideId_) + " left open was not stored";
            return result;
        }
        if (options_.onOpenRide) options_.onOpenRide(openRideId_, options_.openRide);
    }

    // The start-up may have finished early: the ride is reopened, and begins, at its own time.
    auto advanceTo = [&loop](std::int64_t ms) {
        if (const std::int64_t early = ms - loop.nowMs(); early > 0) loop.advance(static_cast<double>(early) / 1000.0);
        loop.runUntilIdle();
    };
    advanceTo(rideStartMs_);
    if (auto elevation = KVElevationModule::sharedKVElevationModule())
        elevation->tileManager()->setReachability([] { return false; });
    bool started = false;
    if (options_.startRide && sessions && result.storage) {
        options_.startRide();
        loop.runUntilIdle();
        started = sessions->sessionValid() && !sessions->sessionPausedByUser();
    } else {
        // A reopened ride waits in the rider's pause, without a duration timer; the rider who
        // goes on recording taps resume at once, so no time is lost or added.
        if (sessions && sessions->sessionValid() && sessions->sessionPausedByUser())
            sessions->resumeSessionByTrigger(KVSessionPause::kTriggerUser);

        // 1234 asks the rider at every start; headless there is no one to ask: a bicycle ride.
        // The rider's choice to be asked stays in the settings (they are saved during the ride).
        auto settings = framework->settings();
        const bool ask = settings && settings->lastSportType() == KVSportTypesHelper::kSportTypeAsk;
        if (ask) settings->setLastSportType(KVSportTypesHelper::kSportTypeCycling);

        // The ride screen asks whether to track the ride live when the setting says "ask" (2);
        // headless no one answers, so only "on" (1) tracks it.
        if (auto live = LiveTrackingModule::sharedLiveTrackingModule(); live && sessions && !sessions->sessionValid())
            live->setLiveTrackingEnabled(settings && settings->liveTrackingMode() == 1);
        started = sessions && result.storage && (sessions->sessionValid() || sessions->startSession());
        if (ask) settings->setLastSportType(KVSportTypesHelper::kSportTypeAsk);
    }
    if (!started) {
        restore();
        if (!sessions || !result.storage) {
            result.error = "the session module is not running";
        } else {
            const std::string reason = result.storage->newSessionFailureReason();
            result.error = "the ride could not be stored" + (reason.empty() ? std::string() : ": " + reason);
        }
        return result;
    }
    result.ride = sessions->curSession();
    const std::int32_t rideId = result.ride->lokalSessionID();
    if (options_.onRideStarted) options_.onRideStarted();

    bool finished = false;
    auto& source = replay_->positions();
    source.setFinishedHandler([&] {
        finished = true;
        loop.quit();
    });
    // Storage that stops taking the ride ends the replay there: nothing after it is stored.
    bool storageFailed = false;
    platform::ObserverBag storageObserver;
    storageObserver.add(platform::NotificationCenter::defaultCenter().addObserver(
        kNotifyStorageFailedForSession, nullptr, [&](const platform::Notification& n) {
            const auto* info = n.userObject().asDictionary();
            const auto id = info ? info->find("sessionId") : platform::Dictionary::const_iterator{};
            if (!info || id == info->end() || id->second.toInt(-1) != rideId) return;
            storageFailed = finished = true;
            loop.quit();
        }));
    replay_->start(static_cast<double>(rideStartMs_) / 1000.0);
    if (finished) {
        // Nothing of the track was left to play.
    } else if (options_.pace <= 0) {
        loop.run();  // jumps from timer to timer until the last point went out
    } else {
        using clock = std::chrono::steady_clock;
        auto last = clock::now();
        while (!finished) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const auto now = clock::now();
            loop.advance(std::chrono::duration<double>(now - last).count() * options_.pace);
            last = now;
        }
    }
    source.setFinishedHandler({});
    replay_->stop();
    storageObserver.clear();
    // A failure of the last writes is known once they have had their turn.
    if (!storageFailed) storageFailed = result.storage->writeFailureOfSession(rideId).has_value();
    if (!storageFailed) {
        if (options_.stopRide) {
            options_.stopRide();
            loop.runUntilIdle();
        }
        if (sessions->sessionValid()) sessions->stopSession();
    }
    restore();

    result.recorded = true;
    if (auto delegate = framework->delegate()) result.rider = delegate->currentUser();
    result.pointsStored = result.storage->countOfSessionData(rideId);
    result.storageFailure = result.storage->writeFailureOfSession(rideId);
    return result;
}

KVHeadlessReplay::Result KVHeadlessReplay::run(const platform::Track& track, Options options) {
    if (track.points.empty()) {
        Result result;
        result.error = "the track has no points";
        return result;
    }
    if (!options.storage) options.storage = std::make_shared<KVMemoryStorage>();
    auto storage = options.storage;
    auto settings = options.settings ? options.settings : std::make_shared<KVDefaultFrameworkSettings>();
    auto modules = options.modules.empty() ? applicationModuleList() : options.modules;
    auto replay = prepare(track, std::move(options));

    auto delegate = std::make_shared<KVHeadlessFrameworkDelegate>();
    KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
        delegate, settings, storage, modules);
    if (auto sensors = KVSensorModule::sharedKVSensorModule()) {
        const auto& listener = sensors->wahooListener();
        listener->activateHeartrateSensor();
        listener->activateCadenceSensor();
        listener->activateSpeedSensor();
        sensors->startListening();
    }
    Result result = replay->record();
    result.delegate = delegate;
    return result;
}
