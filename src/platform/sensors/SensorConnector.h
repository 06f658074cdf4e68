#pragma once
// The fitness-sensor library: one process-wide connector through which heart-rate, wheel-speed,
// cadence and foot-pod sensors are found, paired and read, whatever carries them.
//
//   auto connector = SensorConnector::shared();     // the installed one, else the system's
//   connector->setDelegate(listener);               // state, connected, has-data callbacks
//   connector->setSampleRate(2.0);                  // "has data" once per tick while any has data
//   auto c = connector->requestConnection(connector->pairings().storedParams(kCodeHeartrate));
//   c->setDelegate(listener);                       // status callbacks
//
// Backends: the system's (Bluetooth LE through BlueZ; no ANT+ accessory stack exists here), the
// replay of a recorded track's heart rate and cadence, and a scripted fake for tests.
//
// Threads: backends report from threads of their own (callbacks arrive on the reporting thread);
// the sample tick runs on the main loop. Connections and the connection list are safe to read
// from any thread; data() is a snapshot.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/sensors/SensorTypes.h"

namespace platform::sensors {

class SensorConnection;
class SensorConnector;

class SensorConnectionDelegate {
public:
    virtual ~SensorConnectionDelegate() = default;
    virtual void connectionStatusChanged(const std::shared_ptr<SensorConnection>& connection, std::int32_t status) = 0;
    virtual void connectionTimedOut(const std::shared_ptr<SensorConnection>& connection) { (void)connection; }
};

class SensorConnectorDelegate {
public:
    virtual ~SensorConnectorDelegate() = default;
    virtual void connectorDidConnectSensor(const std::shared_ptr<SensorConnector>& connector,
                                           const std::shared_ptr<SensorConnection>& connection) = 0;
    virtual void connectorStateChanged(const std::shared_ptr<SensorConnector>& connector, std::uint32_t state) = 0;
    virtual void connectorHasData() = 0;
};

// The pairings the library keeps: per sensor code the devices paired, newest first. In memory,
// or kept in a JSON file when given a path (written whole on every change).
class SensorPairings {
public:
    explicit SensorPairings(std::string file = {});
    // The parameters of the newest paired device of the code; a wildcard when none is paired.
    ConnectionParams storedParams(std::int32_t code) const;
    std::vector<ConnectionParams> storedDeviceParams(std::int32_t code) const;
    void removeDeviceParams(std::int32_t code, const ConnectionParams& params);
    // Every pairing of the codes forgotten in one write: true once the file holds none of them;
    // else the pairings stay as they were, and why not in `error` (the system's words).
    bool removeAllOfCodes(const std::vector<std::int32_t>& codes, std::string* error = nullptr);
    void savePairing(std::int32_t code, const std::string& deviceId);

private:
    void load();
    bool save(std::string* error = nullptr) const;
    mutable std::mutex mutex_;
    std::string file_;
    std::vector<ConnectionParams> params_;  // newest first
};

class SensorConnection : public std::enable_shared_from_this<SensorConnection> {
public:
    SensorConnection(std::weak_ptr<SensorConnector> connector, ConnectionParams params, bool btle);
    SensorConnection(const SensorConnection&) = delete;
    SensorConnection& operator=(const SensorConnection&) = delete;

    void setDelegate(std::weak_ptr<SensorConnectionDelegate> delegate);
    std::shared_ptr<SensorConnectionDelegate> delegate() const;

    std::int32_t status() const;
    std::int32_t sensorCode() const { return params_.sensorCode; }
    const ConnectionParams& params() const { return params_; }
    bool isValid() const;  // a real sensor is bound to it
    bool isBTLE() const { return btle_; }
    float signalEfficiency() const;  // Bluetooth LE: the link's RSSI in dBm; ANT+: 0..1
    bool hasData() const;
    SensorData data() const;
    // Everything a reader of one sample wants, taken under one lock.
    struct Sample {
        bool hasData = false;
        SensorData data;
        float efficiency = 0;
        std::uint16_t deviceNumber = 0;
    };
    Sample sample() const;
    std::uint16_t deviceNumber() const;
    std::string deviceId() const;
    // Asks the backend to let the sensor go: the status passes through disconnecting to idle and
    // the connection leaves the connector's list.
    void disconnect();

    // Backend side, from any thread. A status change is told to the delegate on the calling thread.
    void setStatus(std::int32_t status);
    void bind(std::string deviceId, std::uint16_t deviceNumber);
    void setSignalEfficiency(float efficiency);
    // Changes the data under the connection's lock; afterwards the connection has data.
    void updateData(const std::function<void(SensorData&)>& change);
    // The identity the sensor reported; no data by itself.
    void setIdentity(std::optional<AntCommonData> ant, std::optional<BtleCommonData> btle);
    void reportTimeout();

private:
    std::weak_ptr<SensorConnector> connector_;
    const ConnectionParams params_;
    const bool btle_;
    mutable std::mutex mutex_;
    std::weak_ptr<SensorConnectionDelegate> delegate_;
    std::int32_t status_ = kConnectionConnecting;
    bool valid_ = false;
    float efficiency_ = 0;
    std::atomic<bool> hasData_{false};  // read by every sample tick without the lock
    SensorData data_;
    std::uint16_t deviceNumber_ = 0;
    std::string deviceId_;
};

class SensorConnector : public std::enable_shared_from_this<SensorConnector> {
public:
    // The installed connector; without one, the system's (made on the first call).
    static std::shared_ptr<SensorConnector> shared();
    // Installs the connector every later shared() answers; null returns to the system's.
    static void setShared(std::shared_ptr<SensorConnector> connector);
    // Uninstalls `connector` if it is the installed one.
    static void unsetShared(const std::shared_ptr<SensorConnector>& connector);

    virtual ~SensorConnector();
    SensorConnector(const SensorConnector&) = delete;
    SensorConnector& operator=(const SensorConnector&) = delete;

    // Held weakly. Setting one makes the backend report its state to it.
    void setDelegate(const std::shared_ptr<SensorConnectorDelegate>& delegate);
    std::shared_ptr<SensorConnectorDelegate> delegate() const;
    bool hasDelegate() const { return delegate() != nullptr; }

    // The tick (seconds) on the main loop at which "has data" is told; 0 stops it.
    void setSampleRate(double seconds);
    double sampleRate() const { return sampleRate_; }

    virtual void setBTLEEnabled(bool on);
    virtual bool isBTLEEnabled() const;
    virtual bool isAntPlusDongleConnected() const { return false; }
    virtual bool isCommunicationHardwareReady() const { return false; }

    void disconnectAll();
    // The live connections of a code in the order they were made (code 0: all).
    std::vector<std::shared_ptr<SensorConnection>> connections(std::int32_t code) const;
    // The first live connection of a code, or null.
    std::shared_ptr<SensorConnection> firstConnection(std::int32_t code) const;
    // The first live connection of each code in `codes` into `out` (null where none), under one
    // lock: a sample tick's reader takes them all at once without copying the list.
    void firstConnections(const std::int32_t* codes, std::shared_ptr<SensorConnection>* out, std::size_t count) const;
    // A new connection for the parameters, or null when the backend refuses.
    std::shared_ptr<SensorConnection> requestConnection(const ConnectionParams& params);

    SensorPairings& pairings() { return *pairings_; }
    // The last state the backend reported.
    std::uint32_t state() const;

protected:
    explicit SensorConnector(std::shared_ptr<SensorPairings> pairings);

    // The backend's side.
    virtual std::shared_ptr<SensorConnection> openConnection(const ConnectionParams& params) = 0;
    // Lets the connection's sensor go. The default passes the status through disconnecting to
    // idle on the calling thread and drops the connection.
    virtual void closeConnection(const std::shared_ptr<SensorConnection>& connection);
    // Called on the main loop before each tick's "has data".
    virtual void willSample() {}
    // From now on the ticks fall on `loopSeconds` plus whole sample periods (also once the rate
    // is set): a replay that goes on from a later point samples when its whole replay would have.
    void alignSampleTicks(double loopSeconds);
    // A delegate was set (report the current state to it).
    virtual void delegateAttached() {}

    void reportState(std::uint32_t state);
    void reportConnected(const std::shared_ptr<SensorConnection>& connection);
    void forget(const SensorConnection* connection);

    std::atomic<bool> btleEnabled_{false};

private:
    friend class SensorConnection;
    void tick();
    void scheduleTicks();

    std::shared_ptr<SensorPairings> pairings_;
    mutable std::mutex mutex_;
    std::weak_ptr<SensorConnectorDelegate> delegate_;
    std::vector<std::shared_ptr<SensorConnection>> connections_;
    std::uint32_t state_ = 0;
    double sampleRate_ = 0;
    MainLoop::TimerId tickTimer_ = 0;
    std::optional<double> tickAnchor_;  // loop seconds a tick falls on
};

}  // namespace platform::sensors
