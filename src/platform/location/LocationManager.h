#pragma once
// The location manager in the manner of the phone's: a delegate receives each new position
// (with the previous one), headings, failures and the automatic pause and resume of updates.
// Managers are made through a factory so that tests and the headless replay can put a replay
// source behind every manager the GPS module creates. Main thread only.
#include <functional>
#include <memory>

#include "platform/location/Location.h"

namespace platform {

class LocationManager;

// All callbacks arrive on the main thread. The delegate is a plain observer: whoever sets it
// clears it (setDelegate(nullptr)) before going away.
class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    virtual void locationManagerDidUpdateToLocationFromLocation(LocationManager&, const LocationRef& newLocation,
                                                                const LocationRef& oldLocation) {
        (void)newLocation, (void)oldLocation;
    }
    virtual void locationManagerDidUpdateHeading(LocationManager&, const HeadingRef&) {}
    virtual void locationManagerDidFailWithError(LocationManager&, const LocationError&) {}
    virtual void locationManagerDidPauseLocationUpdates(LocationManager&) {}
    virtual void locationManagerDidResumeLocationUpdates(LocationManager&) {}
};

// Desired accuracies, metres (the phone's constants).
constexpr double kLocationAccuracyBestForNavigation = -2;
constexpr double kLocationAccuracyBest = -1;
constexpr double kLocationAccuracyNearestTenMeters = 10;
constexpr double kDistanceFilterNone = -1;

enum class ActivityType { Other = 1, AutomotiveNavigation = 2, Fitness = 3, OtherNavigation = 4 };

// A source of fixes behind managers (a replay file, later a receiver). It learns which managers
// want updates and pushes fixes into them with the deliver* calls of LocationManager.
class LocationSource {
public:
    virtual ~LocationSource() = default;
    virtual void managerStartedUpdatingLocation(LocationManager&) {}
    virtual void managerStoppedUpdatingLocation(LocationManager&) {}
    virtual bool headingAvailable() const { return false; }
};

class LocationManager : public std::enable_shared_from_this<LocationManager> {
public:
    using Factory = std::function<std::shared_ptr<LocationManager>()>;

    // A new manager from the installed factory; without one, a manager with no source (it never
    // reports a position, like a device without a receiver).
    static std::shared_ptr<LocationManager> create();
    // Installs the factory for every later create(); an empty function restores the default.
    static void setFactory(Factory factory);

    explicit LocationManager(std::shared_ptr<LocationSource> source = nullptr);
    virtual ~LocationManager();
    LocationManager(const LocationManager&) = delete;
    LocationManager& operator=(const LocationManager&) = delete;

    void setDelegate(LocationManagerDelegate* delegate) { delegate_ = delegate; }
    LocationManagerDelegate* delegate() const { return delegate_; }

    double desiredAccuracy() const { return desiredAccuracy_; }
    void setDesiredAccuracy(double metres) { desiredAccuracy_ = metres; }
    // Fixes closer than this to the last delivered one are held back (kDistanceFilterNone: none).
    double distanceFilter() const { return distanceFilter_; }
    void setDistanceFilter(double metres) { distanceFilter_ = metres; }
    ActivityType activityType() const { return activityType_; }
    void setActivityType(ActivityType t) { activityType_ = t; }
    double headingFilter() const { return headingFilter_; }
    void setHeadingFilter(double degrees) { headingFilter_ = degrees; }

    // Whether this manager can pause updates on its own (the phone's newer systems can).
    bool offersAutomaticPausing() const { return true; }
    bool pausesLocationUpdatesAutomatically() const { return pausesAutomatically_; }
    void setPausesLocationUpdatesAutomatically(bool on) { pausesAutomatically_ = on; }

    bool headingAvailable() const;

    void startUpdatingLocation();
    void stopUpdatingLocation();
    void startUpdatingHeading();
    void stopUpdatingHeading();
    bool isUpdatingLocation() const { return updatingLocation_; }
    bool isUpdatingHeading() const { return updatingHeading_; }
    bool isPaused() const { return paused_; }

    // The last position this manager delivered, else the platform's last known one (a new
    // manager answers what any manager last delivered), or null.
    LocationRef location() const { return last_ ? last_ : lastKnownLocation(); }
    // The last position any manager delivered in this process, or null. Main thread only, as
    // the managers that deliver it.
    static const LocationRef& lastKnownLocation();
    // Tests and replays that start afresh: forgets (null) or sets the last known position.
    static void setLastKnownLocation(LocationRef location);

    // Called by sources. A location is passed on only while updating and not paused, and only
    // when it lies at least distanceFilter from the last one passed on. A heading needs heading
    // updates on and a change of at least headingFilter degrees.
    void deliverLocation(const LocationRef& location);
    void deliverHeading(const HeadingRef& heading);
    void deliverError(LocationError error);
    // Automatic pause and resume; a pause is honoured only when automatic pausing is on.
    void deliverPause();
    void deliverResume();

    const std::shared_ptr<LocationSource>& source() const { return source_; }

private:
    std::shared_ptr<LocationSource> source_;
    LocationManagerDelegate* delegate_ = nullptr;
    double desiredAccuracy_ = kLocationAccuracyBest;
    double distanceFilter_ = kDistanceFilterNone;
    double headingFilter_ = 1.0;
    ActivityType activityType_ = ActivityType::Other;
    bool pausesAutomatically_ = true;
    bool updatingLocation_ = false;
    bool updatingHeading_ = false;
    bool paused_ = false;
    LocationRef last_;
    HeadingRef lastHeading_;
};

}  // namespace platform
