/*
 * Passes position fixes, headings, errors and pauses from a source to a delegate, dropping those
 * that the manager's state or filters hold back. Starting and stopping position updates notifies
 * the source, which answers through the deliver calls. Each manager filters against what it last
 * passed on, while the last known position is shared by all managers in the process. Managers made
 * by create() come from a replaceable factory.
 */
#include "platform/location/LocationManager.h"

#include <cmath>
#include <mutex>
#include <utility>

#include "platform/Geo.h"

namespace platform {

double Location::distanceFrom(const Location& other) const {
    return geo::distanceMeters(latitude, longitude, other.latitude, other.longitude);
}

HeadingRef headingFromCourse(const Location& fix) {
    // Written as negated ranges so that a NaN course or speed also gives null. A course of 0
    // counts, 360 does not.
    if (!(fix.course >= 0 && fix.course < 360) || !(fix.speed >= kMovingSpeed)) return nullptr;
    auto heading = std::make_shared<Heading>();
    heading->magneticHeading = fix.course;
    heading->trueHeading = fix.course;
    heading->headingAccuracy = kCourseHeadingAccuracy;
    heading->timestamp = fix.timestamp;
    return heading;
}

std::string_view LocationError::message() const {
    switch (code) {
        case LocationUnknown: return "location unknown";
        case Denied: return "location access denied";
        case Network: return "network error";
        case HeadingFailure: return "heading failure";
    }
    // Reached when code, a plain int, holds a value outside the enum.
    return "location error";
}

namespace {
std::mutex& factoryMutex() {
    static std::mutex m;
    return m;
}
LocationManager::Factory& factorySlot() {
    static LocationManager::Factory f;
    return f;
}
// Written and read on the main thread only (every manager delivers there): no lock for a value
// set at every position.
LocationRef& lastKnownSlot() {
    static LocationRef last;
    return last;
}
}  // namespace

const LocationRef& LocationManager::lastKnownLocation() { return lastKnownSlot(); }

void LocationManager::setLastKnownLocation(LocationRef location) {
    // Let go after the slot holds the new one: what the old one's release runs sees it set.
    LocationRef old = std::exchange(lastKnownSlot(), std::move(location));
}

std::shared_ptr<LocationManager> LocationManager::create() {
    // Copied under the lock but called after its release, so a factory may itself call create() or
    // setFactory() without deadlock.
    Factory f;
    {
        std::lock_guard lock(factoryMutex());
        f = factorySlot();
    }
    // A factory that returns null falls through to the manager without a source.
    if (f)
        if (auto m = f()) return m;
    return std::make_shared<LocationManager>();
}

void LocationManager::setFactory(Factory factory) {
    std::lock_guard lock(factoryMutex());
    factorySlot() = std::move(factory);
}

LocationManager::LocationManager(std::shared_ptr<LocationSource> source) : source_(std::move(source)) {}

LocationManager::~LocationManager() {
    // The source must not call shared_from_this() on the manager here: its last owner is already
    // gone.
    if (updatingLocation_ && source_) source_->managerStoppedUpdatingLocation(*this);
}

bool LocationManager::headingAvailable() const { return source_ && source_->headingAvailable(); }

void LocationManager::startUpdatingLocation() {
    // Starting again while paused lifts the pause without a resume callback.
    paused_ = false;
    if (updatingLocation_) return;
    // Set before the source is told, so a fix delivered from inside that call is not dropped.
    updatingLocation_ = true;
    if (source_) source_->managerStartedUpdatingLocation(*this);
}

void LocationManager::stopUpdatingLocation() {
    paused_ = false;
    if (!updatingLocation_) return;
    updatingLocation_ = false;
    if (source_) source_->managerStoppedUpdatingLocation(*this);
}

void LocationManager::startUpdatingHeading() { updatingHeading_ = true; }
void LocationManager::stopUpdatingHeading() {
    updatingHeading_ = false;
    // The first heading after a restart then passes whatever the filter; last_ by contrast
    // survives a stop.
    lastHeading_.reset();
}

void LocationManager::deliverLocation(const LocationRef& location) {
    if (!location || !updatingLocation_ || paused_) return;
    // With a filter of 10 m, fixes at 0, 6 and 12 m along a line pass the first and third: 12 is
    // measured from 0, not from the held 6.
    if (distanceFilter_ > 0 && last_ && location->distanceFrom(*last_) < distanceFilter_) return;
    const LocationRef previous = std::exchange(last_, location);
    // Every manager of a source is handed the same fix: the second finds it set already.
    if (lastKnownSlot() != location) setLastKnownLocation(location);
    if (delegate_) delegate_->locationManagerDidUpdateToLocationFromLocation(*this, location, previous);
}

void LocationManager::deliverHeading(const HeadingRef& heading) {
    if (!heading || !updatingHeading_) return;
    if (lastHeading_ && headingFilter_ > 0) {
        double d = std::fabs(heading->magneticHeading - lastHeading_->magneticHeading);
        // Takes the short way round north: 350 to 10 degrees differs by 340, so 20.
        if (d > 180) d = 360 - d;
        if (d < headingFilter_) return;
    }
    lastHeading_ = heading;
    if (delegate_) delegate_->locationManagerDidUpdateHeading(*this, heading);
}

void LocationManager::deliverError(LocationError error) {
    if (delegate_) delegate_->locationManagerDidFailWithError(*this, error);
}

void LocationManager::deliverPause() {
    if (!updatingLocation_ || paused_ || !pausesAutomatically_) return;
    paused_ = true;
    if (delegate_) delegate_->locationManagerDidPauseLocationUpdates(*this);
}

void LocationManager::deliverResume() {
    // Does not look at pausesAutomatically_, so a pause can still end after automatic pausing is
    // turned off.
    if (!paused_) return;
    paused_ = false;
    if (delegate_) delegate_->locationManagerDidResumeLocationUpdates(*this);
}

}  // namespace platform
