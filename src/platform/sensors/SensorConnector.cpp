/*
 * Holds what sensor backends have in common: the stored pairings, the connection to one sensor and
 * the connector that lists connections. A request first looks for a live connection, then asks the
 * backend's openConnection() for one; the backend fills it through bind(), setStatus() and
 * updateData(). A timer on the main loop calls tick(), which lets the backend refresh its data and
 * then tells the delegate if a connection has some. Each class guards its state with its own
 * mutex, and delegates are called after that mutex is released, so they can call back in.
 */
#include "platform/sensors/SensorConnector.h"

#include <algorithm>
#include <cmath>

#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/sensors/BluetoothSensorConnector.h"

namespace platform::sensors {

// ---- SensorPairings

SensorPairings::SensorPairings(std::string file) : file_(std::move(file)) { load(); }

// The newest pairing wins, since savePairing() puts it in front. Without one the answer is a
// wildcard, which accepts any device of this code.
ConnectionParams SensorPairings::storedParams(std::int32_t code) const {
    std::lock_guard lock(mutex_);
    for (const auto& p : params_)
        if (p.sensorCode == code) return p;
    return ConnectionParams{code, true, {}};
}

std::vector<ConnectionParams> SensorPairings::storedDeviceParams(std::int32_t code) const {
    std::lock_guard lock(mutex_);
    std::vector<ConnectionParams> out;
    for (const auto& p : params_)
        if (p.sensorCode == code) out.push_back(p);
    return out;
}

void SensorPairings::removeDeviceParams(std::int32_t code, const ConnectionParams& params) {
    std::lock_guard lock(mutex_);
    const auto before = params_.size();
    std::erase_if(params_, [&](const ConnectionParams& p) { return p.sensorCode == code && p.deviceId == params.deviceId; });
    // The file is rewritten only when an entry was really removed.
    if (params_.size() != before) save();
}

// All or nothing: if the file cannot be written, the old list is restored and false returned.
// Having nothing to remove counts as success.
bool SensorPairings::removeAllOfCodes(const std::vector<std::int32_t>& codes, std::string* error) {
    std::lock_guard lock(mutex_);
    const auto kept = params_;
    std::erase_if(params_, [&](const ConnectionParams& p) { return std::find(codes.begin(), codes.end(), p.sensorCode) != codes.end(); });
    if (params_.size() == kept.size() || save(error)) return true;
    params_ = kept;  // still in the file: still paired
    return false;
}

void SensorPairings::savePairing(std::int32_t code, const std::string& deviceId) {
    if (deviceId.empty()) return;
    std::lock_guard lock(mutex_);
    // Removing the old entry first avoids duplicates and moves a device paired again to the front:
    // A, B becomes B, A when B is paired.
    std::erase_if(params_, [&](const ConnectionParams& p) { return p.sensorCode == code && p.deviceId == deviceId; });
    params_.insert(params_.begin(), ConnectionParams{code, false, deviceId});
    save();
}

void SensorPairings::load() {
    if (file_.empty()) return;
    auto text = files::read(file_);
    if (!text) return;
    auto value = json::parse(*text);
    if (!value) return;  // a damaged file forgets the pairings rather than failing the library
    // Entries are appended in file order, which keeps the newest first. Those without a device id
    // or with a code of 0 or less are skipped.
    if (const auto* list = (*value)["pairings"].asArray())
        for (const auto& entry : *list) {
            const auto id = entry["device"].toString();
            const auto code = static_cast<std::int32_t>(entry["code"].toInt());
            if (!id.empty() && code > 0) params_.push_back(ConnectionParams{code, false, id});
        }
}

// Takes no lock itself: callers hold mutex_ already. Without a file name the pairings live in
// memory only and saving succeeds.
bool SensorPairings::save(std::string* error) const {
    if (file_.empty()) return true;
    Array list;
    for (const auto& p : params_) list.push_back(Dictionary{{"code", p.sensorCode}, {"device", p.deviceId}});
    // Mode 0600 lets only the owning user read and write the file.
    return files::writeAtomically(file_, json::dump(Dictionary{{"pairings", std::move(list)}}, 2), error, 0600);
}

// ---- SensorConnection

SensorConnection::SensorConnection(std::weak_ptr<SensorConnector> connector, ConnectionParams params, bool btle)
    : connector_(std::move(connector)), params_(std::move(params)), btle_(btle) {}

void SensorConnection::setDelegate(std::weak_ptr<SensorConnectionDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

// Null once the delegate is gone, as it is only held weakly; callers must check.
std::shared_ptr<SensorConnectionDelegate> SensorConnection::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

std::int32_t SensorConnection::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

bool SensorConnection::isValid() const {
    std::lock_guard lock(mutex_);
    return valid_;
}

float SensorConnection::signalEfficiency() const {
    std::lock_guard lock(mutex_);
    return efficiency_;
}

// Reads without the mutex; the acquire pairs with the release in updateData(). Once set, the flag
// is not cleared here.
bool SensorConnection::hasData() const { return hasData_.load(std::memory_order_acquire); }

SensorData SensorConnection::data() const {
    std::lock_guard lock(mutex_);
    return data_;
}

// Copies everything under one lock, so the data, efficiency and device number belong to the same
// moment. A relaxed load is enough because updateData() sets the flag under this mutex.
SensorConnection::Sample SensorConnection::sample() const {
    std::lock_guard lock(mutex_);
    return Sample{hasData_.load(std::memory_order_relaxed), data_, efficiency_, deviceNumber_};
}

std::uint16_t SensorConnection::deviceNumber() const {
    std::lock_guard lock(mutex_);
    return deviceNumber_;
}

std::string SensorConnection::deviceId() const {
    std::lock_guard lock(mutex_);
    return deviceId_;
}

void SensorConnection::disconnect() {
    // Keeps the connection alive while the connector drops it from its list. It must therefore be
    // owned by a shared_ptr.
    auto self = shared_from_this();
    if (auto connector = connector_.lock())
        connector->closeConnection(self);
    else
        setStatus(kConnectionIdle);
}

void SensorConnection::setStatus(std::int32_t status) {
    std::shared_ptr<SensorConnectionDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        // Setting the status it already has tells the delegate nothing.
        if (status_ == status) return;
        status_ = status;
        delegate = delegate_.lock();
    }
    // Called after the lock is released, so the delegate may ask this connection for its status or
    // data.
    if (delegate) delegate->connectionStatusChanged(shared_from_this(), status);
}

// Identity and validity change under one lock, so a reader that sees the connection valid also
// finds its device id and number set.
void SensorConnection::bind(std::string deviceId, std::uint16_t deviceNumber) {
    std::lock_guard lock(mutex_);
    valid_ = true;
    deviceId_ = std::move(deviceId);
    deviceNumber_ = deviceNumber;
}

void SensorConnection::setSignalEfficiency(float efficiency) {
    std::lock_guard lock(mutex_);
    efficiency_ = efficiency;
}

// `change` runs with the mutex held: it should be short, edit only the data it is given and not
// call back into the connection.
void SensorConnection::updateData(const std::function<void(SensorData&)>& change) {
    std::lock_guard lock(mutex_);
    change(data_);
    hasData_.store(true, std::memory_order_release);
}

// An argument without a value leaves the stored one alone. hasData_ is not touched, so knowing who
// the sensor is does not count as a reading.
void SensorConnection::setIdentity(std::optional<AntCommonData> ant, std::optional<BtleCommonData> btle) {
    std::lock_guard lock(mutex_);
    if (ant) data_.ant = std::move(ant);
    if (btle) data_.btle = std::move(btle);
}

// Only tells the delegate; the status is left as it is.
void SensorConnection::reportTimeout() {
    if (auto d = delegate()) d->connectionTimedOut(shared_from_this());
}

// ---- SensorConnector

namespace {
std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<SensorConnector>& installed() {
    // Allocated and never deleted, so the end of the program does not destroy the connector held
    // here along with the other statics.
    static auto* connector = new std::shared_ptr<SensorConnector>();
    return *connector;
}
}  // namespace

std::shared_ptr<SensorConnector> SensorConnector::shared() {
    std::lock_guard lock(sharedMutex());
    // Built on first use under the lock, so threads asking at the same time get the same one.
    // makeSystem() must not call shared(), since this mutex cannot be locked twice by one thread.
    if (!installed()) installed() = BluetoothSensorConnector::makeSystem();
    return installed();
}

// After a null connector is set, the next shared() builds the system's one.
void SensorConnector::setShared(std::shared_ptr<SensorConnector> connector) {
    std::shared_ptr<SensorConnector> old;
    {
        std::lock_guard lock(sharedMutex());
        old = std::move(installed());
        installed() = std::move(connector);
    }
    // `old` goes here, outside the lock: its backend may join threads.
}

void SensorConnector::unsetShared(const std::shared_ptr<SensorConnector>& connector) {
    std::shared_ptr<SensorConnector> old;
    std::lock_guard lock(sharedMutex());
    if (installed() == connector) old = std::move(installed());
    installed().reset();
    if (old) installed().reset();
}

SensorConnector::SensorConnector(std::shared_ptr<SensorPairings> pairings)
    : pairings_(pairings ? std::move(pairings) : std::make_shared<SensorPairings>()) {}

// The tick timers capture `this` and are registered under it, so they have to be cancelled before
// the object goes.
SensorConnector::~SensorConnector() { MainLoop::main().cancelAll(this); }

void SensorConnector::setDelegate(const std::shared_ptr<SensorConnectorDelegate>& delegate) {
    {
        std::lock_guard lock(mutex_);
        delegate_ = delegate;
    }
    // Called outside the lock, since a backend may report its state from here and reportState()
    // takes the same mutex.
    if (delegate) delegateAttached();
}

std::shared_ptr<SensorConnectorDelegate> SensorConnector::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

void SensorConnector::setSampleRate(double seconds) {
    // Zero, negative and NaN values all become 0, which stops the ticks.
    sampleRate_ = seconds > 0 ? seconds : 0;
    scheduleTicks();
}

// Only the position of loopSeconds within the period counts. The anchor is kept, so later changes
// of the sample rate are aligned to it too.
void SensorConnector::alignSampleTicks(double loopSeconds) {
    if (!std::isfinite(loopSeconds)) return;
    tickAnchor_ = loopSeconds;
    scheduleTicks();
}

void SensorConnector::scheduleTicks() {
    auto& loop = MainLoop::main();
    // Cancelling first keeps a single timer running, however often the rate or anchor is set.
    if (tickTimer_) loop.cancel(tickTimer_);
    tickTimer_ = 0;
    if (!(sampleRate_ > 0)) return;
    if (!tickAnchor_) {
        tickTimer_ = loop.callEvery(sampleRate_, this, [this] { tick(); });
        return;
    }
    // The first tick within one period (never now: ticks come after they are set), then on.
    double first = std::fmod(*tickAnchor_ - loop.now(), sampleRate_);
    // fmod keeps the sign of its first argument. With the anchor at 100, now at 100.3 and a period
    // of 1, it gives -0.3, so the first tick comes after 0.7, at 101.
    if (first < 0) first += sampleRate_;
    // A remainder this close to zero means now is itself a tick moment, so the wait is a full
    // period.
    if (first < 1e-6) first = sampleRate_;
    tickTimer_ = loop.callAfter(first, this, [this] {
        // The repeating timer is stored before tick() runs, so a delegate that changes the sample
        // rate during the tick cancels the right one.
        tickTimer_ = MainLoop::main().callEvery(sampleRate_, this, [this] { tick(); });
        tick();
    });
}

void SensorConnector::tick() {
    // Comes before the check for data, so that readings the backend brings in now are reported on
    // this tick.
    willSample();
    bool any = false;
    {
        std::lock_guard lock(mutex_);
        for (const auto& c : connections_) any = any || c->hasData();
    }
    if (!any) return;
    if (auto d = delegate()) d->connectorHasData();
}

void SensorConnector::setBTLEEnabled(bool on) { btleEnabled_ = on; }
bool SensorConnector::isBTLEEnabled() const { return btleEnabled_; }

void SensorConnector::disconnectAll() {
    // Walks a copy of the list, because each disconnect() removes its connection from the original
    // through forget().
    for (const auto& c : connections(kCodeNone)) c->disconnect();
}

std::vector<std::shared_ptr<SensorConnection>> SensorConnector::connections(std::int32_t code) const {
    std::lock_guard lock(mutex_);
    // kCodeNone stands for every connection, whatever its code.
    if (code == kCodeNone) return connections_;
    std::vector<std::shared_ptr<SensorConnection>> out;
    for (const auto& c : connections_)
        if (c->sensorCode() == code) out.push_back(c);
    return out;
}

// Connections are appended as they are opened, so this is the oldest one listed with the code,
// whatever its status.
std::shared_ptr<SensorConnection> SensorConnector::firstConnection(std::int32_t code) const {
    std::lock_guard lock(mutex_);
    for (const auto& c : connections_)
        if (c->sensorCode() == code) return c;
    return nullptr;
}

// Fills several codes in one pass under one lock, so the answers fit together. A code without a
// connection leaves its slot null, and a code given twice fills only the first of its slots.
void SensorConnector::firstConnections(const std::int32_t* codes, std::shared_ptr<SensorConnection>* out,
                                       std::size_t count) const {
    for (std::size_t i = 0; i < count; ++i) out[i].reset();
    std::lock_guard lock(mutex_);
    for (const auto& c : connections_) {
        const std::int32_t code = c->sensorCode();
        for (std::size_t i = 0; i < count; ++i)
            if (codes[i] == code) {
                if (!out[i]) out[i] = c;
                break;
            }
    }
}

std::shared_ptr<SensorConnection> SensorConnector::requestConnection(const ConnectionParams& params) {
    {
        // A request that a live connection already serves answers that connection: asking again
        // (a new ride, a new connector state) never opens a second one for the same sensor.
        std::lock_guard lock(mutex_);
        for (const auto& c : connections_)
            if (c->sensorCode() == params.sensorCode && c->status() != kConnectionIdle &&
                (params.wildcard || c->params() == params || c->deviceId() == params.deviceId))
                return c;
    }
    // Called without the lock, so the backend can use methods that take it. Null means the request
    // was refused, and nothing is listed.
    auto connection = openConnection(params);
    if (!connection) return nullptr;
    std::lock_guard lock(mutex_);
    connections_.push_back(connection);
    return connection;
}

std::uint32_t SensorConnector::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

void SensorConnector::closeConnection(const std::shared_ptr<SensorConnection>& connection) {
    connection->setStatus(kConnectionDisconnecting);
    // Removed before the idle status is set, so a delegate that asks again on hearing idle does
    // not find this connection in the list. The caller needs its own shared_ptr, because the
    // list's one goes here.
    forget(connection.get());
    connection->setStatus(kConnectionIdle);
}

void SensorConnector::reportState(std::uint32_t state) {
    {
        std::lock_guard lock(mutex_);
        // Stored before the delegate is told, so state() already gives the new value inside the
        // callback.
        state_ = state;
    }
    if (auto d = delegate()) d->connectorStateChanged(shared_from_this(), state);
}

void SensorConnector::reportConnected(const std::shared_ptr<SensorConnection>& connection) {
    if (auto d = delegate()) d->connectorDidConnectSensor(shared_from_this(), connection);
}

// Compares addresses, so another connection to the same device stays; one that is not listed
// changes nothing.
void SensorConnector::forget(const SensorConnection* connection) {
    std::lock_guard lock(mutex_);
    std::erase_if(connections_, [&](const auto& c) { return c.get() == connection; });
}

}  // namespace platform::sensors
