/*
 * Turns one base64 block into a list of dictionaries, one for each record. decode checks the byte
 * length against the record count and recordSize before it reads any record; record then takes the
 * fields in turn through a Reader, whose position advances with each read. The sizes and the field
 * order therefore have to agree, or every record after the first would be read from shifted bytes.
 */
#include "ServiceTraceBlocks.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/Base64.h"

namespace testsupport::servicetrace {

namespace {

// Keeps a reference, so the bytes must outlive it. Reads are not bounds-checked; the caller makes
// sure beforehand that enough bytes are left.
class Reader {
public:
    explicit Reader(const platform::Bytes& b) : b_(b) {}
    bool has(std::size_t n) const { return at_ + n <= b_.size(); }
    // The first byte ends up highest: 01 02 gives 1 * 256 + 2 = 258.
    std::uint64_t big(int bytes) {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v = (v << 8) | b_[at_++];
        return v;
    }
    std::int64_t i64() { return static_cast<std::int64_t>(big(8)); }
    std::int32_t i32() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(big(4))); }
    // Narrowing to 16 bits before the signed cast keeps the sign: FF FE is 65534, then -2.
    std::int16_t i16() { return static_cast<std::int16_t>(static_cast<std::uint16_t>(big(2))); }
    int u8() { return static_cast<int>(big(1)); }
    double f32() {
        const auto bits = static_cast<std::uint32_t>(big(4));
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

private:
    const platform::Bytes& b_;
    std::size_t at_ = 0;
};

// Each size includes the 8-byte time. HeartRate is 8 + 1 + 1 + 4 + 4 = 18.
std::size_t recordSize(Kind kind) {
    switch (kind) {
        case Kind::Positions: return 38;
        case Kind::HeartRate: return 18;
        case Kind::Cadence: return 22;
        case Kind::Speed: return 22;
        case Kind::Elevation: return 21;
        case Kind::Steps: return 22;
    }
    return 0;
}

platform::Value record(Kind kind, Reader& r) {
    platform::Value v = platform::Dictionary{};
    v.set("time", r.i64());
    switch (kind) {
        case Kind::Positions:
            v.set("longitude", r.f32());
            v.set("latitude", r.f32());
            v.set("altitude", r.f32());
            v.set("vAccuracy", r.u8());
            v.set("hAccuracy", r.u8());
            v.set("speedKmh", r.f32());
            v.set("duration", r.i32());
            v.set("distance", r.i32());
            v.set("ascent", r.i16());
            v.set("descent", r.i16());
            break;
        case Kind::HeartRate:
            v.set("heartRate", r.u8());
            v.set("signal", r.u8());
            v.set("duration", r.i32());
            v.set("distance", r.i32());
            break;
        case Kind::Cadence:
            v.set("cadence", r.u8());
            v.set("crankRevolutions", r.i32());
            v.set("signal", r.u8());
            v.set("duration", r.i32());
            v.set("distance", r.i32());
            break;
        case Kind::Speed:
            v.set("speedKmh", r.f32());
            v.set("sourceType", r.u8());
            v.set("signal", r.u8());
            v.set("duration", r.i32());
            v.set("distance", r.i32());
            break;
        case Kind::Elevation:
            v.set("elevation", r.f32());
            v.set("sourceType", r.u8());
            v.set("duration", r.i32());
            v.set("distance", r.i32());
            break;
        case Kind::Steps:
            v.set("steps", r.i32());
            v.set("frequency", r.i16());
            v.set("duration", r.i32());
            v.set("distance", r.i32());
            break;
    }
    return v;
}

}  // namespace

platform::Value decode(Kind kind, const std::string& base64) {
    const std::optional<platform::Bytes> bytes = platform::base64::decodeBytes(base64);
    if (!bytes) return {};
    Reader r(*bytes);
    if (!r.has(4)) return {};
    const std::int32_t count = r.i32();
    const std::size_t size = recordSize(kind);
    // Two HeartRate records need exactly 4 + 2 * 18 = 40 bytes. The negative test comes first
    // because the cast would turn such a count into a huge one. A count of 0 gives an empty list,
    // not null. Cadence, Speed and Steps share a size, so the length cannot reveal a wrong kind
    // among them.
    if (count < 0 || bytes->size() != 4 + static_cast<std::size_t>(count) * size) return {};
    platform::Value list = platform::Array{};
    for (std::int32_t i = 0; i < count; ++i) list.append(record(kind, r));
    return list;
}

}  // namespace testsupport::servicetrace
