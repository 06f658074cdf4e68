/*
 * Checks sunrise and sunset against almanac times and at the edges: equator, polar day and night,
 * a half-hour zone and no location. SunStatistic works in the process's local zone, so a test sets
 * TZ first, then builds its date and reads the results back as local clock values. The raw
 * __sunriset__ is called directly where no zone matters; it takes longitude before latitude, the
 * reverse of SunCoordinate, and gives hours in UT.
 */
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "app/shell/SunStatistic.h"

namespace {

// Changes TZ for the whole process until the scope ends. An unset variable is unset again, not
// left empty.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) {
        // Copied into a string, because the pointer from getenv may no longer hold after setenv.
        if (const char* old = std::getenv("TZ")) old_ = old, hadOld_ = true;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (hadOld_) setenv("TZ", old_.c_str(), 1); else unsetenv("TZ");
        tzset();
    }
private:
    std::string old_;
    bool hadOld_ = false;
};

platform::Date localNoon(int y, int m, int d) {
    std::tm t{};
    // tm counts years from 1900 and months from 0; -1 lets mktime find out whether summer time
    // applies.
    t.tm_year = y - 1900; t.tm_mon = m - 1; t.tm_mday = d; t.tm_hour = 12; t.tm_isdst = -1;
    return platform::Date{static_cast<double>(std::mktime(&t))};
}

int minutesOfDay(platform::Date date) {
    std::time_t s = static_cast<std::time_t>(date.secondsSince1970);
    std::tm t{};
    localtime_r(&s, &t);
    return t.tm_hour * 60 + t.tm_min;
}

int dayOfMonth(platform::Date date) {
    std::time_t s = static_cast<std::time_t>(date.secondsSince1970);
    std::tm t{};
    localtime_r(&s, &t);
    return t.tm_mday;
}

}  // namespace

// Published almanac times (local clock), to within two minutes: the figure rounds down to the minute
// and uses whole-hour zone offsets, and the almanacs differ among themselves by about a minute.
TEST(SunStatistic, MatchesAlmanacTimes) {
    struct Case { const char* tz; double lat, lon; int y, m, d; int rise, set; };
    const Case cases[] = {
        {"Europe/London", 51.5074, -0.1278, 2021, 6, 21, 4 * 60 + 43, 21 * 60 + 21},
        {"Australia/Sydney", -33.8688, 151.2093, 2021, 12, 21, 5 * 60 + 41, 20 * 60 + 5},
        {"America/New_York", 40.7128, -74.0060, 2021, 3, 20, 6 * 60 + 58, 19 * 60 + 9},
    };
    for (const auto& c : cases) {
        ScopedTimeZone zone(c.tz);
        SunStatistic s(localNoon(c.y, c.m, c.d), SunCoordinate{c.lat, c.lon});
        EXPECT_NEAR(minutesOfDay(s.sunriseDate()), c.rise, 2) << c.tz;
        EXPECT_NEAR(minutesOfDay(s.sunsetDate()), c.set, 2) << c.tz;
        EXPECT_EQ(s.basedOnDate(), localNoon(c.y, c.m, c.d));
        EXPECT_EQ(static_cast<long>(s.sunriseDate().secondsSince1970) % 60, 0);
    }
}

TEST(SunStatistic, EquatorAtEquinoxHasTwelveHourDay) {
    double rise = 0, set = 0;
    EXPECT_EQ(__sunriset__(2021, 3, 20, 0, 0, -35.0 / 60.0, true, &rise, &set), 0);
    // Solar noon strays from 12:00 by some minutes over the year, hence the tolerance.
    EXPECT_NEAR((rise + set) / 2, 12.0, 0.2);
    EXPECT_NEAR(set - rise, 12.0, 0.25);
}

TEST(SunStatistic, PolarNightAndMidnightSun) {
    double rise = 0, set = 0;
    // -1 means the sun stays down, with both times equal; +1 means it stays up, with the times 24
    // hours apart.
    EXPECT_EQ(__sunriset__(2021, 12, 21, 18.96, 78.2, -35.0 / 60.0, true, &rise, &set), -1);
    EXPECT_DOUBLE_EQ(rise, set);
    EXPECT_EQ(__sunriset__(2021, 6, 21, 18.96, 78.2, -35.0 / 60.0, true, &rise, &set), +1);
    EXPECT_NEAR(set - rise, 24.0, 1e-9);

    // Midnight sun: transit is 12:44 local, so sunset rolls into the next calendar day.
    ScopedTimeZone zone("Europe/Oslo");
    SunStatistic s(localNoon(2021, 6, 21), SunCoordinate{78.2, 18.96});
    // Twelve hours either side of 12:44 give 00:44 on the 21st and 00:44 on the 22nd.
    EXPECT_EQ(dayOfMonth(s.sunriseDate()), 21);
    EXPECT_EQ(dayOfMonth(s.sunsetDate()), 22);
    EXPECT_NEAR(s.sunsetDate().secondsSince1970 - s.sunriseDate().secondsSince1970, 24 * 3600.0, 60.0);
}

TEST(SunStatistic, HalfHourZoneMovesTimesByWholeHoursOnly) {
    double rise = 0, set = 0;
    __sunriset__(2021, 6, 21, 77.2090, 28.6139, -35.0 / 60.0, true, &rise, &set);
    ScopedTimeZone zone("Asia/Kolkata");
    SunStatistic s(localNoon(2021, 6, 21), SunCoordinate{28.6139, 77.2090});
    const double localRise = rise + 5.0;  // +5:30 counts as +5
    // Cut down to the minute, not rounded: a localRise of 4.5 gives 4 * 60 + 30 = 270.
    EXPECT_EQ(minutesOfDay(s.sunriseDate()), static_cast<int>(localRise) * 60 +
                                                 static_cast<int>((localRise - static_cast<int>(localRise)) * 60));
}

TEST(SunStatistic, MissingLocationMeansNullIsland) {
    ScopedTimeZone zone("UTC");
    const auto date = localNoon(2021, 3, 20);
    SunStatistic none(date, std::optional<SunCoordinate>{});
    SunStatistic zero(date, SunCoordinate{0, 0});
    EXPECT_EQ(none.sunriseDate(), zero.sunriseDate());
    EXPECT_EQ(none.sunsetDate(), zero.sunsetDate());
    EXPECT_EQ(SunStatistic::stringForSunDate(zero.sunriseDate()).size(), 5u);  // "HH:MM" in the C locale
}
