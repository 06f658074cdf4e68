#pragma once
// One position fix and one compass heading as the phone's location service reports them.
// Both are immutable once made and travel as shared pointers (notification payloads keep them).
#include <memory>
#include <string_view>

namespace platform {

struct Location {
    double latitude = 0;            // degrees
    double longitude = 0;           // degrees
    double altitude = 0;            // metres above sea level; meaningless when verticalAccuracy < 0
    double horizontalAccuracy = -1; // metres; negative: the position is invalid
    double verticalAccuracy = -1;   // metres; negative: the altitude is unknown
    double course = -1;             // degrees clockwise from north; negative: unknown
    double speed = -1;              // metres per second; negative: unknown
    double timestamp = 0;           // seconds since 1970, on the main loop's clock

    // Geodesic distance in metres (platform/Geo.h).
    double distanceFrom(const Location& other) const;
};

using LocationRef = std::shared_ptr<const Location>;

struct Heading {
    double magneticHeading = 0;  // degrees
    double trueHeading = -1;     // degrees; negative: unknown
    double headingAccuracy = -1; // degrees; negative: invalid
    double timestamp = 0;        // seconds since 1970
};

using HeadingRef = std::shared_ptr<const Heading>;

// The heading a receiver without a magnetometer gives: the direction of travel (a receiver's
// track, a replayed course) while moving at kMovingSpeed or more; null while standing, when the
// course means nothing. Its accuracy is kCourseHeadingAccuracy.
constexpr double kMovingSpeed = 1.0;             // metres per second
constexpr double kCourseHeadingAccuracy = 10.0;  // degrees
HeadingRef headingFromCourse(const Location& fix);

// Failures reported to the delegate. Codes as the phone's location service numbers them.
struct LocationError {
    enum Code { LocationUnknown = 0, Denied = 1, Network = 2, HeadingFailure = 3 };
    int code = LocationUnknown;
    std::string_view message() const;
};

}  // namespace platform
