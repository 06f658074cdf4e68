#pragma once
// Plays a recorded track into the location managers, on the main loop's clock.
//
// Timeline: start() takes the loop's now as the track's first time; point i is delivered at
// now0 + (time_i - time_0) / pace with a timestamp equal to its delivery time, so the receiving
// code sees fresh fixes exactly as a receiver would give them. On the virtual clock a whole ride
// plays in as many jumps as it has points. With pace N on the wall clock points come N times
// faster and are stamped as they come. Points pass whether or not a manager listens, as the
// satellites do: a manager that stops updating misses the points of that time.
//
// A point becomes a Location as follows:
//  - horizontal accuracy: from the file (GPX hdop, NMEA HDOP, x 5 m), else 5 m;
//  - altitude and vertical accuracy: with an elevation in the file, the vertical accuracy from
//    the file (GPX vdop x 5 m), else 10 m; without an elevation, altitude 0 and vertical
//    accuracy -1 (the phone's mark of an unknown altitude);
//  - course and speed: from the file when it has them, else derived from the previous point
//    (initial geodesic bearing; geodesic distance / time difference); the first point, and a
//    point at the same time as its predecessor, get -1 (unknown), and a point that did not move
//    gets course -1 and speed 0.
// The compass of a replayed ride is its course: while moving, each point is followed by a
// heading made from it (headingFromCourse), as a receiver's track stands in for a magnetometer.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/location/LocationManager.h"
#include "platform/location/Track.h"

namespace platform {

class ReplayLocationSource : public LocationSource, public std::enable_shared_from_this<ReplayLocationSource> {
public:
    static constexpr double kDefaultHorizontalAccuracy = 5.0;
    static constexpr double kDefaultVerticalAccuracy = 10.0;

    static std::shared_ptr<ReplayLocationSource> make(Track track, double pace = 1.0);
    // Plays a track that other players (the replay's sensors) read too.
    static std::shared_ptr<ReplayLocationSource> make(std::shared_ptr<PlayedTrack> track, double pace = 1.0);

    // The Location that point i of the track becomes, stamped with `timestamp`.
    static Location locationFor(const Track& track, std::size_t i, double timestamp);
    // The same for a point and the one before it (none for the first).
    static Location locationFor(const TrackPoint& point, const TrackPoint* previous, double timestamp);

    // Every LocationManager::create() from now on answers a manager fed by this source.
    // The factory holds the source weakly; clearing it is LocationManager::setFactory({}).
    void installAsFactory();
    std::shared_ptr<LocationManager> makeManager();

    void start() { startFrom(0); }  // from the first point, at the loop's now; a second start restarts
    // From point `first` on, the loop's now being the track's time `trackSecondsNow` (default:
    // point `first`'s): a replay that continues a ride. A point before that time goes out at
    // once, stamped with its own (past) time, as a fix the receiver had already taken. At or past
    // the end, nothing is played and the source is finished.
    void startFrom(std::size_t first, std::optional<double> trackSecondsNow = std::nullopt);
    void stop();   // no further points
    // The index of the first point later than `seconds` (since 1970); the point count if none.
    static std::size_t firstPointAfter(const Track& track, double seconds);
    bool isRunning() const { return timer_ != 0; }
    bool isFinished() const { return next_ >= track_->size(); }
    std::size_t deliveredCount() const { return next_; }
    const Track& track() const { return track_->track(); }  // without the points released (below)
    double pace() const { return pace_; }
    // A replay that never starts again may let the points it played go as it goes (those the
    // track's other players still need stay): a long ride's points are then not all held to
    // its end, when the ride's own trace is largest.
    void setReleasesPlayedPoints(bool on) { releasesPlayed_ = on; }

    // Called on the main loop after the last point went out.
    void setFinishedHandler(std::function<void()> handler) { onFinished_ = std::move(handler); }

    ~ReplayLocationSource() override;

    void managerStartedUpdatingLocation(LocationManager& m) override;
    bool headingAvailable() const override { return true; }
    void managerStoppedUpdatingLocation(LocationManager& m) override;

private:
    ReplayLocationSource(std::shared_ptr<PlayedTrack> track, double pace);
    void scheduleNext();
    void fire();

    const TrackPoint& at(std::size_t i) const { return (*track_)[i]; }
    void releasePlayedPoints();

    std::shared_ptr<PlayedTrack> track_;
    int player_ = 0;
    double pace_;
    bool releasesPlayed_ = false;
    std::size_t first_ = 0;
    std::size_t next_ = 0;
    double firstTime_ = 0;      // track time of point first_
    double originSeconds_ = 0;  // loop time of point first_
    MainLoop::TimerId timer_ = 0;
    std::vector<LocationManager*> listeners_;  // managers unregister in their destructor
    std::vector<std::shared_ptr<LocationManager>> heldSpare_;  // fire's list, kept for the next
    std::function<void()> onFinished_;
};

}  // namespace platform
