/*
 * Turns the heart rates and cadences of a track into sensor connections whose beats and crank
 * turns are counted on the main loop's clock. The constructor finds which streams the track has
 * and works out their state at the first point played; start() ties track time to loop time. From
 * then on each sample tick calls advance(), which walks both streams through the points now due
 * and writes the result into their connections. Points are shared with other players through the
 * PlayedTrack, so this one reports how far it has read.
 */
#include "platform/sensors/ReplaySensorConnector.h"

#include <algorithm>
#include <cmath>

namespace platform::sensors {

// Does not release the points it passed, so they remain readable for another start().
std::shared_ptr<ReplaySensorConnector> ReplaySensorConnector::make(const Track& track) {
    return std::shared_ptr<ReplaySensorConnector>(new ReplaySensorConnector(std::make_shared<PlayedTrack>(track), 0, false));
}

std::shared_ptr<ReplaySensorConnector> ReplaySensorConnector::make(std::shared_ptr<PlayedTrack> track, std::size_t first) {
    return std::shared_ptr<ReplaySensorConnector>(new ReplaySensorConnector(std::move(track), first, true));
}

// track_ has to be initialized first, as player_ and first_ read it. If points before 14 are
// already released and `first` is 10, playing begins at 14.
ReplaySensorConnector::ReplaySensorConnector(std::shared_ptr<PlayedTrack> track, std::size_t first, bool releases)
    : SensorConnector(std::make_shared<SensorPairings>()),
      track_(std::move(track)),
      player_(track_->join(first)),
      releases_(releases),
      first_(std::max(first, track_->released())) {
    const std::size_t total = track_->size();
    if (first_ < total) firstTime_ = (*track_)[first_].time;
    // Only points from first_ on count: a stream whose last value lies before them is treated as
    // absent and its sensor is refused.
    for (std::size_t i = first_; i < total; ++i) {
        const TrackPoint& p = (*track_)[i];
        heartrate_.present = heartrate_.present || p.heartRate.has_value();
        cadence_.present = cadence_.present || p.cadence.has_value();
        if (heartrate_.present && cadence_.present) break;
    }
    heartrate_.next = cadence_.next = first_;
    // With nothing to play, advance() would never report progress, so the player leaves the track
    // at once.
    if (!heartrate_.present && !cadence_.present) {
        track_->leave(player_);
        return;
    }
    playUpToFirst(heartrate_);
    playUpToFirst(cadence_);
}

void ReplaySensorConnector::playUpToFirst(Stream& s) {
    // Points let go of before this player joined are not known any more: it begins there.
    for (std::size_t i = track_->released(); s.present && i < first_; ++i) {
        // A present stream has a value at first_ or later, so first_ is a real point and reading
        // the time at i + 1 stays in range. At 90 per minute, one second adds 1.5 turns and leaves
        // a phase of 0.5.
        const CompactOptional<int> rate = (*track_)[i].*s.rates;
        if (rate) s.rateAtFirst = std::max(0, *rate);
        else if (!s.holdsWhereNone) s.rateAtFirst = 0;
        s.heardAtFirst = s.heardAtFirst || rate.has_value();
        // Where in its beat or turn the sensor is, so its counts come when they came.
        s.phaseAtFirst = std::fmod(s.phaseAtFirst + s.rateAtFirst / 60.0 * ((*track_)[i + 1].time - (*track_)[i].time), 1.0);
    }
}

ReplaySensorConnector::~ReplaySensorConnector() { track_->leave(player_); }

void ReplaySensorConnector::delegateAttached() {
    std::weak_ptr<SensorConnector> weak = weak_from_this();
    // Posted, so setDelegate() returns before the delegate hears the state; the weak pointer lets
    // the connector go in the meantime.
    MainLoop::main().post([weak] {
        if (auto self = std::static_pointer_cast<ReplaySensorConnector>(weak.lock())) self->reportState(kStateActive);
    });
}

std::shared_ptr<SensorConnection> ReplaySensorConnector::openConnection(const ConnectionParams& params) {
    Stream* stream = params.sensorCode == kCodeHeartrate ? &heartrate_ : params.sensorCode == kCodeCadence ? &cadence_ : nullptr;
    if (!stream || !stream->present) return nullptr;
    const std::string id = params.sensorCode == kCodeHeartrate ? "replay-heart-rate" : "replay-cadence";
    // A wildcard request takes whichever sensor has the code; a specific one must name the fixed
    // id.
    if (!params.wildcard && params.deviceId != id) return nullptr;
    auto connection = std::make_shared<SensorConnection>(weak_from_this(), params, false);
    connection->bind(id, params.sensorCode == kCodeHeartrate ? 1 : 2);
    connection->setSignalEfficiency(1.0f);
    stream->connection = connection;
    std::weak_ptr<SensorConnector> weak = weak_from_this();
    // Posted because requestConnection() lists the connection only after this returns; the
    // delegate then hears of one that is already listed.
    MainLoop::main().post([weak, connection] {
        auto self = std::static_pointer_cast<ReplaySensorConnector>(weak.lock());
        if (!self) return;
        connection->setStatus(kConnectionConnected);
        self->reportConnected(connection);
    });
    return connection;
}

void ReplaySensorConnector::start(std::optional<double> trackSecondsNow) {
    // The points come at their track times; the counters start now, as a sensor's that connects.
    counted_ = origin_ = MainLoop::main().now();
    if (trackSecondsNow && std::isfinite(*trackSecondsNow) && first_ < track_->size())
        origin_ -= *trackSecondsNow - firstTime_;
    for (Stream* s : {&heartrate_, &cadence_}) {
        s->next = first_;
        s->lastTime = counted_;
        s->rate = s->rateAtFirst;
        s->heard = s->heardAtFirst;
        s->phase = s->phaseAtFirst;
        // integrate() ignores time before counted_, so the phase is carried over that gap here. At
        // 120 per minute, 5.25 s make 10.5 beats, which adds half a beat to the phase.
        if (first_ < track_->size() && counted_ > origin_) {
            const CompactOptional<int> rate = (*track_)[first_].*s->rates;
            const int held = rate ? std::max(0, *rate) : s->holdsWhereNone ? s->rateAtFirst : 0;
            s->phase = std::fmod(s->phase + held / 60.0 * (counted_ - origin_), 1.0);
        }
        s->count = 0;
        s->lastEventTime = counted_;
    }
    // Converts the track time to loop time; only its position within the sample period matters, so
    // it may lie in the past. setSampledFromTrackTime() must therefore come before start().
    if (sampledFrom_ && first_ < track_->size()) alignSampleTicks(origin_ + (*sampledFrom_ - firstTime_));
    running_ = true;
}

void ReplaySensorConnector::stop() {
    // Has to run before running_ is cleared, since advance() does nothing once it is false.
    if (running_) advance();
    running_ = false;
}

void ReplaySensorConnector::Stream::integrate(double until) {
    // Points due before the counters started end here, so they change the held rate without adding
    // beats.
    if (until <= lastTime) return;
    if (rate > 0) {
        const double perSecond = rate / 60.0;
        phase += perSecond * (until - lastTime);
        // From phase 0.25, one second at 90 per minute gives 1.75: the count rises by 1, the phase
        // becomes 0.75, and the last beat was 0.75 / 1.5 = 0.5 s before `until`.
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
    // An absent stream's `next` stays at first_ and would hold every point back, so it is left out
    // of the minimum.
    if (releases_ && (heartrate_.present || cadence_.present))
        track_->passed(player_, std::min(heartrate_.present ? heartrate_.next : cadence_.next,
                                         cadence_.present ? cadence_.next : heartrate_.next));
}

void ReplaySensorConnector::advance(Stream& s, double now) {
    if (!s.present) return;
    for (const std::size_t total = track_->size(); s.next < total; ++s.next) {
        const TrackPoint& p = (*track_)[s.next];
        const double offset = p.time - firstTime_;  // seconds after the first point
        // Due within the clock's microsecond: an origin set back to a track time (a ride taken up)
        // carries rounding, and a point due at a sampling tick must not slip to the next one.
        if (!(origin_ + offset <= now + 1e-6)) break;
        // The time up to this point belongs to the old rate, so it is counted before the rate
        // changes.
        s.integrate(origin_ + offset);
        const CompactOptional<int> rate = p.*s.rates;
        if (rate) s.rate = std::max(0, *rate);
        else if (!s.holdsWhereNone) s.rate = 0;
        s.heard = s.heard || rate.has_value();
    }
    // The recording ends with its last point: from there the strap is silent (a ride that goes
    // on after the track, in the window, must not hold its last value for ever).
    if (s.next >= track_->size()) s.rate = 0;
    s.integrate(now);
    // Until a value has arrived the connection gets no data, and so gives the sample tick nothing
    // to report.
    if (!s.heard || !s.connection) return;
    // The field has 8 bits, so higher rates are capped at 255 rather than wrapping.
    const auto rate8 = static_cast<std::uint8_t>(std::min(s.rate, 255));
    // Ticks count from the start and wrap at 16 bits: 65540 is sent as 4.
    const auto eventTicks = static_cast<std::uint16_t>(
        static_cast<std::int64_t>(std::llround((s.lastEventTime - counted_) * kTicksPerSecond)) & 0xffff);
    if (&s == &heartrate_) {
        const HeartrateData d{rate8, s.count, eventTicks};
        s.connection->updateData([&](SensorData& data) { data.heartrate = d; });
    } else {
        const CrankData d{s.count, rate8, now};
        s.connection->updateData([&](SensorData& data) { data.crank = d; });
    }
}

}  // namespace platform::sensors
