/*
 * Turns the text of a receiver log into a time-ordered track, or into a failure with a line number
 * and a reason. One list of fixes passes through three stages: the line loop checks sentences and
 * merges RMC and GGA into the fix of their time of day, two passes spread the RMC dates over fixes
 * without one, and the last loop makes points of the fixes that have a position. The order
 * matters, because a point's time needs its date, and a fix without a position can still help to
 * date others.
 */
#include "platform/location/NmeaReader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/location/GpxReader.h"
#include "platform/location/ReceiverLimits.h"

namespace platform {

namespace {

// A knot is one nautical mile (1852 m) per hour (3600 s), so 10 knots become about 5.14 m/s.
constexpr double kKnotsToMps = 1852.0 / 3600.0;

// The loop runs one step past the last character so that the final field is closed like the
// others. Empty fields keep their place: "a,,b" gives three views, and an empty text gives one, so
// element 0 exists for any input. The views point into the caller's text and must not outlive it.
std::vector<std::string_view> split(std::string_view s) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i)
        if (i == s.size() || s[i] == ',') {
            out.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

// The strict form, for coordinates, fix quality and fractions of a second: the whole text must be
// one finite number. from_chars takes no leading '+', so that is removed first, but it does read
// "inf" and "nan", which the isfinite test refuses.
bool number(std::string_view s, double& out) {
    if (s.empty()) return false;
    if (s.front() == '+') s.remove_prefix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

// A receiver's reading: false only for text that is no number (a damaged log). One beyond a
// double reads as NaN, which the caller's range (ReceiverLimits.h) leaves unknown, as it does
// an infinite or out-of-range one.
bool reading(std::string_view s, double& out) {
    if (s.empty()) return false;
    if (s.front() == '+') s.remove_prefix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (s.empty() || p != s.data() + s.size()) return false;
    // from_chars leaves its output untouched when the value is out of range, so without this the
    // caller would go on with whatever the variable held before.
    if (ec == std::errc::result_out_of_range) out = std::nan("");
    else if (ec != std::errc()) return false;
    return true;
}

// hhmmss(.sss) to milliseconds of the day.
bool timeOfDay(std::string_view s, long long& ms) {
    if (s.size() < 6) return false;
    for (int i = 0; i < 6; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    int h = (s[0] - '0') * 10 + (s[1] - '0'), m = (s[2] - '0') * 10 + (s[3] - '0'),
        sec = (s[4] - '0') * 10 + (s[5] - '0');
    // Second 60 is let through for a leap second, so the result can reach past 86,400,000 ms at
    // the very end of a day.
    if (h > 23 || m > 59 || sec > 60) return false;
    double frac = 0;
    if (s.size() > 6) {
        // Digits only: an exponent ("100000.5e300") would make any time of any year.
        if (s[6] != '.' || s.size() == 7 ||
            !std::all_of(s.begin() + 7, s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) ||
            !number(s.substr(6), frac))
            return false;
    }
    // The fraction was parsed with its point, as ".25": "123519.25" gives 45319 s, then 45319000 +
    // 250 = 45319250 ms.
    ms = (h * 3600LL + m * 60LL + sec) * 1000LL + std::llround(frac * 1000.0);
    return true;
}

// ddmmyy to days since 1970 (years 80-99 are 19xx).
bool date(std::string_view s, long long& days) {
    if (s.size() != 6) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    unsigned d = (s[0] - '0') * 10 + (s[1] - '0'), m = (s[2] - '0') * 10 + (s[3] - '0');
    int y = (s[4] - '0') * 10 + (s[5] - '0');
    if (d < 1 || d > 31 || m < 1 || m > 12) return false;
    // "230394" is 23 March 1994, and "010125" is 1 January 2025.
    days = daysFromCivil(y < 80 ? 2000 + y : 1900 + y, m, d);
    return true;
}

// (d)ddmm.mmmm plus hemisphere to signed degrees.
bool coordinate(std::string_view v, std::string_view hemi, bool latitude, double& out) {
    double raw;
    if (!number(v, raw) || raw < 0) return false;
    // Degrees and minutes share one number, with the minutes in the last two digits before the
    // point: 4807.038 splits into 48 degrees and 7.038 minutes, which makes 48.1173.
    double deg = std::floor(raw / 100.0);
    double min = raw - deg * 100.0;
    if (min >= 60.0) return false;
    out = deg + min / 60.0;
    // The range is tested while the value is still unsigned. The hemisphere then only sets the
    // sign, and a letter of the other axis, or none, is refused.
    if (latitude ? out > 90.0 : out > 180.0) return false;
    if (hemi == (latitude ? "S" : "W")) out = -out;
    else if (hemi != (latitude ? "N" : "E")) return false;
    return true;
}

// What the sentences of one time of day have told so far. The line is that of the sentence that
// opened the fix, for error reports; days stays empty until an RMC of that time or one of the
// dating passes in parse fills it.
struct Fix {
    int line = 0;
    long long timeMs = 0;  // of the day
    std::optional<long long> days;
    bool hasPosition = false;
    TrackPoint point;
};

}  // namespace

unsigned NmeaReader::checksum(std::string_view body) {
    unsigned x = 0;
    for (char c : body) x ^= static_cast<unsigned char>(c);
    return x;
}

TrackReadResult NmeaReader::parse(std::string_view text) {
    std::vector<Fix> fixes;
    bool sawRmc = false;
    int lineNo = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        // Blank lines are counted before they are skipped, so a reported line number matches the
        // file. The trimming below also takes the carriage return of a CRLF ending.
        ++lineNo;
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
        if (line.empty()) continue;
        auto fail = [&](std::string reason) { return TrackReadResult::failure(lineNo, std::move(reason)); };
        if (line.front() != '$') return fail("not an NMEA sentence");
        size_t star = line.find('*');
        // The line starts with '$', so a star found is at index 1 or later and the length star - 1
        // cannot wrap below zero.
        std::string_view body = line.substr(1, star == std::string_view::npos ? std::string_view::npos : star - 1);
        std::vector<std::string_view> f = split(body);
        const bool address = f[0].size() >= 5 && std::all_of(f[0].begin(), f[0].end(), [](char c) {
                                 return std::isupper(static_cast<unsigned char>(c)) ||
                                        std::isdigit(static_cast<unsigned char>(c));
                             });
        if (!address) return fail("not an NMEA sentence");

        // Every sentence must be whole: a cut or garbled line anywhere means a damaged log.
        if (star == std::string_view::npos) return fail("sentence without checksum");
        std::string_view given = line.substr(star + 1);
        // The sum covers the text between '$' and '*', and the two digits after the star are read
        // as hexadecimal in either case, so "4a" equals "4A".
        unsigned want = checksum(body), got = 0;
        auto [p, ec] = std::from_chars(given.data(), given.data() + given.size(), got, 16);
        if (given.size() != 2 || ec != std::errc() || p != given.data() + given.size())
            return fail("malformed checksum \"" + std::string(given) + "\"");
        if (got != want) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "checksum mismatch (computed %02X, sentence says %02X)", want, got);
            return fail(buf);
        }
        // A standard address is two talker characters and three for the type, so "GPRMC" leaves
        // "RMC" below. The test comes after the checksum, so a damaged sentence of an unused kind
        // still fails the log.
        if (f[0].size() != 5) continue;  // proprietary ($P...) sentences carry nothing we use
        std::string_view type = f[0].substr(2);
        if (type != "RMC" && type != "GGA") continue;

        long long tod = 0;
        if (f.size() < 2 || !timeOfDay(f[1], tod)) return fail("bad time of day");
        // Only the newest fix is compared, so RMC and GGA may come in either order but must follow
        // each other without a sentence of another time between them. The reference taken below
        // holds until the next push_back.
        if (fixes.empty() || fixes.back().timeMs != tod) {
            fixes.push_back(Fix{});
            fixes.back().line = lineNo;
            fixes.back().timeMs = tod;
        }
        Fix& fix = fixes.back();

        if (type == "RMC") {
            // $xxRMC,time,status,lat,N,lon,E,knots,course,ddmmyy,...
            if (f.size() < 10) return fail("RMC sentence with too few fields");
            long long days = 0;
            if (!date(f[9], days)) return fail("bad date \"" + std::string(f[9]) + "\"");
            fix.days = days;
            sawRmc = true;
            // The date was stored before this test, so a void RMC still dates the log although it
            // gives no position.
            if (f[2] != "A") continue;  // void fix
            double lat, lon;
            if (!coordinate(f[3], f[4], true, lat)) return fail("bad latitude");
            if (!coordinate(f[5], f[6], false, lon)) return fail("bad longitude");
            fix.point.latitude = lat;
            fix.point.longitude = lon;
            fix.hasPosition = true;
            double v;
            if (!f[7].empty()) {
                if (!reading(f[7], v)) return fail("bad speed");
                // NaN from an overflowing field fails this range test too, so the speed stays
                // unknown and the fix is kept.
                if (isReceiverSpeed(v * kKnotsToMps)) fix.point.speed = v * kKnotsToMps;
            }
            if (!f[8].empty()) {
                if (!reading(f[8], v)) return fail("bad course");
                if (isReceiverCourse(v)) fix.point.course = v;
            }
        } else {
            // $xxGGA,time,lat,N,lon,E,quality,sats,hdop,alt,M,...
            if (f.size() < 11) return fail("GGA sentence with too few fields");
            double q;
            if (!number(f[6], q)) return fail("bad fix quality");
            // The fix stays in the list without a position: its time of day still shows the dating
            // passes where midnight lies.
            if (q == 0) continue;  // no fix
            double lat, lon;
            if (!coordinate(f[2], f[3], true, lat)) return fail("bad latitude");
            if (!coordinate(f[4], f[5], false, lon)) return fail("bad longitude");
            // The RMC position wins whichever sentence comes first: here it is left alone, while
            // the RMC branch overwrites one set by GGA. The GGA coordinates are still parsed
            // above, so bad ones fail the log either way.
            if (!fix.hasPosition) {
                fix.point.latitude = lat;
                fix.point.longitude = lon;
                fix.hasPosition = true;
            }
            double v;
            if (!f[8].empty()) {
                if (!reading(f[8], v)) return fail("bad HDOP");
                // The product is tested rather than the raw HDOP: 0.9 gives 4.5 m, and 0 gives 0
                // m, which counts as unknown.
                if (isReceiverAccuracy(v * kRangeErrorMeters)) fix.point.horizontalAccuracy = v * kRangeErrorMeters;
            }
            if (!f[9].empty()) {
                if (!reading(f[9], v)) return fail("bad altitude");
                if (isReceiverAltitude(v)) fix.point.elevation = v;
            }
        }
    }
    if (fixes.empty() && lineNo == 0) return TrackReadResult::failure(0, "the file is empty");
    if (!sawRmc) return TrackReadResult::failure(0, "no RMC sentence, so the log carries no date");

    // Dates: forward from the last RMC (a day later when the time of day wraps), and backward
    // from the first RMC for the fixes before it.
    std::optional<long long> days;
    long long lastTod = 0;
    for (Fix& fx : fixes) {
        if (fx.days) days = fx.days;
        else if (days) {
            // A fix at 00:00:01 (1000 ms) after one at 23:59:59 (86399000 ms) has the smaller time
            // of day, so it belongs to the next day.
            if (fx.timeMs < lastTod) *days += 1;
            fx.days = days;
        }
        lastTod = fx.timeMs;
    }
    days.reset();
    for (auto it = fixes.rbegin(); it != fixes.rend(); ++it) {
        if (it->days) {
            days = it->days;
            lastTod = it->timeMs;
        } else if (days) {
            // The mirror case, walking back from a dated fix: one at 23:59:58 that stands before
            // an RMC at 00:00:01 has the larger time of day and belongs to the day before.
            if (it->timeMs > lastTod) *days -= 1;
            it->days = days;
            lastTod = it->timeMs;
        }
    }

    TrackReadResult result;
    for (Fix& fx : fixes) {
        if (!fx.hasPosition) continue;
        // The date is present for every fix here: sawRmc means at least one fix had its own, and
        // the two passes carried it forward and backward to the rest. The sum stays in whole
        // milliseconds until the one division.
        fx.point.time = static_cast<double>(*fx.days * 86400000LL + fx.timeMs) / 1000.0;
        // Equal times pass; only a step back is refused, which keeps the points sorted by time.
        if (!result.track.points.empty() && fx.point.time < result.track.points.back().time)
            return TrackReadResult::failure(fx.line, "time goes backwards");
        result.track.points.push_back(fx.point);
    }
    if (result.track.points.empty()) return TrackReadResult::failure(0, "the log holds no valid fix");
    return result;
}

TrackReadResult NmeaReader::readFile(const std::string& path) {
    std::string text;
    if (auto error = readWholeTrackFile(path, text)) return TrackReadResult::failure(error->line, error->reason);
    return parse(text);
}

}  // namespace platform
