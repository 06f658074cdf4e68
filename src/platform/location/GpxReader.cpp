#include "platform/location/GpxReader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <new>
#include <optional>

#include <vector>

#include "platform/location/ReceiverLimits.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace {


// isspace, asked only of the bytes that are not plainly something else.
inline bool isSpaceByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7F ? false : std::isspace(u) != 0;
}

inline std::string_view trim(std::string_view s) {
    if (!s.empty() && !isSpaceByte(s.front()) && !isSpaceByte(s.back())) return s;
    while (!s.empty() && isSpaceByte(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpaceByte(s.back())) s.remove_suffix(1);
    return s;
}

// Numbers as track writers put them ("47.0000864", "-3", "601.2"): at most 15 digits, a point
// between digits, no exponent. The digits as an integer and the power of ten are then both exact
// doubles, and their one division is rounded correctly: the same double from_chars gives, at a
// fraction of its cost (a long ride has a few hundred thousand of them). Other shapes: false.
bool parsePlainDecimal(std::string_view s, double& out) {
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* p = s.data();
    const char* const e = p + s.size();
    const bool negative = p < e && *p == '-';
    if (negative) ++p;
    // Past 19 digits the sum wraps, but the count refuses it then anyway.
    std::uint64_t digits = 0;
    const char* const w = p;
    while (p < e && static_cast<unsigned>(*p - '0') < 10) digits = digits * 10 + static_cast<std::uint64_t>(*p++ - '0');
    const std::ptrdiff_t whole = p - w;
    if (whole == 0) return false;
    std::ptrdiff_t fraction = 0;
    if (p < e) {
        if (*p != '.') return false;
        const char* const f = ++p;
        // Four digits at a time while there are (coordinates have seven).
        while (std::endian::native == std::endian::little && e - p >= 4) {
            std::uint32_t w;
            std::memcpy(&w, p, 4);
            if ((w & 0xF0F0F0F0u) != 0x30303030u || ((w + 0x06060606u) & 0xF0F0F0F0u) != 0x30303030u) break;
            w -= 0x30303030u;
            w = (w * 10 + (w >> 8)) & 0x00FF00FFu;  // two two-digit numbers
            w = (w * 100 + (w >> 16)) & 0xFFFFu;
            digits = digits * 10000 + w;
            p += 4;
        }
        while (p < e && static_cast<unsigned>(*p - '0') < 10) digits = digits * 10 + static_cast<std::uint64_t>(*p++ - '0');
        fraction = p - f;
        if (p != e || fraction == 0) return false;
    }
    if (whole + fraction > 15) return false;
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

// A receiver's reading: false only for text that is no number. One beyond a double reads as
// NaN, which the caller's range (ReceiverLimits.h) leaves unknown, as it does an infinite or
// out-of-range one.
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
    // Mostly a few plain digits: the same number the double would round to.
    if (!s.empty() && s.size() <= 9) {
        int v = 0;
        std::size_t i = 0;
        for (; i < s.size() && static_cast<unsigned>(s[i] - '0') < 10; ++i) v = v * 10 + (s[i] - '0');
        if (i == s.size()) return out = v, true;
    }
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
    // Mostly "YYYY-MM-DDThh:mm:ssZ", as every track writer puts it.
    if (s.size() == 20 && s[4] == '-' && s[7] == '-' && s[10] == 'T' && s[13] == ':' && s[16] == ':' && s[19] == 'Z') {
        const auto d = [&s](std::size_t i) { return static_cast<unsigned>(s[i] - '0'); };
        if (d(0) < 10 && d(1) < 10 && d(2) < 10 && d(3) < 10 && d(5) < 10 && d(6) < 10 && d(8) < 10 &&
            d(9) < 10 && d(11) < 10 && d(12) < 10 && d(14) < 10 && d(15) < 10 && d(17) < 10 && d(18) < 10) {
            const unsigned y = d(0) * 1000 + d(1) * 100 + d(2) * 10 + d(3), mo = d(5) * 10 + d(6), dd = d(8) * 10 + d(9);
            const unsigned h = d(11) * 10 + d(12), mi = d(14) * 10 + d(15), sec = d(17) * 10 + d(18);
            if (mo < 1 || mo > 12 || dd < 1 || dd > 31 || h > 23 || mi > 59 || sec > 60) return false;
            const long long days = daysFromCivil(y, mo, dd);
            out = static_cast<double>(days * 86400LL + h * 3600LL + mi * 60LL + sec);
            return true;
        }
    }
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


// Named, not anonymous: the reader's Impl, declared in the header, holds these.
namespace gpx_detail {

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
        if (run.size() + n > GpxReader::kMaxText) return false;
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

}  // namespace gpx_detail
using gpx_detail::isXmlSpace;
using gpx_detail::TextCapture;

namespace {

// Byte classes of the scanner; bytes from 0x80 start a multi-byte character, looked at apart.
enum : std::uint8_t { kNameStart = 1, kNameChar = 2, kSpace = 4, kTextStop = 8, kValueStop = 16, kAsciiNameChar = 32 };

constexpr std::array<std::uint8_t, 256> makeClasses() {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        std::uint8_t v = 0;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':') v |= kNameStart | kNameChar;
        if ((c >= '0' && c <= '9') || c == '-' || c == '.') v |= kNameChar;
        if ((v & kNameChar) && c < 0x80) v |= kAsciiNameChar;
        if (c >= 0x80) v |= kNameStart | kNameChar;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') v |= kSpace;
        if (c == '<' || c == '&' || c == ']' || c == '\r') v |= kTextStop;
        if (c == '<' || c == '&' || c == '\t' || c == '\n' || c == '\r') v |= kValueStop;
        t[static_cast<std::size_t>(c)] = v;
    }
    return t;
}
constexpr std::array<std::uint8_t, 256> kClass = makeClasses();

inline std::uint8_t cls(char c) { return kClass[static_cast<unsigned char>(c)]; }

// The code point of a character already checked to be well-formed UTF-8, and its length.
std::uint32_t decodeUtf8(const char* p, int& length) {
    const auto b = [p](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])); };
    if (b(0) < 0xE0) return length = 2, ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    if (b(0) < 0xF0) return length = 3, ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    return length = 4, ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

// Names beyond ASCII as expat takes them: the letters, digits, combining characters and
// extenders of XML 1.0 up to its fourth edition (none beyond the BMP), not the wider ranges of
// the fifth, so that a file is accepted or refused as it always was.
struct CharRange {
    std::uint16_t first, last;
};
constexpr CharRange kNameStartsAbove7F[] = {
    {0x00C0, 0x00D6}, {0x00D8, 0x00F6}, {0x00F8, 0x0131}, {0x0134, 0x013E}, {0x0141, 0x0148}, {0x014A, 0x017E},
    {0x0180, 0x01C3}, {0x01CD, 0x01F0}, {0x01F4, 0x01F5}, {0x01FA, 0x0217}, {0x0250, 0x02A8}, {0x02BB, 0x02C1},
    {0x0386, 0x0386}, {0x0388, 0x038A}, {0x038C, 0x038C}, {0x038E, 0x03A1}, {0x03A3, 0x03CE}, {0x03D0, 0x03D6},
    {0x03DA, 0x03DA}, {0x03DC, 0x03DC}, {0x03DE, 0x03DE}, {0x03E0, 0x03E0}, {0x03E2, 0x03F3}, {0x0401, 0x040C},
    {0x040E, 0x044F}, {0x0451, 0x045C}, {0x045E, 0x0481}, {0x0490, 0x04C4}, {0x04C7, 0x04C8}, {0x04CB, 0x04CC},
    {0x04D0, 0x04EB}, {0x04EE, 0x04F5}, {0x04F8, 0x04F9}, {0x0531, 0x0556}, {0x0559, 0x0559}, {0x0561, 0x0586},
    {0x05D0, 0x05EA}, {0x05F0, 0x05F2}, {0x0621, 0x063A}, {0x0641, 0x064A}, {0x0671, 0x06B7}, {0x06BA, 0x06BE},
    {0x06C0, 0x06CE}, {0x06D0, 0x06D3}, {0x06D5, 0x06D5}, {0x06E5, 0x06E6}, {0x0905, 0x0939}, {0x093D, 0x093D},
    {0x0958, 0x0961}, {0x0985, 0x098C}, {0x098F, 0x0990}, {0x0993, 0x09A8}, {0x09AA, 0x09B0}, {0x09B2, 0x09B2},
    {0x09B6, 0x09B9}, {0x09DC, 0x09DD}, {0x09DF, 0x09E1}, {0x09F0, 0x09F1}, {0x0A05, 0x0A0A}, {0x0A0F, 0x0A10},
    {0x0A13, 0x0A28}, {0x0A2A, 0x0A30}, {0x0A32, 0x0A33}, {0x0A35, 0x0A36}, {0x0A38, 0x0A39}, {0x0A59, 0x0A5C},
    {0x0A5E, 0x0A5E}, {0x0A72, 0x0A74}, {0x0A85, 0x0A8B}, {0x0A8D, 0x0A8D}, {0x0A8F, 0x0A91}, {0x0A93, 0x0AA8},
    {0x0AAA, 0x0AB0}, {0x0AB2, 0x0AB3}, {0x0AB5, 0x0AB9}, {0x0ABD, 0x0ABD}, {0x0AE0, 0x0AE0}, {0x0B05, 0x0B0C},
    {0x0B0F, 0x0B10}, {0x0B13, 0x0B28}, {0x0B2A, 0x0B30}, {0x0B32, 0x0B33}, {0x0B36, 0x0B39}, {0x0B3D, 0x0B3D},
    {0x0B5C, 0x0B5D}, {0x0B5F, 0x0B61}, {0x0B85, 0x0B8A}, {0x0B8E, 0x0B90}, {0x0B92, 0x0B95}, {0x0B99, 0x0B9A},
    {0x0B9C, 0x0B9C}, {0x0B9E, 0x0B9F}, {0x0BA3, 0x0BA4}, {0x0BA8, 0x0BAA}, {0x0BAE, 0x0BB5}, {0x0BB7, 0x0BB9},
    {0x0C05, 0x0C0C}, {0x0C0E, 0x0C10}, {0x0C12, 0x0C28}, {0x0C2A, 0x0C33}, {0x0C35, 0x0C39}, {0x0C60, 0x0C61},
    {0x0C85, 0x0C8C}, {0x0C8E, 0x0C90}, {0x0C92, 0x0CA8}, {0x0CAA, 0x0CB3}, {0x0CB5, 0x0CB9}, {0x0CDE, 0x0CDE},
    {0x0CE0, 0x0CE1}, {0x0D05, 0x0D0C}, {0x0D0E, 0x0D10}, {0x0D12, 0x0D28}, {0x0D2A, 0x0D39}, {0x0D60, 0x0D61},
    {0x0E01, 0x0E2E}, {0x0E30, 0x0E30}, {0x0E32, 0x0E33}, {0x0E40, 0x0E45}, {0x0E81, 0x0E82}, {0x0E84, 0x0E84},
    {0x0E87, 0x0E88}, {0x0E8A, 0x0E8A}, {0x0E8D, 0x0E8D}, {0x0E94, 0x0E97}, {0x0E99, 0x0E9F}, {0x0EA1, 0x0EA3},
    {0x0EA5, 0x0EA5}, {0x0EA7, 0x0EA7}, {0x0EAA, 0x0EAB}, {0x0EAD, 0x0EAE}, {0x0EB0, 0x0EB0}, {0x0EB2, 0x0EB3},
    {0x0EBD, 0x0EBD}, {0x0EC0, 0x0EC4}, {0x0F40, 0x0F47}, {0x0F49, 0x0F69}, {0x10A0, 0x10C5}, {0x10D0, 0x10F6},
    {0x1100, 0x1100}, {0x1102, 0x1103}, {0x1105, 0x1107}, {0x1109, 0x1109}, {0x110B, 0x110C}, {0x110E, 0x1112},
    {0x113C, 0x113C}, {0x113E, 0x113E}, {0x1140, 0x1140}, {0x114C, 0x114C}, {0x114E, 0x114E}, {0x1150, 0x1150},
    {0x1154, 0x1155}, {0x1159, 0x1159}, {0x115F, 0x1161}, {0x1163, 0x1163}, {0x1165, 0x1165}, {0x1167, 0x1167},
    {0x1169, 0x1169}, {0x116D, 0x116E}, {0x1172, 0x1173}, {0x1175, 0x1175}, {0x119E, 0x119E}, {0x11A8, 0x11A8},
    {0x11AB, 0x11AB}, {0x11AE, 0x11AF}, {0x11B7, 0x11B8}, {0x11BA, 0x11BA}, {0x11BC, 0x11C2}, {0x11EB, 0x11EB},
    {0x11F0, 0x11F0}, {0x11F9, 0x11F9}, {0x1E00, 0x1E9B}, {0x1EA0, 0x1EF9}, {0x1F00, 0x1F15}, {0x1F18, 0x1F1D},
    {0x1F20, 0x1F45}, {0x1F48, 0x1F4D}, {0x1F50, 0x1F57}, {0x1F59, 0x1F59}, {0x1F5B, 0x1F5B}, {0x1F5D, 0x1F5D},
    {0x1F5F, 0x1F7D}, {0x1F80, 0x1FB4}, {0x1FB6, 0x1FBC}, {0x1FBE, 0x1FBE}, {0x1FC2, 0x1FC4}, {0x1FC6, 0x1FCC},
    {0x1FD0, 0x1FD3}, {0x1FD6, 0x1FDB}, {0x1FE0, 0x1FEC}, {0x1FF2, 0x1FF4}, {0x1FF6, 0x1FFC}, {0x2126, 0x2126},
    {0x212A, 0x212B}, {0x212E, 0x212E}, {0x2180, 0x2182}, {0x3007, 0x3007}, {0x3021, 0x3029}, {0x3041, 0x3094},
    {0x30A1, 0x30FA}, {0x3105, 0x312C}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3},
};
// What a name may hold after its first character, besides those.
constexpr CharRange kNameCharsAbove7F[] = {
    {0x00B7, 0x00B7}, {0x02D0, 0x02D1}, {0x0300, 0x0345}, {0x0360, 0x0361}, {0x0387, 0x0387}, {0x0483, 0x0486},
    {0x0591, 0x05A1}, {0x05A3, 0x05B9}, {0x05BB, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2}, {0x05C4, 0x05C4},
    {0x0640, 0x0640}, {0x064B, 0x0652}, {0x0660, 0x0669}, {0x0670, 0x0670}, {0x06D6, 0x06E4}, {0x06E7, 0x06E8},
    {0x06EA, 0x06ED}, {0x06F0, 0x06F9}, {0x0901, 0x0903}, {0x093C, 0x093C}, {0x093E, 0x094D}, {0x0951, 0x0954},
    {0x0962, 0x0963}, {0x0966, 0x096F}, {0x0981, 0x0983}, {0x09BC, 0x09BC}, {0x09BE, 0x09C4}, {0x09C7, 0x09C8},
    {0x09CB, 0x09CD}, {0x09D7, 0x09D7}, {0x09E2, 0x09E3}, {0x09E6, 0x09EF}, {0x0A02, 0x0A02}, {0x0A3C, 0x0A3C},
    {0x0A3E, 0x0A42}, {0x0A47, 0x0A48}, {0x0A4B, 0x0A4D}, {0x0A66, 0x0A71}, {0x0A81, 0x0A83}, {0x0ABC, 0x0ABC},
    {0x0ABE, 0x0AC5}, {0x0AC7, 0x0AC9}, {0x0ACB, 0x0ACD}, {0x0AE6, 0x0AEF}, {0x0B01, 0x0B03}, {0x0B3C, 0x0B3C},
    {0x0B3E, 0x0B43}, {0x0B47, 0x0B48}, {0x0B4B, 0x0B4D}, {0x0B56, 0x0B57}, {0x0B66, 0x0B6F}, {0x0B82, 0x0B83},
    {0x0BBE, 0x0BC2}, {0x0BC6, 0x0BC8}, {0x0BCA, 0x0BCD}, {0x0BD7, 0x0BD7}, {0x0BE7, 0x0BEF}, {0x0C01, 0x0C03},
    {0x0C3E, 0x0C44}, {0x0C46, 0x0C48}, {0x0C4A, 0x0C4D}, {0x0C55, 0x0C56}, {0x0C66, 0x0C6F}, {0x0C82, 0x0C83},
    {0x0CBE, 0x0CC4}, {0x0CC6, 0x0CC8}, {0x0CCA, 0x0CCD}, {0x0CD5, 0x0CD6}, {0x0CE6, 0x0CEF}, {0x0D02, 0x0D03},
    {0x0D3E, 0x0D43}, {0x0D46, 0x0D48}, {0x0D4A, 0x0D4D}, {0x0D57, 0x0D57}, {0x0D66, 0x0D6F}, {0x0E31, 0x0E31},
    {0x0E34, 0x0E3A}, {0x0E46, 0x0E4E}, {0x0E50, 0x0E59}, {0x0EB1, 0x0EB1}, {0x0EB4, 0x0EB9}, {0x0EBB, 0x0EBC},
    {0x0EC6, 0x0EC6}, {0x0EC8, 0x0ECD}, {0x0ED0, 0x0ED9}, {0x0F18, 0x0F19}, {0x0F20, 0x0F29}, {0x0F35, 0x0F35},
    {0x0F37, 0x0F37}, {0x0F39, 0x0F39}, {0x0F3E, 0x0F3F}, {0x0F71, 0x0F84}, {0x0F86, 0x0F8B}, {0x0F90, 0x0F95},
    {0x0F97, 0x0F97}, {0x0F99, 0x0FAD}, {0x0FB1, 0x0FB7}, {0x0FB9, 0x0FB9}, {0x20D0, 0x20DC}, {0x20E1, 0x20E1},
    {0x3005, 0x3005}, {0x302A, 0x302F}, {0x3031, 0x3035}, {0x3099, 0x309A}, {0x309D, 0x309E}, {0x30FC, 0x30FE},
};

template <std::size_t N>
bool inRanges(const CharRange (&ranges)[N], std::uint32_t c) {
    const auto* r = std::upper_bound(ranges, ranges + N, c, [](std::uint32_t v, const CharRange& x) { return v < x.first; });
    return r != ranges && c <= r[-1].last;
}
bool isNameStartAbove7F(std::uint32_t c) { return inRanges(kNameStartsAbove7F, c); }
bool isNameCharAbove7F(std::uint32_t c) { return isNameStartAbove7F(c) || inRanges(kNameCharsAbove7F, c); }

// The end of the name at p (p itself when there is none); lim when it may go on past lim.
const char* scanName(const char* p, const char* lim) {
    if (p == lim) return p;
    int n = 1;
    if (static_cast<unsigned char>(*p) >= 0x80) {
        if (!isNameStartAbove7F(decodeUtf8(p, n))) return p;
    } else if (!(cls(*p) & kNameStart)) {
        return p;
    }
    p += n;
    for (;;) {
        while (lim - p >= 4 && (cls(p[0]) & cls(p[1]) & cls(p[2]) & cls(p[3]) & kAsciiNameChar)) p += 4;
        while (p < lim && (cls(*p) & kAsciiNameChar)) ++p;
        if (p == lim || static_cast<unsigned char>(*p) < 0x80) return p;
        if (!isNameCharAbove7F(decodeUtf8(p, n))) return p;
        p += n;
    }
}

// The first byte from p that ends plain character data ('<', '&', ']', CR), or lim.
inline const char* textStop(const char* p, const char* lim) {
#if defined(__SSE2__)
    while (lim - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')), _mm_cmpeq_epi8(v, _mm_set1_epi8('&'))),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(']')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
        if (const int m = _mm_movemask_epi8(hit)) return p + std::countr_zero(static_cast<unsigned>(m));
        p += 16;
    }
#endif
    while (p < lim && !(cls(*p) & kTextStop)) ++p;
    return p;
}

// The first byte from p before close that an attribute value does not hold as it stands ('<',
// '&', tab, LF, CR), or close; bytes up to lim may be read.
inline const char* valueStop(const char* p, const char* close, const char* lim) {
#if defined(__SSE2__)
    while (p < close && lim - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')), _mm_cmpeq_epi8(v, _mm_set1_epi8('&'))),
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')),
                         _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')))));
        if (const int m = _mm_movemask_epi8(hit)) return std::min(p + std::countr_zero(static_cast<unsigned>(m)), close);
        p += 16;
    }
    if (p >= close) return close;
#endif
    while (p < close && !(cls(*p) & kValueStop)) ++p;
    return p;
}

const char* skipSpace(const char* p, const char* lim) {
    while (p < lim && (cls(*p) & kSpace)) ++p;
    return p;
}

// 1: the bytes at p are the literal; 0: they are not; -1: they may be, more bytes are needed.
int startsWith(const char* p, const char* lim, std::string_view literal) {
    const std::size_t have = static_cast<std::size_t>(lim - p);
    const std::size_t n = std::min(have, literal.size());
    if (std::memcmp(p, literal.data(), n) != 0) return 0;
    return n == literal.size() ? 1 : -1;
}

// The first byte from p that is not part of a character XML allows (in UTF-8, or ASCII only).
// A character cut at e is not yet known to be bad: `cut` is set and its first byte answered.
const char* validUpTo(const char* p, const char* e, bool asciiOnly, bool& cut) {
    cut = false;
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    const auto* end = reinterpret_cast<const unsigned char*>(e);
    while (s < end) {
#if defined(__SSE2__)
        // Sixteen bytes at a time while all are printable ASCII (as signed bytes, those from 0x80
        // are below 0x20 too).
        while (end - s >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            if (_mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20))) != 0) break;
            s += 16;
        }
#endif
        // Eight bytes at a time while all are printable ASCII.
        while (end - s >= 8) {
            std::uint64_t w;
            std::memcpy(&w, s, 8);
            if ((w & 0x8080808080808080ull) || ((w - 0x2020202020202020ull) & ~w & 0x8080808080808080ull)) break;
            s += 8;
        }
        if (s == end) break;
        const unsigned c = *s;
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
            ++s;
            continue;
        }
        if (asciiOnly) break;
        int n;
        unsigned lo = 0x80, hi = 0xBF;  // the second byte's range
        if (c >= 0xC2 && c <= 0xDF) n = 2;
        else if (c == 0xE0) n = 3, lo = 0xA0;
        else if (c >= 0xE1 && c <= 0xEF && c != 0xED) n = 3;
        else if (c == 0xED) n = 3, hi = 0x9F;  // no surrogates
        else if (c == 0xF0) n = 4, lo = 0x90;
        else if (c >= 0xF1 && c <= 0xF3) n = 4;
        else if (c == 0xF4) n = 4, hi = 0x8F;
        else break;
        const auto have = static_cast<int>(std::min<std::ptrdiff_t>(n, end - s));
        bool ok = true;
        for (int i = 1; i < have && ok; ++i) ok = i == 1 ? (s[1] >= lo && s[1] <= hi) : (s[i] >= 0x80 && s[i] <= 0xBF);
        if (!ok) break;
        if (have < n) {
            cut = true;
            break;
        }
        if (c == 0xEF && s[1] == 0xBF && (s[2] == 0xBE || s[2] == 0xBF)) break;  // U+FFFE, U+FFFF
        s += n;
    }
    return reinterpret_cast<const char*>(s);
}

bool isXmlChar(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

void appendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The n bytes at a and b are the same (names of a few bytes: no call).
inline std::uint64_t load8(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

[[gnu::always_inline]] inline bool sameBytes(const char* a, const char* b, std::size_t n) {
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 <= n; i += 8)
            if (load8(a + i) != load8(b + i)) return false;
        return load8(a + n - 8) == load8(b + n - 8);
    }
    if (n >= 4) {
        std::uint32_t x, y, u, v;
        std::memcpy(&x, a, 4);
        std::memcpy(&y, b, 4);
        std::memcpy(&u, a + n - 4, 4);
        std::memcpy(&v, b + n - 4, 4);
        return x == y && u == v;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// The name after its prefix, if any, is the literal (which holds no ':').
template <std::size_t N>
bool isLocal(std::string_view qname, const char (&literal)[N]) {
    constexpr std::size_t n = N - 1;
    if (qname.size() < n || (qname.size() > n && qname[qname.size() - n - 1] != ':')) return false;
    return sameBytes(qname.data() + qname.size() - n, literal, n);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

}  // namespace

struct GpxReader::Impl {
    struct Attribute {
        std::string_view name, value;
    };
    // What an open element is to the track; each is known from its parent's role and its name.
    enum class Role : std::uint8_t { Other, Root, Trk, Name, Seg, Point, Value, Extensions, InExtensions, Sensor };
    enum class Field : std::uint8_t { None, Time, Ele, Hdop, Vdop, Course, Speed, Hr, Cad };
    // Where a fault would be told: the offset, its line worked out only when the block it lies in
    // is left (or a fault is told) rather than for every element.
    struct Where {
        std::uint64_t at = 0;
        int line = -1;  // 0: not yet worked out; -1: none wanted
    };
    struct Frame {
        Role role = Role::Other;
        Field field = Field::None;
        int capture = -1;           // its TextCapture, when its text is read (kWanted: none taken yet)
        Where where;                // where it starts, for its faults
        std::uint64_t begin = 0;    // element events before it (sensors only)
    };
    // A heart rate or cadence inside <extensions>, read when the extensions end.
    struct Sensor {
        Field field;
        Where where;
        std::uint64_t begin, end;
        int value;
        bool ok;
        std::size_t at, length;  // its text in sensorTexts, kept only when it is not a number
    };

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
    Where pointWhere;
    bool hasTime = false;
    std::vector<Sensor> sensors;
    std::string sensorTexts;

    // The scanner. A block is scanned as far as its markup is whole; the rest (a cut tag,
    // reference or character) waits in `pending` for the next block.
    enum class Part : std::uint8_t { Prolog, Content, Epilog };
    Part part = Part::Prolog;
    bool declarationAllowed = true, doctypeSeen = false, inCdata = false;
    bool standalone = false, externalSubset = false, asciiOnly = false, latin1 = false;
    bool encodingChanged = false;  // by the declaration just read
    std::string pending;
    const char* data = nullptr;   // the text being scanned
    std::uint64_t base = 0;       // its offset in the document
    const char* cur = nullptr;    // the markup being reported
    bool crInData = false;        // lines are simpler to count without
    // Lines: counted up to lineOffset (CR, LF and CR LF each end one).
    int lineNo = 1;
    std::uint64_t lineOffset = 0;
    bool lastCr = false;
    std::vector<char> names = std::vector<char>(256);  // the open elements' names, one after another
    std::size_t namesLength = 0;
    std::vector<std::uint32_t> nameStarts;
    std::vector<Attribute> attributes;
    std::vector<Where*> unresolved;
    // Names met before, found again by their first four bytes: most tags repeat a name, which is
    // then matched whole instead of scanned character by character.
    struct KnownName {
        std::uint64_t head = 0, mask = 0;  // its first (up to) eight bytes
        std::uint8_t length = 0;
        char bytes[31];
    };
    std::array<std::array<KnownName, 4>, 64> knownNames{};
    std::vector<std::size_t> valueSpans;  // where decoded values lie in `decoded`: start, length per attribute
    std::string decoded, textOut, converted;

    Impl() {
        frames.reserve(16);
        nameStarts.reserve(16);
    }

    std::uint64_t offsetOf(const char* p) const { return base + static_cast<std::uint64_t>(p - data); }

    int lineOf(const char* p) {
        const std::uint64_t to = offsetOf(p);
        if (to <= lineOffset) return lineNo;
        const char* s = data + (lineOffset - base);
        if (!crInData) {
            while ((s = static_cast<const char*>(std::memchr(s, '\n', static_cast<std::size_t>(p - s))))) {
                ++lineNo;
                ++s;
            }
            lineOffset = to;
            return lineNo;
        }
        if (lastCr && *s == '\n') ++s;
        lastCr = false;
        // Eight bytes at a time where there is no CR.
        constexpr std::uint64_t kOnes = 0x0101010101010101ull, kLow7 = 0x7F7F7F7F7F7F7F7Full, kHigh = 0x8080808080808080ull;
        while (s < p) {
            if (p - s >= 8) {
                std::uint64_t w;
                std::memcpy(&w, s, 8);
                const std::uint64_t lf = w ^ (kOnes * '\n'), cr = w ^ (kOnes * '\r');
                if (!(~(((cr & kLow7) + kLow7) | cr) & kHigh)) {
                    if (const std::uint64_t zero = ~(((lf & kLow7) + kLow7) | lf) & kHigh) lineNo += std::popcount(zero);
                    s += 8;
                    continue;
                }
            }
            const char c = *s++;
            if (c == '\n') {
                ++lineNo;
            } else if (c == '\r') {
                ++lineNo;
                if (s == p) lastCr = true;
                else if (*s == '\n') ++s;
            }
        }
        lineOffset = to;
        return lineNo;
    }
    int line() { return lineOf(cur); }
    Where here() const { return Where{offsetOf(cur), 0}; }
    // Only ever asked of a place in the text being scanned, at or after the lines counted so far.
    int lineAt(const Where& w) { return w.line != 0 ? w.line : lineOf(data + (w.at - base)); }
    // Before the text scanned is left: the lines of the places still open, in their order.
    void resolveLines() {
        if (refusal) return;
        unresolved.clear();
        if (pointWhere.line == 0) unresolved.push_back(&pointWhere);
        for (Frame& f : frames)
            if (f.where.line == 0) unresolved.push_back(&f.where);
        for (Sensor& s : sensors)
            if (s.where.line == 0) unresolved.push_back(&s.where);
        std::sort(unresolved.begin(), unresolved.end(), [](const Where* a, const Where* b) { return a->at < b->at; });
        for (Where* w : unresolved) w->line = lineOf(data + (w->at - base));
    }

    void refuse(int at, std::string reason) {
        if (refusal) return;
        refusal = TrackError{at, std::move(reason)};
        TrackPoints().swap(result.track.points);
    }
    void stopWith(int at, std::string reason) {
        if (!stop) stop = TrackError{at, std::move(reason)};
    }
    void xmlError(const char* at, const char* what) {
        if (!stop) stop = TrackError{lineOf(at), std::string("XML error: ") + what};
    }
    void tooLong(const char* at) {
        stopWith(lineOf(at), "XML error: a tag, comment or declaration longer than " + std::to_string(kMaxToken) + " bytes");
    }

    // A value's capture is taken only when something comes before its end tag: mostly nothing
    // does, and its text is read where it lies.
    static constexpr int kWanted = -2;
    TextCapture* topCapture() {
        if (frames.empty() || frames.back().capture == -1) return nullptr;
        int& at = frames.back().capture;
        if (at == kWanted) at = openCapture();
        return &captures[static_cast<std::size_t>(at)];
    }
    int openCapture() {
        if (liveCaptures == captures.size()) captures.emplace_back();
        captures[liveCaptures].reset();
        return static_cast<int>(liveCaptures++);
    }

    // Events of the document, in its order.
    void onStart(std::string_view name, const std::vector<Attribute>& atts) {
        // Held open elements are bounded: a file of nothing but start tags is refused early.
        if (++depth > kMaxDepth) return stopWith(line(), "elements nested more than " + std::to_string(kMaxDepth) + " deep");
        if (!refusal) start(name, atts);
    }
    void onEnd(const std::string_view* leaf = nullptr) {
        --depth;
        if (!refusal) end(leaf);
    }
    void onText(const char* s, std::size_t n) {
        if (refusal || n == 0) return;
        if (TextCapture* c = topCapture(); c && !c->add(s, n))
            refuse(lineAt(frames.back().where), "a value or name longer than " + std::to_string(kMaxText) + " characters");
    }
    void onCdata(bool begins) {
        if (refusal) return;
        if (TextCapture* c = topCapture()) {
            c->endRun();
            c->inCdata = begins;
        }
    }
    // A comment or a processing instruction: it ends a run of text.
    void onMarkup() {
        if (refusal) return;
        if (TextCapture* c = topCapture()) c->endRun();
    }

    void start(std::string_view qname, const std::vector<Attribute>& atts) {
        if (stop || refusal) return;
        if (TextCapture* c = topCapture()) c->endRun();
        ++events;
        Frame f;
        if (frames.empty()) {
            rootSeen = true;
            if (!isLocal(qname, "gpx")) return refuse(line(), "not a GPX file (root element <" + std::string(qname) + ">)");
            f.role = Role::Root;
        } else {
            switch (frames.back().role) {
                case Role::Root:
                    if (isLocal(qname, "trk")) {
                        f.role = Role::Trk;
                        nameWanted = result.track.name.empty();  // the first track's name
                    }
                    break;
                case Role::Trk:
                    if (isLocal(qname, "name")) {
                        f.role = Role::Name;
                        f.capture = kWanted;
                        f.where = here();
                    } else if (isLocal(qname, "trkseg")) {
                        f.role = Role::Seg;
                    }
                    break;
                case Role::Seg:
                    if (isLocal(qname, "trkpt")) {
                        f.role = Role::Point;
                        if (!startPoint(atts)) return;
                    }
                    break;
                case Role::Point:
                    f.field = pointField(qname);
                    if (f.field != Field::None) {
                        f.role = Role::Value;
                        f.capture = kWanted;
                        f.where = here();
                    } else if (isLocal(qname, "extensions")) {
                        f.role = Role::Extensions;
                        sensors.clear();
                        sensorTexts.clear();
                    }
                    break;
                case Role::Extensions:
                case Role::InExtensions:
                case Role::Sensor:
                    // The extension may nest (TrackPointExtension inside extensions): any depth.
                    f.role = Role::InExtensions;
                    if (isLocal(qname, "hr") || isLocal(qname, "cad")) {
                        f.role = Role::Sensor;
                        f.field = isLocal(qname, "hr") ? Field::Hr : Field::Cad;
                        f.capture = kWanted;
                        f.where = here();
                        f.begin = events;
                    }
                    break;
                default:
                    break;
            }
        }
        frames.push_back(f);
    }

    // The end of the open element; `leaf`: all the text it held, when it held nothing else.
    void end(const std::string_view* leaf) {
        if (stop || refusal || frames.empty()) return;
        const Frame f = frames.back();
        frames.pop_back();
        ++events;
        std::string_view text;
        if (f.capture >= 0) {
            TextCapture& c = captures[static_cast<std::size_t>(f.capture)];
            --liveCaptures;
            c.endRun();
            text = c.text;
        } else if (f.capture == kWanted && leaf) {
            if (std::any_of(leaf->begin(), leaf->end(), [](char ch) { return !isXmlSpace(ch); })) text = *leaf;
        }
        switch (f.role) {
            case Role::Name:
                if (nameWanted) result.track.name = trim(text);
                break;
            case Role::Value:
                readValue(f, text);
                break;
            case Role::Sensor: {
                // Read at once; its text is kept only for the fault it would be told with.
                Sensor sensor{f.field, f.where, f.begin, events, 0, false, 0, 0};
                sensor.ok = parseInt(text, sensor.value) && sensor.value >= 0;
                if (!sensor.ok) {
                    sensor.at = sensorTexts.size();
                    sensor.length = text.size();
                    sensorTexts.append(text);
                }
                sensors.push_back(sensor);
                break;
            }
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

    bool startPoint(const std::vector<Attribute>& atts) {
        pointWhere = here();
        point = TrackPoint{};
        hasTime = false;
        const Attribute *lat = nullptr, *lon = nullptr;
        for (const Attribute& a : atts) {
            if (!lat && a.name == "lat") lat = &a;
            else if (!lon && a.name == "lon") lon = &a;
        }
        if (!lat || !lon) return refuse(lineAt(pointWhere), "track point without lat or lon"), false;
        if (!parseDouble(lat->value, point.latitude) || point.latitude < -90 || point.latitude > 90)
            return refuse(lineAt(pointWhere), "bad latitude \"" + std::string(lat->value) + "\""), false;
        if (!parseDouble(lon->value, point.longitude) || point.longitude < -180 || point.longitude > 180)
            return refuse(lineAt(pointWhere), "bad longitude \"" + std::string(lon->value) + "\""), false;
        return true;
    }

    // The value a point's child element holds, by its name.
    static Field pointField(std::string_view qname) {
        // By the last byte first: one comparison of the whole name, mostly.
        switch (qname.back()) {
            case 'e':
                return isLocal(qname, "time")     ? Field::Time
                       : isLocal(qname, "ele")    ? Field::Ele
                       : isLocal(qname, "course") ? Field::Course
                                                  : Field::None;
            case 'p': return isLocal(qname, "hdop") ? Field::Hdop : isLocal(qname, "vdop") ? Field::Vdop : Field::None;
            case 'd': return isLocal(qname, "speed") ? Field::Speed : Field::None;
            default: return Field::None;
        }
    }

    // The text of a point's value into the point; false when it does not parse or is out of range.
    static bool readField(Field field, std::string_view v, TrackPoint& p) {
        double d = 0;
        switch (field) {
            case Field::Time: return parseIso8601(v, p.time);
            // A value no receiver gives leaves its field unknown; text that is no number is a fault.
            case Field::Ele:
                if (!parseReading(v, d)) return false;
                if (isReceiverAltitude(d)) p.elevation = d;
                return true;
            case Field::Hdop:
            case Field::Vdop:
                if (!parseReading(v, d)) return false;
                if (isReceiverAccuracy(d * kRangeErrorMeters))
                    (field == Field::Hdop ? p.horizontalAccuracy : p.verticalAccuracy) = d * kRangeErrorMeters;
                return true;
            case Field::Course:
                if (!parseReading(v, d)) return false;
                if (isReceiverCourse(d)) p.course = d;
                return true;
            case Field::Speed:
                if (!parseReading(v, d)) return false;
                if (isReceiverSpeed(d)) p.speed = d;
                return true;
            default: return true;
        }
    }

    void readValue(const Frame& f, std::string_view v) {
        if (readField(f.field, v, point)) {
            hasTime = hasTime || f.field == Field::Time;
            return;
        }
        const char* n = f.field == Field::Time ? "time"
                        : f.field == Field::Ele ? "elevation"
                        : f.field == Field::Hdop ? "hdop"
                        : f.field == Field::Vdop ? "vdop"
                        : f.field == Field::Course ? "course"
                                                   : "speed";
        refuse(lineAt(f.where), std::string("bad ") + n + " \"" + std::string(v) + "\"");
    }

    // In the order files have always been read in (an element before the elements inside it,
    // later siblings first): the same value wins and the same fault is told when there are several.
    void readSensors() {
        const auto before = [](const Sensor& a, const Sensor& b) {
            if (a.begin < b.begin && b.end < a.end) return true;   // a holds b
            if (b.begin < a.begin && a.end < b.end) return false;  // b holds a
            return a.begin > b.begin;
        };
        if (sensors.size() == 2) {  // mostly heart rate and cadence: what the sort would do, at once
            if (before(sensors[1], sensors[0])) std::swap(sensors[0], sensors[1]);
        } else {
            std::sort(sensors.begin(), sensors.end(), before);
        }
        for (const Sensor& s : sensors) {
            const char* n = s.field == Field::Hr ? "hr" : "cad";
            if (!s.ok) {
                const std::string_view text = std::string_view(sensorTexts).substr(s.at, s.length);
                return refuse(lineAt(s.where), std::string("bad ") + n + " \"" + std::string(text) + "\"");
            }
            (s.field == Field::Hr ? point.heartRate : point.cadence) = s.value;
        }
        sensors.clear();
        sensorTexts.clear();
    }

    void endPoint() {
        auto& points = result.track.points;
        if (!hasTime) return refuse(lineAt(pointWhere), "track point without time");
        if (!points.empty() && point.time < points.back().time) return refuse(lineAt(pointWhere), "time goes backwards");
        points.push_back(point);
    }

    // ---- A track point of the common shape, read at once: <trkpt lat=".." lon=".."> holding
    // elements of plain text without attributes (<ele>, <time>, ...) and <extensions> holding such
    // elements, nested a few deep, white space between them. Anything else (a comment, CDATA, a
    // reference, a CR inside a value, an attribute more, a value twice, a fault of any kind, the
    // point's end beyond the text at hand) is left to the scanner, from the same '<' and with
    // nothing changed: it then reads, or refuses, the point exactly as ever.
    // A point so read leaves its shape behind (its bytes but the values): the next point with the
    // very same bytes around its values is the same markup, and only its values are read.
    static constexpr std::ptrdiff_t kFastName = 64, kFastText = 64;
    static constexpr int kFastNesting = 3;
    enum class Slot : std::uint8_t { Lat, Lon, Value, Skip };  // what a value in a point is
    struct Span {
        const char *begin, *end;
        Slot slot;
        Field field;
    };
    struct FastPoint {
        TrackPoint point;
        unsigned seen = 0;  // bit per Field read, and kFastExtensions
        std::array<Span, 16> spans;
        std::size_t values = 0;  // past spans.size(): too many to keep its shape
        void note(const char* b, const char* e, Slot slot, Field field = Field::None) {
            if (values < spans.size()) spans[values] = Span{b, e, slot, field};
            ++values;
        }
    };
    static constexpr unsigned kFastExtensions = 1u << 15;
    std::uint32_t fastHits = 0, fastMisses = 0;
    // The shape of the last point read at once: the bytes before each value, and after the last.
    struct Shape {
        struct Part {
            std::uint16_t literal;  // bytes before the value
            Slot slot;
            Field field;
        };
        std::string bytes;
        std::vector<Part> parts;
        std::size_t tail = 0;
        bool ready = false;
    } shape;

    static unsigned bitOf(Field f) { return 1u << static_cast<unsigned>(f); }

    // "<NAME>" at p: the name's end, on its '>'; nullptr for any other shape.
    const char* fastOpen(const char* p, const char* lim) {
        const char* e = nameAt(p + 1, lim);
        return e == p + 1 || e == lim || *e != '>' || e - p - 1 > kFastName ? nullptr : e;
    }
    // Plain text from q, then "</NAME>": the text, q past the end tag. False for any other shape.
    static bool fastLeaf(const char*& q, const char* lim, std::string_view name, std::string_view& text) {
        const char* cap = lim - q > kFastText ? q + kFastText : lim;
        const char* t = textStop(q, cap);
        const auto n = static_cast<std::ptrdiff_t>(name.size());
        if (t == cap || *t != '<' || lim - t < n + 3 || t[1] != '/' || t[2 + n] != '>' ||
            !sameBytes(t + 2, name.data(), name.size()))
            return false;
        text = std::string_view(q, static_cast<std::size_t>(t - q));
        q = t + 3 + n;
        return true;
    }
    // An attribute value from v to its closing quote (at most kFastText on): the quote, or nullptr
    // when it holds what the scanner would change.
    static const char* fastValue(const char* v, char quote, const char* lim) {
        const char* cap = lim - v > kFastText ? v + kFastText : lim;
        const char* p = v;
#if defined(__SSE2__)
        for (; p < cap && lim - p >= 16; p += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i hit = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(quote)), _mm_cmpeq_epi8(x, _mm_set1_epi8('<'))),
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('&')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\t'))),
                             _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\r')))));
            if (const int m = _mm_movemask_epi8(hit)) {
                const char* h = p + std::countr_zero(static_cast<unsigned>(m));
                return h < cap && *h == quote ? h : nullptr;
            }
        }
#endif
        for (; p < cap; ++p) {
            if (*p == quote) return p;
            if (cls(*p) & kValueStop) return nullptr;
        }
        return nullptr;
    }
    static bool readSensor(std::string_view text, Field field, TrackPoint& point) {
        int v = 0;
        if (!parseInt(text, v) || v < 0) return false;
        (field == Field::Hr ? point.heartRate : point.cadence) = v;
        return true;
    }
    // The content of the element `name` inside <extensions> (or of <extensions>), q past its end tag.
    bool fastExtensions(const char*& q, const char* lim, std::string_view name, int nesting, FastPoint& fp) {
        for (;;) {
            q = skipSpace(q, lim);
            if (lim - q < 2 || *q != '<') return false;
            if (q[1] == '/') {
                const auto n = static_cast<std::ptrdiff_t>(name.size());
                if (lim - q < n + 3 || q[2 + n] != '>' || !sameBytes(q + 2, name.data(), name.size())) return false;
                q += n + 3;
                return true;
            }
            const char* e = fastOpen(q, lim);
            if (!e) return false;
            const std::string_view child(q + 1, static_cast<std::size_t>(e - q - 1));
            q = e + 1;
            std::string_view text;
            const bool hr = isLocal(child, "hr");
            if (hr || isLocal(child, "cad")) {
                const Field field = hr ? Field::Hr : Field::Cad;
                if ((fp.seen & bitOf(field)) || !fastLeaf(q, lim, child, text) || !readSensor(text, field, fp.point)) return false;
                fp.seen |= bitOf(field);
                fp.note(text.data(), text.data() + text.size(), Slot::Value, field);
                continue;
            }
            const char* s = skipSpace(q, lim);
            if (lim - s >= 2 && s[0] == '<' && s[1] != '/') {  // an element holding elements
                if (nesting == kFastNesting || !fastExtensions(q, lim, child, nesting + 1, fp)) return false;
                continue;
            }
            if (!fastLeaf(q, lim, child, text)) return false;
            fp.note(text.data(), text.data() + text.size(), Slot::Skip);
        }
    }
    // The point at p ('<', inside a track segment), added to the track: past its end tag, or
    // nullptr with nothing changed.
    const char* fastPoint(const char* p, const char* lim) {
        if (const char* q = shapedPoint(p, lim)) return q;
        if (lim - p < 8 || std::memcmp(p, "<trkpt", 6) != 0 || !(cls(p[6]) & kSpace)) return nullptr;
        FastPoint fp;
        bool lat = false, lon = false;
        const char* q = p + 6;
        for (;;) {
            const char* s = skipSpace(q, lim);
            if (s == lim) return nullptr;
            if (*s == '>') {
                q = s + 1;
                break;
            }
            // lat="..." or lon="...", nothing else.
            if (s == q || lim - s < 6 || s[0] != 'l' || s[3] != '=' || (s[4] != '"' && s[4] != '\'')) return nullptr;
            bool* seen;
            double* to;
            Slot slot;
            if (s[1] == 'a' && s[2] == 't') seen = &lat, to = &fp.point.latitude, slot = Slot::Lat;
            else if (s[1] == 'o' && s[2] == 'n') seen = &lon, to = &fp.point.longitude, slot = Slot::Lon;
            else return nullptr;
            const char* v = s + 5;
            const char* close = fastValue(v, s[4], lim);
            if (*seen || !close || !parseDouble(std::string_view(v, static_cast<std::size_t>(close - v)), *to)) return nullptr;
            *seen = true;
            fp.note(v, close, slot);
            q = close + 1;
        }
        const TrackPoint& pt = fp.point;
        if (!lat || !lon || pt.latitude < -90 || pt.latitude > 90 || pt.longitude < -180 || pt.longitude > 180) return nullptr;
        for (;;) {
            q = skipSpace(q, lim);
            if (lim - q < 8 || *q != '<') return nullptr;
            if (q[1] == '/') {
                if (std::memcmp(q, "</trkpt>", 8) != 0) return nullptr;
                q += 8;
                break;
            }
            // The usual names at once, others as the scanner knows them.
            const char* e;
            Field field;
            if (std::memcmp(q, "<ele>", 5) == 0) e = q + 4, field = Field::Ele;
            else if (std::memcmp(q, "<time>", 6) == 0) e = q + 5, field = Field::Time;
            else if (!(e = fastOpen(q, lim))) return nullptr;
            else field = pointField(std::string_view(q + 1, static_cast<std::size_t>(e - q - 1)));
            const std::string_view child(q + 1, static_cast<std::size_t>(e - q - 1));
            q = e + 1;
            std::string_view text;
            if (field != Field::None) {
                if ((fp.seen & bitOf(field)) || !fastLeaf(q, lim, child, text) || !readField(field, text, fp.point)) return nullptr;
                fp.seen |= bitOf(field);
                fp.note(text.data(), text.data() + text.size(), Slot::Value, field);
            } else if (isLocal(child, "extensions")) {
                if ((fp.seen & kFastExtensions) || !fastExtensions(q, lim, child, 1, fp)) return nullptr;
                fp.seen |= kFastExtensions;
            } else if (fastLeaf(q, lim, child, text)) {
                fp.note(text.data(), text.data() + text.size(), Slot::Skip);
            } else {
                return nullptr;
            }
        }
        auto& points = result.track.points;
        if (!(fp.seen & bitOf(Field::Time)) || (!points.empty() && pt.time < points.back().time)) return nullptr;
        points.push_back(pt);
        keepShape(p, q, fp);
        return q;
    }
    void keepShape(const char* p, const char* q, const FastPoint& fp) {
        shape.ready = false;
        if (fp.values > fp.spans.size() || q - p > 4096) return;
        shape.bytes.clear();
        shape.parts.clear();
        const char* at = p;
        for (std::size_t i = 0; i < fp.values; ++i) {
            const Span& s = fp.spans[i];
            shape.bytes.append(at, s.begin);
            shape.parts.push_back(Shape::Part{static_cast<std::uint16_t>(s.begin - at), s.slot, s.field});
            at = s.end;
        }
        shape.bytes.append(at, q);
        shape.tail = static_cast<std::size_t>(q - at);
        shape.ready = true;
    }
    // The n bytes at a and b are the same: sixteen at a time, as markup between values is long.
    static bool sameLiteral(const char* a, const char* b, std::size_t n) {
#if defined(__SSE2__)
        if (n >= 16) {
            const auto differ = [a, b](std::size_t i) {
                return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)))) != 0xFFFF;
            };
            for (std::size_t i = 0; i + 16 <= n; i += 16)
                if (differ(i)) return false;
            return !differ(n - 16);
        }
#endif
        return sameBytes(a, b, n);
    }
    // The point at p when it has the shape of the last one read at once: its values read in the
    // same way (the markup around them is the same, byte for byte, as that point's).
    const char* shapedPoint(const char* p, const char* lim) {
        if (!shape.ready) return nullptr;
        TrackPoint pt;
        const char* lit = shape.bytes.data();
        const char* q = p;
        for (const Shape::Part& part : shape.parts) {
            if (lim - q < part.literal || !sameLiteral(q, lit, part.literal)) return nullptr;
            q += part.literal;
            lit += part.literal;
            const char* end;
            if (part.slot == Slot::Lat || part.slot == Slot::Lon) {
                end = fastValue(q, *lit, lim);
                if (!end) return nullptr;
            } else {
                const char* cap = lim - q > kFastText ? q + kFastText : lim;
                end = textStop(q, cap);
                if (end == cap || *end != '<') return nullptr;
            }
            const std::string_view text(q, static_cast<std::size_t>(end - q));
            bool ok = true;
            switch (part.slot) {
                case Slot::Lat: ok = parseDouble(text, pt.latitude) && pt.latitude >= -90 && pt.latitude <= 90; break;
                case Slot::Lon: ok = parseDouble(text, pt.longitude) && pt.longitude >= -180 && pt.longitude <= 180; break;
                case Slot::Value:
                    ok = part.field == Field::Hr || part.field == Field::Cad ? readSensor(text, part.field, pt) : readField(part.field, text, pt);
                    break;
                case Slot::Skip: break;
            }
            if (!ok) return nullptr;
            q = end;
        }
        if (lim - q < static_cast<std::ptrdiff_t>(shape.tail) || !sameLiteral(q, lit, shape.tail)) return nullptr;
        auto& points = result.track.points;
        if (!points.empty() && pt.time < points.back().time) return nullptr;
        points.push_back(pt);
        return q + shape.tail;
    }

    // ---- The scanner: each step answers where it ended, or nullptr when the markup goes on past
    // lim (more text is needed) or is refused (stop is set).

    // A character or entity reference at p ('&'), its characters appended to out.
    const char* reference(const char* p, const char* lim, std::string& out) {
        const char* q = p + 1;
        if (q == lim) return nullptr;
        if (*q == '#') {
            ++q;
            if (q == lim) return nullptr;
            const bool hex = *q == 'x';
            if (hex && ++q == lim) return nullptr;
            std::uint32_t value = 0;
            const char* digitsStart = q;
            for (;; ++q) {
                if (q == lim) return nullptr;
                const char c = *q;
                int d;
                if (c >= '0' && c <= '9') d = c - '0';
                else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
                else break;
                value = std::min<std::uint32_t>(0x110000, value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d));
            }
            if (q == digitsStart || *q != ';') return xmlError(q, "not well-formed (invalid token)"), nullptr;
            if (!isXmlChar(value)) return xmlError(p, "reference to invalid character number"), nullptr;
            appendUtf8(out, value);
            return q + 1;
        }
        const char* nameEnd = scanName(q, lim);
        if (nameEnd == lim) return nullptr;
        if (nameEnd == q || *nameEnd != ';') return xmlError(nameEnd, "not well-formed (invalid token)"), nullptr;
        const std::string_view name(q, static_cast<std::size_t>(nameEnd - q));
        if (name == "lt") out += '<';
        else if (name == "gt") out += '>';
        else if (name == "amp") out += '&';
        else if (name == "apos") out += '\'';
        else if (name == "quot") out += '"';
        // Behind an external subset the entity may be declared there: it is skipped, unread.
        else if (!externalSubset || standalone) return xmlError(p, "undefined entity"), nullptr;
        return nameEnd + 1;
    }

    static std::size_t knownSlot(std::uint64_t first8) {
        return (static_cast<std::uint32_t>(first8) * 0x9E3779B1u) >> 26;
    }
    // The end of the name at s, as scanName answers it, when it is a name met before.
    [[gnu::always_inline]] const char* knownName(const char* s, const char* lim) const {
        if (lim - s < 8) return nullptr;
        const std::uint64_t w = load8(s);
        for (const KnownName& k : knownNames[knownSlot(w)]) {
            const std::size_t n = k.length;
            if (n == 0) return nullptr;
            if ((w & k.mask) == k.head && static_cast<std::size_t>(lim - s) > n &&
                (n <= 8 || sameBytes(s + 8, k.bytes + 8, n - 8))) {
                const auto after = static_cast<unsigned char>(s[n]);
                if (after < 0x80 && !(kClass[after] & kNameChar)) return s + n;
            }
        }
        return nullptr;
    }
    // The name at s, scanned to its end (or to lim, or not a name: s itself).
    [[gnu::always_inline]] const char* nameAt(const char* s, const char* lim) {
        if (const char* e = knownName(s, lim)) return e;
        return learnName(s, lim);
    }
    [[gnu::noinline]] const char* learnName(const char* s, const char* lim) {
        const char* e = scanName(s, lim);
        const auto n = static_cast<std::size_t>(e - s);
        if (e != lim && n > 0 && n <= sizeof KnownName::bytes && lim - s >= 8) {
            const std::uint64_t w = load8(s);
            auto& slots = knownNames[knownSlot(w)];
            std::move_backward(slots.begin(), slots.end() - 1, slots.end());
            KnownName& k = slots[0];
            k.length = static_cast<std::uint8_t>(n);
            k.mask = n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
            k.head = w & k.mask;
            std::memcpy(k.bytes, s, n);
        }
        return e;
    }

    // A start tag at p ('<' then a name start).
    const char* startTag(const char* p, const char* lim) {
        const char* nameEnd = nameAt(p + 1, lim);
        if (nameEnd == lim) return nullptr;
        if (nameEnd == p + 1) return xmlError(p + 1, "not well-formed (invalid token)"), nullptr;
        attributes.clear();
        valueSpans.clear();
        decoded.clear();
        const char* q = nameEnd;
        bool selfClosing = false;
        for (;;) {
            const char* s = skipSpace(q, lim);
            if (s == lim) return nullptr;
            if (*s == '>') {
                q = s + 1;
                break;
            }
            if (*s == '/') {
                if (s + 1 == lim) return nullptr;
                if (s[1] != '>') return xmlError(s + 1, "not well-formed (invalid token)"), nullptr;
                q = s + 2;
                selfClosing = true;
                break;
            }
            if (s == q) return xmlError(s, "not well-formed (invalid token)"), nullptr;  // no space before it
            const char* an = nameAt(s, lim);
            if (an == lim) return nullptr;
            if (an == s) return xmlError(s, "not well-formed (invalid token)"), nullptr;
            const char* e = skipSpace(an, lim);
            if (e == lim) return nullptr;
            if (*e != '=') return xmlError(e, "not well-formed (invalid token)"), nullptr;
            const char* v = skipSpace(e + 1, lim);
            if (v == lim) return nullptr;
            if (*v != '"' && *v != '\'') return xmlError(v, "not well-formed (invalid token)"), nullptr;
            const char* close = static_cast<const char*>(std::memchr(v + 1, *v, static_cast<std::size_t>(lim - v - 1)));
            if (!close) return nullptr;
            if (an - s > static_cast<std::ptrdiff_t>(kMaxText)) return tooLongName(s), nullptr;
            // The value as it stands, or with its references replaced and its white space made spaces.
            const char* r = v + 1;
            r = valueStop(r, close, lim);
            std::size_t spanStart = std::string::npos, spanLength = 0;
            if (r < close) {
                spanStart = decoded.size();
                decoded.append(v + 1, r);
                while (r < close) {
                    const char c = *r;
                    if (c == '<') return xmlError(r, "not well-formed (invalid token)"), nullptr;
                    if (c == '&') {
                        r = reference(r, close, decoded);
                        if (!r) return stop ? nullptr : (xmlError(close, "not well-formed (invalid token)"), nullptr);
                    } else if (c == '\r') {
                        decoded += ' ';
                        r += r + 1 < close && r[1] == '\n' ? 2 : 1;
                    } else if (c == '\t' || c == '\n') {
                        decoded += ' ';
                        ++r;
                    } else {
                        const char* plain = r;
                        while (r < close && !(cls(*r) & kValueStop)) ++r;
                        decoded.append(plain, r);
                    }
                }
                spanLength = decoded.size() - spanStart;
            }
            attributes.push_back(Attribute{std::string_view(s, static_cast<std::size_t>(an - s)),
                                           std::string_view(v + 1, static_cast<std::size_t>(close - v - 1))});
            valueSpans.push_back(spanStart);
            valueSpans.push_back(spanLength);
            q = close + 1;
        }
        if (q - p > static_cast<std::ptrdiff_t>(kMaxToken)) return tooLong(p), nullptr;
        if (nameEnd - p - 1 > static_cast<std::ptrdiff_t>(kMaxText)) return tooLongName(p + 1), nullptr;
        for (std::size_t i = 0; i < attributes.size(); ++i)
            if (valueSpans[2 * i] != std::string::npos)
                attributes[i].value = std::string_view(decoded).substr(valueSpans[2 * i], valueSpans[2 * i + 1]);
        if (attributes.size() > 1 &&
            (attributes.size() == 2 ? attributes[0].name == attributes[1].name : hasDuplicate())) return xmlError(p, "duplicate attribute"), nullptr;

        cur = p;
        const std::string_view name(p + 1, static_cast<std::size_t>(nameEnd - p - 1));
        part = Part::Content;
        onStart(name, attributes);
        if (stop) return nullptr;
        if (selfClosing) {
            onEnd();
            if (depth == 0) part = Part::Epilog;
            return q;
        }
        // Mostly a value: plain text, then the element's end tag.
        const char* t = textStop(q, lim);
        if (lim - t > static_cast<std::ptrdiff_t>(name.size() + 2) && t[0] == '<' && t[1] == '/' &&
            t[2 + name.size()] == '>' && sameBytes(t + 2, name.data(), name.size()) &&
            t - q <= static_cast<std::ptrdiff_t>(kMaxText)) {
            const std::string_view text(q, static_cast<std::size_t>(t - q));
            cur = t;
            onEnd(&text);
            if (depth == 0) part = Part::Epilog;
            return t + 3 + name.size();
        }
        {
            if (names.size() - namesLength < name.size()) names.resize(std::max(names.size() * 2, namesLength + name.size()));
            std::memcpy(names.data() + namesLength, name.data(), name.size());
            nameStarts.push_back(static_cast<std::uint32_t>(namesLength));
            namesLength += name.size();
        }
        return q;
    }

    void tooLongName(const char* at) {
        stopWith(lineOf(at), "XML error: a name longer than " + std::to_string(kMaxText) + " characters");
    }

    bool hasDuplicate() {
        const std::size_t n = attributes.size();
        if (n < 2) return false;
        if (n <= 16) {
            for (std::size_t i = 1; i < n; ++i)
                for (std::size_t j = 0; j < i; ++j)
                    if (attributes[i].name == attributes[j].name) return true;
            return false;
        }
        std::vector<std::string_view> sorted;
        sorted.reserve(n);
        for (const Attribute& a : attributes) sorted.push_back(a.name);
        std::sort(sorted.begin(), sorted.end());
        return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
    }

    // An end tag at p ("</").
    const char* endTag(const char* p, const char* lim) {
        if (part != Part::Content) return xmlError(p, part == Part::Epilog ? "junk after document element" : "syntax error"), nullptr;
        const std::size_t at = nameStarts.back();
        const std::string_view open(names.data() + at, namesLength - at);
        const char* gt = p + 2 + open.size();
        // Mostly the open element's name and '>' at once.
        if (!(gt < lim && *gt == '>' && sameBytes(p + 2, open.data(), open.size()))) {
            const char* nameEnd = scanName(p + 2, lim);
            if (nameEnd == lim) return nullptr;
            if (nameEnd == p + 2) return xmlError(p + 2, "not well-formed (invalid token)"), nullptr;
            gt = skipSpace(nameEnd, lim);
            if (gt == lim) return nullptr;
            if (*gt != '>') return xmlError(gt, "not well-formed (invalid token)"), nullptr;
            if (gt + 1 - p > static_cast<std::ptrdiff_t>(kMaxToken)) return tooLong(p), nullptr;
            if (std::string_view(p + 2, static_cast<std::size_t>(nameEnd - p - 2)) != open)
                return xmlError(p, "mismatched tag"), nullptr;
        }
        namesLength = at;
        nameStarts.pop_back();
        cur = p;
        onEnd();
        if (depth == 0) part = Part::Epilog;
        return gt + 1;
    }

    // A comment at p ("<!--"); no "--" inside.
    const char* comment(const char* p, const char* lim, bool report) {
        for (const char* q = p + 4;;) {
            const char* dash = static_cast<const char*>(std::memchr(q, '-', static_cast<std::size_t>(lim - q)));
            if (!dash || dash + 1 >= lim) return nullptr;
            if (dash[1] != '-') {
                q = dash + 1;
                continue;
            }
            if (dash + 2 == lim) return nullptr;
            if (dash[2] != '>') return xmlError(dash, "not well-formed (invalid token)"), nullptr;
            if (dash + 3 - p > static_cast<std::ptrdiff_t>(kMaxToken)) return tooLong(p), nullptr;
            if (report) onMarkup();
            return dash + 3;
        }
    }

    // A processing instruction at p ("<?"), or the XML declaration.
    const char* instruction(const char* p, const char* lim, bool report) {
        const char* nameEnd = scanName(p + 2, lim);
        if (nameEnd == lim) return nullptr;
        if (nameEnd == p + 2) return xmlError(p + 2, "not well-formed (invalid token)"), nullptr;
        const std::string_view target(p + 2, static_cast<std::size_t>(nameEnd - p - 2));
        const char* close = nameEnd;
        if (*nameEnd == '?') {
            if (nameEnd + 1 == lim) return nullptr;
            if (nameEnd[1] != '>') return xmlError(nameEnd + 1, "not well-formed (invalid token)"), nullptr;
        } else if (cls(*nameEnd) & kSpace) {
            for (const char* q = nameEnd;;) {
                close = static_cast<const char*>(std::memchr(q, '?', static_cast<std::size_t>(lim - q)));
                if (!close || close + 1 == lim) return nullptr;
                if (close[1] == '>') break;
                q = close + 1;
            }
        } else {
            return xmlError(nameEnd, "not well-formed (invalid token)"), nullptr;
        }
        if (close + 2 - p > static_cast<std::ptrdiff_t>(kMaxToken)) return tooLong(p), nullptr;
        if (equalsIgnoringCase(target, "xml")) {
            if (target != "xml") return xmlError(p + 2, "not well-formed (invalid token)"), nullptr;
            if (!declarationAllowed || !report) return xmlError(p, "XML or text declaration not at start of entity"), nullptr;
            if (!declaration(nameEnd, close)) return xmlError(p, "XML declaration not well-formed"), nullptr;
            return stop ? nullptr : close + 2;
        }
        if (report) onMarkup();
        return close + 2;
    }

    // The pseudo-attributes of the XML declaration, between its name and its "?>".
    bool declaration(const char* q, const char* end) {
        auto pseudo = [&](std::string_view name, std::string_view& value) {
            const char* s = skipSpace(q, end);
            if (s == q || static_cast<std::size_t>(end - s) < name.size() || std::string_view(s, name.size()) != name) return false;
            s = skipSpace(s + name.size(), end);
            if (s == end || *s != '=') return false;
            s = skipSpace(s + 1, end);
            if (s == end || (*s != '"' && *s != '\'')) return false;
            const char* close = static_cast<const char*>(std::memchr(s + 1, *s, static_cast<std::size_t>(end - s - 1)));
            if (!close) return false;
            value = std::string_view(s + 1, static_cast<std::size_t>(close - s - 1));
            q = close + 1;
            return true;
        };
        std::string_view version, encoding, alone;
        if (!pseudo("version", version)) return false;
        for (char c : version)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-')) return false;
        if (pseudo("encoding", encoding)) {
            if (encoding.empty() || !std::isalpha(static_cast<unsigned char>(encoding[0]))) return false;
            for (char c : encoding)
                if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-')) return false;
        }
        if (pseudo("standalone", alone)) {
            if (alone != "yes" && alone != "no") return false;
            standalone = alone == "yes";
        }
        if (skipSpace(q, end) != end) return false;
        if (encoding.empty() || equalsIgnoringCase(encoding, "UTF-8")) return true;
        if (equalsIgnoringCase(encoding, "US-ASCII")) asciiOnly = encodingChanged = true;
        else if (equalsIgnoringCase(encoding, "ISO-8859-1")) latin1 = encodingChanged = true;
        else if (equalsIgnoringCase(encoding, "UTF-16") || equalsIgnoringCase(encoding, "UTF-16BE") ||
                 equalsIgnoringCase(encoding, "UTF-16LE"))
            xmlError(q, "encoding specified in XML declaration is incorrect");
        else
            xmlError(q, "unknown encoding");
        return true;
    }

    // A quoted literal at p.
    const char* literal(const char* p, const char* lim) {
        if (p == lim) return nullptr;
        if (*p != '"' && *p != '\'') return xmlError(p, "syntax error"), nullptr;
        const char* close = static_cast<const char*>(std::memchr(p + 1, *p, static_cast<std::size_t>(lim - p - 1)));
        return close ? close + 1 : nullptr;
    }

    // The document type at p ("<!DOCTYPE"): its name, external identifier and internal subset.
    // Its declarations are skipped, unread; entities (and attribute defaults or types, which would
    // change what the elements hold) are refused.
    const char* doctype(const char* p, const char* lim) {
        if (part != Part::Prolog || doctypeSeen) return xmlError(p, "syntax error"), nullptr;
        const auto bounded = [&](const char* q) -> const char* {
            if (!q && !stop && lim - p > static_cast<std::ptrdiff_t>(kMaxToken)) tooLong(p);
            return q;
        };
        const char* q = p + 9;
        const char* s = skipSpace(q, lim);
        if (s == lim) return nullptr;
        if (s == q) return xmlError(s, "syntax error"), nullptr;
        q = scanName(s, lim);
        if (q == lim) return nullptr;
        if (q == s) return xmlError(s, "syntax error"), nullptr;
        s = skipSpace(q, lim);
        if (s == lim) return nullptr;
        bool external = false;
        if (s > q && (*s == 'S' || *s == 'P')) {
            const bool isPublic = *s == 'P';
            const int m = startsWith(s, lim, isPublic ? "PUBLIC" : "SYSTEM");
            if (m < 0) return nullptr;
            if (m == 0) return xmlError(s, "syntax error"), nullptr;
            q = s + 6;
            for (int literals = isPublic ? 2 : 1; literals > 0; --literals) {
                s = skipSpace(q, lim);
                if (s == lim) return nullptr;
                if (s == q) return xmlError(s, "syntax error"), nullptr;
                q = literal(s, lim);
                if (!q) return bounded(nullptr);
            }
            external = true;
            s = skipSpace(q, lim);
            if (s == lim) return nullptr;
        }
        if (*s == '[') {
            q = s + 1;
            for (;;) {
                q = skipSpace(q, lim);
                if (q == lim) return bounded(nullptr);
                if (*q == ']') {
                    ++q;
                    break;
                }
                if (*q == '%') return xmlError(q, "the file refers to parameter entities, which a track never needs"), nullptr;
                if (*q != '<') return xmlError(q, "syntax error"), nullptr;
                int m = startsWith(q, lim, "<!--");
                if (m > 0) {
                    q = comment(q, lim, false);
                    if (!q) return bounded(nullptr);
                    continue;
                }
                if (q + 1 < lim && q[1] == '?') {
                    q = instruction(q, lim, false);
                    if (!q) return bounded(nullptr);
                    continue;
                }
                if ((m = startsWith(q, lim, "<!ENTITY")) != 0) {
                    if (m < 0) return bounded(nullptr);
                    return stopWith(lineOf(q), "XML error: the file declares entities, which a track never needs"), nullptr;
                }
                if ((m = startsWith(q, lim, "<!ATTLIST")) != 0) {
                    if (m < 0) return bounded(nullptr);
                    return stopWith(lineOf(q), "XML error: the file declares attributes, which a track never needs"), nullptr;
                }
                const int element = startsWith(q, lim, "<!ELEMENT"), notation = startsWith(q, lim, "<!NOTATION");
                if (element < 0 || notation < 0) return bounded(nullptr);
                if (element == 0 && notation == 0) return xmlError(q, "syntax error"), nullptr;
                // To its '>', past quoted literals.
                for (q += 9;; ++q) {
                    if (q == lim) return bounded(nullptr);
                    if (*q == '>') break;
                    if (*q == '"' || *q == '\'') {
                        const char* close = static_cast<const char*>(std::memchr(q + 1, *q, static_cast<std::size_t>(lim - q - 1)));
                        if (!close) return bounded(nullptr);
                        q = close;
                    }
                }
                ++q;
            }
            s = skipSpace(q, lim);
            if (s == lim) return bounded(nullptr);
        }
        if (*s != '>') return xmlError(s, "syntax error"), nullptr;
        if (s + 1 - p > static_cast<std::ptrdiff_t>(kMaxToken)) return tooLong(p), nullptr;
        doctypeSeen = true;
        externalSubset = external;
        return s + 1;
    }

    // Markup at p ('<').
    const char* markup(const char* p, const char* lim) {
        if (p + 1 == lim) return nullptr;
        const char c = p[1];
        if (c == '/') return endTag(p, lim);
        if (c == '?') return instruction(p, lim, true);
        if (c == '!') {
            int m = startsWith(p, lim, "<!--");
            if (m > 0) return comment(p, lim, true);
            if (m < 0) return nullptr;
            if ((m = startsWith(p, lim, "<![CDATA[")) != 0) {
                if (m < 0) return nullptr;
                if (part != Part::Content) return xmlError(p, "syntax error"), nullptr;
                onCdata(true);
                inCdata = true;
                return p + 9;
            }
            if ((m = startsWith(p, lim, "<!DOCTYPE")) != 0) return m < 0 ? nullptr : doctype(p, lim);
            return xmlError(p + 2, "not well-formed (invalid token)"), nullptr;
        }
        if (part == Part::Epilog) return xmlError(p, "junk after document element"), nullptr;
        return startTag(p, lim);
    }

    // Scans [text, end) as far as it is whole; answers how much was taken.
    std::size_t scan(const char* text, const char* end) {
        data = text;
        crInData = lastCr || std::memchr(text, '\r', static_cast<std::size_t>(end - text));
        bool cut = false;
        const char* lim = validUpTo(text, end, asciiOnly, cut);
        const char* p = text;
        while (!stop) {
            if (inCdata) {
                const char* s = p;
                while (p < lim && *p != ']' && *p != '\r') ++p;
                onText(s, static_cast<std::size_t>(p - s));
                if (p == lim || p + 1 == lim) break;
                if (*p == '\r') {
                    onText("\n", 1);
                    p += p[1] == '\n' ? 2 : 1;
                } else if (p[1] != ']') {
                    onText(p, 1);
                    ++p;
                } else if (p + 2 == lim) {
                    break;
                } else if (p[2] == '>') {
                    onCdata(false);
                    inCdata = false;
                    p += 3;
                } else {
                    onText(p, 1);
                    ++p;
                }
                continue;
            }
            if (p == lim) break;
            if (*p == '<') {
                // Points of the common shape at once, while that shape is what the file holds.
                if (!frames.empty() && frames.back().role == Role::Seg && !refusal && (fastMisses < 16 || fastHits >= fastMisses)) {
                    if (const char* next = fastPoint(p, lim)) {
                        ++fastHits;
                        declarationAllowed = false;
                        p = skipSpace(next, lim);  // white space in a segment is no text of its own
                        continue;
                    }
                    ++fastMisses;
                }
                const char* next = markup(p, lim);
                if (!next) {
                    if (!stop && (lim == end || cut) && end - p > static_cast<std::ptrdiff_t>(kMaxToken)) tooLong(p);
                    break;
                }
                declarationAllowed = false;
                p = next;
                if (encodingChanged) {
                    if (latin1) break;  // the rest is read through its conversion
                    encodingChanged = false;
                    lim = validUpTo(p, end, asciiOnly, cut);
                }
                continue;
            }
            declarationAllowed = false;
            if (part != Part::Content) {
                const char* s = skipSpace(p, lim);
                if (s == p) {
                    xmlError(p, part == Part::Epilog ? "junk after document element" : "syntax error");
                    break;
                }
                p = s;
                continue;
            }
            const char* s = p;
            p = textStop(p, lim);
            onText(s, static_cast<std::size_t>(p - s));
            if (p == lim || *p == '<') continue;
            if (*p == '&') {
                textOut.clear();
                const char* next = reference(p, lim, textOut);
                if (!next) {
                    if (!stop && (lim == end || cut) && end - p > static_cast<std::ptrdiff_t>(kMaxToken)) tooLong(p);
                    break;
                }
                onText(textOut.data(), textOut.size());
                p = next;
            } else if (p + 1 == lim) {
                break;  // a ']' or CR: what follows tells
            } else if (*p == '\r') {
                onText("\n", 1);
                p += p[1] == '\n' ? 2 : 1;
            } else if (p[1] != ']') {
                onText(p, 1);
                ++p;
            } else if (p + 2 == lim) {
                break;
            } else if (p[2] == '>') {
                xmlError(p, "not well-formed (invalid token)");
            } else {
                onText(p, 1);
                ++p;
            }
        }
        // A character that XML does not allow: the scan has come to it.
        if (!stop && !encodingChanged && lim < end && !cut) xmlError(lim, "not well-formed (invalid token)");
        if (!stop) {
            resolveLines();
            lineOf(p);
        }
        base += static_cast<std::uint64_t>(p - text);
        return static_cast<std::size_t>(p - text);
    }

    // ISO-8859-1 as UTF-8.
    void fromLatin1(std::string_view in, std::string& out) {
        out.clear();
        out.reserve(in.size() + in.size() / 8);
        for (char ch : in) appendUtf8(out, static_cast<unsigned char>(ch));
    }

    static constexpr std::size_t kJoin = 4096;

    bool scanBlock(std::string_view block) {
        if (latin1) {
            fromLatin1(block, converted);
            block = converted;
        }
        for (;;) {
            const bool wasLatin1 = latin1;
            std::size_t taken;
            if (pending.empty()) {
                taken = scan(block.data(), block.data() + block.size());
                if (stop) return false;
                block.remove_prefix(taken);
                pending.assign(block);
            } else {
                // What waits (a cut tag, reference or character) is finished with the head of the
                // block; the rest is scanned where it lies rather than copied after it.
                const std::size_t waiting = pending.size(), head = std::min(block.size(), kJoin);
                pending.append(block.data(), head);
                taken = scan(pending.data(), pending.data() + pending.size());
                if (stop) return false;
                if (taken >= waiting && latin1 == wasLatin1) {
                    pending.clear();
                    block.remove_prefix(taken - waiting);
                    if (block.empty()) return true;
                    continue;
                }
                pending.erase(0, taken);
                pending.append(block.substr(head));
                if (head < block.size() && latin1 == wasLatin1) {
                    // Longer than the head: all of it, as it now stands.
                    taken = scan(pending.data(), pending.data() + pending.size());
                    if (stop) return false;
                    pending.erase(0, taken);
                }
            }
            block = {};
            if (latin1 == wasLatin1) return true;
            encodingChanged = false;
            // The declaration named ISO-8859-1: what follows it is converted, then scanned.
            std::string rest;
            rest.swap(pending);
            fromLatin1(rest, converted);
            block = converted;
        }
    }

    bool feed(std::string_view block) {
        if (stop) return false;
        fed += block.size();
        if (!started) {
            // A byte-order mark and white space may lead the file, even before the XML
            // declaration, which is taken only at the very start.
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
            lineNo = 1 + skippedLines;
            // A mark begun but not finished is no mark: its bytes are scanned (and refused).
            if (bomSeen > 0 && bomSeen < kBom.size()) {
                skipped -= bomSeen;
                pending.assign(kBom.substr(0, bomSeen));
            }
        }
        return scanBlock(block);
    }

    TrackReadResult finish() {
        if (!stop && !started) return TrackReadResult::failure(0, "the file is empty");
        if (!stop) {
            data = pending.data();
            const char* end = data + pending.size();
            crInData = true;
            if (inCdata) xmlError(end, "unclosed CDATA section");
            else if (!pending.empty() && (pending[0] == '<' || pending[0] == '&')) xmlError(data, "unclosed token");
            else if (part == Part::Content) stopWith(lineOf(end), "XML error: the file ends before its elements are closed");
            else if (!pending.empty()) xmlError(data, "not well-formed (invalid token)");
            else if (part == Part::Prolog) xmlError(end, "no element found");
        }
        if (stop) return TrackReadResult::failure(stop->line, stop->reason);
        if (refusal) return TrackReadResult::failure(refusal->line, refusal->reason);
        if (result.track.points.empty()) return TrackReadResult::failure(0, "the file holds no track points");
        return std::move(result);
    }
};

GpxReader::GpxReader() : impl_(std::make_unique<Impl>()) {}
GpxReader::~GpxReader() = default;

bool GpxReader::feed(std::string_view block) { return impl_->feed(block); }

TrackReadResult GpxReader::finish() { return impl_->finish(); }

TrackReadResult GpxReader::parse(std::string_view text) {
    GpxReader reader;
    reader.feed(text);
    return reader.finish();
}

TrackReadResult GpxReader::readFile(const std::string& path) {
    GpxReader reader;
    bool any = false;
    if (auto error = readTrackFileInBlocks(path, [&](std::string_view block, std::uint64_t) {
            any = true;
            return reader.feed(block);
        }))
        return TrackReadResult::failure(error->line, error->reason);
    if (!any) return TrackReadResult::failure(0, "the file is empty");
    return reader.finish();
}

}  // namespace platform
