/*
 * Ties one track to two players, one for positions and one for sensor readings, which share a
 * single PlayedTrack so that a point is freed once both are past it. Callers make it, install it,
 * then start it; destruction stops both players before giving the factory and the shared connector
 * back.
 */
#include "platform/location/TrackReplay.h"

namespace platform {

std::shared_ptr<TrackReplay> TrackReplay::make(Track track, std::size_t first) {
    if (track.points.empty()) return nullptr;
    auto replay = std::shared_ptr<TrackReplay>(new TrackReplay());
    replay->first_ = first;
    // The positions join first; the sensors of a track without heart rate or cadence need no
    // point and leave at once.
    auto played = std::make_shared<PlayedTrack>(std::move(track));
    replay->positions_ = ReplayLocationSource::make(played, 1.0);
    replay->positions_->setReleasesPlayedPoints(true);
    replay->sensors_ = sensors::ReplaySensorConnector::make(std::move(played), first);
    return replay;
}

TrackReplay::~TrackReplay() {
    stop();
    uninstall();
}

void TrackReplay::install() {
    // Makes a second call harmless, and lets the destructor call uninstall() on a replay that was
    // not installed.
    if (installed_) return;
    installed_ = true;
    sensors::SensorConnector::setShared(sensors_);
    positions_->installAsFactory();
}

void TrackReplay::uninstall() {
    if (!installed_) return;
    installed_ = false;
    LocationManager::setFactory({});
    sensors::SensorConnector::unsetShared(sensors_);
}

void TrackReplay::start(std::optional<double> trackSecondsNow) {
    // The starting point is given again here, whereas the sensors received it in make().
    positions_->startFrom(first_, trackSecondsNow);
    sensors_->start(trackSecondsNow);
}

void TrackReplay::stop() {
    positions_->stop();
    sensors_->stop();
}

}  // namespace platform
