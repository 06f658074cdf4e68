#include "platform/location/GpxReader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <vector>

namespace platform {

namespace {


std::string_view localName(const char* name) {
    std::string_view n(name);
    auto colon = n.rfind(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Numbers as track writers put them ("47.0000864", "-3", "601.2"): at most 15 digits, a point
// between digits, no exponent. The digits as an integer and the power of ten are then both exact
// doubles, and their one division is rounded correctly: the same double from_chars gives, at a
// fraction of its cost (a long ride has a few hundred thousand of them). Other shapes: false.
bool parsePlainDecimal(std::string_view s, double& out) {
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::size_t i = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (negative) ++i;
    std::uint64_t digits = 0;
    int count = 0, fraction = 0, whole = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            if (++count > 15) return false;
            digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
            (point ? fraction : whole) += 1;
        } else if (c == '.' && !point && whole > 0) {
            point = true;
        } else {
            return false;
        }
    }
    if (whole == 0 || (point && fraction == 0)) return false;
    const double v = static_cast<double>(digits) / kPowersOfTen[fraction];
    out = negative ? -v : v;
    return true;
}

bool parseDouble(std::string_view s, double& out) {
    s = trim(s);
    if (s.empty()) return false;
    if (s.front() == '+') s.remove_prefix(1);
    if (parsePlainDecimal(s, out)) return true;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

bool parseInt(std::string_view s, int& out) {
    double d;
    if (!parseDouble(s, d) || d < -1e9 || d > 1e9) return false;
    out = static_cast<int>(std::lround(d));  // some writers store "125.0"
    return true;
}

int digits(std::string_view s, size_t pos, size_t n, bool& ok) {
    if (pos + n > s.size()) { ok = false; return 0; }
    int v = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') { ok = false; return 0; }
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// Where the lines begin, taken before the parser writes into the text (it parses in place).
struct LineIndex {
    std::vector<std::size_t> breaks;  // offsets of every '\n'
    explicit LineIndex(std::string_view text) {
        for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1)) breaks.push_back(i);
    }
    int lineAt(std::ptrdiff_t offset) const {
        if (offset < 0) return 0;
        const auto before = std::lower_bound(breaks.begin(), breaks.end(), static_cast<std::size_t>(offset));
        return 1 + static_cast<int>(before - breaks.begin());
    }
};

}  // namespace

long long daysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool parseIso8601(std::string_view s, double& out) {
    s = trim(s);
    bool ok = true;
    // YYYY-MM-DDThh:mm:ss
    if (s.size() < 19 || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') ||
        s[13] != ':' || s[16] != ':')
        return false;
    int y = digits(s, 0, 4, ok), mo = digits(s, 5, 2, ok), d = digits(s, 8, 2, ok);
    int h = digits(s, 11, 2, ok), mi = digits(s, 14, 2, ok), sec = digits(s, 17, 2, ok);
    if (!ok || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 60) return false;
    size_t pos = 19;
    double frac = 0;
    if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
        ++pos;
        double scale = 0.1;
        size_t start = pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            frac += (s[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == start) return false;
    }
    int offsetMinutes = 0;
    if (pos < s.size()) {
        if ((s[pos] == 'Z' || s[pos] == 'z') && pos + 1 == s.size()) {
            pos++;
        } else if (s[pos] == '+' || s[pos] == '-') {
            int sign = s[pos] == '-' ? -1 : 1;
            int oh = digits(s, pos + 1, 2, ok);
            size_t mpos = pos + 3;
            if (mpos < s.size() && s[mpos] == ':') ++mpos;
            int om = mpos < s.size() ? digits(s, mpos, 2, ok) : 0;
            if (!ok || oh > 23 || om > 59 || (mpos < s.size() && mpos + 2 != s.size())) return false;
            offsetMinutes = sign * (oh * 60 + om);
        } else {
            return false;
        }
    }
    long long days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    out = static_cast<double>(days * 86400LL + h * 3600LL + mi * 60LL + sec - offsetMinutes * 60LL) + frac;
    return true;
}

TrackReadResult GpxReader::parse(std::string_view text) {
    std::string copy(text);
    return parseInPlace(copy);
}

TrackReadResult GpxReader::parseInPlace(std::string& text) {
    if (trim(text).empty()) return TrackReadResult::failure(0, "the file is empty");
    const LineIndex lines{text};
    pugi::xml_document doc;
    // In place: the document's strings point into the text instead of a copy of it.
    pugi::xml_parse_result parsed =
        doc.load_buffer_inplace(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto);
    if (!parsed)
        return TrackReadResult::failure(lines.lineAt(parsed.offset),
                                        std::string("XML error: ") + parsed.description());
    pugi::xml_node root = doc.document_element();
    if (localName(root.name()) != "gpx")
        return TrackReadResult::failure(lines.lineAt(root.offset_debug()),
                                        "not a GPX file (root element <" + std::string(root.name()) + ">)");

    TrackReadResult result;
    Track& track = result.track;
    auto fail = [&](pugi::xml_node at, std::string reason) {
        return TrackReadResult::failure(lines.lineAt(at.offset_debug()), std::move(reason));
    };

    // Sized once: a long ride's points are the largest thing the program holds.
    std::size_t count = 0;
    for (pugi::xml_node trk : root.children())
        if (localName(trk.name()) == "trk")
            for (pugi::xml_node seg : trk.children()) count += static_cast<std::size_t>(std::distance(seg.begin(), seg.end()));
    track.points.reserve(count);
    std::vector<pugi::xml_node> stack;  // the extensions' walk, its memory kept from point to point
    for (pugi::xml_node trk : root.children()) {
        if (localName(trk.name()) != "trk") continue;
        if (track.name.empty())
            for (pugi::xml_node c : trk.children())
                if (localName(c.name()) == "name") track.name = trim(c.text().get());
        for (pugi::xml_node seg : trk.children()) {
            if (localName(seg.name()) != "trkseg") continue;
            for (pugi::xml_node pt : seg.children()) {
                if (localName(pt.name()) != "trkpt") continue;
                TrackPoint p;
                pugi::xml_attribute lat = pt.attribute("lat"), lon = pt.attribute("lon");
                if (!lat || !lon) return fail(pt, "track point without lat or lon");
                if (!parseDouble(lat.value(), p.latitude) || p.latitude < -90 || p.latitude > 90)
                    return fail(pt, "bad latitude \"" + std::string(lat.value()) + "\"");
                if (!parseDouble(lon.value(), p.longitude) || p.longitude < -180 || p.longitude > 180)
                    return fail(pt, "bad longitude \"" + std::string(lon.value()) + "\"");
                bool hasTime = false;
                for (pugi::xml_node c : pt.children()) {
                    std::string_view n = localName(c.name());
                    const char* v = c.text().get();
                    double d = 0;
                    if (n == "time") {
                        if (!parseIso8601(v, p.time)) return fail(c, "bad time \"" + std::string(v) + "\"");
                        hasTime = true;
                    } else if (n == "ele") {
                        if (!parseDouble(v, d)) return fail(c, "bad elevation \"" + std::string(v) + "\"");
                        p.elevation = d;
                    } else if (n == "hdop" || n == "vdop") {
                        if (!parseDouble(v, d) || d < 0)
                            return fail(c, "bad " + std::string(n) + " \"" + std::string(v) + "\"");
                        // Some writers put 0 for "not known"; that is no accuracy of 0 m.
                        if (d > 0) (n == "hdop" ? p.horizontalAccuracy : p.verticalAccuracy) = d * kRangeErrorMeters;
                    } else if (n == "course" || n == "speed") {
                        if (!parseDouble(v, d) || d < 0)
                            return fail(c, "bad " + std::string(n) + " \"" + std::string(v) + "\"");
                        (n == "course" ? p.course : p.speed) = d;
                    } else if (n == "extensions") {
                        // The extension may nest (TrackPointExtension inside extensions); walk it all.
                        stack.assign(c.begin(), c.end());
                        while (!stack.empty()) {
                            pugi::xml_node e = stack.back();
                            stack.pop_back();
                            for (pugi::xml_node k : e.children())
                                if (k.type() == pugi::node_element) stack.push_back(k);
                            std::string_view en = localName(e.name());
                            if (en != "hr" && en != "cad") continue;
                            int iv = 0;
                            const char* ev = e.text().get();
                            if (!parseInt(ev, iv) || iv < 0)
                                return fail(e, "bad " + std::string(en) + " \"" + std::string(ev) + "\"");
                            (en == "hr" ? p.heartRate : p.cadence) = iv;
                        }
                    }
                }
                if (!hasTime) return fail(pt, "track point without time");
                if (!track.points.empty() && p.time < track.points.back().time)
                    return fail(pt, "time goes backwards");
                track.points.push_back(p);
            }
        }
    }
    if (track.points.empty()) return TrackReadResult::failure(0, "the file holds no track points");
    return result;
}

TrackReadResult GpxReader::readFile(const std::string& path) {
    std::string text;
    if (auto error = readWholeTrackFile(path, text)) return TrackReadResult::failure(error->line, error->reason);
    return parseInPlace(text);
}

}  // namespace platform
