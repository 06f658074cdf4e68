#pragma once
// Big-endian primitives of the web service's binary trace blocks: each writer answers a new
// buffer of the value's size, each reader reads the first bytes of the buffer it is given
// (0 when the buffer is shorter than the value). Floats and doubles are IEEE 754.
//
// The append* forms write in place at the end of a growing buffer, which is how the trace
// writers build a block without a buffer per field.
#include <cstdint>
#include <span>

#include "platform/Value.h"

class Converter {
public:
    using Bytes = platform::Bytes;
    using View = std::span<const std::uint8_t>;

    static Bytes dataForInt8(std::int8_t v);
    static Bytes dataForShort(std::int16_t v);
    static Bytes dataForInt(std::int32_t v);
    static Bytes dataForLongLong(std::int64_t v);
    static Bytes dataForFloat(float v);
    static Bytes dataForDouble(double v);

    static std::int8_t int8ForData(View data);
    static std::uint8_t uint8ForData(View data);
    static std::int16_t shortForData(View data);
    static std::int32_t intForData(View data);
    static std::int64_t longLongForData(View data);
    static float floatForData(View data);
    static double doubleForData(View data);

    static void appendInt8(Bytes& out, std::int8_t v) { out.push_back(static_cast<std::uint8_t>(v)); }
    static void appendUInt8(Bytes& out, std::uint8_t v) { out.push_back(v); }
    static void appendShort(Bytes& out, std::int16_t v) { appendBig(out, static_cast<std::uint16_t>(v), 2); }
    static void appendInt(Bytes& out, std::int32_t v) { appendBig(out, static_cast<std::uint32_t>(v), 4); }
    static void appendLongLong(Bytes& out, std::int64_t v) { appendBig(out, static_cast<std::uint64_t>(v), 8); }
    static void appendFloat(Bytes& out, float v);
    static void appendDouble(Bytes& out, double v);

private:
    static void appendBig(Bytes& out, std::uint64_t bits, int bytes) {
        for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(bits >> shift));
    }
    static std::uint64_t readBig(View data, std::size_t bytes);
};
