#include "framework/session/KVHeadlessReplay.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "framework/core/KVDefaultFrameworkSettings.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVStorageDelegate.h"
#include "framework/distance/KVDistanceModule.h"
#include "framework/elevation/KVElevationModule.h"
#include "framework/gps/GPSModule.h"
#include "framework/records/KVSession.h"
#include "framework/session/SessionModule.h"
#include "framework/speed/KVSpeedModule.h"
#include "framework/storage/KVHeadlessFrameworkDelegate.h"
#include "framework/storage/KVMemoryStorage.h"
#include "platform/MainLoop.h"
#include "platform/location/ReplayLocationSource.h"

std::vector<KVModuleClass> KVHeadlessReplay::applicationModuleList() {
    // Referencing the recording modules makes sure they are linked in and known by name.
    const KVModuleClass known[] = {KVDistanceModule::moduleClass(), KVSpeedModule::moduleClass(),
                                   KVElevationModule::moduleClass(), GPSModule::moduleClass(),
                                   SessionModule::moduleClass()};
    (void)known;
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
    loop.useVirtualClock(static_cast<std::int64_t>(std::floor(track.points.front().time * 1000.0)));

    auto source = platform::ReplayLocationSource::make(track, 1.0);
    source->installAsFactory();

    result.storage = options.storage ? options.storage : std::make_shared<KVMemoryStorage>();
    result.delegate = std::make_shared<KVHeadlessFrameworkDelegate>();
    auto settings = options.settings ? options.settings : std::make_shared<KVDefaultFrameworkSettings>();
    KVElevationModule::setCurrentSessionProvider([] {
        auto s = SessionModule::sharedSessionModule();
        return s ? s->curSession() : nullptr;
    });
    KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
        result.delegate, settings, result.storage,
        options.modules.empty() ? applicationModuleList() : options.modules);

    auto sessions = SessionModule::sharedSessionModule();
    if (!sessions || !sessions->startSession()) {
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
