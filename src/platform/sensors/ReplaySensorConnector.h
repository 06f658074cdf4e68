#pragma once
// The sensor library of a replayed track: its heart rate and cadence arrive as the readings of
// a heart-rate sensor (code 32) and a cadence sensor (code 4) at their recorded times, on the
// main loop's clock, from start() on (started with the track's location replay, so both share
// the track's first time).
//
// Each recorded value holds until the next point, as the sensor kept beating or turning in
// between: beats and crank revolutions accumulate at the held rate, and a sample taken at any
// moment carries the counters, the time of the last beat and the rate of that moment. A point
// without a heart rate (in a track that has some) is a silent strap until the next one that
// has it. The connector stands for an accessory that is always present (state: active); a
// request of a kind the track lacks is refused. Pairings are kept in memory only.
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

    bool hasHeartrate() const { return !heartrate_.values.empty(); }
    bool hasCadence() const { return !cadence_.values.empty(); }

    void start();  // the track's first time is now
    void stop();   // readings stop where they are

    // Brings the sensors' data up to now (done before every sample tick).
    void advance();

protected:
    std::shared_ptr<SensorConnection> openConnection(const ConnectionParams& params) override;
    void delegateAttached() override;
    void willSample() override { advance(); }

private:
    // One recorded stream (heart rate or cadence) and the sensor it drives.
    struct Stream {
        struct Value {
            double offset;                   // seconds after the track's first point
            std::optional<int> rate;         // per minute; none: silent
        };
        std::vector<Value> values;
        std::size_t next = 0;
        double lastTime = 0;                 // loop seconds integrated up to
        int rate = 0;                        // the held rate; 0 while silent
        bool heard = false;                  // a value arrived
        double phase = 0;                    // fraction of the next beat or revolution
        std::uint32_t count = 0;             // beats or revolutions
        double lastEventTime = 0;            // loop seconds of the last beat or revolution
        std::shared_ptr<SensorConnection> connection;
        void integrate(double until);
    };

    explicit ReplaySensorConnector(const Track& track);
    void advance(Stream& stream, double now);

    Stream heartrate_;
    Stream cadence_;
    double origin_ = 0;
    bool running_ = false;
};

}  // namespace platform::sensors
