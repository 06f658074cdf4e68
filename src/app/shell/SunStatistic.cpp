/*
 * Finds when the sun crosses the horizon on the calendar day of a given date and turns both
 * moments into local dates. The day number feeds the solar position, whose right ascension,
 * declination and distance give the hour of culmination and half the length of the day in
 * Universal Time. The constructor shifts both hours by the zone offset and lets mktime build the
 * dates.
 */
#include "app/shell/SunStatistic.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace {

constexpr double kRadPerDeg = 0.017453292519943295;
constexpr double kDegPerRad = 57.29577951308232;

double sind(double x) { return std::sin(x * kRadPerDeg); }
double cosd(double x) { return std::cos(x * kRadPerDeg); }
double atan2d(double y, double x) { return kDegPerRad * std::atan2(y, x); }
double acosd(double x) { return kDegPerRad * std::acos(x); }
double revolution(double x) { return x - 360.0 * std::floor(x / 360.0); }
// Brings an angle into -180 up to, but not including, 180: 270 gives 270 - 360 * floor(1.25) =
// -90.
double rev180(double x) { return x - 360.0 * std::floor(x / 360.0 + 0.5); }

// The truncating integer divisions are part of the formula. 1 January 2000 gives 734000 - 3500 +
// 30 + 1 - 730530 = 1, so day 0 is the last day of 1999.
long daysSince2000(int y, int m, int d) {
    return 367L * y - (7L * (y + (m + 9) / 12)) / 4 + (275L * m) / 9 + d - 730530L;
}

}  // namespace

void sunpos(double d, double* lon, double* r) {
    const double M = revolution(356.0470 + 0.9856002585 * d);
    const double w = 282.9404 + 4.70935e-5 * d;
    const double e = 0.016709 - 1.151e-9 * d;
    const double E = M + e * kDegPerRad * sind(M) * (1.0 + e * cosd(M));
    const double x = cosd(E) - e;
    const double y = std::sqrt(1.0 - e * e) * sind(E);
    *r = std::sqrt(x * x + y * y);
    const double v = atan2d(y, x);
    *lon = v + w;
    // v lies within -180..180 and w is near 283, so the sum stays below 720 and one subtraction is
    // enough.
    if (*lon >= 360.0) *lon -= 360.0;
}

void sun_RA_dec(double d, double* RA, double* dec, double* r) {
    double lon = 0;
    sunpos(d, &lon, r);
    const double x = *r * cosd(lon);
    double y = *r * sind(lon);
    const double oblecl = 23.4393 - 3.563e-7 * d;
    const double z = y * sind(oblecl);
    // z has to be taken from y before this line overwrites it with the rotated value.
    y = y * cosd(oblecl);
    *RA = atan2d(y, x);
    *dec = atan2d(z, std::sqrt(x * x + y * y));
}

int __sunriset__(int year, int month, int day, double lon, double lat, double altit, bool upperLimb,
                 double* trise, double* tset) {
    // The day number of local noon: at 90 degrees east it is 0.25 of a day before noon in
    // Universal Time.
    const double d = daysSince2000(year, month, day) + 0.5 - lon / 360.0;
    const double sidtime = revolution(revolution(818.9874 + 0.985647352 * d) + 180.0 + lon);
    double sRA = 0, sdec = 0, sr = 0;
    sun_RA_dec(d, &sRA, &sdec, &sr);
    const double tsouth = 12.0 - rev180(sidtime - sRA) / 15.0;
    // The sun's radius is 0.2666 degrees at distance 1, so -35/60 becomes about -0.85: the upper
    // edge counts, not the centre.
    if (upperLimb) altit -= 0.2666 / sr;
    const double cost = (sind(altit) - sind(lat) * sind(sdec)) / (cosd(lat) * cosd(sdec));
    double t = 0;
    int rc = 0;
    // The sun stays below the altitude, so rise and set both fall on culmination. In the opposite
    // case below they lie 12 hours either side of it.
    if (cost >= 1.0) {
        rc = -1;
        t = 0.0;
    } else if (cost <= -1.0) {
        rc = +1;
        t = 12.0;
    } else {
        t = acosd(cost) / 15.0;
    }
    *trise = tsouth - t;
    *tset = tsouth + t;
    return rc;
}

namespace {

// Local calendar date at hour:minute; mktime rolls hours outside 0..23 into the neighbouring day.
platform::Date localDate(const std::tm& day, double localHours) {
    // floor, not truncation, keeps the minutes positive: -0.5 gives hour -1 and minute 30, which
    // is 23:30 of the day before.
    const double hour = std::floor(localHours);
    const int minute = static_cast<int>((localHours - hour) * 60.0);
    std::tm t{};
    t.tm_year = day.tm_year;
    t.tm_mon = day.tm_mon;
    t.tm_mday = day.tm_mday;
    t.tm_hour = static_cast<int>(hour);
    t.tm_min = minute;
    t.tm_sec = 0;
    t.tm_isdst = -1;
    return platform::Date{static_cast<double>(std::mktime(&t))};
}

}  // namespace

SunStatistic::SunStatistic(platform::Date date, SunCoordinate c) : basedOnDate_(date) {
    const std::time_t secs = static_cast<std::time_t>(std::floor(date.secondsSince1970));
    std::tm day{};
    localtime_r(&secs, &day);
    double rise = 0, set = 0;
    // Longitude goes before latitude here. Both are doubles, so the compiler would not notice a
    // swap.
    __sunriset__(day.tm_year + 1900, day.tm_mon + 1, day.tm_mday, c.longitude, c.latitude, -35.0 / 60.0, true,
                 &rise, &set);
    // Whole hours, truncated toward zero, as the figure has always been shown.
    const long offsetHours = day.tm_gmtoff / 3600;
    sunriseDate_ = localDate(day, rise + static_cast<double>(offsetHours));
    sunsetDate_ = localDate(day, set + static_cast<double>(offsetHours));
}

SunStatistic::SunStatistic(platform::Date date, const std::optional<SunCoordinate>& location)
    : SunStatistic(date, location.value_or(SunCoordinate{})) {}

std::string SunStatistic::stringForSunDate(platform::Date date) {
    const std::time_t secs = static_cast<std::time_t>(date.secondsSince1970);
    std::tm t{};
    localtime_r(&secs, &t);
    char buf[32];
    std::strftime(buf, sizeof buf, "%X", &t);  // the locale's time; trimmed to hours and minutes below
    std::string s(buf);
    // %X carries seconds; the short style shows hours and minutes only.
    const auto last = s.rfind(':');
    const auto first = s.find(':');
    // Cuts the last colon and two digits, so "1:05:09 PM" becomes "1:05 PM". A text with one colon
    // has no seconds and stays whole.
    if (last != std::string::npos && last != first) s.erase(last, 3);
    return s;
}
