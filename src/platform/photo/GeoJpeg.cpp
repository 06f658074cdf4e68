/*
 * Puts a position into a JPEG as EXIF GPS tags and reads such tags back, working on the file's
 * bytes without decoding the picture. Writing builds a fresh EXIF block holding GPS entries, lets
 * libexif serialize it, and splices it in right after the start marker. Reading parses the block
 * with libexif and turns the entries back into signed numbers and text. Both directions share one
 * fixed byte order, so the value helpers never have to ask for it.
 */
#include "platform/photo/GeoJpeg.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include <libexif/exif-data.h>
#include <libexif/exif-entry.h>
#include <libexif/exif-utils.h>

namespace platform {

namespace {

constexpr ExifByteOrder kOrder = EXIF_BYTE_ORDER_INTEL;
// The segment's 16-bit length counts its own two bytes, so 65535 - 2 are left for the body.
constexpr std::size_t kMaxSegment = 65533;  // bytes of an APP1 segment's body

struct ExifDataFree {
    void operator()(ExifData* d) const { exif_data_unref(d); }
};
using ExifDataPtr = std::unique_ptr<ExifData, ExifDataFree>;

// A GPS entry of `components` values of `format`, zeroed, owned by the GPS directory.
unsigned char* addEntry(ExifData* data, ExifTag tag, ExifFormat format, unsigned long components) {
    ExifMem* mem = exif_mem_new_default();
    ExifEntry* entry = exif_entry_new_mem(mem);
    const unsigned int size = exif_format_get_size(format) * components;
    auto* bytes = static_cast<unsigned char*>(exif_mem_alloc(mem, size));
    entry->data = bytes;
    entry->size = size;
    entry->tag = tag;
    entry->components = components;
    entry->format = format;
    // The directory takes its own reference to the entry, and the entry one to the allocator, so
    // the two unrefs below drop only the local ones. The returned pointer stays usable as long as
    // `data` lives.
    exif_content_add_entry(data->ifd[EXIF_IFD_GPS], entry);
    exif_entry_unref(entry);
    exif_mem_unref(mem);
    return bytes;
}

// Fills three rationals of 8 bytes each, so `bytes` must have room for 24. The sign is dropped
// because EXIF rationals are unsigned; the caller stores it as a hemisphere letter. For example,
// -12.51 gives 12/1, 30/1 and 36000/1000.
void setDegrees(unsigned char* bytes, double value) {
    // Degrees, minutes and seconds to the thousandth of a second (3 cm).
    double v = std::fabs(value);
    const auto deg = static_cast<ExifLong>(v);
    v = (v - deg) * 60;
    const auto min = static_cast<ExifLong>(v);
    const auto msec = static_cast<ExifLong>(std::llround((v - min) * 60 * 1000));
    exif_set_rational(bytes, kOrder, {deg, 1});
    exif_set_rational(bytes + 8, kOrder, {min, 1});
    exif_set_rational(bytes + 16, kOrder, {msec, 1000});
}

// The inverse of setDegrees, without the sign: `unit` grows 1, 60, 3600, so 12, 30 and 36 give 12
// + 0.5 + 0.01 = 12.51. A missing entry, another layout or a zero denominator gives NAN, which the
// caller tests for.
double readDegrees(const ExifEntry* e) {
    if (!e || e->format != EXIF_FORMAT_RATIONAL || e->components != 3) return NAN;
    double v = 0, unit = 1;
    for (int i = 0; i < 3; ++i, unit *= 60) {
        ExifRational r = exif_get_rational(e->data + 8 * i, kOrder);
        if (r.denominator == 0) return NAN;
        v += double(r.numerator) / r.denominator / unit;
    }
    return v;
}

std::string readAscii(const ExifEntry* e) {
    if (!e || e->format != EXIF_FORMAT_ASCII || !e->data) return {};
    std::string s(reinterpret_cast<const char*>(e->data), e->size);
    // The stored size includes the terminating NUL, which must not end up in the string. Without a
    // NUL the whole entry is kept.
    return s.substr(0, s.find('\0'));
}

// A JPEG begins with its start-of-image marker.
bool isJpeg(const std::string& j) {
    return j.size() >= 4 && static_cast<unsigned char>(j[0]) == 0xFF && static_cast<unsigned char>(j[1]) == 0xD8;
}

}  // namespace

// On failure the result is nullopt and the reason goes to `error`, which may be null. The input is
// left untouched.
std::optional<std::string> jpegWithGpsTags(const std::string& jpeg, const Location& p, std::string* error) {
    auto fail = [error](const char* why) -> std::optional<std::string> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (!isJpeg(jpeg)) return fail("not a JPEG");
    // NaN would pass the range comparisons, hence the separate finiteness tests.
    if (!std::isfinite(p.latitude) || !std::isfinite(p.longitude) || std::fabs(p.latitude) > 90 ||
        std::fabs(p.longitude) > 180)
        return fail("no valid position");

    ExifDataPtr data(exif_data_new());
    if (!data) return fail("out of memory");
    // This order goes into the block's header and must match the one the rationals are written
    // with, or readers would swap their bytes.
    exif_data_set_byte_order(data.get(), kOrder);
    exif_data_set_data_type(data.get(), EXIF_DATA_TYPE_COMPRESSED);

    unsigned char* version = addEntry(data.get(), static_cast<ExifTag>(EXIF_TAG_GPS_VERSION_ID), EXIF_FORMAT_BYTE, 4);
    version[0] = 2, version[1] = 2;
    // Two components: the letter, and the zero already there as its terminator.
    addEntry(data.get(), static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE_REF), EXIF_FORMAT_ASCII, 2)[0] = p.latitude < 0 ? 'S' : 'N';
    setDegrees(addEntry(data.get(), static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE), EXIF_FORMAT_RATIONAL, 3), p.latitude);
    addEntry(data.get(), static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE_REF), EXIF_FORMAT_ASCII, 2)[0] = p.longitude < 0 ? 'W' : 'E';
    setDegrees(addEntry(data.get(), static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE), EXIF_FORMAT_RATIONAL, 3), p.longitude);
    // A negative vertical accuracy leaves the altitude out altogether.
    if (p.verticalAccuracy >= 0 && std::isfinite(p.altitude)) {
        addEntry(data.get(), static_cast<ExifTag>(EXIF_TAG_GPS_ALTITUDE_REF), EXIF_FORMAT_BYTE, 1)[0] = p.altitude < 0 ? 1 : 0;
        // Hundredths of a metre without sign: -12.34 becomes 1234/100, with the reference byte
        // above set to 1 for below sea level.
        exif_set_rational(addEntry(data.get(), static_cast<ExifTag>(EXIF_TAG_GPS_ALTITUDE), EXIF_FORMAT_RATIONAL, 1),
                          kOrder, {static_cast<ExifLong>(std::llround(std::fabs(p.altitude) * 100)), 100});
    }
    // Before the year 10000, which the stamp's four digits can hold (and the cast to time_t too).
    constexpr double kLastStampable = 253402300800.0;
    std::tm utc{};
    // Zero stands for no usable time, and the stamps are then left out. NaN fails both comparisons
    // and ends up here too.
    const std::time_t t = p.timestamp > 0 && p.timestamp < kLastStampable ? static_cast<std::time_t>(p.timestamp) : 0;
    if (t > 0 && gmtime_r(&t, &utc)) {
        unsigned char* time = addEntry(data.get(), static_cast<ExifTag>(EXIF_TAG_GPS_TIME_STAMP), EXIF_FORMAT_RATIONAL, 3);
        exif_set_rational(time, kOrder, {static_cast<ExifLong>(utc.tm_hour), 1});
        exif_set_rational(time + 8, kOrder, {static_cast<ExifLong>(utc.tm_min), 1});
        exif_set_rational(time + 16, kOrder, {static_cast<ExifLong>(utc.tm_sec), 1});
        char date[11];
        // The remainders bound each field's width, so the text fits its ten characters and the
        // NUL; they leave valid dates unchanged.
        std::snprintf(date, sizeof date, "%04u:%02u:%02u", static_cast<unsigned>(utc.tm_year + 1900) % 10000u,
                      static_cast<unsigned>(utc.tm_mon + 1) % 100u, static_cast<unsigned>(utc.tm_mday) % 100u);
        unsigned char* stamp = addEntry(data.get(), static_cast<ExifTag>(EXIF_TAG_GPS_DATE_STAMP), EXIF_FORMAT_ASCII, 11);
        std::copy(date, date + 11, stamp);
    }

    unsigned char* saved = nullptr;
    unsigned int savedSize = 0;
    exif_data_save_data(data.get(), &saved, &savedSize);
    // Takes ownership before the check, so the buffer is also freed when the block is refused.
    std::unique_ptr<unsigned char, decltype(&std::free)> owned(saved, &std::free);
    if (!saved || savedSize == 0 || savedSize > kMaxSegment) return fail("the EXIF segment could not be made");

    // The segments after the start marker, less an EXIF segment already there.
    std::size_t rest = 2;
    while (rest + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[rest]) == 0xFF &&
           static_cast<unsigned char>(jpeg[rest + 1]) == 0xE1) {
        // Big-endian, counting its own two bytes but not the marker. With 0x00 0x10 the length is
        // 16 and the next segment starts 18 bytes on. A value below 2 could not even cover the
        // length field.
        const std::size_t len = (static_cast<unsigned char>(jpeg[rest + 2]) << 8) | static_cast<unsigned char>(jpeg[rest + 3]);
        if (len < 2 || rest + 2 + len > jpeg.size()) return fail("a broken JPEG segment");
        rest += 2 + len;
    }
    std::string out;
    out.reserve(jpeg.size() + savedSize + 4);
    out.append(jpeg, 0, 2);
    // The saved block already starts with its "Exif" header, so only marker and length are added.
    // For 300 bytes the length is 302, written high byte first as 0x01 0x2E.
    const std::size_t len = savedSize + 2;
    out.push_back(char(0xFF));
    out.push_back(char(0xE1));
    out.push_back(static_cast<char>(len >> 8));
    out.push_back(static_cast<char>(len & 0xFF));
    out.append(reinterpret_cast<const char*>(saved), savedSize);
    out.append(jpeg, rest, std::string::npos);
    return out;
}

std::optional<GpsTags> readGpsTags(const std::string& jpeg) {
    if (!isJpeg(jpeg)) return std::nullopt;
    ExifDataPtr data(exif_data_new_from_data(reinterpret_cast<const unsigned char*>(jpeg.data()),
                                             static_cast<unsigned int>(jpeg.size())));
    if (!data) return std::nullopt;
    ExifContent* gps = data->ifd[EXIF_IFD_GPS];
    const ExifByteOrder order = exif_data_get_byte_order(data.get());
    // The helpers decode with kOrder only, so a block in the other byte order is refused rather
    // than misread.
    if (order != kOrder || !gps) return std::nullopt;
    auto entry = [gps](int tag) { return exif_content_get_entry(gps, static_cast<ExifTag>(tag)); };
    GpsTags tags;
    tags.latitude = readDegrees(entry(EXIF_TAG_GPS_LATITUDE));
    tags.longitude = readDegrees(entry(EXIF_TAG_GPS_LONGITUDE));
    // Latitude and longitude are both required; altitude, date and time are optional and leave
    // their fields as they were when absent.
    if (!std::isfinite(tags.latitude) || !std::isfinite(tags.longitude)) return std::nullopt;
    if (readAscii(entry(EXIF_TAG_GPS_LATITUDE_REF)) == "S") tags.latitude = -tags.latitude;
    if (readAscii(entry(EXIF_TAG_GPS_LONGITUDE_REF)) == "W") tags.longitude = -tags.longitude;
    if (const ExifEntry* alt = entry(EXIF_TAG_GPS_ALTITUDE); alt && alt->format == EXIF_FORMAT_RATIONAL && alt->components == 1) {
        ExifRational r = exif_get_rational(alt->data, kOrder);
        if (r.denominator) {
            double a = double(r.numerator) / r.denominator;
            if (const ExifEntry* ref = entry(EXIF_TAG_GPS_ALTITUDE_REF); ref && ref->size && ref->data[0] == 1) a = -a;
            tags.altitude = a;
        }
    }
    tags.dateStamp = readAscii(entry(EXIF_TAG_GPS_DATE_STAMP));
    if (const ExifEntry* t = entry(EXIF_TAG_GPS_TIME_STAMP); t && t->format == EXIF_FORMAT_RATIONAL && t->components == 3) {
        unsigned v[3];
        for (int i = 0; i < 3; ++i) {
            ExifRational r = exif_get_rational(t->data + 8 * i, kOrder);
            // Integer division drops fractions of a second, and a zero denominator counts as 0.
            v[i] = r.denominator ? r.numerator / r.denominator : 0;
        }
        char text[16];
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", v[0] % 100, v[1] % 100, v[2] % 100);
        tags.timeStamp = text;
    }
    return tags;
}

}  // namespace platform
