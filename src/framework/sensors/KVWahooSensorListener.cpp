/*
 * Turns what the sensor connector reports into the values and statuses of up to four KVSensor
 * objects and announces the changes as notifications. Connector callbacks pass through onMain, so
 * their handlers run one after another on the main loop, and notifications raised inside a handler
 * wait until it is done. A kind must be activated first, which creates its object and sets its
 * flag; startListening then takes the connector's delegate slot, and a usable connector state
 * starts the requests. Samples update the sensors by kind, while main-loop time-outs bring heart
 * rate, speed and cadence back to 0 when nothing new arrives.
 */
#include "framework/sensors/KVWahooSensorListener.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/common/KVHelper.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/records/KVCadence.h"
#include "framework/records/KVHeartrate.h"
#include "framework/records/KVSession.h"
#include "framework/session/SessionModule.h"
#include "platform/ApplicationEvents.h"

namespace ps = platform::sensors;

namespace {

// A std::string counts NUL characters as part of its text, so "abc" followed by a NUL would not
// equal "abc". The parameter is taken by value, so the caller's text stays as it was.
std::string withoutNuls(std::string text) {
    std::erase(text, '\0');
    return text;
}

// Without an active ride the answer is 0, which stays under any positive limit it is compared
// with.
std::int32_t sessionDurationMs() {
    auto ride = SessionModule::activeSession();
    return ride ? ride->durationInMilliseconds() : 0;
}

// Whether the ride, left open by a program that ended and taken up by this one, was left with a
// sensor of this kind connected: its last sample of the kind came within two of the modules' 5 s
// rhythms before the ride's last known moment. Such a sensor is the rider's own, whose pairing
// went with that program (a replay's live in memory only).
bool rideWasLeftWithSensorOf(std::int32_t code) {
    // Each of the three can be absent: the module, an active ride, or the moment the ride was
    // taken up from. Lacking one of them, the answer is no.
    const auto* sessions = KVModuleClass::instancePointer<SessionModule>();
    const auto ride = SessionModule::activeSession();
    const auto left = sessions ? sessions->takenUpFromMs() : std::nullopt;
    if (!ride || !left) return false;
    // Only the newest sample is looked at, so the arrays must be in time order. With a last known
    // moment of 100,000 ms, a sample at 91 s (91,000 ms) counts because it is not before 90,000,
    // while one at 89 s does not.
    auto lastWithin = [&](const auto& samples) {
        return !samples.empty() && samples.back() &&
               samples.back()->timestamp().secondsSince1970 * 1000.0 >= static_cast<double>(*left) - 10'000.0;
    };
    if (code == ps::kCodeHeartrate) return lastWithin(ride->heartrateArray());
    // A combined sensor is judged by its cadence samples alone. Speed-only and footpod sensors
    // have no branch here and are answered no.
    if (code == ps::kCodeCadence || code == ps::kCodeSpeedCadence) return lastWithin(ride->cadenceArray());
    return false;
}

}  // namespace

KVWahooSensorListener::KVWahooSensorListener() {
    // The constructor only stores each duration and what to do at its end. Nothing is scheduled
    // before the first restartTimer.
    heartrateTimeoutTimer_ = {kHeartrateTimeoutSeconds, [this] { heartrateTimeout(); }};
    // Reports 0 rpm together with the total the sensor already holds, so the revolution count does
    // not fall back when the wheel stops. The crank below does the same with its own key.
    wheel_.timeout = {kSpeedTimeoutSeconds, [this] {
                          if (speedSensor_)
                              revolutionReading(speedSensor_, wheel_, 0, speedSensor_->additionalInt32(wheel_.key),
                                                speedSensor_->signalStrength());
                      }};
    crank_.timeout = {kCadenceTimeoutSeconds, [this] {
                          if (cadenceSensor_)
                              revolutionReading(cadenceSensor_, crank_, 0, cadenceSensor_->additionalInt32(crank_.key),
                                                cadenceSensor_->signalStrength());
                      }};
}

// Delayed calls are registered with this object as their owner and capture a plain this, so they
// must be cancelled before it goes. Callbacks queued by onMain need no cancelling: they hold a
// weak pointer and find out for themselves.
KVWahooSensorListener::~KVWahooSensorListener() { platform::MainLoop::main().cancelAll(this); }

// ---- activation and questions

void KVWahooSensorListener::activate(std::shared_ptr<KVSensor>& slot, bool& flag, std::int32_t type) {
    // A second activation keeps the existing object, with its values and everyone who holds it.
    if (flag) return;
    flag = true;
    slot = std::make_shared<KVSensor>();
    slot->setSensorType(type);
    // Written straight to the new object, so activating a sensor posts no status notification.
    slot->setSensorStatus(sensorStatusNotConnected());
}

// Activation requests no connection by itself. The flag is read when connectSensors next runs: on
// a connector state, on a session reset or after the pairings were reset.
void KVWahooSensorListener::activateHeartrateSensor() {
    activate(heartrateSensor_, listenForHeartrateSensor_, KVSensor::kTypeHeartRate);
}
void KVWahooSensorListener::activateSpeedSensor() { activate(speedSensor_, listenForSpeedSensor_, KVSensor::kTypeWheelSpeed); }
void KVWahooSensorListener::activateCadenceSensor() {
    activate(cadenceSensor_, listenForCadenceSensor_, KVSensor::kTypeCadence);
}
void KVWahooSensorListener::activateStrideSensor() { activate(strideSensor_, listenForStrideSensor_, KVSensor::kTypeStride); }

// Stored parameters that are still a wildcard mean that no device is paired. The shared connector
// stands in when this listener has none yet, so the question can be asked before startListening.
bool KVWahooSensorListener::isSensorPairedOfType(std::int32_t sensorCode) const {
    auto c = connector_ ? connector_ : Connector::shared();
    return !c->pairings().storedParams(sensorCode).wildcard;
}

// Forgets the stored devices of one code and does not itself disconnect anything, unlike
// resetPairedSensors.
void KVWahooSensorListener::removeAllPairedSensorsOfType(std::int32_t sensorCode) {
    auto c = connector_ ? connector_ : Connector::shared();
    for (const auto& params : c->pairings().storedDeviceParams(sensorCode)) c->pairings().removeDeviceParams(sensorCode, params);
}

// This and the next questions answer false while there is no connector.
bool KVWahooSensorListener::isAntPlusDongleConnected() const { return connector_ && connector_->isAntPlusDongleConnected(); }
bool KVWahooSensorListener::isBTLEEnabled() const { return connector_ && connector_->isBTLEEnabled(); }
bool KVWahooSensorListener::isCommunicationHardwareConnected() const {
    return connector_ && connector_->isCommunicationHardwareReady();
}

// A code without an entry has had no retry. The lookup uses find because operator[] would insert
// an entry and is not available in a const method.
int KVWahooSensorListener::retryCount(std::int32_t sensorCode) const {
    auto it = failedSensorConnectionRequest_.find(sensorCode);
    return it == failedSensorConnectionRequest_.end() ? 0 : it->second;
}

bool KVWahooSensorListener::isBluetoothAdapterMissing() const {
    return connector_ && isBTLEEnabled() && (connector_->state() & ps::kStateNoAdapter);
}

std::int32_t KVWahooSensorListener::sensorStatusNotConnected() const {
    // Without an adapter nothing is being searched for, whatever the switch says.
    return isBTLEEnabled() && !isBluetoothAdapterMissing() ? KVSensor::kStatusListening : KVSensor::kStatusNotConnected;
}

// Fills in only the efficiency, which is the one field signalStrengthOf reads from a sample.
float KVWahooSensorListener::getSensorSignalStrength(const Connection& connection) {
    Connection::Sample s;
    s.efficiency = connection.signalEfficiency();
    return signalStrengthOf(connection, s);
}

// The state is a set of bits, so several texts can be joined: active and connected together give
// "active | connected". No state at all and the value 0 are answered first, and a value with none
// of the known bits ends as "unknown state".
std::string KVWahooSensorListener::stringForConnectorState(std::optional<std::uint32_t> state) {
    if (!state) return "(null)";
    if (*state == 0) return "not connected";
    std::string text;
    if (*state & ps::kStateActive) text += "active ";
    if (*state & ps::kStateBTLEEnabled) text += "| BT40 enabled";
    if (*state & ps::kStateBondingMode) text += "| BT Bonding mode";
    if (*state & ps::kStateConnected) text += "| connected";
    if (*state & ps::kStateReset) text += "| reset";
    if (*state & ps::kStateNoAdapter) text += "| no adapter";
    return text.empty() ? "unknown state" : text;
}

std::string KVWahooSensorListener::stringForConnectionStatus(std::int32_t status) {
    switch (status) {
        case ps::kConnectionIdle: return "idle";
        case ps::kConnectionConnecting: return "connecting";
        case ps::kConnectionConnected: return "connected";
        case ps::kConnectionInterrupted: return "interrupted";
        case ps::kConnectionDisconnecting: return "disconnecting";
        default: return "unknown connection status";
    }
}

std::string KVWahooSensorListener::stringForSensorCode(std::int32_t sensorCode) {
    switch (sensorCode) {
        case ps::kCodeNone: return "(none)";
        case ps::kCodeSpeed: return "Speed";
        case ps::kCodeCadence: return "Cadence";
        case ps::kCodeSpeedCadence: return "Speed/Cadence";
        case ps::kCodeFootpod: return "Footpod";
        case ps::kCodeHeartrate: return "HeartRate";
        default: return "(unknown)";
    }
}

// ---- start, stop, pairings

void KVWahooSensorListener::startListening() {
    if (!connector_) connector_ = Connector::shared();
    // The delegate slot serves as the mark of having started, so a second call neither resets the
    // maps nor registers the observers again.
    if (connector_->hasDelegate()) return;  // already started
    // Cleared before the delegate is set, so that the connector's first state is not taken for a
    // repeat and each code begins with its full number of retries.
    currentStateOfHardwareConnectors_.clear();
    failedSensorConnectionRequest_.clear();
    // shared_from_this needs the listener to be owned by a shared_ptr already; otherwise it
    // throws.
    connector_->setDelegate(shared_from_this());
    connector_->setSampleRate(kSampleRateSeconds);
    // Missing settings count as Bluetooth LE switched off.
    connector_->setBTLEEnabled(settings_ && settings_->wahooBTLEEnabled());

    auto& center = platform::NotificationCenter::defaultCenter();
    observers_.clear();
    observers_.add(center.addObserver(kNotifySettingsData, nullptr, [this](const auto&) { notifiedSettingsChanged(); }));
    observers_.add(center.addObserver(kNotifySessionReset, nullptr, [this](const auto&) { notifiedSessionReset(); }));
    // The two handlers work as a pair: the second turns back on only what the first turned off.
    if (KVHelper::isBackgroundSupported()) {
        observers_.add(center.addObserver(platform::kApplicationDidEnterBackground, nullptr,
                                          [this](const auto&) { disableBTLEBecauseEnterBackground(); }));
        observers_.add(center.addObserver(platform::kApplicationWillEnterForeground, nullptr,
                                          [this](const auto&) { enableBTLEBecauseEnterForeground(); }));
    }
    // Connecting begins with the first usable connector state.
}

void KVWahooSensorListener::stopListening() {
    if (connector_) connector_->disconnectAll();
    observers_.clear();
}

// Returns an empty text on success and also when there was nothing to reset; any other text is the
// reason for the failure.
std::string KVWahooSensorListener::resetPairedSensors() {
    failedSensorConnectionRequest_.clear();
    if (!connector_) return {};
    const auto all = connector_->connections(ps::kCodeNone);
    if (all.empty()) return {};  // nothing connected: the pairings stay
    // Forgotten on the disk first, in one write: pairings the disk still holds would pair the
    // sensors again at the next start, so until then they stay paired and connected.
    std::string why;
    // A failed write returns before anything is disconnected. The fallback text matters because an
    // empty one would tell the caller that the reset succeeded.
    if (!connector_->pairings().removeAllOfCodes(
            {ps::kCodeHeartrate, ps::kCodeSpeed, ps::kCodeCadence, ps::kCodeSpeedCadence, ps::kCodeFootpod}, &why))
        return why.empty() ? "the pairings could not be written" : why;
    auto& loop = platform::MainLoop::main();
    // Two resets in quick succession must lead to one reconnect, counted from the later one.
    if (delayedConnectSensors_) loop.cancel(delayedConnectSensors_);
    for (const auto& c : all) {
        // Disconnected while the delegate is still set, so a status change reported from within
        // disconnect() still reaches this listener. Clearing the delegate afterwards cuts off
        // later ones.
        c->disconnect();
        c->setDelegate({});
    }
    clearSensorHardwareInfos();
    delayedConnectSensors_ = loop.callAfter(kReconnectAfterResetSeconds, this, [this] {
        // The id belongs to a call that has now run; zeroing it keeps the next reset from
        // cancelling with a stale id.
        delayedConnectSensors_ = 0;
        connectSensors();
    });
    return {};
}

// ---- callbacks: handed to the main loop in the order they came

template <class Work>
void KVWahooSensorListener::onMain(Work work) {
    // callbacksQueued_ keeps the order across threads. If a state change from another thread is
    // waiting and a data tick then comes on the main thread, the tick is queued behind it instead
    // of overtaking it.
    auto& loop = platform::MainLoop::main();
    // A callback made on the main thread while none waits in the queue (the sample tick) is
    // handled at once: nothing can come before it.
    if (loop.isMainThread() && callbacksQueued_ == 0 && !handlingCallback_) {
        // While the flag is up, a callback made from inside this handler is queued instead of
        // running in the middle of it, and post() collects notifications instead of sending them.
        handlingCallback_ = true;
        work(*this);
        handlingCallback_ = false;
        // Flushed after the flag is down, so observers run when the handler's changes are complete
        // and may themselves cause further callbacks.
        flushPosts();
        return;
    }
    // Raised before the work is posted, so a main-thread callback that comes in between already
    // sees that something is waiting.
    ++callbacksQueued_;
    // Waiting work does not keep the listener alive; if the listener is gone by then, the work is
    // dropped.
    std::weak_ptr<KVWahooSensorListener> weak = weak_from_this();
    loop.post([weak, work = std::move(work)] {
        // This strong reference lasts to the end of the flush, so an observer that lets go of the
        // listener cannot destroy it halfway through.
        auto self = weak.lock();
        if (!self) return;
        --self->callbacksQueued_;
        self->handlingCallback_ = true;
        work(*self);
        self->handlingCallback_ = false;
        self->flushPosts();
    });
}

void KVWahooSensorListener::flushPosts() {
    // Taken out first: a callback handled at once from an observer flushes its own. The list's
    // memory is handed back for the next tick.
    decltype(pendingPosts_) posts;
    posts.swap(pendingPosts_);
    for (auto& [name, sensor] : posts) postNotificationNameObjectUserObject(name, nullptr, platform::Value::object(std::move(sensor)));
    posts.clear();
    // If observers caused new posts in the meantime, the list holding them is kept and the old
    // memory is let go.
    if (pendingPosts_.empty()) pendingPosts_.swap(posts);
}

void KVWahooSensorListener::connectorDidConnectSensor(const std::shared_ptr<Connector>&,
                                                      const std::shared_ptr<Connection>& connection) {
    // The lambda holds its own share of the connection, which keeps it alive while the work waits
    // in the queue.
    onMain([connection](KVWahooSensorListener& self) { self.handleSensorConnected(connection); });
}

void KVWahooSensorListener::connectorStateChanged(const std::shared_ptr<Connector>& connector, std::uint32_t state) {
    onMain([connector, state](KVWahooSensorListener& self) { self.handleConnectorState(connector, state); });
}

void KVWahooSensorListener::connectorHasData() {
    // Carries no sample: handleData reads the connections when it runs, which can be later than
    // the tick itself.
    onMain([](KVWahooSensorListener& self) { self.handleData(); });
}

void KVWahooSensorListener::connectionStatusChanged(const std::shared_ptr<Connection>& connection, std::int32_t status) {
    onMain([connection, status](KVWahooSensorListener& self) { self.handleConnectionStatus(connection, status); });
}

// ---- statuses

void KVWahooSensorListener::postStatus(const std::shared_ptr<KVSensor>& sensor) {
    post(kNotifySensorStatusChangedForSensor, sensor);
}

void KVWahooSensorListener::postData(const std::shared_ptr<KVSensor>& sensor) { post(kNotifyNewDataForSensor, sensor); }

// Inside a callback's handling: once it is done. Elsewhere (time-outs, calls from the rest of
// the system): on the next turn of the main loop.
void KVWahooSensorListener::post(const char* name, const std::shared_ptr<KVSensor>& sensor) {
    if (handlingCallback_) {
        pendingPosts_.emplace_back(name, sensor);
        return;
    }
    // The lambda captures the sensor but not the listener, so the notification goes out even if
    // the listener is gone by then. The name is kept as a bare pointer and must therefore point to
    // a constant that outlives the queue.
    platform::MainLoop::main().post(
        [name, sensor] { postNotificationNameObjectUserObject(name, nullptr, platform::Value::object(sensor)); });
}

void KVWahooSensorListener::sensorStatusChangedTo(const std::shared_ptr<KVSensor>& sensor, std::int32_t status) {
    // A sensor that was not activated is null and is skipped. An unchanged status posts nothing,
    // which lets the data handlers call this for every sample.
    if (!sensor || sensor->sensorStatus() == status) return;
    sensor->setSensorStatus(status);
    // A strength is only meaningful while connected, so leaving that status resets it.
    if (status != KVSensor::kStatusConnected) sensor->setSignalStrength(0);
    postStatus(sensor);
}

void KVWahooSensorListener::updateAllSensorsWithStatus(std::int32_t status) {
    for (const auto* s : {&heartrateSensor_, &speedSensor_, &cadenceSensor_, &strideSensor_}) sensorStatusChangedTo(*s, status);
    // Sent on every such update while an ANT+ dongle is present, even when no sensor changed its
    // status.
    if (status == KVSensor::kStatusListening && isAntPlusDongleConnected())
        platform::MainLoop::main().post([] { postNotificationNameObjectUserObject(kNotifyDongleConnected, nullptr); });
}

void KVWahooSensorListener::handleConnectorState(const std::shared_ptr<Connector>& connector, std::uint32_t state) {
    // The connector's address is the key under which its last state is remembered.
    char key[32];
    std::snprintf(key, sizeof key, "%p", static_cast<const void*>(connector.get()));
    // A repeated state ends here; otherwise each repeat would set connected sensors back to
    // listening and request all connections again.
    if (auto it = currentStateOfHardwareConnectors_.find(key); it != currentStateOfHardwareConnectors_.end() && it->second == state)
        return;
    currentStateOfHardwareConnectors_[key] = state;
    platform::MainLoop::main().post([connector] {
        postNotificationNameObjectUserObject(kNotifyWahooDongleStatusChanged, nullptr, platform::Value::object(connector));
    });
    // Tested first because the enabled bit can be set although there is no adapter, and the next
    // branch would then show sensors as listening.
    if (state & ps::kStateNoAdapter) {
        updateAllSensorsWithStatus(KVSensor::kStatusNotConnected);
    } else if (state & (ps::kStateConnected | ps::kStateActive | ps::kStateBTLEEnabled)) {
        // The order matters: all sensors go to listening first, then connectSensors raises those
        // whose connection is already up. The other way round, connected sensors would be shown as
        // listening.
        updateAllSensorsWithStatus(KVSensor::kStatusListening);
        connectSensors();
    } else if (state == 0) {
        // Forgetting the states, including the 0 just stored, makes whatever the connector reports
        // next count as new.
        updateAllSensorsWithStatus(sensorStatusNotConnected());
        currentStateOfHardwareConnectors_.clear();
    } else {
        // Reached when only other bits are set, such as bonding or reset; the sensors keep their
        // statuses while connections are requested.
        connectSensors();
    }
}

void KVWahooSensorListener::handleConnectionStatus(const std::shared_ptr<Connection>& connection, std::int32_t status) {
    // Five connection statuses become three sensor statuses. An interrupted connection shows as
    // listening, like one being set up, and an unknown status returns before any sensor is
    // touched.
    std::int32_t mapped;
    switch (status) {
        case ps::kConnectionIdle: mapped = KVSensor::kStatusNotConnected; break;
        case ps::kConnectionConnecting: mapped = KVSensor::kStatusListening; break;
        case ps::kConnectionConnected: mapped = KVSensor::kStatusConnected; break;
        case ps::kConnectionInterrupted: mapped = KVSensor::kStatusListening; break;
        case ps::kConnectionDisconnecting: mapped = KVSensor::kStatusNotConnected; break;
        default: return;
    }
    switch (connection->sensorCode()) {
        case ps::kCodeHeartrate: sensorStatusChangedTo(heartrateSensor_, mapped); break;
        case ps::kCodeSpeed: sensorStatusChangedTo(speedSensor_, mapped); break;
        case ps::kCodeCadence: sensorStatusChangedTo(cadenceSensor_, mapped); break;
        // One combined device stands behind two sensor objects. If only one of them is activated,
        // the other is null and is passed over.
        case ps::kCodeSpeedCadence:
            sensorStatusChangedTo(speedSensor_, mapped);
            sensorStatusChangedTo(cadenceSensor_, mapped);
            break;
        case ps::kCodeFootpod: sensorStatusChangedTo(strideSensor_, mapped); break;
        default: break;
    }
}

// ---- connecting

void KVWahooSensorListener::connectSensors() {
    if (listenForHeartrateSensor_) connectToSensorOfType(ps::kCodeHeartrate);
    // A combined sensor can serve either kind, so it is requested when at least one of them is
    // wanted. With speed alone active the requests are combined, then speed; with cadence alone,
    // combined, then cadence.
    if (listenForSpeedSensor_ || listenForCadenceSensor_) {
        connectToSensorOfType(ps::kCodeSpeedCadence);
        if (listenForSpeedSensor_) connectToSensorOfType(ps::kCodeSpeed);
    }
    if (listenForCadenceSensor_) connectToSensorOfType(ps::kCodeCadence);
    if (listenForStrideSensor_) connectToSensorOfType(ps::kCodeFootpod);
}

void KVWahooSensorListener::connectToSensorOfType(std::int32_t code) {
    if (!connector_) return;
    auto params = connector_->pairings().storedParams(code);
    // Without a pairing the request names only the code, so whatever else was stored cannot narrow
    // it to a device.
    if (params.wildcard) params = ps::ConnectionParams{code, true, {}};
    if (auto connection = connector_->requestConnection(params)) {
        connection->setDelegate(weak_from_this());
        // The connection may have reached a status before its delegate was set, and that change
        // would not have been told here. Its present status is therefore applied by hand.
        handleConnectionStatus(connection, connection->status());
        // A granted request gives the code its full number of retries again.
        failedSensorConnectionRequest_.erase(code);
        return;
    }
    // The count rises when a retry runs, not when it is scheduled. With a limit of 3, one chain
    // makes the first request and three retries, four in all, and then stops. The count stays at
    // the limit until a request succeeds or the counts are cleared.
    if (retryCount(code) < kMaxRetries) reconnectAfterDelayToSensorOfType(code);
}

void KVWahooSensorListener::reconnectAfterDelayToSensorOfType(std::int32_t code) {
    platform::MainLoop::main().callAfter(kRetryDelaySeconds, this, [this, code] {
        ++failedSensorConnectionRequest_[code];
        connectToSensorOfType(code);
    });
}

void KVWahooSensorListener::handleSensorConnected(const std::shared_ptr<Connection>& connection) {
    const std::int32_t code = connection->sensorCode();
    // Must be read before savePairing below, after which a newcomer would look like a paired
    // sensor. Without a connector the sensor counts as unpaired.
    const bool wildcard = connector_ ? connector_->pairings().storedParams(code).wildcard : true;
    // An unpaired sensor that turns up late in a ride is disconnected and gets no pairing. A
    // paired one, or one of a kind the resumed ride was left with, may join at any time.
    if (sessionDurationMs() > kUnpairedJoinLimitMs && wildcard && !rideWasLeftWithSensorOf(code)) {
        connection->disconnect();
        return;
    }
    const bool valid = connection->isValid();
    if (valid && connector_) connector_->pairings().savePairing(code, connection->deviceId());
    const float strength = getSensorSignalStrength(*connection);
    // Uses the sensor without a null check, so each call below first tests the listen flag, which
    // activate sets together with the object. An invalid connection leaves the sensor listening
    // and passes on no strength.
    auto take = [&](const std::shared_ptr<KVSensor>& sensor) {
        sensorStatusChangedTo(sensor, valid ? KVSensor::kStatusConnected : KVSensor::kStatusListening);
        if (valid) sensor->setSignalStrength(strength);
    };
    if (listenForHeartrateSensor_ && code == ps::kCodeHeartrate) take(heartrateSensor_);
    if (listenForSpeedSensor_ && (code == ps::kCodeSpeed || code == ps::kCodeSpeedCadence)) {
        // From here on handleData reads the combined connection and no longer the separate speed
        // and cadence ones.
        if (valid && code == ps::kCodeSpeedCadence) useCombinedSpeedCadenceSensor_ = true;
        take(speedSensor_);
    }
    if (listenForCadenceSensor_ && (code == ps::kCodeCadence || code == ps::kCodeSpeedCadence)) {
        if (valid && code == ps::kCodeSpeedCadence) useCombinedSpeedCadenceSensor_ = true;
        take(cadenceSensor_);
    }
    if (listenForStrideSensor_ && code == ps::kCodeFootpod) take(strideSensor_);
}

// ---- data

void KVWahooSensorListener::handleData() {
    if (!connector_) return;
    // The primary connection of a code is the first in the library's list for it; each is read
    // once for this tick.
    enum Slot : std::size_t { kHeartrate, kSpeedCadence, kSpeed, kCadence, kFootpod };
    // The order must match Slot, since the enum's values index both this list and the connections
    // found for it. A new code needs an entry at the same place in both.
    static constexpr std::int32_t kCodes[] = {ps::kCodeHeartrate, ps::kCodeSpeedCadence, ps::kCodeSpeed, ps::kCodeCadence,
                                              ps::kCodeFootpod};  // by slot
    std::shared_ptr<Connection> primary[std::size(kCodes)];
    connector_->firstConnections(kCodes, primary, std::size(kCodes));
    auto take = [&](Slot index, void (KVWahooSensorListener::*handler)(const Connection&, const Connection::Sample&)) {
        if (const Connection* c = primary[index].get()) {
            const auto sample = c->sample();
            if (sample.hasData) (this->*handler)(*c, sample);
        }
    };
    take(kHeartrate, &KVWahooSensorListener::newHeartrateDataInHardwareConnector);
    // Only one source may feed the speed and cadence sensors; two would overwrite each other's
    // values and revolution counts.
    if (useCombinedSpeedCadenceSensor_) {
        take(kSpeedCadence, &KVWahooSensorListener::newSpeedCadenceDataInHardwareConnector);
    } else {
        take(kSpeed, &KVWahooSensorListener::newSpeedDataInHardwareConnector);
        take(kCadence, &KVWahooSensorListener::newCadenceDataInHardwareConnector);
    }
    take(kFootpod, &KVWahooSensorListener::newStrideDataInHardwareConnector);
}

float KVWahooSensorListener::signalStrengthOf(const Connection& c, const Connection::Sample& s) {
    // For Bluetooth LE the sign is dropped, the magnitude capped at 128 and the result divided by
    // 100: −70 gives 0.7 and −200 gives 1.28. Other connections pass their value on unchanged.
    if (c.isBTLE()) return std::min(128.0f, std::fabs(s.efficiency)) / 100.0f;
    return s.efficiency;
}

void KVWahooSensorListener::newHeartrateDataInHardwareConnector(const Connection& connection, const Connection::Sample& sample) {
    if (!listenForHeartrateSensor_) return;
    sensorStatusChangedTo(heartrateSensor_, KVSensor::kStatusConnected);
    const auto& data = sample.data;
    // A sample without heart rate data still shows that the sensor is connected, but it does not
    // hold off the time-out.
    if (!data.heartrate) return;
    applyHeartRateSensorHardwareInfo(data);
    const auto& hr = *data.heartrate;
    // The low 8 bits are enough to notice a new beat: 256 after 255 is compared as 0 against 255.
    // An advance of exactly 256 beats would look like none.
    const auto count = static_cast<std::uint8_t>(hr.accumBeatCount & 0xff);
    const bool noNewBeat = count == lastHeartrateSensorCount_;
    // The cast to 16 bits makes the difference survive the wrap of the beat time: from 65,530 to
    // 10 it gives 16, not a large negative number.
    const bool beatGap = static_cast<std::uint16_t>(hr.beatTime - lastHeartrateSensorTime_) > kMaxBeatGapTicks;
    // Stored before the decision, so the sample after a gap is measured from this one and not from
    // the beat before the gap.
    lastHeartrateSensorCount_ = count;
    lastHeartrateSensorTime_ = hr.beatTime;
    if (noNewBeat || beatGap) {
        heartrateSensor_->setCurrentSensorValue(0);
        postData(heartrateSensor_);
        restartTimer(heartrateTimeoutTimer_);
        return;
    }
    const float old = heartrateSensor_->currentSensorValue();
    heartrateSensor_->setCurrentSensorValue(hr.computedHeartrate);
    heartrateSensor_->setDeviceId(sample.deviceNumber);
    heartrateSensor_->setSignalStrength(signalStrengthOf(connection, sample));
    // The old value is read before it is overwritten. After a 0 has been set, a return to the
    // former rate counts as a change: 72, 0, 72 posts the second 72 as well. Device id and
    // strength alone cause no post.
    if (old != static_cast<float>(hr.computedHeartrate)) postData(heartrateSensor_);
    // Every sample with a new beat holds the time-out off, also one with an unchanged rate: a
    // steady heart rate must not read 0.
    restartTimer(heartrateTimeoutTimer_);
}

void KVWahooSensorListener::newSpeedDataInHardwareConnector(const Connection& connection, const Connection::Sample& sample) {
    // A sample without wheel data is passed on as an empty reading: it confirms the connection but
    // leaves the value and the time-out as they are.
    const auto& w = sample.data.wheel;
    revolutionData(listenForSpeedSensor_, speedSensor_, wheel_, connection, sample,
                   w ? std::optional<RevolutionReading>({static_cast<float>(w->instantWheelRPM), w->accumWheelRevolutions, w->timestamp})
                     : std::nullopt);
}

void KVWahooSensorListener::newCadenceDataInHardwareConnector(const Connection& connection, const Connection::Sample& sample) {
    const auto& k = sample.data.crank;
    revolutionData(listenForCadenceSensor_, cadenceSensor_, crank_, connection, sample,
                   k ? std::optional<RevolutionReading>({static_cast<float>(k->instantCrankRPM), k->accumCrankRevolutions,
                                                         k->timestamp})
                     : std::nullopt);
}

// A speed-only or cadence-only sensor's sample.
void KVWahooSensorListener::revolutionData(bool listening, const std::shared_ptr<KVSensor>& sensor, Revolutions& r,
                                           const Connection& connection, const Connection::Sample& sample,
                                           const std::optional<RevolutionReading>& reading) {
    if (!listening) return;
    sensorStatusChangedTo(sensor, KVSensor::kStatusConnected);
    if (!reading) return;
    applyKindHardwareInfo(sensor, sample.data);
    const float strength = signalStrengthOf(connection, sample);
    // Set here because revolutionStep returns early when the count has not moved; id and strength
    // stay current even while the wheel or crank stands still.
    sensor->setDeviceId(sample.deviceNumber);
    sensor->setSignalStrength(strength);
    revolutionStep(sensor, r, reading->rpm, reading->accum, reading->time, strength);
}

void KVWahooSensorListener::newSpeedCadenceDataInHardwareConnector(const Connection& connection, const Connection::Sample& sample) {
    sensorStatusChangedTo(speedSensor_, KVSensor::kStatusConnected);
    sensorStatusChangedTo(cadenceSensor_, KVSensor::kStatusConnected);
    const auto& data = sample.data;
    if (!data.wheel && !data.crank) return;
    applySpeedCadenceSensorHardwareInfo(data);
    const float strength = signalStrengthOf(connection, sample);
    for (const auto* s : {&speedSensor_, &cadenceSensor_})
        if (*s) {
            (*s)->setDeviceId(sample.deviceNumber);
            (*s)->setSignalStrength(strength);
        }
    // Each half has its own data block, count and time-out, so a rider who coasts gets a cadence
    // of 0 while the speed goes on.
    if (listenForSpeedSensor_ && data.wheel)
        revolutionStep(speedSensor_, wheel_, data.wheel->instantWheelRPM, data.wheel->accumWheelRevolutions,
                       data.wheel->timestamp, strength);
    if (listenForCadenceSensor_ && data.crank)
        revolutionStep(cadenceSensor_, crank_, data.crank->instantCrankRPM, data.crank->accumCrankRevolutions,
                       data.crank->timestamp, strength);
}

void KVWahooSensorListener::newStrideDataInHardwareConnector(const Connection& connection, const Connection::Sample& sample) {
    if (!listenForStrideSensor_) return;
    sensorStatusChangedTo(strideSensor_, KVSensor::kStatusConnected);
    const auto& data = sample.data;
    if (!data.footpod) return;
    applyKindHardwareInfo(strideSensor_, data);
    const auto& f = *data.footpod;
    strideSensor_->setDeviceId(sample.deviceNumber);
    strideSensor_->setSignalStrength(signalStrengthOf(connection, sample));
    // The value is a running total of strides, not a rate. It is updated with each footpod reading
    // but announced only when the count has moved.
    strideSensor_->setCurrentSensorValue(static_cast<float>(f.accumStrideCount));
    const auto count = static_cast<std::uint8_t>(f.accumStrideCount & 0xff);
    const bool changed = count != lastStrideSensorCount_;
    lastStrideSensorCount_ = count;
    lastStrideSensorTime_ = f.timestamp;
    if (!changed) return;
    // Replaces the whole dictionary, so the three values observers see come from the same sample.
    strideSensor_->setAdditionalSensorValues(platform::Dictionary{{kAdditionalSensorValuesKeyDistance, f.accumDistance},
                                                                  {kAdditionalSensorValuesKeySpeed, f.instantSpeed},
                                                                  {kAdditionalSensorValuesKeyCadence, f.cadence}});
    postData(strideSensor_);
}

void KVWahooSensorListener::revolutionStep(const std::shared_ptr<KVSensor>& sensor, Revolutions& r, float rpm,
                                           std::uint32_t accum, double time, float strength) {
    // Only the low byte is kept for comparing: 512 after 511 is 0 against 255 and counts as new,
    // while a jump by a multiple of 256 does not. The full total is passed on below.
    const auto count = static_cast<std::uint8_t>(accum & 0xff);
    const std::uint8_t previous = r.lastCount;
    r.lastCount = count;
    r.lastTime = time;
    // Until the time-out fires, the last rpm stands. This bridges slow turning, where several
    // samples can arrive within one revolution.
    if (count == previous) return;  // no new revolution: the time-out runs on
    revolutionReading(sensor, r, rpm, static_cast<std::int32_t>(accum), strength);
    restartTimer(r.timeout);
}

// Used both for a new sample and for the time-out, which passes 0 rpm with the old total. It posts
// even if the rpm is unchanged, since the total may have moved.
void KVWahooSensorListener::revolutionReading(const std::shared_ptr<KVSensor>& sensor, const Revolutions& r, float rpm,
                                              std::int32_t accum, float strength) {
    if (!sensor) return;
    sensor->setCurrentSensorValue(rpm);
    sensor->setSignalStrength(strength);
    sensor->setAdditionalSensorValue(r.key, accum);
    postData(sensor);
}

// ---- time-outs

void KVWahooSensorListener::restartTimer(Timeout& timeout) {
    auto& loop = platform::MainLoop::main();
    // Restarting only moves the deadline and leaves a running timer alone, so frequent samples do
    // not cancel and create timers. With a time-out of 3 s started at 0 and restarted at 1,000 ms,
    // the timer still runs at 3,000, finds 1,000 ms left and is set again for 1 s.
    timeout.deadlineMs = loop.nowMs() + static_cast<std::int64_t>(std::llround(timeout.seconds * 1000.0));
    // The lambda keeps a reference to the time-out, so it must be one that lives as long as the
    // listener, as its members do.
    if (!timeout.timer) timeout.timer = loop.callAfter(timeout.seconds, this, [this, &timeout] { timeoutDue(timeout); });
}

void KVWahooSensorListener::timeoutDue(Timeout& timeout) {
    auto& loop = platform::MainLoop::main();
    // The timer that led here is spent; with the id at 0, restartTimer can set a new one.
    timeout.timer = 0;
    // A deadline of 0 means that the time-out is not running.
    if (timeout.deadlineMs == 0) return;
    if (const std::int64_t left = timeout.deadlineMs - loop.nowMs(); left > 0) {
        timeout.timer = loop.callAfter(static_cast<double>(left) / 1000.0, this, [this, &timeout] { timeoutDue(timeout); });
        return;
    }
    // Cleared before the action runs, so that a restart made from within the action is not wiped
    // out afterwards.
    timeout.deadlineMs = 0;
    timeout.fire();
}

// The value becomes 0, so the next sample with a rate above 0 differs from it and is posted, even
// if it equals the rate before the silence.
void KVWahooSensorListener::heartrateTimeout() {
    if (!heartrateSensor_) return;
    heartrateSensor_->setCurrentSensorValue(0);
    postData(heartrateSensor_);
}

// ---- hardware records

void KVWahooSensorListener::clearSensorHardwareInfos() {
    // The records are dropped, not emptied; the next sample with hardware data creates a fresh one
    // for its sensor.
    for (const auto* s : {&heartrateSensor_, &speedSensor_, &cadenceSensor_, &strideSensor_})
        if (*s) (*s)->setHardwareInfo(nullptr);
}

void KVWahooSensorListener::applyHeartRateSensorHardwareInfo(const ps::SensorData& data) {
    applyKindHardwareInfo(heartrateSensor_, data);
}

// A sensor's own record: the Bluetooth LE texts when the sensor gave them, else its ANT+ numbers.
void KVWahooSensorListener::applyKindHardwareInfo(const std::shared_ptr<KVSensor>& sensor, const ps::SensorData& data) {
    if (!sensor) return;
    // Created at the first sample and then updated in place. If the sample has neither kind of
    // data, the record keeps what it had.
    if (!sensor->hardwareInfo()) sensor->setHardwareInfo(std::make_shared<KVSensorHardwareInfo>());
    if (data.btle)
        setBTLEHardwareInfo(*sensor->hardwareInfo(), *data.btle);
    else if (data.ant)
        setANTPlusHardwareInfo(*sensor->hardwareInfo(), *data.ant);
}

void KVWahooSensorListener::applySpeedCadenceSensorHardwareInfo(const ps::SensorData& data) {
    if (!speedSensor_ || !cadenceSensor_) return;
    for (const auto* s : {&speedSensor_, &cadenceSensor_}) {
        if (!(*s)->hardwareInfo()) (*s)->setHardwareInfo(std::make_shared<KVSensorHardwareInfo>());
        // A combined ANT+ sensor tells no identity.
        if (data.btle) setBTLEHardwareInfo(*(*s)->hardwareInfo(), *data.btle);
    }
}

void KVWahooSensorListener::setBTLEHardwareInfo(KVSensorHardwareInfo& info, const ps::BtleCommonData& data) {
    info.setVendor(withoutNuls(data.manufacturerName));
    info.setConnectionType("BT Smart");
    info.setName(withoutNuls(data.deviceName));
    info.setFirmwareVersion(withoutNuls(data.firmwareRevision));
    // Whatever follows the model in the device's name is cut off. The NULs are already gone at
    // this point.
    if (info.name().starts_with("Polar H7")) info.setName("Polar H7");
}

void KVWahooSensorListener::setANTPlusHardwareInfo(KVSensorHardwareInfo& info, const ps::AntCommonData& data) {
    info.setVendor("ANT+" + std::to_string(data.manufacturerId));
    info.setConnectionType("ANT+");
    // Manufacturer 1 with model 2 gives the name "ANT+1_2".
    info.setName("ANT+" + std::to_string(data.manufacturerId) + "_" + std::to_string(data.modelNumber));
    // The record can be one filled earlier from Bluetooth LE texts, so the version is blanked
    // rather than left standing.
    info.setFirmwareVersion("");
}

// ---- observers

void KVWahooSensorListener::notifiedSettingsChanged() {
    if (!connector_) return;
    const bool wanted = settings_ && settings_->wahooBTLEEnabled();
    // The notification comes without saying which setting changed, so the switch is touched only
    // if it differs from the wanted value.
    if (connector_->isBTLEEnabled() != wanted) connector_->setBTLEEnabled(wanted);
    if (!wanted) clearSensorHardwareInfos();
}

// Requests every activated kind again; a sensor turned away late in the last ride may get its
// connection this way.
void KVWahooSensorListener::notifiedSessionReset() { connectSensors(); }

void KVWahooSensorListener::disableBTLEBecauseEnterBackground() {
    auto sessions = SessionModule::sharedSessionModule();
    const bool rideValid = sessions && sessions->sessionValid();
    // A valid ride keeps Bluetooth LE on in the background. If the setting is off there is nothing
    // to turn off, and nothing is noted for the return.
    if (!connector_ || !settings_ || !settings_->wahooBTLEEnabled() || rideValid) return;
    // Notes that the switch-off came from here, so that returning to the foreground does not
    // enable Bluetooth LE when it was off for another reason.
    reEnableBtleWhenEnterForeground_ = true;
    connector_->setBTLEEnabled(false);
}

void KVWahooSensorListener::enableBTLEBecauseEnterForeground() {
    if (!reEnableBtleWhenEnterForeground_ || !connector_) return;
    // Each switch-off is undone once; later returns to the foreground do nothing until the next
    // one.
    reEnableBtleWhenEnterForeground_ = false;
    connector_->setBTLEEnabled(true);
}
