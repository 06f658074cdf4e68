#pragma once
// Local sunrise and sunset for a calendar day at a place (a compact solar-position computation).
#include <optional>
#include <string>

#include "platform/Value.h"

// Rise and set in hours of Universal Time. Returns 0 when the sun crosses `altitude` that day,
// +1 when it stays above, -1 when it stays below.
int __sunriset__(int year, int month, int day, double lon, double lat, double altitude, bool upperLimb,
                 double* rise, double* set);
// True longitude (degrees) and distance (astronomical units) of the sun at day number d.
void sunpos(double d, double* lon, double* r);
// Right ascension and declination (degrees) and distance at day number d.
void sun_RA_dec(double d, double* RA, double* dec, double* r);

struct SunCoordinate {
    double latitude = 0;
    double longitude = 0;
};

class SunStatistic {
public:
    SunStatistic(platform::Date date, SunCoordinate coordinate);
    // A missing location is computed for (0, 0).
    SunStatistic(platform::Date date, const std::optional<SunCoordinate>& location);

    platform::Date basedOnDate() const { return basedOnDate_; }
    platform::Date sunriseDate() const { return sunriseDate_; }
    platform::Date sunsetDate() const { return sunsetDate_; }

    std::string sunriseAsString() const { return stringForSunDate(sunriseDate_); }
    std::string sunsetAsString() const { return stringForSunDate(sunsetDate_); }
    // Short time style of the user's locale: "HH:mm", or "h:mm AM" where the locale uses 12 hours.
    static std::string stringForSunDate(platform::Date date);

private:
    platform::Date basedOnDate_;
    platform::Date sunriseDate_;
    platform::Date sunsetDate_;
};
