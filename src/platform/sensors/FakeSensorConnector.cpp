/*
 * Plays a sensor library from a script: requests are matched against the sensors and refusals the
 * test has set up, and statuses and readings go out through report(), which runs them at once or
 * on the fake's own queue. A matched request is bound straight away, but its connected status
 * waits for a later turn of the main loop.
 */
#include "platform/sensors/FakeSensorConnector.h"

#include <algorithm>

namespace platform::sensors {

std::shared_ptr<FakeSensorConnector> FakeSensorConnector::make(std::shared_ptr<SensorPairings> pairings) {
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<FakeSensorConnector>(new FakeSensorConnector(std::move(pairings)));
}

FakeSensorConnector::FakeSensorConnector(std::shared_ptr<SensorPairings> pairings)
    : SensorConnector(pairings ? std::move(pairings) : std::make_shared<SensorPairings>()),
      thread_(std::make_unique<SerialQueue>("fake-sensors")) {}

// Lets the queue go while the rest of the object is still whole, as queued tasks may hold a bare
// this.
FakeSensorConnector::~FakeSensorConnector() { thread_.reset(); }

void FakeSensorConnector::report(std::function<void()> fn) {
    if (fromThread_)
        thread_->async(std::move(fn));
    else
        fn();
}

// The empty task runs after those queued before it. A connection still waiting for its main loop
// turn has queued nothing yet, so turn the loop before flushing.
void FakeSensorConnector::flush() { thread_->sync([] {}); }

void FakeSensorConnector::setBTLEEnabled(bool on) {
    // Counts changes, not calls: from off, the calls on, on, off add 2.
    if (on != isBTLEEnabled()) ++btleSwitches_;
    SensorConnector::setBTLEEnabled(on);
}

void FakeSensorConnector::addSensor(Sensor sensor) { sensors_.push_back(std::move(sensor)); }

std::size_t FakeSensorConnector::requestCount(std::int32_t code) const {
    return static_cast<std::size_t>(
        std::count_if(requests_.begin(), requests_.end(), [&](const auto& p) { return p.sensorCode == code; }));
}

std::shared_ptr<SensorConnection> FakeSensorConnector::openConnection(const ConnectionParams& params) {
    // Recorded before the refusal check, so requestCount includes refused requests.
    requests_.push_back(params);
    // A count of 2 refuses two requests of the code and lets the third through; the entry then
    // stays at 0.
    if (auto it = refusals_.find(params.sensorCode); it != refusals_.end() && it->second > 0) {
        --it->second;
        return nullptr;
    }
    const Sensor* match = nullptr;
    for (const auto& s : sensors_) {
        if (s.code != params.sensorCode || (!params.wildcard && s.deviceId != params.deviceId)) continue;
        bool taken = false;
        // A sensor whose id is held by a valid connection is passed over, so a wildcard request
        // moves on to the next one in the order they were added.
        for (const auto& c : connections(kCodeNone)) taken = taken || (c->isValid() && c->deviceId() == s.deviceId);
        if (!taken) {
            match = &s;
            break;
        }
    }
    // Without a match the connection is still returned, unbound and not marked as Bluetooth LE.
    auto connection = std::make_shared<SensorConnection>(weak_from_this(), params, match && match->btle);
    if (match) {
        connection->bind(match->deviceId, match->deviceNumber);
        connection->setSignalEfficiency(match->efficiency);
        connection->setIdentity(match->ant, match->btleIdentity);
        std::weak_ptr<FakeSensorConnector> weak = std::static_pointer_cast<FakeSensorConnector>(shared_from_this());
        // Posted so that the caller has the connection in hand before it turns connected. The weak
        // pointer keeps a waiting task from holding the connector alive.
        MainLoop::main().post([weak, connection] {
            auto self = weak.lock();
            if (!self) return;
            self->report([self, connection] {
                // The status is set first, so whoever hears of the connection finds it connected.
                connection->setStatus(kConnectionConnected);
                self->reportConnected(connection);
            });
        });
    }
    return connection;
}

void FakeSensorConnector::closeConnection(const std::shared_ptr<SensorConnection>& connection) {
    // Goes through report() so that, on the fake's thread, readings queued earlier are delivered
    // before the close.
    report([this, connection] { SensorConnector::closeConnection(connection); });
}

void FakeSensorConnector::setState(std::uint32_t state) {
    report([this, state] { reportState(state); });
}

void FakeSensorConnector::setStatus(const std::shared_ptr<SensorConnection>& connection, std::int32_t status) {
    report([connection, status] { connection->setStatus(status); });
}

void FakeSensorConnector::heartrate(const std::shared_ptr<SensorConnection>& c, std::uint8_t bpm, std::uint32_t beats,
                                    std::uint16_t beatTime) {
    report([c, bpm, beats, beatTime] {
        c->updateData([&](SensorData& d) { d.heartrate = HeartrateData{bpm, beats, beatTime}; });
    });
}

void FakeSensorConnector::wheel(const std::shared_ptr<SensorConnection>& c, std::uint32_t revolutions, std::uint16_t rpm) {
    // Taken on the calling thread, so the reading carries the time the test made it, not the time
    // the queue got to it.
    const double now = MainLoop::main().now();
    report([c, revolutions, rpm, now] {
        c->updateData([&](SensorData& d) { d.wheel = WheelData{revolutions, rpm, now}; });
    });
}

void FakeSensorConnector::crank(const std::shared_ptr<SensorConnection>& c, std::uint32_t revolutions, std::uint8_t rpm) {
    const double now = MainLoop::main().now();
    report([c, revolutions, rpm, now] {
        c->updateData([&](SensorData& d) { d.crank = CrankData{revolutions, rpm, now}; });
    });
}

void FakeSensorConnector::footpod(const std::shared_ptr<SensorConnection>& c, const FootpodData& data) {
    report([c, data] { c->updateData([&](SensorData& d) { d.footpod = data; }); });
}

std::shared_ptr<SensorConnection> FakeSensorConnector::connection(std::int32_t code) const { return firstConnection(code); }

void FakeSensorConnector::at(double seconds, std::function<void()> step) {
    MainLoop::main().callAfter(seconds, this, std::move(step));
}

}  // namespace platform::sensors
