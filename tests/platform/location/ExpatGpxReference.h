#pragma once
// The track reader as it was built on expat, kept for the tests and the fuzz target only: the
// reader of our own must accept, refuse and read every file as this one does.
#include <string_view>

#include "platform/location/GpxReader.h"
#include "platform/location/ReceiverLimits.h"
#include "platform/location/Track.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <new>
#include <optional>

#include <expat.h>
#include <vector>

namespace expat_reference {
using namespace platform;
constexpr std::size_t kMaxText = GpxReader::kMaxText;

namespace {


std::string_view localName(std::string_view n) {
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

// Any number, NaN for one beyond a double; false for text that is none.
bool parseReading(std::string_view s, double& out) {
    s = trim(s);
    if (s.empty()) return false;
    if (s.front() == '+') s.remove_prefix(1);
    if (parsePlainDecimal(s, out)) return true;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (s.empty() || p != s.data() + s.size()) return false;
    if (ec == std::errc::result_out_of_range) out = std::nan("");
    else if (ec != std::errc()) return false;
    return true;
}

bool parseInt(std::string_view s, int& out) {
    double d;
    if (!parseDouble(s, d) || d < -1e9 || d > 1e9) return false;
    out = static_cast<int>(std::lround(d));  // some writers store "125.0"
    return true;
}

}  // namespace

namespace {

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text of an element as files have always been read: its first run of character data that
// is not white space alone, or its first CDATA section. Child elements, comments and processing
// instructions end a run; entities are already replaced.
struct TextCapture {
    std::string run, text;
    bool have = false, inCdata = false;
    void reset() {
        run.clear();
        text.clear();
        have = inCdata = false;
    }
    // False when the text outgrows any value or name a track holds.
    bool add(const char* s, std::size_t n) {
        if (have) return true;
        if (run.size() + n > kMaxText) return false;
        run.append(s, n);
        return true;
    }
    void endRun() {
        if (!have && (inCdata || std::any_of(run.begin(), run.end(), [](char c) { return !isXmlSpace(c); }))) {
            text.swap(run);
            have = true;
        }
        run.clear();
    }
};

}  // namespace

struct Reader {
    static constexpr int kMaxDepth = GpxReader::kMaxDepth;
    static constexpr std::size_t kMaxToken = GpxReader::kMaxToken;
    // What an open element is to the track; each is known from its parent's role and its name.
    enum class Role : std::uint8_t { Other, Root, Trk, Name, Seg, Point, Value, Extensions, InExtensions, Sensor };
    enum class Field : std::uint8_t { None, Time, Ele, Hdop, Vdop, Course, Speed, Hr, Cad };
    struct Frame {
        Role role = Role::Other;
        Field field = Field::None;
        int capture = -1;           // its TextCapture, when its text is read
        int line = 0;               // where it starts, for its faults
        std::uint64_t begin = 0;    // element events before it (sensors only)
    };
    // A heart rate or cadence inside <extensions>, read when the extensions end.
    struct Sensor {
        Field field;
        int line;
        std::uint64_t begin, end;
        std::string text;
    };

    XML_Parser parser = nullptr;
    TrackReadResult result;
    std::optional<TrackError> refusal;  // the first fault of the content; the XML is still read to its end
    std::optional<TrackError> stop;     // reading stopped: an XML error or a hostile shape
    std::uint64_t fed = 0, skipped = 0, bomSeen = 0;
    bool started = false, rootSeen = false, nameWanted = false;
    int skippedLines = 0;
    std::vector<Frame> frames;
    std::vector<TextCapture> captures;
    std::size_t liveCaptures = 0;
    std::uint64_t events = 0;
    int depth = 0;  // open elements
    TrackPoint point;
    int pointLine = 0;
    bool hasTime = false;
    std::vector<Sensor> sensors;

    Reader() {
        parser = XML_ParserCreate(nullptr);
        if (!parser) throw std::bad_alloc();
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &Reader::onStart, &Reader::onEnd);
        XML_SetCharacterDataHandler(parser, &Reader::onText);
        XML_SetCdataSectionHandler(parser, &Reader::onCdataStart, &Reader::onCdataEnd);
        XML_SetCommentHandler(parser, &Reader::onComment);
        XML_SetProcessingInstructionHandler(parser, &Reader::onInstruction);
        // Entities defined in the file could expand a small file into gigabytes; GPX needs none.
        XML_SetEntityDeclHandler(parser, &Reader::onEntityDecl);
        frames.reserve(16);
    }
    ~Reader() { XML_ParserFree(parser); }

    int line() const { return static_cast<int>(XML_GetCurrentLineNumber(parser)) + skippedLines; }

    void refuse(int at, std::string reason) {
        if (refusal) return;
        refusal = TrackError{at, std::move(reason)};
        TrackPoints().swap(result.track.points);
        // The rest is only checked for XML errors (and its depth).
        XML_SetCharacterDataHandler(parser, nullptr);
        XML_SetCdataSectionHandler(parser, nullptr, nullptr);
        XML_SetCommentHandler(parser, nullptr);
        XML_SetProcessingInstructionHandler(parser, nullptr);
    }
    void stopWith(int at, std::string reason) {
        if (!stop) stop = TrackError{at, std::move(reason)};
        XML_StopParser(parser, XML_FALSE);
    }
    void noteXmlError() {
        if (stop) return;  // stopped by us; the parser's error is "aborted"
        const XML_Error code = XML_GetErrorCode(parser);
        std::string what = code == XML_ERROR_NO_ELEMENTS && rootSeen ? "the file ends before its elements are closed"
                                                                      : XML_ErrorString(code);
        stop = TrackError{line(), "XML error: " + what};
    }

    TextCapture* topCapture() {
        return frames.empty() || frames.back().capture < 0 ? nullptr : &captures[static_cast<std::size_t>(frames.back().capture)];
    }
    int openCapture() {
        if (liveCaptures == captures.size()) captures.emplace_back();
        captures[liveCaptures].reset();
        return static_cast<int>(liveCaptures++);
    }

    static Reader& of(void* data) { return *static_cast<Reader*>(data); }

    static void onStart(void* data, const XML_Char* name, const XML_Char** atts) {
        Reader& r = of(data);
        // The parser would hold every open element: a file of nothing but start tags is refused early.
        if (++r.depth > kMaxDepth) return r.stopWith(r.line(), "elements nested more than " + std::to_string(kMaxDepth) + " deep");
        if (!r.refusal) r.start(name, atts);
    }
    static void onEnd(void* data, const XML_Char*) {
        Reader& r = of(data);
        --r.depth;
        if (!r.refusal) r.end();
    }
    static void onText(void* data, const XML_Char* s, int n) {
        Reader& r = of(data);
        if (TextCapture* c = r.topCapture(); c && !c->add(s, static_cast<std::size_t>(n)))
            r.refuse(r.frames.back().line, "a value or name longer than " + std::to_string(kMaxText) + " characters");
    }
    static void onCdataStart(void* data) {
        if (TextCapture* c = of(data).topCapture()) {
            c->endRun();
            c->inCdata = true;
        }
    }
    static void onCdataEnd(void* data) {
        if (TextCapture* c = of(data).topCapture()) {
            c->endRun();
            c->inCdata = false;
        }
    }
    static void onComment(void* data, const XML_Char*) {
        if (TextCapture* c = of(data).topCapture()) c->endRun();
    }
    static void onInstruction(void* data, const XML_Char*, const XML_Char*) {
        if (TextCapture* c = of(data).topCapture()) c->endRun();
    }
    static void onEntityDecl(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                             const XML_Char*, const XML_Char*) {
        Reader& r = of(data);
        r.stopWith(r.line(), "XML error: the file declares entities, which a track never needs");
    }

    void start(const char* qname, const char** atts) {
        if (stop || refusal) return;
        if (TextCapture* c = topCapture()) c->endRun();
        ++events;
        const std::string_view name = localName(qname);
        Frame f;
        if (frames.empty()) {
            rootSeen = true;
            if (name != "gpx") return refuse(line(), "not a GPX file (root element <" + std::string(qname) + ">)");
            f.role = Role::Root;
        } else {
            switch (frames.back().role) {
                case Role::Root:
                    if (name == "trk") {
                        f.role = Role::Trk;
                        nameWanted = result.track.name.empty();  // the first track's name
                    }
                    break;
                case Role::Trk:
                    if (name == "name") {
                        f.role = Role::Name;
                        f.capture = openCapture();
                        f.line = line();
                    } else if (name == "trkseg") {
                        f.role = Role::Seg;
                    }
                    break;
                case Role::Seg:
                    if (name == "trkpt") {
                        f.role = Role::Point;
                        if (!startPoint(atts)) return;
                    }
                    break;
                case Role::Point:
                    f.field = name == "time"     ? Field::Time
                              : name == "ele"    ? Field::Ele
                              : name == "hdop"   ? Field::Hdop
                              : name == "vdop"   ? Field::Vdop
                              : name == "course" ? Field::Course
                              : name == "speed"  ? Field::Speed
                                                 : Field::None;
                    if (f.field != Field::None) {
                        f.role = Role::Value;
                        f.capture = openCapture();
                        f.line = line();
                    } else if (name == "extensions") {
                        f.role = Role::Extensions;
                        sensors.clear();
                    }
                    break;
                case Role::Extensions:
                case Role::InExtensions:
                case Role::Sensor:
                    // The extension may nest (TrackPointExtension inside extensions): any depth.
                    f.role = Role::InExtensions;
                    if (name == "hr" || name == "cad") {
                        f.role = Role::Sensor;
                        f.field = name == "hr" ? Field::Hr : Field::Cad;
                        f.capture = openCapture();
                        f.line = line();
                        f.begin = events;
                    }
                    break;
                default:
                    break;
            }
        }
        frames.push_back(f);
    }

    void end() {
        if (stop || refusal || frames.empty()) return;
        const Frame f = frames.back();
        frames.pop_back();
        ++events;
        TextCapture* c = nullptr;
        if (f.capture >= 0) {
            c = &captures[static_cast<std::size_t>(f.capture)];
            c->endRun();
            --liveCaptures;
        }
        switch (f.role) {
            case Role::Name:
                if (nameWanted) result.track.name = trim(c->text);
                break;
            case Role::Value:
                readValue(f, c->text);
                break;
            case Role::Sensor:
                sensors.push_back(Sensor{f.field, f.line, f.begin, events, std::move(c->text)});
                break;
            case Role::Extensions:
                readSensors();
                break;
            case Role::Point:
                endPoint();
                break;
            default:
                break;
        }
    }

    bool startPoint(const char** atts) {
        pointLine = line();
        point = TrackPoint{};
        hasTime = false;
        const char *lat = nullptr, *lon = nullptr;
        for (const char** a = atts; *a; a += 2) {
            if (!lat && std::strcmp(a[0], "lat") == 0) lat = a[1];
            else if (!lon && std::strcmp(a[0], "lon") == 0) lon = a[1];
        }
        if (!lat || !lon) return refuse(pointLine, "track point without lat or lon"), false;
        if (!parseDouble(lat, point.latitude) || point.latitude < -90 || point.latitude > 90)
            return refuse(pointLine, "bad latitude \"" + std::string(lat) + "\""), false;
        if (!parseDouble(lon, point.longitude) || point.longitude < -180 || point.longitude > 180)
            return refuse(pointLine, "bad longitude \"" + std::string(lon) + "\""), false;
        return true;
    }

    void readValue(const Frame& f, const std::string& v) {
        double d = 0;
        switch (f.field) {
            case Field::Time:
                if (!parseIso8601(v, point.time)) return refuse(f.line, "bad time \"" + v + "\"");
                hasTime = true;
                return;
            // A number no receiver gives leaves its field unknown; text that is no number is a fault.
            case Field::Ele:
                if (!parseReading(v, d)) return refuse(f.line, "bad elevation \"" + v + "\"");
                if (platform::isReceiverAltitude(d)) point.elevation = d;
                return;
            case Field::Hdop:
            case Field::Vdop: {
                const char* n = f.field == Field::Hdop ? "hdop" : "vdop";
                if (!parseReading(v, d)) return refuse(f.line, std::string("bad ") + n + " \"" + v + "\"");
                if (platform::isReceiverAccuracy(d * kRangeErrorMeters))
                    (f.field == Field::Hdop ? point.horizontalAccuracy : point.verticalAccuracy) = d * kRangeErrorMeters;
                return;
            }
            case Field::Course:
            case Field::Speed: {
                const char* n = f.field == Field::Course ? "course" : "speed";
                if (!parseReading(v, d)) return refuse(f.line, std::string("bad ") + n + " \"" + v + "\"");
                if (f.field == Field::Course ? platform::isReceiverCourse(d) : platform::isReceiverSpeed(d))
                    (f.field == Field::Course ? point.course : point.speed) = d;
                return;
            }
            default:
                return;
        }
    }

    // In the order files have always been read in (an element before the elements inside it,
    // later siblings first): the same value wins and the same fault is told when there are several.
    void readSensors() {
        std::sort(sensors.begin(), sensors.end(), [](const Sensor& a, const Sensor& b) {
            if (a.begin < b.begin && b.end < a.end) return true;   // a holds b
            if (b.begin < a.begin && a.end < b.end) return false;  // b holds a
            return a.begin > b.begin;
        });
        for (const Sensor& s : sensors) {
            const char* n = s.field == Field::Hr ? "hr" : "cad";
            int v = 0;
            if (!parseInt(s.text, v) || v < 0) return refuse(s.line, std::string("bad ") + n + " \"" + s.text + "\"");
            (s.field == Field::Hr ? point.heartRate : point.cadence) = v;
        }
        sensors.clear();
    }

    void endPoint() {
        auto& points = result.track.points;
        if (!hasTime) return refuse(pointLine, "track point without time");
        if (!points.empty() && point.time < points.back().time) return refuse(pointLine, "time goes backwards");
        points.push_back(point);
    }

    bool feed(std::string_view block) {
        if (stop) return false;
        fed += block.size();
        if (!started) {
            // A byte-order mark and white space may lead the file, even before the XML
            // declaration, which the XML parser takes only at the very start.
            static constexpr std::string_view kBom = "\xEF\xBB\xBF";
            std::size_t i = 0;
            for (; i < block.size(); ++i) {
                const char ch = block[i];
                if (bomSeen == skipped + i && bomSeen < kBom.size() && ch == kBom[bomSeen]) {
                    ++bomSeen;
                    continue;
                }
                if (!std::isspace(static_cast<unsigned char>(ch))) break;
                if (ch == '\n') ++skippedLines;
            }
            skipped += i;
            block.remove_prefix(i);
            if (block.empty()) return true;
            started = true;
            // A mark begun but not finished is no mark: the parser sees (and refuses) its bytes.
            if (bomSeen > 0 && bomSeen < kBom.size()) {
                skipped -= bomSeen;
                if (XML_Parse(parser, kBom.data(), static_cast<int>(bomSeen), XML_FALSE) != XML_STATUS_OK) {
                    noteXmlError();
                    return false;
                }
            }
        }
        // In pieces of at most a token's limit: the parser holds no more than that unparsed.
        while (!block.empty()) {
            const std::size_t n = std::min(block.size(), kMaxToken);
            if (XML_Parse(parser, block.data(), static_cast<int>(n), XML_FALSE) != XML_STATUS_OK) {
                noteXmlError();
                return false;
            }
            block.remove_prefix(n);
            const std::uint64_t parsedTo = static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser)) + skipped;
            if (fed - block.size() - parsedTo > kMaxToken) {
                stopWith(line(), "XML error: a tag, comment or declaration longer than " + std::to_string(kMaxToken) + " bytes");
                return false;
            }
        }
        return true;
    }

    TrackReadResult finish() {
        if (!stop && !started) return TrackReadResult::failure(0, "the file is empty");
        if (!stop && XML_Parse(parser, nullptr, 0, XML_TRUE) != XML_STATUS_OK) noteXmlError();
        if (stop) return TrackReadResult::failure(stop->line, stop->reason);
        if (refusal) return TrackReadResult::failure(refusal->line, refusal->reason);
        if (result.track.points.empty()) return TrackReadResult::failure(0, "the file holds no track points");
        return std::move(result);
    }
};

// The whole text, or in blocks of the given size.
inline TrackReadResult parse(std::string_view text, std::size_t block = 0) {
    Reader r;
    if (block == 0) block = text.size() + 1;
    for (std::size_t i = 0; i < text.size(); i += block)
        if (!r.feed(text.substr(i, block))) break;
    return r.finish();
}

}  // namespace expat_reference
