#include "platform/sensors/ReplaySensorConnector.h"

#include <algorithm>
#include <cmath>

namespace platform::sensors {

std::shared_ptr<ReplaySensorConnector> ReplaySensorConnector::make(const Track& track) {
    return std::shared_ptr<ReplaySensorConnector>(new ReplaySensorConnector(track));
}

ReplaySensorConnector::ReplaySensorConnector(const Track& track) : SensorConnector(std::make_shared<SensorPairings>()) {
    if (track.points.empty()) return;
    const double t0 = track.points.front().time;
    const bool anyHeartrate = std::any_of(track.points.begin(), track.points.end(), [](const auto& p) { return p.heartRate.has_value(); });
    const bool anyCadence = std::any_of(track.points.begin(), track.points.end(), [](const auto& p) { return p.cadence.has_value(); });
    for (const auto& p : track.points) {
        if (anyHeartrate) heartrate_.values.push_back({p.time - t0, p.heartRate});
        if (anyCadence) cadence_.values.push_back({p.time - t0, p.cadence});
    }
}

void ReplaySensorConnector::delegateAttached() {
    std::weak_ptr<SensorConnector> weak = weak_from_this();
    MainLoop::main().post([weak] {
        if (auto self = std::static_pointer_cast<ReplaySensorConnector>(weak.lock())) self->reportState(kStateActive);
    });
}

std::shared_ptr<SensorConnection> ReplaySensorConnector::openConnection(const ConnectionParams& params) {
    Stream* stream = params.sensorCode == kCodeHeartrate ? &heartrate_ : params.sensorCode == kCodeCadence ? &cadence_ : nullptr;
    if (!stream || stream->values.empty()) return nullptr;
    const std::string id = params.sensorCode == kCodeHeartrate ? "replay-heart-rate" : "replay-cadence";
    if (!params.wildcard && params.deviceId != id) return nullptr;
    auto connection = std::make_shared<SensorConnection>(weak_from_this(), params, false);
    connection->bind(id, params.sensorCode == kCodeHeartrate ? 1 : 2);
    connection->setSignalEfficiency(1.0f);
    stream->connection = connection;
    std::weak_ptr<SensorConnector> weak = weak_from_this();
    MainLoop::main().post([weak, connection] {
        auto self = std::static_pointer_cast<ReplaySensorConnector>(weak.lock());
        if (!self) return;
        connection->setStatus(kConnectionConnected);
        self->reportConnected(connection);
    });
    return connection;
}

void ReplaySensorConnector::start() {
    origin_ = MainLoop::main().now();
    for (Stream* s : {&heartrate_, &cadence_}) {
        s->next = 0;
        s->lastTime = origin_;
        s->rate = 0;
        s->heard = false;
        s->phase = 0;
        s->count = 0;
        s->lastEventTime = origin_;
    }
    running_ = true;
}

void ReplaySensorConnector::stop() {
    if (running_) advance();
    running_ = false;
}

void ReplaySensorConnector::Stream::integrate(double until) {
    if (until <= lastTime) return;
    if (rate > 0) {
        const double perSecond = rate / 60.0;
        phase += perSecond * (until - lastTime);
        if (phase >= 1.0) {
            const double whole = std::floor(phase);
            count += static_cast<std::uint32_t>(whole);
            phase -= whole;
            lastEventTime = until - phase / perSecond;  // when the last whole one was reached
        }
    }
    lastTime = until;
}

void ReplaySensorConnector::advance() {
    if (!running_) return;
    const double now = MainLoop::main().now();
    advance(heartrate_, now);
    advance(cadence_, now);
}

void ReplaySensorConnector::advance(Stream& s, double now) {
    if (s.values.empty()) return;
    while (s.next < s.values.size() && origin_ + s.values[s.next].offset <= now) {
        const auto& v = s.values[s.next++];
        s.integrate(origin_ + v.offset);
        s.rate = v.rate ? std::max(0, *v.rate) : 0;
        s.heard = s.heard || v.rate.has_value();
    }
    s.integrate(now);
    if (!s.heard || !s.connection) return;
    const auto rate8 = static_cast<std::uint8_t>(std::min(s.rate, 255));
    const auto eventTicks = static_cast<std::uint16_t>(
        static_cast<std::int64_t>(std::llround((s.lastEventTime - origin_) * kTicksPerSecond)) & 0xffff);
    if (&s == &heartrate_) {
        const HeartrateData d{rate8, s.count, eventTicks};
        s.connection->updateData([&](SensorData& data) { data.heartrate = d; });
    } else {
        const CrankData d{s.count, rate8, now};
        s.connection->updateData([&](SensorData& data) { data.crank = d; });
    }
}

}  // namespace platform::sensors
