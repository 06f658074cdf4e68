#pragma once
// The sensor library of a replayed track: its heart rate and cadence arrive as the readings of
// a heart-rate sensor (code 32) and a cadence sensor (code 4) at their recorded times, on the
// main loop's clock, from start() on (started with the track's location replay, so both share
// the track's first time).
//
// Each recorded value holds until the next point, as the sensor kept beating or turning in
// between: beats and crank revolutions accumulate at the held rate, and a sample taken at any
// moment carries the counters, the time of the last beat and the rate of that moment. A heart
// rate holds until the next point that has one (a logger that writes it on some points only);
// a point without a cadence (in a track that has some) is a crank at rest until the next one
// that has it. After the track's last point every sensor is silent. Played from a later point
// (a ride taken up goes on there), each sensor is heard from there at once with the rate it held
// at that point, as had it played from the track's start: its values come at the track's times,
// in the same phase of its beat or turn, and are sampled on the same moments of the track. The connector stands for an accessory
// that is always present (state: active); a request of a kind the track lacks is refused.
// Pairings are kept in memory only.
//
// The values are read from the track's points as they come due, not copied: on a track shared
// with the replay's positions, the points both have passed are let go of (such a connector plays
// its track once).
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/location/Track.h"
#include "platform/sensors/SensorConnector.h"

namespace platform::sensors {

class ReplaySensorConnector : public SensorConnector {
public:
    static std::shared_ptr<ReplaySensorConnector> make(const Track& track);
    // From point `first` of a track played with the replay's positions.
    static std::shared_ptr<ReplaySensorConnector> make(std::shared_ptr<PlayedTrack> track, std::size_t first = 0);
    ~ReplaySensorConnector() override;

    bool hasHeartrate() const { return heartrate_.present; }
    bool hasCadence() const { return cadence_.present; }

    // The loop's now is the track's time `trackSecondsNow` (default: point `first`'s), as for the
    // replay's positions, so a ride taken up hears each value at the moment its fix comes.
    void start(std::optional<double> trackSecondsNow = std::nullopt);
    void stop();   // readings stop where they are
    // The track's time at which its sensors were first sampled when played from its start: a
    // replay that goes on from a later point samples on the same moments of the track, so it
    // reads what that replay read.
    void setSampledFromTrackTime(double trackSeconds) { sampledFrom_ = trackSeconds; }

    // Brings the sensors' data up to now (done before every sample tick).
    void advance();

protected:
    std::shared_ptr<SensorConnection> openConnection(const ConnectionParams& params) override;
    void delegateAttached() override;
    void willSample() override { advance(); }

private:
    // One recorded stream (heart rate or cadence) and the sensor it drives.
    struct Stream {
        Stream(CompactOptional<int> TrackPoint::*field, bool holds) : rates(field), holdsWhereNone(holds) {}
        CompactOptional<int> TrackPoint::*rates;  // per minute
        bool holdsWhereNone;                 // a point without a rate: the last one holds, else silent
        bool present = false;                // some point of the track has one
        std::size_t next = 0;                // the track's next point
        double lastTime = 0;                 // loop seconds integrated up to
        int rate = 0;                        // the held rate; 0 while silent
        bool heard = false;                  // a value arrived
        double phase = 0;                    // fraction of the next beat or revolution
        std::uint32_t count = 0;             // beats or revolutions
        double lastEventTime = 0;            // loop seconds of the last beat or revolution
        std::shared_ptr<SensorConnection> connection;
        // The stream at point `first`, had it played from the track's start: heard, and the rate
        // it held (a replay that goes on from there, for a ride taken up). Its counters start
        // anew, as a sensor's that connects again.
        int rateAtFirst = 0;
        bool heardAtFirst = false;
        double phaseAtFirst = 0;
        void integrate(double until);
    };

    ReplaySensorConnector(std::shared_ptr<PlayedTrack> track, std::size_t first, bool releases);
    void advance(Stream& stream, double now);
    // Reads the rate and whether it was heard from the points before `first_`.
    void playUpToFirst(Stream& stream);

    std::shared_ptr<PlayedTrack> track_;
    int player_ = 0;
    bool releases_ = false;  // lets the points it passed go
    std::size_t first_ = 0;
    double firstTime_ = 0;   // point first_'s
    Stream heartrate_{&TrackPoint::heartRate, true};
    Stream cadence_{&TrackPoint::cadence, false};
    double origin_ = 0;   // loop seconds of point first_'s time
    double counted_ = 0;  // loop seconds the counters started at
    std::optional<double> sampledFrom_;  // track seconds
    bool running_ = false;
};

}  // namespace platform::sensors
