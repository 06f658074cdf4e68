#pragma once
// The one geodesic distance of the program. Every gate, threshold and total that needs the
// distance between two positions calls distanceMeters, so they all agree to the centimetre.
//
// Formula: haversine on a sphere of radius 6 371 000 m (the mean Earth radius):
//   a = sin²(Δφ/2) + cos φ1 · cos φ2 · sin²(Δλ/2),   d = 2 R · asin(√a)
// in double precision. Against the WGS-84 ellipsoid it errs by at most about 0.5 %, far below
// the receiver's own noise over the few metres between fixes, and it is well conditioned for
// the very short distances the position gates compare (1 m and less).
namespace platform::geo {

constexpr double kEarthRadiusMeters = 6371000.0;

// Degrees in, metres out. Symmetric; 0 for equal positions.
double distanceMeters(double lat1, double lon1, double lat2, double lon2);

// Initial great-circle bearing from the first position to the second, in degrees clockwise
// from north, 0 <= b < 360. Equal positions answer -1 (no direction).
double bearingDegrees(double lat1, double lon1, double lat2, double lon2);

// A coordinate made safe for an integer cast (tile numbers, grid cells): inside -90..90 or
// -180..180, and 0 when it is no number at all. Positions are checked where they enter; this
// keeps whatever slips through from becoming undefined arithmetic.
double clampedLatitude(double latitude);
double clampedLongitude(double longitude);

}  // namespace platform::geo
