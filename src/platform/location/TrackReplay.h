#pragma once
// A recorded track played as the phone's receiver and its fitness sensors at once: the
// positions to the location managers, the heart rate and cadence as readings of the sensor
// library, both from the same point, on the main loop's clock. The one replay of a track file,
// whether headless or in the window. Played once: the points both have passed are let go of.
#include <cstddef>
#include <memory>
#include <optional>

#include "platform/location/ReplayLocationSource.h"
#include "platform/location/Track.h"
#include "platform/sensors/ReplaySensorConnector.h"

namespace platform {

class TrackReplay {
public:
    // From point `first` on (a ride left open goes on from there). Null for a track without points.
    static std::shared_ptr<TrackReplay> make(Track track, std::size_t first = 0);
    ~TrackReplay();
    TrackReplay(const TrackReplay&) = delete;
    TrackReplay& operator=(const TrackReplay&) = delete;

    // Every location manager created from now on is fed by the track, and the sensor library is
    // the track's: do it before the framework starts listening to its sensors.
    void install();
    // Back to the machine's own receiver and sensors (when still ours).
    void uninstall();

    // Positions and sensors from point `first`, the loop's now being the track's time
    // `trackSecondsNow` (default: point `first`'s; see ReplayLocationSource::startFrom).
    void start(std::optional<double> trackSecondsNow = std::nullopt);
    void stop();

    ReplayLocationSource& positions() { return *positions_; }
    sensors::ReplaySensorConnector& sensors() { return *sensors_; }
    std::size_t firstPoint() const { return first_; }

private:
    TrackReplay() = default;
    std::size_t first_ = 0;
    std::shared_ptr<ReplayLocationSource> positions_;
    std::shared_ptr<sensors::ReplaySensorConnector> sensors_;
    bool installed_ = false;
};

}  // namespace platform
