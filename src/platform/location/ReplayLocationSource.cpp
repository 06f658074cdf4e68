/*
 * Plays track points to the listening managers through a chain of single timers: startFrom fixes
 * the origin of the timeline, scheduleNext sets a timer for the next point, and fire delivers that
 * point and schedules again until none is left. The next index and the origin are the shared
 * state, and due times and stamps are both computed from them. Timers and the factory hold the
 * source weakly, so its owner must keep it alive for the replay to go on.
 */
#include "platform/location/ReplayLocationSource.h"

#include <algorithm>

#include "platform/Geo.h"

namespace platform {

std::shared_ptr<ReplayLocationSource> ReplayLocationSource::make(Track track, double pace) {
    return make(std::make_shared<PlayedTrack>(std::move(track)), pace);
}

std::shared_ptr<ReplayLocationSource> ReplayLocationSource::make(std::shared_ptr<PlayedTrack> track, double pace) {
    return std::shared_ptr<ReplayLocationSource>(new ReplayLocationSource(std::move(track), pace));
}

// The source joins the track as one of its players, from the first point still held, and leaves it
// in the destructor. A pace of zero, below zero or NaN becomes 1, since due times are divided by
// it.
ReplayLocationSource::ReplayLocationSource(std::shared_ptr<PlayedTrack> track, double pace)
    : track_(std::move(track)), player_(track_->join(track_->released())), pace_(pace > 0 ? pace : 1.0) {}

ReplayLocationSource::~ReplayLocationSource() {
    if (timer_) MainLoop::main().cancel(timer_);
    track_->leave(player_);
}

Location ReplayLocationSource::locationFor(const Track& track, std::size_t i, double timestamp) {
    return locationFor(track.points.at(i), i > 0 ? &track.points[i - 1] : nullptr, timestamp);
}

Location ReplayLocationSource::locationFor(const TrackPoint& p, const TrackPoint* previous, double timestamp) {
    Location l;
    l.latitude = p.latitude;
    l.longitude = p.longitude;
    l.timestamp = timestamp;
    l.horizontalAccuracy = p.horizontalAccuracy.value_or(kDefaultHorizontalAccuracy);
    if (p.elevation) {
        l.altitude = *p.elevation;
        l.verticalAccuracy = p.verticalAccuracy.value_or(kDefaultVerticalAccuracy);
    } else {
        l.altitude = 0;
        l.verticalAccuracy = -1;
    }
    l.course = p.course.value_or(-1);
    l.speed = p.speed.value_or(-1);
    // Only a missing value is derived, so a course from the file stays even when the speed is
    // computed. With no time between the points both keep their -1, which also avoids a division
    // by zero.
    if (previous && (!p.course || !p.speed)) {
        const TrackPoint& q = *previous;
        const double dt = p.time - q.time;
        const double d = geo::distanceMeters(q.latitude, q.longitude, p.latitude, p.longitude);
        if (!p.course && dt > 0) l.course = geo::bearingDegrees(q.latitude, q.longitude, p.latitude, p.longitude);
        if (!p.speed && dt > 0) l.speed = d / dt;
    }
    return l;
}

void ReplayLocationSource::installAsFactory() {
    std::weak_ptr<ReplayLocationSource> weak = weak_from_this();
    LocationManager::setFactory([weak]() -> std::shared_ptr<LocationManager> {
        if (auto self = weak.lock()) return self->makeManager();
        return nullptr;
    });
}

std::shared_ptr<LocationManager> ReplayLocationSource::makeManager() {
    return std::make_shared<LocationManager>(shared_from_this());
}

void ReplayLocationSource::managerStartedUpdatingLocation(LocationManager& m) {
    // A manager that starts twice is listed once, so it gets each point once and a single stop
    // removes it.
    if (std::find(listeners_.begin(), listeners_.end(), &m) == listeners_.end()) listeners_.push_back(&m);
}

void ReplayLocationSource::managerStoppedUpdatingLocation(LocationManager& m) {
    std::erase(listeners_, &m);
}

void ReplayLocationSource::startFrom(std::size_t first, std::optional<double> trackSecondsNow) {
    stop();
    const std::size_t total = track_->size();
    // A start before the points already released moves up to the first one still held, and one
    // past the end becomes the point count, which means finished.
    first_ = next_ = std::clamp(first, track_->released(), total);
    firstTime_ = first_ < total ? at(first_).time : 0;
    originSeconds_ = MainLoop::main().now();
    // If the first point is at track time 100, the track is now at 110 and the pace is 2, the
    // origin lies 5 s back. A point at 120 is then due 10 s after the origin, 5 s from now.
    if (trackSecondsNow && first_ < total) originSeconds_ -= (*trackSecondsNow - firstTime_) / pace_;
    if (releasesPlayed_) releasePlayedPoints();
    scheduleNext();
}

std::size_t ReplayLocationSource::firstPointAfter(const Track& track, double seconds) {
    const auto it = std::upper_bound(track.points.begin(), track.points.end(), seconds,
                                     [](double s, const TrackPoint& p) { return s < p.time; });
    return static_cast<std::size_t>(it - track.points.begin());
}

void ReplayLocationSource::stop() {
    if (timer_) MainLoop::main().cancel(timer_);
    timer_ = 0;
}

void ReplayLocationSource::scheduleNext() {
    // Cleared first, so isRunning is already false when the finished handler runs.
    timer_ = 0;
    if (isFinished()) {
        if (onFinished_) onFinished_();
        return;
    }
    // Each due time is counted from the origin and not from the last delivery, so a late timer
    // does not push back the points after it. A point already overdue gets delay 0.
    const double due = originSeconds_ + (at(next_).time - firstTime_) / pace_;
    const double delay = std::max(0.0, due - MainLoop::main().now());
    std::weak_ptr<ReplayLocationSource> weak = weak_from_this();
    timer_ = MainLoop::main().callAfter(delay, [weak] {
        if (auto self = weak.lock()) self->fire();
    });
}

void ReplayLocationSource::fire() {
    timer_ = 0;
    if (isFinished()) return;
    const std::size_t i = next_++;
    // The stamp is the moment the point was due, even if the timer ran later, so stamps keep the
    // track's spacing divided by the pace.
    const double stamp = originSeconds_ + (at(i).time - firstTime_) / pace_;
    auto loc = std::make_shared<const Location>(locationFor(at(i), i > track_->released() ? &at(i - 1) : nullptr, stamp));
    // A delegate may stop or release managers while we deliver; hold each one and skip those
    // that stopped listening meanwhile.
    std::vector<std::shared_ptr<LocationManager>> held;
    // Taking the spare list reuses its memory from point to point. The member is empty during
    // delivery, so a nested call would get a list of its own.
    held.swap(heldSpare_);
    for (LocationManager* m : listeners_)
        if (auto sp = m->weak_from_this().lock()) held.push_back(sp);
    for (auto& m : held)
        if (std::find(listeners_.begin(), listeners_.end(), m.get()) != listeners_.end()) m->deliverLocation(loc);
    if (HeadingRef heading = headingFromCourse(*loc))
        for (auto& m : held)
            if (std::find(listeners_.begin(), listeners_.end(), m.get()) != listeners_.end()) m->deliverHeading(heading);
    // Emptied before it is stored again, as a spare list that still held managers would keep them
    // alive between points.
    held.clear();
    if (heldSpare_.empty()) heldSpare_.swap(held);
    if (releasesPlayed_) releasePlayedPoints();
    scheduleNext();
}

void ReplayLocationSource::releasePlayedPoints() {
    // The point before the next one stays: the next one's motion is derived from it.
    track_->passed(player_, next_ > 0 ? next_ - 1 : 0);
}

}  // namespace platform
