#include "platform/location/LocationManager.h"

#include <cmath>
#include <mutex>

#include "platform/Geo.h"

namespace platform {

double Location::distanceFrom(const Location& other) const {
    return geo::distanceMeters(latitude, longitude, other.latitude, other.longitude);
}

HeadingRef headingFromCourse(const Location& fix) {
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
std::mutex& lastKnownMutex() {
    static std::mutex m;
    return m;
}
LocationRef& lastKnownSlot() {
    static LocationRef last;
    return last;
}
}  // namespace

LocationRef LocationManager::lastKnownLocation() {
    std::lock_guard lock(lastKnownMutex());
    return lastKnownSlot();
}

void LocationManager::setLastKnownLocation(LocationRef location) {
    std::lock_guard lock(lastKnownMutex());
    lastKnownSlot() = std::move(location);
}

std::shared_ptr<LocationManager> LocationManager::create() {
    Factory f;
    {
        std::lock_guard lock(factoryMutex());
        f = factorySlot();
    }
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
    if (updatingLocation_ && source_) source_->managerStoppedUpdatingLocation(*this);
}

bool LocationManager::headingAvailable() const { return source_ && source_->headingAvailable(); }

void LocationManager::startUpdatingLocation() {
    paused_ = false;
    if (updatingLocation_) return;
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
    lastHeading_.reset();
}

void LocationManager::deliverLocation(LocationRef location) {
    if (!location || !updatingLocation_ || paused_) return;
    if (distanceFilter_ > 0 && last_ && location->distanceFrom(*last_) < distanceFilter_) return;
    LocationRef previous = last_;
    last_ = location;
    setLastKnownLocation(location);
    if (delegate_) delegate_->locationManagerDidUpdateToLocationFromLocation(*this, location, previous);
}

void LocationManager::deliverHeading(HeadingRef heading) {
    if (!heading || !updatingHeading_) return;
    if (lastHeading_ && headingFilter_ > 0) {
        double d = std::fabs(heading->magneticHeading - lastHeading_->magneticHeading);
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
    if (!paused_) return;
    paused_ = false;
    if (delegate_) delegate_->locationManagerDidResumeLocationUpdates(*this);
}

}  // namespace platform
