/*
 * Splits values into bytes, highest first, and joins them again. The one-value writers run the
 * matching append form on an empty buffer, so both ways of writing give the same bytes. The
 * readers share readBig, whose unsigned result they narrow or reinterpret to their own type.
 */
#include "framework/server/Converter.h"

#include <bit>

namespace {

template <class F>
platform::Bytes converterOneValue(F append) {
    platform::Bytes out;
    append(out);
    return out;
}

}  // namespace

platform::Bytes Converter::dataForInt8(std::int8_t v) { return converterOneValue([v](Bytes& b) { appendInt8(b, v); }); }
platform::Bytes Converter::dataForShort(std::int16_t v) { return converterOneValue([v](Bytes& b) { appendShort(b, v); }); }
platform::Bytes Converter::dataForInt(std::int32_t v) { return converterOneValue([v](Bytes& b) { appendInt(b, v); }); }
platform::Bytes Converter::dataForLongLong(std::int64_t v) { return converterOneValue([v](Bytes& b) { appendLongLong(b, v); }); }
platform::Bytes Converter::dataForFloat(float v) { return converterOneValue([v](Bytes& b) { appendFloat(b, v); }); }
platform::Bytes Converter::dataForDouble(double v) { return converterOneValue([v](Bytes& b) { appendDouble(b, v); }); }

// The bit pattern is written, not a converted number: 1.0f becomes 3F 80 00 00.
void Converter::appendFloat(Bytes& out, float v) { appendBig(out, std::bit_cast<std::uint32_t>(v), 4); }
void Converter::appendDouble(Bytes& out, double v) { appendBig(out, std::bit_cast<std::uint64_t>(v), 8); }

std::uint64_t Converter::readBig(View data, std::size_t bytes) {
    // Keeps data[i] below in range. The 0 looks like a stored zero, so a caller that must tell
    // them apart checks the size first.
    if (data.size() < bytes) return 0;
    std::uint64_t v = 0;
    // Bytes 01 2C give 1, then 1 * 256 + 44 = 300.
    for (std::size_t i = 0; i < bytes; ++i) v = (v << 8) | data[i];
    return v;
}

std::int8_t Converter::int8ForData(View data) { return static_cast<std::int8_t>(readBig(data, 1)); }
std::uint8_t Converter::uint8ForData(View data) { return static_cast<std::uint8_t>(readBig(data, 1)); }
// The cast brings back the sign: FF FE is read as 65534 and becomes -2.
std::int16_t Converter::shortForData(View data) { return static_cast<std::int16_t>(readBig(data, 2)); }
std::int32_t Converter::intForData(View data) { return static_cast<std::int32_t>(readBig(data, 4)); }
std::int64_t Converter::longLongForData(View data) { return static_cast<std::int64_t>(readBig(data, 8)); }
float Converter::floatForData(View data) { return std::bit_cast<float>(static_cast<std::uint32_t>(readBig(data, 4))); }
double Converter::doubleForData(View data) { return std::bit_cast<double>(readBig(data, 8)); }
