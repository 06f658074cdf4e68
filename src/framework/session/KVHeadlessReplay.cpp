#include "framework/session/KVHeadlessReplay.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "framework/common/KVSportTypesHelper.h"
#include "framework/core/KVDefaultFrameworkSettings.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVStorageDelegate.h"
#include "framework/distance/KVDistanceModule.h"
#include "framework/elevation/KVElevationModule.h"
#include "framework/gps/GPSModule.h"
#include "framework/modules/KVLeastModules.h"
#include "framework/records/KVSession.h"
#include "framework/session/SessionModule.h"
#include "framework/speed/KVSpeedModule.h"
#include "framework/storage/KVHeadlessFrameworkDelegate.h"
#include "framework/storage/KVMemoryStorage.h"
#include "platform/MainLoop.h"
#include "platform/location/ReplayLocationSource.h"

namespace {

// Answers the recovery question at once, as the rider would.
class Answering : public KVAlertPresenter {
public:
    explicit Answering(std::vector<int> answers) : answers_(std::move(answers)) {}
    void presentAlert(const std::shared_ptr<KVAlertView>& alert) override {
        if (next_ < answers_.size()) platform::MainLoop::main().post([alert, i = answers_[next_++]] { alert->clickButtonAtIndex(i); });
    }
    void dismissAlert(const std::shared_ptr<KVAlertView>&, bool) override {}

private:
    std::vector<int> answers_;
    std::size_t next_ = 0;
};

void answerOpenRide(SessionModule& sessions, const KVHeadlessReplay::Options& options, KVHeadlessReplay::Result& result) {
    using OpenRide = KVHeadlessReplay::OpenRide;
    std::vector<int> answers;
    switch (options.openRide) {
        case OpenRide::Close: answers = {1}; break;
        case OpenRide::Delete: answers = {2}; break;
        case OpenRide::Resume: answers = {0, 1}; break;    // resume, without the time away
        case OpenRide::AddPause: answers = {0, 0}; break;  // resume, adding the time away
    }
    auto previous = KVAlertView::presenter();
    KVAlertView::setPresenter(std::make_shared<Answering>(answers));
    sessions.checkForOpenSessionNow();
    platform::MainLoop::main().runUntilIdle();
    platform::MainLoop::main().runUntilIdle();
    KVAlertView::setPresenter(previous);
    if (options.onOpenRide) options.onOpenRide(result.openRideId, options.openRide);
}

}  // namespace

std::vector<KVModuleClass> KVHeadlessReplay::applicationModuleList() {
    // Referencing the recording modules makes sure they are linked in and known by name.
    const KVModuleClass known[] = {KVDistanceModule::moduleClass(), KVSpeedModule::moduleClass(),
                                   KVElevationModule::moduleClass(), GPSModule::moduleClass(),
                                   SessionModule::moduleClass()};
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

KVHeadlessReplay::Result KVHeadlessReplay::run(const platform::Track& track, Options options) {
    Result result;
    if (track.points.empty()) {
        result.error = "the track has no points";
        return result;
    }
    auto& loop = platform::MainLoop::main();
    loop.adoptCurrentThreadAsMain();
    result.storage = options.storage ? options.storage : std::make_shared<KVMemoryStorage>();

    // A ride left open continues from its last save: the clock must not run back behind it.
    std::int64_t clockMs = static_cast<std::int64_t>(std::floor(track.points.front().time * 1000.0));
    result.openRideId = result.storage->getActiveSessionId();
    if (result.openRideId >= 0 && (options.openRide == OpenRide::Resume || options.openRide == OpenRide::AddPause))
        if (auto open = result.storage->getSessionInfo(result.openRideId))
            clockMs = std::max({clockMs, open->lastSessionSavedUnixTimeStampInMilliseconds() + 1000,
                                open->startUnixTimeStampInMilliseconds() + open->durationInMilliseconds() + 1000});
    loop.useVirtualClock(clockMs);

    auto source = platform::ReplayLocationSource::make(track, 1.0);
    source->installAsFactory();

    result.delegate = std::make_shared<KVHeadlessFrameworkDelegate>();
    auto settings = options.settings ? options.settings : std::make_shared<KVDefaultFrameworkSettings>();
    // 1234 asks the rider at every start; headless there is no one to ask: a bicycle ride.
    if (settings->lastSportType() == 1234) settings->setLastSportType(KVSportTypesHelper::kSportTypeCycling);
    KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
        result.delegate, settings, result.storage,
        options.modules.empty() ? applicationModuleList() : options.modules);

    if (auto elevation = KVElevationModule::sharedKVElevationModule())
        elevation->tileManager()->setReachability([] { return false; });

    auto sessions = SessionModule::sharedSessionModule();
    if (sessions && result.openRideId >= 0) answerOpenRide(*sessions, options, result);
    if (!sessions || (!sessions->sessionValid() && !sessions->startSession())) {
        platform::LocationManager::setFactory({});
        result.error = sessions ? "the ride could not be stored" : "the session module is not running";
        return result;
    }
    result.ride = sessions->curSession();
    if (options.onRideStarted) options.onRideStarted();

    bool finished = false;
    source->setFinishedHandler([&] {
        finished = true;
        loop.quit();
    });
    source->start();
    if (options.pace <= 0) {
        loop.run();  // jumps from timer to timer until the last point went out
    } else {
        using clock = std::chrono::steady_clock;
        auto last = clock::now();
        while (!finished) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const auto now = clock::now();
            loop.advance(std::chrono::duration<double>(now - last).count() * options.pace);
            last = now;
        }
    }
    source->stop();
    sessions->stopSession();
    platform::LocationManager::setFactory({});

    result.recorded = true;
    result.pointsStored = result.storage->getFullSessionData(result.ride->lokalSessionID()).size();
    return result;
}
