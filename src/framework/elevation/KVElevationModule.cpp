/*
 * Turns positions into altitudes and feeds them to the current ride. A trace point goes through
 * tile lookup, choice of source, offset correction and averaging; the result becomes a sample in
 * the ride and the input of the calculator, whose totals are copied back to the ride. Positions
 * that make no trace point update only the current altitude and its source. The session callbacks
 * decide when the calculator is replaced, seeded from the ride or dropped.
 */
#include "framework/elevation/KVElevationModule.h"

#include <mutex>

#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/elevation/KVStatefulElevationCalculator.h"
#include "framework/records/KVElevation.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "framework/server/KVFInternetReachabilityModule.h"
#include "framework/server/KVServerOperation.h"
#include "framework/session/SessionModule.h"
#include "platform/MainLoop.h"

KV_REGISTER_MODULE(KVElevationModule)

namespace {
// -32768 is exact in float, so comparing with == and != is reliable.
constexpr float kUndefined = static_cast<float>(kUndefinedValue);
constexpr std::size_t kAveragedValues = 5;

std::mutex& providerMutex() {
    static std::mutex m;
    return m;
}
std::function<std::shared_ptr<KVSession>()>& providerSlot() {
    static std::function<std::shared_ptr<KVSession>()> p;
    return p;
}
}  // namespace

KVElevationModule::KVElevationModule() : tileManager_(KVElevationTileManager::create()) {
    // Tiles are only fetched while the internet is reachable (no reachability module: never),
    // and every tile request is signed like a web-service request.
    tileManager_->setReachability([] {
        auto reachability = KVFInternetReachabilityModule::sharedKVFInternetReachabilityModule();
        return reachability && reachability->isInternetReachable();
    });
    tileManager_->setRequestAuthenticator(
        [](platform::HttpRequest& request) { KVServerOperation::setupApplicationAuthentication(request); });
}

KVElevationModule::~KVElevationModule() = default;

void KVElevationModule::setCurrentSessionProvider(std::function<std::shared_ptr<KVSession>()> provider) {
    std::lock_guard lock(providerMutex());
    providerSlot() = std::move(provider);
}

std::shared_ptr<KVSession> KVElevationModule::currentSession() const {
    // The provider is copied under the lock and called after its release, so a provider that
    // itself sets a new one does not deadlock.
    std::function<std::shared_ptr<KVSession>()> p;
    {
        std::lock_guard lock(providerMutex());
        p = providerSlot();
    }
    // A provider's answer is final: if it returns null, the session module is not asked.
    if (p) return p();
    const auto* sessionModule = KVModuleClass::instancePointer<SessionModule>();
    return sessionModule ? sessionModule->curSession() : nullptr;
}

void KVElevationModule::setSettings(std::shared_ptr<KVFrameworkSettings> settings) {
    KVModule::setSettings(settings);
    // Held weakly so that the tile manager's callback does not keep the settings alive; once they
    // are gone the address is empty.
    std::weak_ptr<KVFrameworkSettings> weak = settings;
    tileManager_->setRelayBaseUrlProvider([weak]() -> std::string {
        auto s = weak.lock();
        return s ? s->elevationTileServerBaseUrl() : std::string();
    });
}

std::shared_ptr<KVElevationCalculatorProtocol> KVElevationModule::elevationCalculator() const {
    auto c = std::make_shared<KVStatefulElevationCalculator>();
    c->setThreshold(settings_ ? settings_->elevationServiceCanyonThreshold() : 0.0f);
    return c;
}

bool KVElevationModule::isElevationAccuracyGood(double verticalAccuracy) const {
    // Without settings the limit is 0 and no accuracy passes. The limit itself is still good; zero
    // and negative accuracies are not.
    const int32_t limit = settings_ ? settings_->maxValidGpsVerticalAccuracy() : 0;
    return verticalAccuracy > 0 && verticalAccuracy <= limit;
}

float KVElevationModule::averagedElevationForElevation(float elevation) {
    // An undefined altitude is not stored, but the average of the earlier ones is still returned.
    // After 100, 102, 104, 106 and 108 the answer is 104; adding 110 pushes out 100 and gives 106.
    if (elevationValid(elevation)) elevationArray_.push_back(elevation);
    if (elevationArray_.empty()) return kUndefined;
    while (elevationArray_.size() > kAveragedValues) elevationArray_.pop_front();
    float sum = 0;
    for (float e : elevationArray_) sum += e;
    return sum / static_cast<float>(elevationArray_.size());
}

float KVElevationModule::calculateElevationForLocation(const std::shared_ptr<KVLocation>& point) {
    if (!point) return kUndefined;
    const double lat = point->latitude(), lon = point->longitude();
    tileManager_->ensureTilesAreAvailableForLatitudeAndLongitude(lat, lon);
    auto set = tileManager_->bestElevationTileSetForLatitudeAndLongitude(lat, lon);
    const float t = tileManager_->elevationForLatitudeAndLongitudeTileSetToUse(lat, lon, *set);
    float a = point->altitude();

    int32_t source;
    if (elevationValid(t)) source = kElevationSourceTiles;
    else if (isElevationAccuracyGood(point->v_accuracy())) source = kElevationSourceGPS;
    else return kUndefined;

    // Has to run before the source is overwritten below. With a last averaged altitude of 250 and
    // a satellite altitude of 262 the offset is -12, so this point gives 250 and a following 265
    // gives 253, without a jump at the change of source.
    if (!elevationValid(t) && currentElevationSource_ == kElevationSourceTiles)
        gpsToElevationTileOffset_ = currentElevation_ - a;  // the tiles just ran out
    currentElevationSource_ = source;
    // Until a change from tiles to GPS has been seen in the ride, the offset is undefined and the
    // satellite altitude is used unshifted.
    if (source == kElevationSourceGPS && elevationValid(gpsToElevationTileOffset_)) a += gpsToElevationTileOffset_;

    auto session = currentSession();
    // The delegate may supply its own kind of sample; without a delegate, or if it returns null, a
    // plain one is used.
    std::shared_ptr<KVElevation> sample = delegate_ ? delegate_->newElevation() : nullptr;
    if (!sample) sample = std::make_shared<KVElevation>();
    if (session) {
        sample->setSessionId(session->lokalSessionID());
        sample->setDuration(session->durationInMilliseconds());
        sample->setDistance(session->distanceInMeter());
    }
    sample->setTimestamp(platform::Date{platform::MainLoop::main().now()});
    if (elevationValid(t)) {
        sample->setElevation(t);
        sample->setSourceType(kElevationSourceTiles);
        sample->setTileSetId(set->tileSetId());
    } else {
        sample->setElevation(a);
        sample->setSourceType(kElevationSourceGPS);
    }
    // Averaging comes before the sample is stored and counted, so the ride, the current altitude
    // and the calculator all get the same smoothed value.
    sample->setElevation(averagedElevationForElevation(sample->elevation()));
    currentElevation_ = sample->elevation();

    if (session) appendRecord(session->elevationArray(), sample);
    if (elevationCalculator_) {
        elevationCalculator_->addElevationFromSource(sample->elevation(), sample->sourceType());
        if (session) {
            // The ride's totals are replaced, not increased: the calculator holds the running
            // sums. A calculator put in during a ride must therefore be seeded first.
            session->setElevationGain(elevationCalculator_->elevationGain());
            session->setElevationLoss(elevationCalculator_->elevationLoss());
        }
    }
    return currentElevation_;
}

// Uses the raw value, with neither averaging nor offset, so these positions do not affect the
// smoothing of trace points. With no tile value and poor accuracy it returns the last known
// altitude, where calculateElevationForLocation returns the undefined one.
float KVElevationModule::calculateElevationForCLLocation(const platform::Location& location) {
    tileManager_->ensureTilesAreAvailableForLatitudeAndLongitude(location.latitude, location.longitude);
    auto set = tileManager_->bestElevationTileSetForLatitudeAndLongitude(location.latitude, location.longitude);
    const float t = tileManager_->elevationForLatitudeAndLongitudeTileSetToUse(location.latitude, location.longitude, *set);
    if (elevationValid(t)) {
        currentElevation_ = t;
        currentElevationSource_ = kElevationSourceTiles;
    } else if (isElevationAccuracyGood(location.verticalAccuracy)) {
        currentElevation_ = static_cast<float>(location.altitude);
        currentElevationSource_ = kElevationSourceGPS;
    }
    return currentElevation_;
}

void KVElevationModule::sessionWillStart() {
    KVSessionAwareObject::sessionWillStart();
    elevationCalculator_ = elevationCalculator();
    // An offset measured in an earlier ride must not shift this one's satellite altitudes.
    gpsToElevationTileOffset_ = kUndefined;
}

void KVElevationModule::continueCountingFromRide() {
    auto c = elevationCalculator();
    if (auto session = currentSession()) {
        // With 120 m of ascent already in the ride, counting goes on from 120; an unseeded
        // calculator would overwrite that figure at the next trace point.
        c->setElevationGain(session->elevationGain());
        c->setElevationLoss(session->elevationLoss());
    }
    elevationCalculator_ = c;
}

void KVElevationModule::sessionDidResumeOld() {
    KVSessionAwareObject::sessionDidResumeOld();
    continueCountingFromRide();
}

void KVElevationModule::sessionResumed() {
    KVSessionAwareObject::sessionResumed();
    const auto* sessions = KVModuleClass::instancePointer<SessionModule>();
    // After an ordinary pause the calculator stays in place and keeps its state.
    if (!sessions || !sessions->resumedFromUnriddenPause() || !elevationCalculator_) return;
    continueCountingFromRide();
    // Nor are the altitudes before the pause averaged into the first ones after it.
    elevationArray_.clear();
}

void KVElevationModule::sessionReset() {
    KVSessionAwareObject::sessionReset();
    // From here on trace points still get an altitude, but no ascent or descent is counted until a
    // calculator is set again.
    elevationCalculator_.reset();
    elevationArray_.clear();
}
